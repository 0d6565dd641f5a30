# tarn_add_test(name SOURCES ... LIBS ... [LABELS ...] [WORKING_DIRECTORY dir] [XVFB])
# Builds one GoogleTest program and registers its cases with CTest.
# XVFB runs the program under its own virtual display (label "window"); the sanitizer
# run skips tests labelled "window" or "nosan".
if(TARN_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

set(TARN_XVFB_WRAPPER ${CMAKE_SOURCE_DIR}/tests/with-xvfb.sh)

function(tarn_add_test name)
  if(NOT TARN_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "XVFB" "WORKING_DIRECTORY" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(NOT T_WORKING_DIRECTORY)
    set(T_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  # One label per test (discovered tests cannot carry a list): "window" for tests on a
  # virtual display, else the first label given, else the program's name.
  if(T_XVFB)
    set(label window)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${TARN_XVFB_WRAPPER})
  elseif(T_LABELS)
    list(GET T_LABELS 0 label)
  else()
    set(label ${name})
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${T_WORKING_DIRECTORY}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${label} TIMEOUT 600)
endfunction()
