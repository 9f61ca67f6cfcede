# lumora2_include_root(<out var> <root name> <folder>)
# Makes an include root that holds one folder (a symbolic link to it), so that
# "<folder name>/<file>.h" is all that the root exports.
function(lumora2_include_root out root_name dir)
  get_filename_component(name "${dir}" NAME)
  set(root "${PROJECT_BINARY_DIR}/include_roots/${root_name}")
  file(MAKE_DIRECTORY "${root}")
  file(CREATE_LINK "${dir}" "${root}/${name}" SYMBOLIC)
  set(${out} "${root}" PARENT_SCOPE)
endfunction()

# lumora2_library(<target> DIR <folder> [DEPS <target>...])
# One static library per folder, made of every .cc below it (an interface
# target while the folder has none). Its headers are included as
# "<folder name>/<file>.h", and the target exports an include root holding
# that one folder: a layer sees only the folders of the targets it links.
function(lumora2_library target)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  lumora2_include_root(root ${target} "${ARG_DIR}")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${ARG_DIR}/*.cc")
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${root}")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  else()
    # A folder without sources yet: dependants link all the same.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${root}")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# lumora2_gtest(<folder> DEPS <target>...)
# One GoogleTest binary per folder tests/cpp/<folder>, run by CTest and built by the target
# lumora2_gtests (every binary CTest runs, nothing else).
function(lumora2_gtest area)
  cmake_parse_arguments(ARG "" "" "DEPS;INCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.cc")
  if(NOT sources)
    return()
  endif()
  string(REPLACE "/" "_" name "${area}")
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} lumora2_test_support GTest::gtest
                        GTest::gtest_main)
  target_include_directories(test_${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${area} ${ARG_INCLUDE})
  add_dependencies(lumora2_gtests test_${name})
  add_test(NAME ${name} COMMAND test_${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "TZ=America/New_York")
endfunction()
