# The release package that a user copies to a Kandro machine: `cmake --build <dir>
# --target package` makes ivinames-<version>-<build>-win64.zip.

# The programs are stripped on the way into the package, and strip writes the time into
# the PE header unless given a fixed one: zero, as the link wrote. The setting stays
# around the programs alone, so that the archive's entries keep their real dates.
install(CODE [[
  set(ivinames_date_epoch "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} 0)
]])
install(TARGETS ivinames RUNTIME DESTINATION . LIBRARY DESTINATION .)
set(shipped ivinames)
if(TARGET ivinames-inspect)
  install(TARGETS ivinames-inspect RUNTIME DESTINATION .)
  list(APPEND shipped ivinames-inspect)
endif()
install(CODE [[
  if(ivinames_date_epoch STREQUAL "")
    unset(ENV{SOURCE_DATE_EPOCH})
  else()
    set(ENV{SOURCE_DATE_EPOCH} "${ivinames_date_epoch}")
  endif()
]])
# The text files go out with Windows line ends, as Notepad and every Windows tool expect
# (the sources keep LF); capture writes CRLF too, so a captured lab and the sample lab
# look alike.
function(ivinames_windows_text source destination)
  get_filename_component(name ${source} NAME)
  set(copy ${PROJECT_BINARY_DIR}/package-text/${destination}/${name})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${copy} "${text}")
  install(FILES ${copy} DESTINATION ${destination})
endfunction()
ivinames_windows_text(${PROJECT_SOURCE_DIR}/docs/package/README.txt .)
ivinames_windows_text(${PROJECT_SOURCE_DIR}/docs/INSTALL.txt .)
if(TARGET ivinames-inspect)
  ivinames_windows_text(${PROJECT_SOURCE_DIR}/samples/lab.txt samplelab)
endif()

# The package target builds what the package holds (the inspector brings its sample
# libraries), not everything: CPack builds these before it installs them, with the
# build tool's own number of jobs (CMAKE_BUILD_PARALLEL_LEVEL sets another).
add_custom_target(ivinames_package_contents)
add_dependencies(ivinames_package_contents ${shipped})
set(CMAKE_SKIP_PACKAGE_ALL_DEPENDENCY ON)
set(CPACK_INSTALL_COMMANDS
    "\"${CMAKE_COMMAND}\" --build \"${PROJECT_BINARY_DIR}\" --target ivinames_package_contents")

set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME ivinames)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# Users get the programs without their debugging information.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/PackageName.cmake.in
               ${PROJECT_BINARY_DIR}/PackageName.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/PackageName.cmake)
include(CPack)
