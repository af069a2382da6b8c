# ivinames_version_resource(<target> <file type DLL|APP> <description>)
# Gives a Windows binary the version resource that its file properties show: the
# project's version number, its maker and copyright, and the build identifier in the
# FileVersion text. A DLL also gets the project version as its PE image version.
#
# The build identifier is the git commit of the sources ("-modified" added when tracked
# files differ from it), "unknown" outside a git checkout, or IVINAMES_BUILD_ID when set.
# It is read at every build, not when CMake configures, so that a build after a commit
# names that commit; the resource files are rewritten, and so recompiled, only when the
# identifier changes.

set(IVINAMES_BUILD_ID "" CACHE STRING
  "Build identifier in the version resources (empty: the git commit of the sources)")
set(IVINAMES_COMPANY_NAME "The ivinames developers")
set(IVINAMES_COPYRIGHT "Copyright (C) 2026 The ivinames developers")

find_package(Git QUIET)
set(IVINAMES_BUILD_ID_FILE ${PROJECT_BINARY_DIR}/version/build_id.txt)
add_custom_target(ivinames_build_id
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DGIT=${GIT_EXECUTABLE}
          -DFIXED_ID=${IVINAMES_BUILD_ID} -DOUTPUT=${IVINAMES_BUILD_ID_FILE}
          -P ${CMAKE_CURRENT_LIST_DIR}/WriteBuildId.cmake
  BYPRODUCTS ${IVINAMES_BUILD_ID_FILE}
  COMMENT "Reading the build identifier"
  VERBATIM)

function(ivinames_version_resource target type description)
  get_target_property(outputName ${target} OUTPUT_NAME)
  if(NOT outputName)
    set(outputName ${target})
  endif()
  if(type STREQUAL "DLL")
    set(RESOURCE_FILE_TYPE VFT_DLL)
    set(RESOURCE_FILE_NAME "${outputName}.dll")
    # CMake makes the target's VERSION the PE image version.
    set_target_properties(${target} PROPERTIES
      VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
  else()
    set(RESOURCE_FILE_TYPE VFT_APP)
    set(RESOURCE_FILE_NAME "${outputName}.exe")
  endif()
  set(RESOURCE_DESCRIPTION "${description}")
  set(RESOURCE_INTERNAL_NAME "${outputName}")
  # Left in place here for the build to fill in.
  set(RESOURCE_BUILD_ID "@RESOURCE_BUILD_ID@")
  set(template ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc.in)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${template} @ONLY)
  add_custom_command(OUTPUT ${rc}
    COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${template} -DBUILD_ID_FILE=${IVINAMES_BUILD_ID_FILE}
            -DOUTPUT=${rc} -P ${PROJECT_SOURCE_DIR}/cmake/ConfigureVersionResource.cmake
    DEPENDS ${template} ${IVINAMES_BUILD_ID_FILE}
            ${PROJECT_SOURCE_DIR}/cmake/ConfigureVersionResource.cmake
    VERBATIM)
  target_sources(${target} PRIVATE ${rc})
  add_dependencies(${target} ivinames_build_id)
endfunction()
