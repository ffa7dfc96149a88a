# Modules, their plugs and wires: the document objects of a patch's signal
# graph, the value holders of plugs, the "Title" property of every module,
# and the unit set-up that reads a module.
kv_add_library(kv_doc_modules
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/cug.cpp
    ${CMAKE_CURRENT_LIST_DIR}/line2.cpp
    ${CMAKE_CURRENT_LIST_DIR}/module_gui.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parameter_cug_xtra2.cpp
    ${CMAKE_CURRENT_LIST_DIR}/plug2.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ug_base_from_cug.cpp
    ${CMAKE_SOURCE_DIR}/parameters/variable_holders.cpp
  LIBS kv_doc_base kv_registry kv_engine kv_parameters kv_platform)
# The built-in type table makes plain modules (CreateDoc_CUG): the registry
# and this library need each other.
target_link_libraries(kv_registry PUBLIC kv_doc_modules)
