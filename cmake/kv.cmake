# Helpers shared by the folders' CMakeLists.

# kv_add_library(NAME SOURCES... [LIBS ...]): a position-independent static
# library of one subsystem folder.
function(kv_add_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
endfunction()

find_package(GTest REQUIRED)
find_package(Threads REQUIRED)
include(GoogleTest)

# What each configuration of scripts/test builds: kv_tests has every test
# executable of kv_add_test, kv_thread_tests those marked THREADS (the
# ThreadSanitizer run builds only these). Each test executable names what it
# loads at run time (kv_vst, kv_host, fixture libraries) with
# add_dependencies, so building a group builds those too.
add_custom_target(kv_tests)
add_custom_target(kv_thread_tests)

# KV_TEST_PCH: the test executables share one precompiled header of
# GoogleTest and the standard headers they use most, built once per
# configuration (by kv_test_pch) instead of parsed again for every test
# source. GCC only: it takes a precompiled header whose macros the extra
# definitions of a test (fixture paths) leave untouched.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(kv_test_pch_default ON)
else()
  set(kv_test_pch_default OFF)
endif()
option(KV_TEST_PCH "Precompile GoogleTest and common standard headers for the tests" ${kv_test_pch_default})

# The compile settings every test source shares. They are the same on all
# test executables and on kv_test_pch, so that the precompiled header fits
# them all.
function(kv_test_compile_settings name)
  target_compile_definitions(${name} PRIVATE KV_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KV_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # Test sources are heavy to compile (GoogleTest's macros) and run little
  # code of their own: in optimised configurations they build at -O1 with
  # line tables only, which takes about a third off their compile time. The
  # product code they link keeps its own flags.
  if(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release)$")
    target_compile_options(${name} PRIVATE -O1 -g1)
  endif()
endfunction()

# kv_test_pch: the executable that owns the tests' precompiled header (an
# executable, so that it is compiled position-independent the way the test
# executables are); made by the first kv_add_test.
function(kv_test_pch_target)
  if(TARGET kv_test_pch)
    return()
  endif()
  set(main ${CMAKE_BINARY_DIR}/kv_test_pch_main.cpp)
  if(NOT EXISTS ${main})
    file(WRITE ${main} "int main() { return 0; }\n")
  endif()
  add_executable(kv_test_pch ${main})
  target_link_libraries(kv_test_pch PRIVATE GTest::gtest Threads::Threads)
  kv_test_compile_settings(kv_test_pch)
  target_precompile_headers(kv_test_pch PRIVATE
    <gtest/gtest.h>
    <algorithm> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring>
    <filesystem> <functional> <limits> <memory> <optional> <string> <thread> <vector>)
endfunction()

# kv_add_test(NAME SOURCES... [LIBS ...] [THREADS] [LABELS ...]):
# a GoogleTest executable registered with ctest. THREADS marks tests that
# cross the audio and GUI threads: they are the ones built and run under
# ThreadSanitizer.
function(kv_add_test name)
  cmake_parse_arguments(A "THREADS" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(KV_SANITIZE STREQUAL "thread" AND NOT A_THREADS)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  kv_test_compile_settings(${name})
  if(KV_TEST_PCH)
    kv_test_pch_target()
    target_precompile_headers(${name} REUSE_FROM kv_test_pch)
  endif()
  add_dependencies(kv_tests ${name})
  set(labels ${A_LABELS})
  if(A_THREADS)
    list(APPEND labels threads)
    add_dependencies(kv_thread_tests ${name})
  endif()
  # gtest_discover_tests passes one value per property: a list would be cut.
  set(props ENVIRONMENT "KV_BINARY_DIR=${CMAKE_BINARY_DIR}")
  if(labels)
    list(APPEND props LABELS "${labels}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()
