# Helpers shared by the folders' CMakeLists.

# kv_add_library(NAME SOURCES... [LIBS ...]): a position-independent static
# library of one subsystem folder.
# Each library compiles its sources as one unit (KV_UNITY), so the headers
# they share are parsed once per library rather than once per file: the
# product is compiled in three configurations by scripts/test. Sources with
# their own compile options stay units of their own (CMake leaves them out),
# and a source whose file-local names clash with a sibling's is marked
# SKIP_UNITY_BUILD_INCLUSION in its folder's CMakeLists.txt.
option(KV_UNITY "Compile each library's and test executable's sources as one unit" ON)

function(kv_add_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  if(KV_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON)
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
endfunction()

# kv_export_only(TARGET SYMBOL...): the shared library TARGET exports the
# named C entry points and nothing else, whatever the compiler's visibility
# rules leave public (Clang gives the standard library's template
# instances in namespace std default visibility at -O0).
function(kv_export_only target)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.exports)
  list(JOIN ARGN "; " names)
  file(WRITE ${script} "{ global: ${names}; local: *; };\n")
  target_link_options(${target} PRIVATE -Wl,--version-script=${script})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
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

# KV_TEST_UNITY: each test executable compiles its sources as one unit, so
# GoogleTest's, the standard library's and the product's headers are parsed
# once per executable rather than once per source file. Tests whose sources
# clash when joined (same names in anonymous namespaces) say NO_UNITY.
set(KV_TEST_UNITY ${KV_UNITY})

# kv_test_compile_flags(TARGET): the flags every test source compiles with
# (the precompiled header's target takes the same, as a precompiled header
# is used only under the flags it was made with).
function(kv_test_compile_flags name)
  target_compile_definitions(${name} PRIVATE KV_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KV_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # Test sources are heavy to compile (GoogleTest's macros) and run little
  # code of their own: in optimised configurations they build at -O0 with
  # line tables only, which takes about 40% off their compile time against
  # -O1 (and more against -O2). The product code they link keeps its own
  # flags.
  if(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release)$")
    target_compile_options(${name} PRIVATE -O0 -g1)
  endif()
  # Under ASan + UBSan the test sources keep AddressSanitizer but leave out
  # the undefined-behaviour checks, which cost GoogleTest's code a third of
  # its compile time; the product libraries the tests run keep both.
  if(KV_SANITIZE STREQUAL "address")
    target_compile_options(${name} PRIVATE -fno-sanitize=undefined)
  endif()
endfunction()

# KV_TESTS: which tests a configuration builds and runs. "all"; "shipped",
# the tests of what ships (the plug-in and module libraries and the tools
# loaded or run as they are installed, the renders compared with stored
# references, the audio paths that must not allocate): the plain
# configuration of scripts/test runs these, the whole suite running under
# the sanitizers; "threads", the tests that cross the audio and GUI
# threads (always so under ThreadSanitizer).
set(KV_TESTS "all" CACHE STRING "Tests to build: all, shipped or threads")
if(KV_SANITIZE STREQUAL "thread")
  set(KV_TESTS "threads")
endif()

# GUI tests draw text: they see only the DejaVu fonts of tests/gui/fonts.conf,
# configured into the build tree with its font cache there, through
# FONTCONFIG_FILE. Tests added with add_test use the same file through
# kv_gui_test_environment(TEST...).
set(KV_FONT_CACHE_DIR ${CMAKE_BINARY_DIR}/tests/gui/fontconfig-cache)
set(KV_FONTCONFIG_FILE ${CMAKE_BINARY_DIR}/tests/gui/fonts.conf)
configure_file(${CMAKE_SOURCE_DIR}/tests/gui/fonts.conf ${KV_FONTCONFIG_FILE} @ONLY)
# Under the sanitizers LeakSanitizer also reads tests/gui/lsan.supp (leaks of
# cairo's, not ours), with full stacks so that its entries match.
set(KV_GUI_ENVIRONMENT "FONTCONFIG_FILE=set:${KV_FONTCONFIG_FILE}")
if(KV_SANITIZE)
  list(APPEND KV_GUI_ENVIRONMENT
    "LSAN_OPTIONS=set:suppressions=${CMAKE_SOURCE_DIR}/tests/gui/lsan.supp:fast_unwind_on_malloc=0")
endif()
function(kv_gui_test_environment)
  set_tests_properties(${ARGN} PROPERTIES ENVIRONMENT_MODIFICATION "${KV_GUI_ENVIRONMENT}")
endfunction()

# kv_add_test(NAME SOURCES... [LIBS ...] [THREADS] [SHIPPED] [NO_UNITY]
#             [PLAIN_MAIN] [GUI_MAIN] [GUI] [LABELS ...]):
# a GoogleTest executable registered with ctest. THREADS marks tests that
# cross the audio and GUI threads: they are the ones built and run under
# ThreadSanitizer. SHIPPED marks the tests of what ships (see KV_TESTS). NO_UNITY compiles the sources one by one (see
# KV_TEST_UNITY). The executable's main (kv_test_main) registers the
# built-in module families first, as the plug-in does; PLAIN_MAIN is for
# tests of the layers below the module registry, which use GoogleTest's own
# main and link nothing of the modules. GUI_MAIN's main also installs the
# panel GUI (InstallPanelGui), as the plug-in's effect does. GUI gives the tests the fonts of
# tests/gui/fonts.conf (see KV_FONTCONFIG_FILE).
function(kv_add_test name)
  cmake_parse_arguments(A "THREADS;SHIPPED;NO_UNITY;PLAIN_MAIN;GUI_MAIN;GUI" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if((KV_TESTS STREQUAL "threads" AND NOT A_THREADS) OR (KV_TESTS STREQUAL "shipped" AND NOT A_SHIPPED))
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  if(A_PLAIN_MAIN)
    set(main GTest::gtest_main)
  elseif(A_GUI_MAIN)
    set(main kv_gui_test_main)
  else()
    set(main kv_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${A_LIBS} ${main} GTest::gtest Threads::Threads)
  if(KV_TEST_UNITY AND NOT A_NO_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON)
    # A source that replaces the global allocator stays a unit of its own:
    # seen inline by the test code, the replacement would change what the
    # allocation tests count (and GCC warns about every inlined pair).
    foreach(src ${A_SOURCES})
      get_filename_component(path ${src} ABSOLUTE)
      if(EXISTS ${path})
        file(STRINGS ${path} replaces REGEX "operator new\\(")
        if(replaces)
          set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
      endif()
    endforeach()
  endif()
  kv_test_compile_flags(${name})
  # Under Clang every test unit starts from one precompiled header
  # (GoogleTest and the standard headers, tests/support/test_pch.h), made
  # once per configuration. GCC reads its larger precompiled headers about
  # as slowly as it parses the headers, so it gets none.
  if(TARGET kv_test_pch)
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
  if(A_GUI AND NOT KV_SANITIZE)
    list(APPEND props ENVIRONMENT_MODIFICATION "FONTCONFIG_FILE=set:${KV_FONTCONFIG_FILE}")
  endif()
  if(KV_SANITIZE)
    # Under a sanitizer a process takes about 0.2 s to start (the loader
    # relocates a large instrumented executable): one ctest entry per
    # executable runs its tests in one process instead of one each. The
    # plain configuration keeps one entry per test.
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ${props} TIMEOUT 1200)
    if(A_GUI)
      kv_gui_test_environment(${name})
    endif()
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
  endif()
endfunction()
