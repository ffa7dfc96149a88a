#pragma once
// The unit of the built-in "Plugin" type, which hosts a classic module file.
namespace kv {

class ModuleCreators;

// Binds the unit classes of this folder to the built-in type table's rows.
void RegisterModuleHostModules(ModuleCreators& creators);

}  // namespace kv
