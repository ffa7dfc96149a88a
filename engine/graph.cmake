# The container unit, voices and voice allocation, and the unit-graph set-up.
target_sources(kv_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ug_base_graph.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ug_container.cpp
  ${CMAKE_CURRENT_LIST_DIR}/voice_list.cpp)
# The container makes its adders and voice monitors from the built-in module
# types, and the type table makes containers: the two static libraries need
# each other.
target_link_libraries(kv_engine PUBLIC kv_registry)
