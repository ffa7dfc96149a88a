#pragma once
// Hosted plug-ins: "VST Plugin", a VST 2 plug-in inside the patch.
namespace kv {

class ModuleCreators;
class ClassRegistry;

void RegisterHostedModules(ModuleCreators& creators, ClassRegistry& classes);

}  // namespace kv
