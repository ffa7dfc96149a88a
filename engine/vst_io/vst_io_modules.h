#pragma once
// The module types that carry the effect's audio and MIDI in and out.
namespace kv {

class ModuleCreators;

// Binds the unit classes of this folder to the built-in type table's rows.
void RegisterVstIoModules(ModuleCreators& creators);

}  // namespace kv
