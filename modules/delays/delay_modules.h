#pragma once
// Delays: the two delay lines and the feedback delay pair.
namespace kv {

class ClassRegistry;
class ModuleCreators;

// Binds this family's unit and document classes to the built-in type
// table's rows and adds its stored document classes to the registry.
void RegisterDelayModules(ModuleCreators& creators, ClassRegistry& classes);

}  // namespace kv
