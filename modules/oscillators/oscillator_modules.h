#pragma once
// Oscillators: the band-limited wavetable oscillator, the phase-distortion
// oscillator and the 1 kHz test tone.
namespace kv {

class ClassRegistry;
class ModuleCreators;

// Binds this family's unit and document classes to the built-in type
// table's rows and adds its stored document classes to the registry.
void RegisterOscillatorModules(ModuleCreators& creators, ClassRegistry& classes);

}  // namespace kv
