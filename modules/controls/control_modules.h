#pragma once
// Panel controls: the Slider, the self-drawing control base and the
// "Freq Response Test" display.
namespace kv {

class ClassRegistry;
class ModuleCreators;

// Binds this family's unit and document classes to the built-in type
// table's rows and adds its stored document classes to the registry.
void RegisterControlModules(ModuleCreators& creators, ClassRegistry& classes);

}  // namespace kv
