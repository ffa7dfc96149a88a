#pragma once
// The plain module of the document (CUG, the document class of most
// built-in types) and the stored classes of modules, plugs and wires.
namespace kv {

class ClassRegistry;
class ModuleCreators;

// Binds "CUG" and "CPlugin" (the module-file types' document class) to the
// built-in type table's rows and adds the stored classes of modules, plugs
// and wires to the registry.
void RegisterDocumentModules(ModuleCreators& creators, ClassRegistry& classes);

}  // namespace kv
