# The release package that a user copies to a Kandro machine: `cmake --build <dir>
# --target package` makes ivinames-<version>-win64.zip.
install(TARGETS ivinames RUNTIME DESTINATION . LIBRARY DESTINATION .)
if(TARGET ivinames-inspect)
  install(TARGETS ivinames-inspect RUNTIME DESTINATION .)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/INSTALL.txt
        DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME ivinames)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# Users get the programs without their debugging information.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
include(CPack)
