# The host side of classic module files: their module types and units.
# Part of the module registry (the types derive from its Module_Info and the
# registry makes them for "kvp" files), over the platform's library loader.
target_sources(kv_registry PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/module_info_plugin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ug_plugin.cpp)
target_link_libraries(kv_registry PUBLIC kv_dl kv_platform)
