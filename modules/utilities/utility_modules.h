#pragma once
// Signal utilities: the one-in one-out base and its inverter and denormal
// members, the clipper, the comparator, the fixed values and the cross
// fade. The base is shared with the math, logic and signal families.
namespace kv {

class ClassRegistry;
class ModuleCreators;

// Binds this family's unit classes to the built-in type table's rows.
void RegisterUtilityModules(ModuleCreators& creators, ClassRegistry& classes);

}  // namespace kv
