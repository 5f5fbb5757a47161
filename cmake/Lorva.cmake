# Module helpers. A module is a folder whose *.cpp files (without *_main.cpp)
# form one static library; it may link only the targets named in its DEPS,
# which encodes the layering of the project. Its tests/ folder holds one
# GoogleTest program per *_test.cpp file; other *.cpp files in tests/ are
# shared fixtures compiled into each of those programs.

# The names that are targets, without the modules that have no sources yet
# (a module appears with its first source file). Any other name of the
# project's own that is no target fails the configuration: a misspelt
# dependency, or one on a module further up that is added later (against
# the layering), must not be dropped silently.
function(lorva_existing out)
  get_property(empty GLOBAL PROPERTY LORVA_EMPTY_MODULES)
  set(result)
  foreach(dep IN LISTS ARGN)
    if(TARGET ${dep})
      list(APPEND result ${dep})
    elseif(dep IN_LIST empty)
      # nothing to link yet
    elseif(dep MATCHES "^(gateway|client|standin|lorva)_")
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}: '${dep}' names no target "
                          "(misspelt, or a module added after this one)")
    else()
      list(APPEND result ${dep})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(lorva_module target)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "_main\\.cpp$")
  lorva_existing(deps ${M_DEPS})
  if(NOT srcs)
    set_property(GLOBAL APPEND PROPERTY LORVA_EMPTY_MODULES ${target})
    return()
  endif()
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${deps})
endfunction()

# lorva_split_module(target DEPS ... LINK ...): a module whose objects are
# built once (target_objects, with the usage requirements of DEPS) and linked
# twice: into the static library `target` over DEPS and the lower layers in
# LINK, and into its unit tests over whatever the tests put in their place
# (the fake driver in place of the real one).
function(lorva_split_module target)
  cmake_parse_arguments(M "" "" "DEPS;LINK" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "_main\\.cpp$")
  add_library(${target}_objects OBJECT ${srcs})
  target_include_directories(${target}_objects PUBLIC ${PROJECT_SOURCE_DIR})
  lorva_existing(deps ${M_DEPS})
  target_link_libraries(${target}_objects PUBLIC ${deps})
  add_library(${target} STATIC $<TARGET_OBJECTS:${target}_objects>)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  lorva_existing(libs ${M_DEPS} ${M_LINK})
  target_link_libraries(${target} PUBLIC ${libs})
endfunction()

# lorva_program(name main.cpp LIBS ...): a program in bin/.
function(lorva_program name main)
  cmake_parse_arguments(P "" "" "LIBS" ${ARGN})
  if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${main})
    return()
  endif()
  add_executable(${name} ${main})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  lorva_existing(libs ${P_LIBS})
  target_link_libraries(${name} PRIVATE ${libs})
endfunction()

# lorva_tests(prefix LIBS ...): one test program per tests/*_test.cpp.
function(lorva_tests prefix)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  list(FILTER support EXCLUDE REGEX "_test\\.cpp$")
  lorva_existing(libs ${T_LIBS})
  foreach(test IN LISTS tests)
    get_filename_component(stem ${test} NAME_WE)
    set(exe ${prefix}_${stem})
    add_executable(${exe} ${test} ${support})
    set_target_properties(${exe} PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_definitions(${exe} PRIVATE
      LORVA_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
      LORVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    target_link_libraries(${exe} PRIVATE ${libs} lorva_testing
                          GTest::gtest GTest::gtest_main)
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST
                         PROPERTIES TIMEOUT 300)
  endforeach()
endfunction()
