#pragma once
// The genetic programmer family: "GenProg" (Ctl_GenProg with its unit
// ug_genprog) and "GenProg Trigger" (ug_genprog_trigger).

namespace kv {

class ModuleCreators;
class ClassRegistry;

void RegisterGenProgModules(ModuleCreators& creators, ClassRegistry& classes);

}  // namespace kv
