#pragma once
// SoundFont 2 playback: "Soundfont Oscillator", "Soundfont Player" and the
// silent "Sample Player obsolete".
namespace kv {

class ClassRegistry;
class ModuleCreators;

// Binds this family's unit and document classes to the built-in type
// table's rows and adds its stored document classes to the registry.
void RegisterSamplerModules(ModuleCreators& creators, ClassRegistry& classes);

}  // namespace kv
