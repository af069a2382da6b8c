# `capture` on a lab, then the same commands on the lab and on the capture: the
# capture must give exactly the rows of the lab (the list's last answer and its
# summary, and the store's and devices' tables), once the lab's open sessions are given
# with --session. A capture of what failed replays the failure: the same rows and the
# same exit status.
#   -DWINE=<wine> -DINSPECTOR=<exe> -DWORK=<folder> [-DLAB=<lab file>; none: the
#   sample lab; REAL: the machine's libraries] -DSESSIONS=<the lab's sessions, a;b;...>
#   [-DSTATUS=<the exit status of every run, default 0>]
string(REPLACE "@@" ";" SESSIONS "${SESSIONS}")
file(MAKE_DIRECTORY ${WORK})
if(NOT DEFINED STATUS)
  set(STATUS 0)
endif()
set(labArgs "")
if(LAB STREQUAL "REAL")
  set(labArgs --real)
elseif(LAB)
  set(labArgs --lab ${LAB})
endif()

# Runs the inspector; fails the test unless it exits with STATUS. `result` gets its
# output without the header lines, which name the lab file, and the lines of times.
# (Standard error is not compared: it names the lab file or the machine's libraries.)
function(run result)
  execute_process(COMMAND ${WINE} ${INSPECTOR} ${ARGN} RESULT_VARIABLE status
    OUTPUT_VARIABLE out ERROR_VARIABLE err INPUT_FILE /dev/null)
  if(NOT status STREQUAL "${STATUS}")
    message(FATAL_ERROR "ivinames-inspect ${ARGN}: exit status ${status}\n${out}${err}")
  endif()
  string(REPLACE "\r" "" out "${out}")
  string(REGEX REPLACE "(^|\n)#? ?\\([^\n]*" "" out "${out}")
  # With --real, the header's lines of each library.
  string(REGEX REPLACE "(^|\n)  (stalwen|zoModInst)[^\n]*" "" out "${out}")
  string(REGEX REPLACE "(^|\n)    (looked in|so the control|lacks|A SAMPLE)[^\n]*" "" out "${out}")
  set(${result} "${out}" PARENT_SCOPE)
endfunction()

run(captured capture ${labArgs})
file(WRITE ${WORK}/capture.txt "${captured}")
set(sessionArgs "")
foreach(session IN LISTS SESSIONS)
  list(APPEND sessionArgs --session ${session})
endforeach()

foreach(command list store devices)
  set(extra "")
  if(command STREQUAL "list")
    set(extra ${sessionArgs})
  endif()
  # With --real the sessions are the host's on both sides.
  if(LAB STREQUAL "REAL")
    run(original ${command} ${labArgs} ${extra})
  else()
    run(original ${command} ${labArgs})
  endif()
  run(replayed ${command} --lab ${WORK}/capture.txt ${extra})
  if(command STREQUAL "list")
    # The last answer: from its heading on; the requests before it depend on timing.
    foreach(variable original replayed)
      string(REGEX REPLACE "^.*\nRequest [0-9]+ \\([^)]*\\): " "" ${variable} "\n${${variable}}")
    endforeach()
  endif()
  if(NOT original STREQUAL replayed)
    message(FATAL_ERROR "${command}: the capture gives other rows than the lab\n"
                        "--- capture\n${captured}--- on the lab\n${original}--- on the capture\n${replayed}")
  endif()
endforeach()
