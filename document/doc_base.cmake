# The base layer of the document model: the document object base with its
# parameter lookup, the old graphic object, embedded files, and the seams
# to the document, application and panel GUI.
kv_add_library(kv_doc_base
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/doc_ob.cpp
    ${CMAKE_CURRENT_LIST_DIR}/document_seam.cpp
    ${CMAKE_CURRENT_LIST_DIR}/graphic_object.cpp
    ${CMAKE_CURRENT_LIST_DIR}/has_parameters.cpp
    ${CMAKE_CURRENT_LIST_DIR}/imbedded_file.cpp
  LIBS kv_document kv_registry kv_parameters kv_platform)

# The registry of every stored document class. It calls each document
# library's registration function, so it links them all: a library that
# adds stored classes adds itself here.
kv_add_library(kv_doc_classes
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/document_classes.cpp
  LIBS kv_doc_base kv_doc_modules)
include(${CMAKE_CURRENT_LIST_DIR}/modules.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/containers.cmake)
include(${CMAKE_SOURCE_DIR}/parameters/controls.cmake)
