#pragma once
// The module types the graph itself is made of: containers, their IO module,
// and the automatic adders.
namespace kv {

class ModuleCreators;

// Binds the unit classes of this folder to the built-in type table's rows.
void RegisterGraphModules(ModuleCreators& creators);

}  // namespace kv
