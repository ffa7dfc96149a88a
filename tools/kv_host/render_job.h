#pragma once
// kv_host's offline render: a MIDI file and/or an input WAV through one VST 2
// plug-in into a WAV file, block by block, as a real host would drive it.
#include <cstdint>
#include <string>
#include <vector>

namespace kv {
class SmfFile;
}

namespace kv::tools {

struct WavData;

// A host parameter to set before the render: by index, or by its name as
// the plug-in reports it (matched exactly), to a normalised value 0..1.
struct ParameterSetting {
    bool by_name = false;
    int32_t index = -1;
    std::string name;
    float value = 0.0f;
    std::string text;  // as given on the command line, for messages
};

struct RenderOptions {
    std::string plugin;
    std::string midi_path;   // empty: no MIDI
    std::string input_path;  // empty: silent inputs
    std::string output_path;
    std::string midi_out_path;  // empty: the plug-in's MIDI is counted, not kept
    uint32_t sample_rate = 48000;
    bool rate_given = false;  // --rate on the command line (else an input WAV's rate wins)
    int32_t block_size = 512;
    double tail_seconds = 1.0;
    int bits = 32;  // 32: float, 16: PCM
    std::vector<ParameterSetting> parameters;  // applied in order, before the first block
    // kv_host panel: the length played (below 0: the inputs and the tail),
    // and where the plug-in writes what its panel shows at the end (empty:
    // no picture), at a scale. Without output_path no WAV is written.
    double seconds = -1.0;
    std::string panel_png;
    int panel_scale = 1;
};

// The vendor-specific request (effVendorSpecific index) by which kv_host
// asks the Korvane plug-in for a PNG of its panel: the path in ptr, the
// scale in opt; it answers 1 when the file was written.
// The editor's display scale the plug-in takes before its editor opens
// (opt, 1..kMaxPanelScale); 1 when taken.
inline constexpr int32_t kDisplayScaleRequest = ('K' << 24) | ('v' << 16) | ('S' << 8) | 'c';
inline constexpr int kMaxPanelScale = 8;
inline constexpr int32_t kPanelPngRequest = ('K' << 24) | ('v' << 16) | ('P' << 8) | 'n';

// The sample rates kv_host renders at. A VST 2 plug-in cannot answer that
// it refused a rate (it keeps its old one and the WAV would be labelled
// wrongly), so kv_host takes only the rates the Korvane plug-in runs at.
inline constexpr uint32_t kMinRenderRate = 1000;
inline constexpr uint32_t kMaxRenderRate = 768000;

// What a job plays: the MIDI file and the input WAV (either may be absent)
// and the sample rate: --rate when given (an input WAV must then be at it,
// kv_host does not resample), else the input's own, which must lie in
// kMinRenderRate..kMaxRenderRate. False with the reason. Used by render and
// edit alike.
bool LoadJobInputs(const std::string& midi_path, const std::string& input_path, uint32_t rate_option,
                   bool rate_given, SmfFile& midi, WavData& input, uint32_t& rate, std::string& error);

// Renders longer than this show a progress line on a terminal.
inline constexpr double kProgressMinSeconds = 10.0;

// Runs the render; returns the process exit code (0 on success) after
// printing errors to stderr and the summary to stdout.
int RunRender(const RenderOptions& options);

}  // namespace kv::tools
