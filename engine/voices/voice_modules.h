#pragma once
// The module types of voices and notes: note source, MIDI to CV, voice
// monitor, voice combiner and control plugs.
namespace kv {

class ModuleCreators;

// Binds the unit classes of this folder to the built-in type table's rows.
void RegisterVoiceModules(ModuleCreators& creators);

}  // namespace kv
