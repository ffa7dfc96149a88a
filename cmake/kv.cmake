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

# kv_add_test(NAME SOURCES... [LIBS ...] [THREADS] [PLAIN_MAIN] [LABELS ...]):
# a GoogleTest executable registered with ctest. THREADS marks tests that
# cross the audio and GUI threads: they are the ones built and run under
# ThreadSanitizer. The executable's main (kv_test_main) registers the
# built-in module families first, as the plug-in does; PLAIN_MAIN is for
# tests of the layers below the module registry, which use GoogleTest's
# own main and link nothing of the modules.
function(kv_add_test name)
  cmake_parse_arguments(A "THREADS;PLAIN_MAIN" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(KV_SANITIZE STREQUAL "thread" AND NOT A_THREADS)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  if(A_PLAIN_MAIN)
    set(main GTest::gtest_main)
  else()
    set(main kv_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${A_LIBS} ${main} GTest::gtest Threads::Threads)
  set(labels ${A_LABELS})
  if(A_THREADS)
    list(APPEND labels threads)
  endif()
  target_compile_definitions(${name} PRIVATE KV_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KV_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # Test sources are heavy to compile (GoogleTest's macros) and run little
  # code of their own: in optimised configurations they build at -O1 with
  # line tables only, which takes about a third off their compile time. The
  # product code they link keeps its own flags.
  if(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release)$")
    target_compile_options(${name} PRIVATE -O1 -g1)
  endif()
  # gtest_discover_tests passes one value per property: a list would be cut.
  set(props ENVIRONMENT "KV_BINARY_DIR=${CMAKE_BINARY_DIR}")
  if(labels)
    list(APPEND props LABELS "${labels}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

find_package(Threads REQUIRED)
include(GoogleTest)
