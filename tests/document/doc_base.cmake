# The document object base, the old graphic object and embedded files.
kv_add_test(test_doc_base
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/doc_ob_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/imbedded_file_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/support/old_records.cpp
  LIBS kv_doc_classes)
