# The VST 2 effect (KvVst), its editor and the plug-in library kv_vst.so.
kv_add_library(kv_vst_effect
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/kv_vst.cpp
    ${CMAKE_CURRENT_LIST_DIR}/kv_vst_editor.cpp
  LIBS kv_app kv_vst2effect kv_engine kv_parameters kv_resource kv_platform)

# kv_vst.so: the plug-in a host loads. Renamed copies (one per patch) load
# side by side: every symbol but the entry stays inside the library, static
# libraries included, and -fno-gnu-unique (set for the whole build) keeps
# inline statics private to each copy.
add_library(kv_vst MODULE ${CMAKE_CURRENT_LIST_DIR}/kv_vst_main.cpp)
target_link_libraries(kv_vst PRIVATE kv_vst_effect)
set_target_properties(kv_vst PROPERTIES OUTPUT_NAME kv_vst PREFIX "")
target_link_options(kv_vst PRIVATE -Wl,--exclude-libs,ALL)
# Every symbol must resolve inside the library or the system's libraries.
# (Sanitizer run-times come from the loading program.)
if(NOT KV_SANITIZE)
  target_link_options(kv_vst PRIVATE -Wl,--no-undefined)
endif()
