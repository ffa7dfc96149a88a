# The document object (CKorvaneDocBase, CKorvaneDocVST): the document file
# with its header, where the plug-in finds its document, and undo through
# whole-graph snapshots (Checkpoint, CommandMgr).
kv_add_library(kv_doc_file
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/checkpoint.cpp
    ${CMAKE_CURRENT_LIST_DIR}/command_mgr.cpp
    ${CMAKE_CURRENT_LIST_DIR}/korvane_doc_base.cpp
  LIBS kv_doc_classes kv_doc_modules kv_resource kv_skins kv_registry kv_parameters kv_platform)
