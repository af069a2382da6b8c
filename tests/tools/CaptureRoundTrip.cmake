# `capture` on a lab, then the same commands on the lab and on the capture: the
# capture must give exactly the rows of the lab (the list's last answer and its
# summary, the store's, the devices' and the VISA names' tables, the messages) and the
# same exit status, once the lab's open sessions are given with --session. A capture of
# what failed replays the failure.
#   -DWINE=<wine> -DINSPECTOR=<exe> -DWORK=<folder> [-DLAB=<lab file>; none: the
#   sample lab; REAL: the machine's libraries, stand-ins allowed] -DSESSIONS=<the lab's
#   sessions, a;b;...> [-DSTATUS=<the capture's exit status, default 0>]
#   [-DWORKDIR=<folder to run in>] [-DCAPTURE_LOCALE=<LC_ALL of the capture's run>]
string(REPLACE "@@" ";" SESSIONS "${SESSIONS}")
file(MAKE_DIRECTORY ${WORK})
if(NOT DEFINED STATUS)
  set(STATUS 0)
endif()
if(NOT WORKDIR)
  set(WORKDIR .)
endif()
set(labArgs "")
if(LAB STREQUAL "REAL")
  set(labArgs --real --allow-stand-ins)
elseif(LAB)
  set(labArgs --lab ${LAB})
endif()

# Runs the inspector. `result` gets its output without the header lines, which name the
# lab file, and the notes and times; `code` its exit status, and `errors` its standard
# error without the program's prefix.
include(${CMAKE_CURRENT_LIST_DIR}/LaunchInspector.cmake)
function(run result code errors)
  launch_inspector(status out err relaunched ${WORKDIR} ${ARGN})
  string(REPLACE "\r" "" out "${out}")
  string(REPLACE "\r" "" err "${err}")
  string(REGEX REPLACE "(^|\n)#? ?\\([^\n]*" "" out "${out}")
  # With --real, the header's lines of each library.
  string(REGEX REPLACE "(^|\n)  (stalwen|zoModInst)[^\n]*" "" out "${out}")
  string(REGEX REPLACE "(^|\n)    (looked in|so the control|lacks|A SAMPLE)[^\n]*" "" out "${out}")
  set(${result} "${out}" PARENT_SCOPE)
  set(${code} "${status}" PARENT_SCOPE)
  set(${errors} "${err}" PARENT_SCOPE)
endfunction()

if(CAPTURE_LOCALE)
  set(ENV{LC_ALL} ${CAPTURE_LOCALE})
endif()
run(captured status err capture ${labArgs})
unset(ENV{LC_ALL})
if(NOT status STREQUAL "${STATUS}")
  message(FATAL_ERROR "capture: exit status ${status}, not ${STATUS}\n${captured}${err}")
endif()
file(WRITE ${WORK}/capture.txt "${captured}")
set(sessionArgs "")
foreach(session IN LISTS SESSIONS)
  list(APPEND sessionArgs --session ${session})
endforeach()

foreach(command list store devices visa)
  set(extra "")
  if(command STREQUAL "list")
    set(extra ${sessionArgs})
  endif()
  # With --real the sessions are the host's on both sides.
  if(LAB STREQUAL "REAL")
    run(original originalStatus originalErrors ${command} ${labArgs} ${extra})
  else()
    run(original originalStatus originalErrors ${command} ${labArgs})
  endif()
  run(replayed replayedStatus replayedErrors ${command} --lab ${WORK}/capture.txt ${extra})
  if(command STREQUAL "list")
    # The last answer: from its heading on; the requests before it depend on timing.
    foreach(variable original replayed)
      string(REGEX REPLACE "^.*\nRequest [0-9]+ \\([^)]*\\): " "" ${variable} "\n${${variable}}")
    endforeach()
  endif()
  # A message that names the machine's libraries is told as the lab's in the replay.
  if(LAB STREQUAL "REAL")
    set(originalErrors "${replayedErrors}")
  endif()
  if(NOT original STREQUAL replayed OR NOT originalStatus STREQUAL replayedStatus OR
     NOT originalErrors STREQUAL replayedErrors)
    message(FATAL_ERROR "${command}: the capture gives other rows or another status than the lab\n"
                        "--- capture\n${captured}--- on the lab (status ${originalStatus})\n"
                        "${original}${originalErrors}--- on the capture (status ${replayedStatus})\n"
                        "${replayed}${replayedErrors}")
  endif()
endforeach()
