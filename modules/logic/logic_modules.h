#pragma once
// Logic: the multi-input gates, the NOT gate, and the clocked units
// (binary, step and decade counters, shift register).
namespace kv {

class ClassRegistry;
class ModuleCreators;

// Binds this family's unit classes to the built-in type table's rows.
void RegisterLogicModules(ModuleCreators& creators, ClassRegistry& classes);

}  // namespace kv
