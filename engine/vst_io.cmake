# The VST audio and MIDI I/O units and the interface to the effect they serve.
target_sources(kv_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ug_vst_in.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ug_vst_out.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vst_io_host.cpp)
