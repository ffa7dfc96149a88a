# Note sources, the MIDI-to-CV unit, the voice monitor and the control units.
target_sources(kv_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ug_control.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ug_control_plugs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ug_midi_to_cv.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ug_notesource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ug_voice_monitor.cpp)
