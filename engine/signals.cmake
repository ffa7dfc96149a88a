# Output ramps, smart outputs, shared lookup tables, input arrays and the
# automatic adders.
target_sources(kv_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/input_array.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lookup_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output_ramp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/smart_output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ug_adder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ug_adder_midi.cpp)
# The adders' per-sample loops carry nothing from sample to sample: let the
# vectoriser take them although the span length is not known to be a
# multiple of the vector width (the -O2 default model refuses those).
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/ug_adder.cpp
  PROPERTIES COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU>:-fvect-cost-model=dynamic>")
