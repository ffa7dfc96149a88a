#pragma once
// Containers and the panel-control base: the "Container" type's document
// class and the stored classes of containers and controls.
namespace kv {

class ClassRegistry;
class ModuleCreators;

// Binds "CContainer" to the built-in type table's rows and adds the stored
// classes of containers and of the control base to the registry.
void RegisterContainerModules(ModuleCreators& creators, ClassRegistry& classes);

}  // namespace kv
