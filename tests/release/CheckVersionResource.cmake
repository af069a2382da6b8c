# Checks the version resource of one binary (decompiled by windres) and, for a DLL, its
# PE image version.
#
# cmake -DBINARY= -DFILE_NAME= -DDESCRIPTION=<regex> -DIMAGE_VERSION=<major.minor or empty>
#       -DVERSION= -DCOMPANY= -DCOPYRIGHT= -DBUILD_ID_FILE= -DWINDRES= -DOBJDUMP=
#       -P CheckVersionResource.cmake
include(${CMAKE_CURRENT_LIST_DIR}/RegexLiteral.cmake)
execute_process(COMMAND ${WINDRES} -J coff -O rc -i ${BINARY}
  RESULT_VARIABLE failed OUTPUT_VARIABLE resource ERROR_VARIABLE error)
if(failed)
  message(FATAL_ERROR "windres cannot read the resources of ${BINARY}: ${error}")
endif()

function(expect_value key pattern)
  if(NOT resource MATCHES "VALUE \"${key}\", \"([^\"]*)\"")
    message(SEND_ERROR "${FILE_NAME}: no ${key} in its version resource")
    return()
  endif()
  set(value "${CMAKE_MATCH_1}")
  if(NOT value MATCHES "${pattern}")
    message(SEND_ERROR "${FILE_NAME}: ${key} is \"${value}\", expected to match ${pattern}")
  endif()
endfunction()

function(literal text result)
  regex_literal("${text}" escaped)
  set(${result} "^${escaped}$" PARENT_SCOPE)
endfunction()

# The build identifier of this build, as the build wrote it; never empty nor left as a
# placeholder.
file(READ ${BUILD_ID_FILE} buildId)
if(buildId STREQUAL "" OR buildId MATCHES "@")
  message(FATAL_ERROR "the build identifier is \"${buildId}\"")
endif()

literal("${COMPANY}" company)
literal("${COPYRIGHT}" copyright)
literal("${VERSION} (build ${buildId})" fileVersion)
literal("${VERSION}" productVersion)
literal("${FILE_NAME}" fileName)
expect_value(CompanyName "${company}")
expect_value(LegalCopyright "${copyright}")
expect_value(FileVersion "${fileVersion}")
expect_value(ProductVersion "${productVersion}")
expect_value(OriginalFilename "${fileName}")
expect_value(FileDescription "${DESCRIPTION}")

if(IMAGE_VERSION)
  execute_process(COMMAND ${OBJDUMP} -p ${BINARY} OUTPUT_VARIABLE header RESULT_VARIABLE failed)
  string(REGEX MATCH "MajorImageVersion[ \t]+([0-9]+)" major "${header}")
  set(major ${CMAKE_MATCH_1})
  string(REGEX MATCH "MinorImageVersion[ \t]+([0-9]+)" minor "${header}")
  set(minor ${CMAKE_MATCH_1})
  if(failed OR NOT "${major}.${minor}" STREQUAL IMAGE_VERSION)
    message(SEND_ERROR "${FILE_NAME}: PE image version ${major}.${minor}, expected ${IMAGE_VERSION}")
  endif()
endif()
