#pragma once
// The MIDI panel family: "Monitor" (ug_monitor) and "MIDI Monitor"
// (ug_midi_monitor) with their terminal Ctl_tty, and the document objects
// of "KeyBoard" (Ctl_Keyboard2, and the older Ctl_Keyboard that documents
// may hold).

namespace kv {

class ModuleCreators;
class ClassRegistry;

void RegisterMidiPanelModules(ModuleCreators& creators, ClassRegistry& classes);

}  // namespace kv
