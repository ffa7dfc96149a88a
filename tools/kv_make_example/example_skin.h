#pragma once
// The skin the example patch stores in its document, so that the plug-in's
// editor shows real knobs without a skins folder: skin "default" with the
// film strip its sliders show (appearance Knob: "knob_med", 100 frames of
// 32 x 32 turning from -135 to +135 degrees, drawn with cairo) and the font
// categories of the panel's titles ("control_label") and readouts
// ("control_edit").
#include <vector>

#include "document/file/stored_skin.h"

namespace kv::tools {

inline constexpr int kKnobFrames = 100;
inline constexpr int kKnobSize = 32;

// The skins to store; the same bytes on every run.
std::vector<stored_skin> ExampleSkins();

}  // namespace kv::tools
