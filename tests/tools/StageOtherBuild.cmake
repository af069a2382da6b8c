# Lays out the release package's programs in a folder of its own, with the plug-in and
# the sample configuration library made to say that they are of another build: the
# build in their version resource (UTF-16 text) is overwritten with zeros. Without
# -DLIBRARIES the folder has no sample libraries at all.
#   -DFOLDER=<folder> -DINSPECTOR=<exe> -DPLUGIN=<dll> [-DLIBRARIES=<dll;dll;dll>]
#   -DBUILD_ID_FILE=<the build's identifier file>
string(REPLACE "@@" ";" LIBRARIES "${LIBRARIES}")
file(REMOVE_RECURSE ${FOLDER})
file(COPY ${INSPECTOR} DESTINATION ${FOLDER})
file(READ ${BUILD_ID_FILE} build)
string(REGEX MATCH "^[0-9a-f]+" commit "${build}")
string(LENGTH "${commit}" digits)

# Copies `file` into `destination`, of another build: "build <commit>" in UTF-16LE, with
# each digit of the commit made a zero (by perl, which Debian always has: CMake writes
# no NUL bytes).
function(copy_of_other_build file destination)
  get_filename_component(name ${file} NAME)
  execute_process(
    COMMAND perl -0777 -pe "s/(b\\0u\\0i\\0l\\0d\\0 \\0)(?:[0-9a-f]\\0){${digits}}/\$1 . (\"0\\0\" x ${digits})/ge" ${file}
    OUTPUT_FILE ${destination}/${name} RESULT_VARIABLE failed)
  file(SIZE ${file} before)
  file(SIZE ${destination}/${name} after)
  file(SHA256 ${file} old)
  file(SHA256 ${destination}/${name} new)
  if(failed OR NOT before EQUAL after OR old STREQUAL new OR commit STREQUAL "")
    message(FATAL_ERROR "${file} could not be made of another build")
  endif()
endfunction()

copy_of_other_build(${PLUGIN} ${FOLDER})
if(LIBRARIES)
  file(MAKE_DIRECTORY ${FOLDER}/samplelab)
  list(GET LIBRARIES 0 first)
  list(REMOVE_AT LIBRARIES 0)
  copy_of_other_build(${first} ${FOLDER}/samplelab)
  file(COPY ${LIBRARIES} DESTINATION ${FOLDER}/samplelab)
endif()
