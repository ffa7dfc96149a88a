# The panel-control modules: the control base (per-program values, the unit
# link, the stored record), the host-parameter records, and the Slider
# module's document object and unit. Included by the document folder once
# the module library and the registry exist.
kv_add_library(kv_controls
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/control.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ctl_slider.cpp
    ${CMAKE_CURRENT_LIST_DIR}/param_info.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ug_slider.cpp
  LIBS kv_doc_modules kv_engine kv_parameters)
# The built-in type table makes sliders and their units, and the document's
# class registry reads stored controls: both need this library.
target_link_libraries(kv_registry PUBLIC kv_controls)
target_link_libraries(kv_doc_classes PUBLIC kv_controls)
