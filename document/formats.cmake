# Byte formats of program and bank files and of the parameter state chunk,
# and the atomic file save they use.
kv_add_library(kv_doc_formats
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/atomic_file.cpp
    ${CMAKE_CURRENT_LIST_DIR}/param_chunk.cpp
    ${CMAKE_CURRENT_LIST_DIR}/program_file.cpp
  LIBS kv_document kv_parameters)
