# cmake -DTEMPLATE=<target's .rc.in> -DBUILD_ID_FILE=<file> -DOUTPUT=<.rc> -P ConfigureVersionResource.cmake
# Fills the build identifier into a version resource; configure_file leaves an unchanged
# resource file as it is.
file(READ ${BUILD_ID_FILE} RESOURCE_BUILD_ID)
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
