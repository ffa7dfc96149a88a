#pragma once
// Probes: "Freq Response Test" and "Thrasher", filter-measurement modules
// that play silence.
namespace kv {

class ClassRegistry;
class ModuleCreators;

// Binds this family's unit classes to the built-in type table's rows (the
// "Freq Response Test" document class is the controls family's).
void RegisterProbeModules(ModuleCreators& creators, ClassRegistry& classes);

}  // namespace kv
