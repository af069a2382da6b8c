# Makes the release package into a folder of its own, unpacks it and checks it: a name
# that carries the version and the build, exactly the files it should hold, the user's
# README, programs stripped without a time stamp, and an inspector that runs from the
# unpacked folder alone on the sample lab.
#
# cmake -DCPACK= -DCONFIG=<CPackConfig.cmake> -DWORK_DIR= -DEMULATOR=<wine or empty>
#       -DVERSION=<project version> -DBUILD_ID_FILE=<the build's identifier file>
#       -P CheckPackage.cmake

set(expected INSTALL.txt README.txt ivinames-inspect.exe ivinames.dll
  samplelab/lab.txt samplelab/stalwen.dll samplelab/stalwen_visa.dll
  samplelab/zoModInst_64.dll)

# The link time stamp of a PE file, as eight hex digits.
function(pe_time_stamp file result)
  file(READ ${file} offset OFFSET 60 LIMIT 4 HEX)
  # e_lfanew, little-endian.
  string(REGEX REPLACE "(..)(..)(..)(..)" "\\4\\3\\2\\1" offset "${offset}")
  math(EXPR stampOffset "0x${offset} + 8")
  file(READ ${file} stamp OFFSET ${stampOffset} LIMIT 4 HEX)
  set(${result} ${stamp} PARENT_SCOPE)
endfunction()

# Returns the first problem in `problem`, empty when the package is as it should be.
function(check_package problem)
  execute_process(COMMAND ${CPACK} --config ${CONFIG} -B ${WORK_DIR}
    RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
  file(GLOB archive ${WORK_DIR}/ivinames-*-win64.zip)
  if(failed OR NOT archive)
    set(${problem} "cpack made no package:\n${output}" PARENT_SCOPE)
    return()
  endif()
  file(READ ${BUILD_ID_FILE} build)
  get_filename_component(name ${archive} NAME)
  if(NOT name STREQUAL "ivinames-${VERSION}-${build}-win64.zip")
    set(${problem} "the package is named ${name}, not ivinames-${VERSION}-${build}-win64.zip"
        PARENT_SCOPE)
    return()
  endif()
  set(unpacked ${WORK_DIR}/unpacked)
  file(MAKE_DIRECTORY ${unpacked})
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${archive} WORKING_DIRECTORY ${unpacked}
                  RESULT_VARIABLE failed)
  file(GLOB top LIST_DIRECTORIES true ${unpacked}/*)
  if(failed OR NOT top)
    set(${problem} "cannot unpack ${archive}" PARENT_SCOPE)
    return()
  endif()

  file(GLOB_RECURSE files RELATIVE ${top} ${top}/*)
  list(SORT files)
  if(NOT files STREQUAL expected)
    set(${problem} "the package holds\n  ${files}\nnot\n  ${expected}" PARENT_SCOPE)
    return()
  endif()

  file(READ ${top}/README.txt readme)
  foreach(topic IVINAMES_TRACE "capture --real" "explain " "trace C:" "--json" "Exit status")
    if(NOT readme MATCHES "${topic}" OR readme MATCHES "docs/")
      set(${problem} "README.txt is not the package's README (no ${topic})" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  # Windows line ends in every text file: a line end without its carriage return is an
  # LF file.
  foreach(text README.txt INSTALL.txt samplelab/lab.txt)
    # As hex bytes one token each ("0d 0a "), since text reads drop carriage returns.
    file(READ ${top}/${text} content HEX)
    string(REGEX REPLACE "(..)" "\\1 " bytes "${content}")
    string(REPLACE "0d 0a " "" bare "${bytes}")
    if(bare MATCHES "(^| )0a " OR NOT bytes MATCHES "0d 0a ")
      set(${problem} "${text} in the package does not have Windows line ends" PARENT_SCOPE)
      return()
    endif()
  endforeach()

  foreach(program ivinames.dll ivinames-inspect.exe)
    pe_time_stamp(${top}/${program} stamp)
    if(NOT stamp STREQUAL "00000000")
      set(${problem} "${program} in the package has the time stamp 0x${stamp}" PARENT_SCOPE)
      return()
    endif()
  endforeach()

  execute_process(COMMAND ${EMULATOR} ${top}/ivinames-inspect.exe devices
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0 OR NOT output MATCHES "Installed modular instruments: 3")
    set(${problem} "the unpacked inspector answered ${status}:\n${output}" PARENT_SCOPE)
    return()
  endif()
  set(${problem} "" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
check_package(problem)
file(REMOVE_RECURSE ${WORK_DIR})
if(problem)
  message(FATAL_ERROR "${problem}")
endif()
