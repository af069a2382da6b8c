# Runs the inspector once under Wine and checks what it did.
#   -DWINE=<wine> -DINSPECTOR=<exe> -DARGS=<a;b;...> [-DWORKDIR=<folder to run in>]
#   -DSTATUS=<expected exit status>
#   -DEXPECT=<regexes that standard output must match>, -DREJECT=<... must not match>,
#   -DERROR=<regex that standard error must match>
#   -DJSON=ON: every line of standard output is a JSON object; -DJSON_LAST=<member
#   path=value;...> checks members of the last one (path like rows.0.name), and
#   -DJSON_KEYS=<path=name,name,...;...> the member names of its objects, all of them
#   and in sorted order (path "" for the object itself);
#   -DJSON_ERROR=<path=value;...>: the last line of standard error is a JSON object with
#   these members.
# Output lines are joined with '|' before matching, so that a regex can pin the order of
# several lines: "  DMM1\|  DMM2\|".
foreach(list ARGS EXPECT REJECT JSON_LAST JSON_KEYS JSON_ERROR)
  string(REPLACE "@@" ";" ${list} "${${list}}")
endforeach()
if(NOT WORKDIR)
  set(WORKDIR .)
endif()
execute_process(COMMAND ${WINE} ${INSPECTOR} ${ARGS} WORKING_DIRECTORY ${WORKDIR}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err INPUT_FILE /dev/null)
set(report "ivinames-inspect ${ARGS}\n--- exit status ${status}\n--- stdout\n${out}--- stderr\n${err}")
string(REPLACE "\r" "" out "${out}")
string(REPLACE "\r" "" err "${err}")
string(REPLACE "\n" "|" joined "${out}")

if(NOT status STREQUAL "${STATUS}")
  message(FATAL_ERROR "expected exit status ${STATUS}\n${report}")
endif()
foreach(pattern IN LISTS EXPECT)
  if(NOT joined MATCHES "${pattern}")
    message(FATAL_ERROR "stdout does not match: ${pattern}\n${report}")
  endif()
endforeach()
foreach(pattern IN LISTS REJECT)
  if(joined MATCHES "${pattern}")
    message(FATAL_ERROR "stdout matches what it must not: ${pattern}\n${report}")
  endif()
endforeach()
if(DEFINED ERROR AND NOT err MATCHES "${ERROR}")
  message(FATAL_ERROR "stderr does not match: ${ERROR}\n${report}")
endif()

# The last line of `text`, which must be a JSON object.
function(last_json_object text result)
  string(REGEX REPLACE "\n$" "" lines "${text}")
  string(REPLACE ";" "\\;" lines "${lines}")
  string(REPLACE "\n" ";" lines "${lines}")
  set(last "")
  foreach(line IN LISTS lines)
    string(JSON type ERROR_VARIABLE failure TYPE "${line}")
    if(failure OR NOT type STREQUAL "OBJECT")
      message(FATAL_ERROR "not a JSON object: ${line} (${failure})\n${report}")
    endif()
    set(last "${line}")
  endforeach()
  set(${result} "${last}" PARENT_SCOPE)
endfunction()

# Checks path=value pairs against the JSON object `json`.
function(check_members json checks)
  foreach(check IN LISTS checks)
    string(REGEX MATCH "^([^=]*)=(.*)$" _ "${check}")
    set(wanted "${CMAKE_MATCH_2}")
    string(REPLACE "." ";" path "${CMAKE_MATCH_1}")
    string(JSON value ERROR_VARIABLE failure GET "${json}" ${path})
    if(failure OR NOT value STREQUAL wanted)
      message(FATAL_ERROR "JSON ${CMAKE_MATCH_1} is '${value}', not '${wanted}' ${failure}\n${report}")
    endif()
  endforeach()
endfunction()

if(JSON)
  last_json_object("${out}" last)
  check_members("${last}" "${JSON_LAST}")
  foreach(check IN LISTS JSON_KEYS)
    string(REGEX MATCH "^([^=]*)=(.*)$" _ "${check}")
    string(REPLACE "," ";" wanted "${CMAKE_MATCH_2}")
    set(path "")
    if(NOT CMAKE_MATCH_1 STREQUAL "")
      string(REPLACE "." ";" path "${CMAKE_MATCH_1}")
    endif()
    string(JSON count ERROR_VARIABLE failure LENGTH "${last}" ${path})
    if(failure)
      message(FATAL_ERROR "JSON ${CMAKE_MATCH_1}: ${failure}\n${report}")
    endif()
    set(keys "")
    if(count GREATER 0)
      math(EXPR end "${count} - 1")
      foreach(i RANGE ${end})
        string(JSON key MEMBER "${last}" ${path} ${i})
        list(APPEND keys "${key}")
      endforeach()
    endif()
    list(SORT keys)
    if(NOT keys STREQUAL wanted)
      message(FATAL_ERROR "JSON ${CMAKE_MATCH_1} has the members '${keys}', not '${wanted}'\n${report}")
    endif()
  endforeach()
endif()
if(JSON_ERROR)
  last_json_object("${err}" last)
  check_members("${last}" "${JSON_ERROR}")
endif()
