# Helpers that keep each module's CMakeLists.txt to a line or two.

# vlt_module(NAME [DEPS targets...])
# A static library vlt_NAME from every .cpp file in the calling directory.
# Headers are included as "NAME/file.h" from the src/ root.
function(vlt_module name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(vlt_${name} STATIC ${sources})
    target_include_directories(vlt_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(vlt_${name} PUBLIC ${ARG_DEPS})
  else()
    # Not written yet: an interface library keeps dependants linking.
    add_library(vlt_${name} INTERFACE)
    target_include_directories(vlt_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(vlt_${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# vlt_test_suite(NAME [DEPS targets...])
# A GoogleTest executable NAME_test from every .cpp file in the calling
# directory, registered with CTest test by test.
function(vlt_test_suite name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name}_test ${sources})
  target_include_directories(${name}_test PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name}_test PRIVATE ${ARG_DEPS} vlt_testing GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}_test
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "VLT_BIN_DIR=${PROJECT_BINARY_DIR}/bin;VLT_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
