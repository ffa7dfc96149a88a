#pragma once
// MIDI: the MIDI device base; MIDI In, Out and Filter; the controllers,
// trigger-to-MIDI, drum trigger and keyboard units; the MIDI word helpers.
namespace kv {

class ClassRegistry;
class ModuleCreators;

// Binds this family's unit and document classes to the built-in type
// table's rows and adds its stored document classes to the registry.
void RegisterMidiModules(ModuleCreators& creators, ClassRegistry& classes);

}  // namespace kv
