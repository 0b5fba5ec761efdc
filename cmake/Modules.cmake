# Helpers that keep each module's CMakeLists.txt to a line or two.

# vlt_module(NAME [DEPS targets...] [PRIVATE_DEPS targets...])
# A static library vlt_NAME from every .cpp file in the calling directory.
# Headers are included as "NAME/file.h" from the src/ root. DEPS are the
# modules and libraries its public headers need; PRIVATE_DEPS those only its
# .cpp files use (third-party libraries belong here unless a public header
# includes them).
function(vlt_module name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(vlt_${name} STATIC ${sources})
  target_include_directories(vlt_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(vlt_${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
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
  target_link_libraries(${name}_test PRIVATE ${ARG_DEPS} vlt_testing fmt::fmt GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}_test
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "VLT_BIN_DIR=${PROJECT_BINARY_DIR}/bin;VLT_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
