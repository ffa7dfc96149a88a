# The application object (CKorvaneAppBase, CKorvaneAppVST): start-up, idle,
# queued messages, the file dialog, sound start and stop.
kv_add_library(kv_app
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/korvane_app_base.cpp
  LIBS kv_doc_file kv_doc_classes kv_doc_modules kv_engine kv_registry kv_skins kv_resource
       kv_parameters kv_platform)
