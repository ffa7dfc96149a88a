#pragma once
// Audio files and audio devices: the WAV players ("Wave Player", "Audio
// In") and recorders ("Wave Recorder", "Audio Out"), the silent sound card
// shells ("Sound In", "Sound Out") and the placeholders of retired types
// ("Switch", "Switch2", "Button").
namespace kv {

class ClassRegistry;
class ModuleCreators;

// Binds this family's unit classes to the built-in type table's rows.
void RegisterWaveModules(ModuleCreators& creators, ClassRegistry& classes);

}  // namespace kv
