#pragma once
// The wave shapers: "WaveShaper" (a curve of 11 points) and "WaveShaper2"
// (a formula), one unit for both.
namespace kv {

class ModuleCreators;
class ClassRegistry;

void RegisterShaperModules(ModuleCreators& creators, ClassRegistry& classes);

}  // namespace kv
