# Builds shipped targets twice from the same sources, in two build folders of different
# paths, and checks that the two builds are byte for byte the same and that neither
# folder's path is written into them.
#
# cmake -DSOURCE_DIR= -DWORK_DIR= -DGENERATOR= -DMAKE_PROGRAM= -DTOOLCHAIN_FILE=
#       -DBUILD_TYPE= -DC_COMPILER= -DCXX_COMPILER= -DRC_COMPILER= -DBUILD_ID= -DCMP=
#       -DTARGETS=<a@@b...> -DBINARIES=<the files they make, relative to the build folder>
#       -P CompareTwoBuilds.cmake
include(${CMAKE_CURRENT_LIST_DIR}/RegexLiteral.cmake)

string(REPLACE "@@" ";" targets "${TARGETS}")
string(REPLACE "@@" ";" binaries "${BINARIES}")
# Different lengths as well as different names, so that no offset stays the same by chance.
set(folders ${WORK_DIR}/a ${WORK_DIR}/second_build_folder)

set(configureArguments -S ${SOURCE_DIR} -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
  -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DCMAKE_C_COMPILER=${C_COMPILER}
  -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_RC_COMPILER=${RC_COMPILER}
  -DBUILD_TESTING=OFF -DIVINAMES_BENCHMARKS=OFF -DIVINAMES_BUILD_ID=${BUILD_ID})
if(TOOLCHAIN_FILE)
  list(APPEND configureArguments -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
endif()

# Returns the first problem in `problem`, empty when the builds agree.
function(compare_builds problem)
  foreach(folder IN LISTS folders)
    execute_process(COMMAND ${CMAKE_COMMAND} ${configureArguments} -B ${folder}
      RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(failed)
      set(${problem} "configuring ${folder} failed:\n${output}" PARENT_SCOPE)
      return()
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${folder} -j4 --target ${targets}
      RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(failed)
      set(${problem} "building in ${folder} failed:\n${output}" PARENT_SCOPE)
      return()
    endif()
  endforeach()

  list(GET folders 0 first)
  list(GET folders 1 second)
  foreach(binary IN LISTS binaries)
    execute_process(COMMAND ${CMP} ${first}/${binary} ${second}/${binary}
      RESULT_VARIABLE differ OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(differ)
      set(${problem} "${binary} differs between the two builds: ${output}" PARENT_SCOPE)
      return()
    endif()
    foreach(path ${SOURCE_DIR} ${folders})
      regex_literal("${path}" pattern)
      file(STRINGS ${first}/${binary} found LIMIT_COUNT 1 REGEX "${pattern}")
      if(found)
        set(${problem} "${binary} holds the path ${path}: ${found}" PARENT_SCOPE)
        return()
      endif()
    endforeach()
  endforeach()
  set(${problem} "" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
compare_builds(problem)
file(REMOVE_RECURSE ${WORK_DIR})
if(problem)
  message(FATAL_ERROR "${problem}")
endif()
