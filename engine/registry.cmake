# The module database and the built-in module type table.
kv_add_library(kv_registry
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/module_info.cpp
    ${CMAKE_CURRENT_LIST_DIR}/module_info_list.cpp
    ${CMAKE_CURRENT_LIST_DIR}/module_type_table.cpp
  LIBS kv_engine kv_parameters kv_resource)
# The table makes the MIDI automator's units (kv_midi_io), which need
# kv_engine and so this library: CMake repeats static libraries of a cycle.
target_link_libraries(kv_registry PUBLIC kv_midi_io)
