# launch_inspector(STATUS OUT ERR NOTE WORKDIR ARGS...): runs ${WINE} ${INSPECTOR} ARGS in
# WORKDIR with no input, and sets STATUS, OUT and ERR to its exit status and output.
# Now and then, on a busy machine, a Wine launch ends at once with a failure before the
# program has run, printing nothing (as tests/support/RunUnderWine.sh says). The
# inspector says something on every path, so such a launch is run once more; NOTE then
# says so with the first launch's code (else it is empty).
function(launch_inspector status_var out_var err_var note_var workdir)
  set(note "")
  foreach(launch 1 2)
    execute_process(COMMAND ${WINE} ${INSPECTOR} ${ARGN} WORKING_DIRECTORY ${workdir}
      RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err INPUT_FILE /dev/null)
    if(status EQUAL 0 OR NOT out STREQUAL "" OR NOT err STREQUAL "")
      break()
    endif()
    if(launch EQUAL 1)
      set(note "(the first launch ended with code ${status} and printed nothing; launched once more)\n")
    endif()
  endforeach()
  set(${status_var} "${status}" PARENT_SCOPE)
  set(${out_var} "${out}" PARENT_SCOPE)
  set(${err_var} "${err}" PARENT_SCOPE)
  set(${note_var} "${note}" PARENT_SCOPE)
endfunction()
