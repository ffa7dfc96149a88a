# The envelope segment engine and the ADSR and eight-stage envelopes.
target_sources(kv_audio PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ug_8_stage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ug_adsr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ug_envelope.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ug_envelope_base.cpp)
# The ramp and hold loops carry no state from sample to sample: let the
# vectoriser take them although the span length is not known to be a
# multiple of the vector width.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/ug_envelope_base.cpp
  PROPERTIES COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU>:-fvect-cost-model=dynamic>")
