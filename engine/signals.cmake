# Output ramps, smart outputs, shared lookup tables, input arrays and the
# automatic adders.
target_sources(kv_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/input_array.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lookup_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output_ramp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/smart_output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ug_adder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ug_adder_midi.cpp)
