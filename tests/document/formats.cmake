# Program and bank files, the parameter chunk and the atomic file save.
kv_add_test(test_doc_formats
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/formats_alloc_probe.cpp
    ${CMAKE_CURRENT_LIST_DIR}/param_chunk_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/program_file_test.cpp
  LIBS kv_doc_formats
  NO_UNITY)
