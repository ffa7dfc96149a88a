#pragma once
// The example patch: a polyphonic subtractive synth.
//
//   plug-in container "Subtractive Synth" (8 voices)
//     MIDI in -> "Midi to CV" --Pitch--> "Oscillator" (saw)
//                             --Gate---> "ADSR" "Filter Env" -> "SV Filter" Pitch
//                             --Gate---> "ADSR" "Amp Env"    -> "VCA" Volume
//     "Oscillator" -> "SV Filter" (low pass) -> "VCA" -> "VCA" "Output VCA"
//                                                      -> audio out L and R
//     "Slider"s, the host parameters: Cutoff -> filter Pitch (added to the
//     filter envelope), Resonance -> filter Resonance, Attack and Release ->
//     both envelopes' rates, Volume -> "Output VCA" Volume (linear)
//
// The patch holds only the plug-in container with its outer MIDI input and
// its two audio outputs (both carry the voices); the plug-in adds "VST
// Input" and "VST Output" at load and wires them to those plugs. The
// header makes it an instrument with the unique id "KvSy".
#include <cstdint>
#include <vector>

namespace kv {
class CContainer;
class CKorvaneDocBase;
}  // namespace kv

namespace kv::tools {

inline constexpr const char* kSynthContainerName = "Subtractive Synth";
inline constexpr const char* kSynthPluginId = "KvSy";
inline constexpr const char* kSynthProduct = "Korvane Subtractive Synth";
inline constexpr int kSynthPolyphony = 8;
inline constexpr int kSynthOutputs = 2;

// A knob of the panel: a "Slider" whose value (volts) runs from lo to hi,
// starting at the default. The host sees it as an automatable parameter of
// that name, 0..1 across the range, its display the volts ("%.3f").
struct SynthKnob {
    const char* name;
    const char* lo_volts;
    const char* hi_volts;
    const char* default_volts;
};

// In panel order. Cutoff: volts per octave added to the filter envelope
// (5 V is 440 Hz); Resonance: 10 V is the most; Attack and Release: each
// volt doubles the time (0 V about 10 ms); Volume: 10 V is unity gain.
inline constexpr SynthKnob kSynthKnobs[] = {
    {"Cutoff", "0", "10", "2"},
    {"Resonance", "0", "10", "4"},
    {"Attack", "0", "10", "1"},
    {"Release", "0", "10", "4"},
    {"Volume", "0", "10", "8"},
};

// Replaces the document's root with the example patch and sets the header
// fields the plug-in reads (id, product, instrument flag, one program,
// panel size). Needs the module database (AttachModuleDatabase). Throws
// std::runtime_error naming the module type or wire that could not be made.
void BuildSubtractiveSynth(CKorvaneDocBase& document);

// The plug-in container: the root's first child container.
CContainer* SynthContainer(CKorvaneDocBase& document);

// The whole document file of the example, as the plug-in reads it beside
// itself, with its skin (example_skin.h). Attaches the module database for the call.
std::vector<uint8_t> SubtractiveSynthFile();

}  // namespace kv::tools
