# The test skin: make_test_skin writes it into the build tree at build time
# (see tests/gui/support/test_skin.h). A test that reads it calls
# kv_use_test_skin(TARGET), which builds the skin first and gives the test
# KV_TEST_SKIN_DIR; kv_test_skin_dir(VAR) gives the folder to CMake code.
set(KV_TEST_SKIN_DIR ${CMAKE_BINARY_DIR}/tests/gui/test_skin)
add_executable(make_test_skin ${CMAKE_CURRENT_LIST_DIR}/make_test_skin.cpp)
target_include_directories(make_test_skin PRIVATE ${CMAKE_SOURCE_DIR})
add_custom_command(
  OUTPUT ${KV_TEST_SKIN_DIR}/default/global.txt
  COMMAND make_test_skin ${KV_TEST_SKIN_DIR}
  DEPENDS make_test_skin
  COMMENT "Writing the test skin")
add_custom_target(kv_test_skin DEPENDS ${KV_TEST_SKIN_DIR}/default/global.txt)
add_dependencies(kv_tests kv_test_skin)

function(kv_test_skin_dir var)
  set(${var} ${KV_TEST_SKIN_DIR} PARENT_SCOPE)
endfunction()

function(kv_use_test_skin target)
  if(TARGET ${target})
    add_dependencies(${target} kv_test_skin)
    target_compile_definitions(${target} PRIVATE KV_TEST_SKIN_DIR="${KV_TEST_SKIN_DIR}")
  endif()
endfunction()
