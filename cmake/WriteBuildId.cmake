# cmake -DSOURCE_DIR=<sources> -DGIT=<git program> -DFIXED_ID=<identifier or empty>
#       -DOUTPUT=<file> -P WriteBuildId.cmake
# Writes the build identifier into OUTPUT, leaving the file untouched when it already
# holds it, so that nothing built from it is rebuilt.

function(commit_of_sources result)
  set(${result} unknown PARENT_SCOPE)
  if(NOT GIT)
    return()
  endif()
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --show-toplevel --short=12 HEAD
    RESULT_VARIABLE failed OUTPUT_VARIABLE lines ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(failed)
    return()
  endif()
  string(REPLACE "\n" ";" lines "${lines}")
  list(GET lines 0 top)
  list(GET lines 1 commit)
  # Sources unpacked inside some other checkout are not that checkout's commit.
  file(REAL_PATH ${SOURCE_DIR} sources)
  file(REAL_PATH ${top} top)
  if(NOT top STREQUAL sources)
    return()
  endif()
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} status --porcelain --untracked-files=no
    RESULT_VARIABLE failed OUTPUT_VARIABLE changes ERROR_QUIET)
  if(failed OR NOT changes STREQUAL "")
    string(APPEND commit "-modified")
  endif()
  set(${result} ${commit} PARENT_SCOPE)
endfunction()

if(FIXED_ID)
  set(id "${FIXED_ID}")
else()
  commit_of_sources(id)
endif()

set(old "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL id)
  file(WRITE ${OUTPUT} "${id}")
endif()
