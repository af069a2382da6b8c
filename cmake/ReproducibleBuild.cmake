# Two builds of one commit give byte-identical binaries, wherever their source and build
# folders lie: the linker writes no time stamp, and the compilers write the two folders'
# paths (in __FILE__ and in the debugging information) as "." and "build". The build
# folder's mapping comes last so that it wins for a build folder inside the sources.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  return()
endif()
add_compile_options(
  "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>"
  "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_BINARY_DIR}=build>")
add_link_options(-Wl,--no-insert-timestamp)
