#pragma once
// MIDI automator: the "MIDI Automator" unit, its output partner and its
// document module.
namespace kv {

class ClassRegistry;
class ModuleCreators;

// Binds this family's unit and document classes to the built-in type
// table's rows and adds its stored document class to the registry.
void RegisterMidiAutomatorModules(ModuleCreators& creators, ClassRegistry& classes);

}  // namespace kv
