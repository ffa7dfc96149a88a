#pragma once
// Sequencers: the drum and step sequencers and "Patch Select".
namespace kv {

class ClassRegistry;
class ModuleCreators;

// Binds this family's unit and document classes to the built-in type
// table's rows and adds its stored document classes to the registry.
void RegisterSequencerModules(ModuleCreators& creators, ClassRegistry& classes);

}  // namespace kv
