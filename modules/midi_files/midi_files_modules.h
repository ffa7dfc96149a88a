#pragma once
// MIDI files: the Standard MIDI File reader and writer, the MIDI file player
// and the MIDI recorder.
namespace kv {

class ClassRegistry;
class ModuleCreators;

// Binds this family's unit classes to the built-in type table's rows.
void RegisterMidiFileModules(ModuleCreators& creators, ClassRegistry& classes);

}  // namespace kv
