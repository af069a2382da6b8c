# Runs the inspector once under Wine and checks what it did.
#   -DWINE=<wine> -DINSPECTOR=<exe> -DARGS=<a;b;...>
#   -DSTATUS=<expected exit status>
#   -DEXPECT=<regexes that standard output must match>, -DREJECT=<... must not match>,
#   -DERROR=<regex that standard error must match>
#   -DJSON=ON: every line of standard output is a JSON object; -DJSON_LAST=<member
#   path=value;...> checks members of the last one (path like rows.0.name).
# Output lines are joined with '|' before matching, so that a regex can pin the order of
# several lines: "  DMM1\|  DMM2\|".
foreach(list ARGS EXPECT REJECT JSON_LAST)
  string(REPLACE "@@" ";" ${list} "${${list}}")
endforeach()
execute_process(COMMAND ${WINE} ${INSPECTOR} ${ARGS}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err INPUT_FILE /dev/null)
set(report "ivinames-inspect ${ARGS}\n--- exit status ${status}\n--- stdout\n${out}--- stderr\n${err}")
string(REPLACE "\r" "" out "${out}")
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
if(JSON)
  string(REGEX REPLACE "\n$" "" lines "${out}")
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
  foreach(check IN LISTS JSON_LAST)
    string(REGEX MATCH "^([^=]*)=(.*)$" _ "${check}")
    set(wanted "${CMAKE_MATCH_2}")
    string(REPLACE "." ";" path "${CMAKE_MATCH_1}")
    string(JSON value ERROR_VARIABLE failure GET "${last}" ${path})
    if(failure OR NOT value STREQUAL wanted)
      message(FATAL_ERROR "JSON ${CMAKE_MATCH_1} is '${value}', not '${wanted}' ${failure}\n${report}")
    endif()
  endforeach()
endif()
