# The state-variable filter and the amplifier.
target_sources(kv_audio PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ug_filter_sv.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ug_vca.cpp)
# The amplifier's per-sample loops have no loop-carried state: let the
# vectoriser take them even when the block length is not known to be a
# multiple of the vector width (the -O2 default model refuses those).
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/ug_vca.cpp
  PROPERTIES COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU>:-fvect-cost-model=dynamic>")
