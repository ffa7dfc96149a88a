#pragma once
// Amplifiers: the VCA and the pan.
namespace kv {

class ClassRegistry;
class ModuleCreators;

// Binds this family's unit and document classes to the built-in type
// table's rows and adds its stored document classes to the registry.
void RegisterAmplifierModules(ModuleCreators& creators, ClassRegistry& classes);

}  // namespace kv
