#pragma once
// Basic signal units: quantiser, rectifier, sample and hold, monostable,
// level adjuster and ring modulator, peak follower.
namespace kv {

class ClassRegistry;
class ModuleCreators;

// Binds this family's unit classes to the built-in type table's rows.
void RegisterSignalModules(ModuleCreators& creators, ClassRegistry& classes);

}  // namespace kv
