#pragma once
// Math units: the two-input base (shared with the signal family) and
// "Multiply", "Divide", "Subtract", "Floor" and "Ceil".
namespace kv {

class ClassRegistry;
class ModuleCreators;

// Binds this family's unit classes to the built-in type table's rows.
void RegisterMathModules(ModuleCreators& creators, ClassRegistry& classes);

}  // namespace kv
