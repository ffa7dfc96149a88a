#pragma once
// MIDI: the MIDI automator's units.
namespace kv {

class ClassRegistry;
class ModuleCreators;

// Binds this family's unit and document classes to the built-in type
// table's rows and adds its stored document classes to the registry.
void RegisterMidiModules(ModuleCreators& creators, ClassRegistry& classes);

}  // namespace kv
