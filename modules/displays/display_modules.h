#pragma once
// Displays: LED, peak and volt meters, scope and spectrum analyser.
namespace kv {

class ClassRegistry;
class ModuleCreators;

// Binds this family's unit and document classes to the built-in type
// table's rows.
void RegisterDisplayModules(ModuleCreators& creators, ClassRegistry& classes);

}  // namespace kv
