#pragma once
// Filters: state-variable, one-pole low and high pass, all-pass, four-pole
// ladder low pass and parametric equaliser.
namespace kv {

class ClassRegistry;
class ModuleCreators;

// Binds this family's unit and document classes to the built-in type
// table's rows and adds its stored document classes to the registry.
void RegisterFilterModules(ModuleCreators& creators, ClassRegistry& classes);

}  // namespace kv
