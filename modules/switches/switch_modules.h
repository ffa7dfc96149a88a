#pragma once
// Switches: the two audio switches with their document module, and the
// voltage that picks an item of a list.
namespace kv {

class ClassRegistry;
class ModuleCreators;

// Binds this family's unit and document classes to the built-in type
// table's rows and adds its stored document classes to the registry.
void RegisterSwitchModules(ModuleCreators& creators, ClassRegistry& classes);

}  // namespace kv
