// What the README's demo does, in a temporary folder: kv_vst.so copied under
// the example patch's name with the patch beside it, and kv_host rendering
// the demo's MIDI file through it. The WAV is measured: its length, silence
// before the first note and after the last release, the first note's pitch,
// a level within full scale, and both channels alike. The patch's knobs are
// host parameters: listed by the effect and by kv_host info, set with
// kv_host render --param, and automated while the effect plays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "platform/canvas/picture.h"
#include "platform/vst2/vst_plugin_host.h"
#include "tests/gui/support/png_compare.h"
#include "tests/tools/example/spectrum.h"
#include "tests/tools/process_runner.h"
#include "tools/kv_host/wav_io.h"
#include "tools/kv_make_example/demo_song.h"
#include "tools/kv_make_example/subtractive_synth.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

const std::string kDemoMidi = std::string(KV_SOURCE_DIR) + "/examples/demo.mid";

// The plug-in as scripts/demo installs it: kv_vst.so under the example's
// name with the committed patch beside it. The library's path.
std::string InstallExample(const test::TempDir& dir) {
    const std::string plugin = dir.File("subtractive_synth.so");
    fs::copy_file(KV_VST_PATH, plugin);
    fs::copy_file(std::string(KV_SOURCE_DIR) + "/examples/subtractive_synth.dat", dir.File("subtractive_synth.dat"));
    return plugin;
}

// The host's order (automatable parameters by name) with the values the
// example starts with: the slider volts shown, and their place in 0..10 V.
struct Knob {
    const char* name;
    float value;
    const char* display;
};
constexpr Knob kHostKnobs[] = {
    {"Attack", 0.1f, "1.000"}, {"Cutoff", 0.2f, "2.000"}, {"Release", 0.4f, "4.000"},
    {"Resonance", 0.4f, "4.000"}, {"Volume", 0.8f, "8.000"},
};

int32_t KnobIndex(const char* name) {
    for (size_t i = 0; i < std::size(kHostKnobs); ++i)
        if (std::string(kHostKnobs[i].name) == name) return int32_t(i);
    ADD_FAILURE() << "no knob " << name;
    return -1;
}

// The demo rendered by kv_host with the given --param settings; the left
// channel (both are alike).
std::vector<float> RenderDemo(const test::TempDir& dir, const std::string& plugin,
                              const std::vector<std::string>& params) {
    const std::string wav = dir.File("render.wav");
    std::vector<std::string> args{KV_HOST_PATH, "render", plugin, "--midi", kDemoMidi, "--out", wav, "--tail", "1"};
    for (const std::string& p : params) {
        args.push_back("--param");
        args.push_back(p);
    }
    const test::ProcessResult run = test::RunProcess(args);
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    tools::WavData data;
    std::string error;
    EXPECT_TRUE(tools::ReadWav(wav, data, error)) << error;
    if (data.channels.size() != 2 || data.Frames() != 288000u) {
        ADD_FAILURE() << "unexpected render of " << data.Frames() << " frames";
        return std::vector<float>(288000u, 0.0f);
    }
    return data.channels[0];
}

// The example patch's knobs in kv_make_example's table are the host's
// parameters (sorted by name), automatable, showing the slider's volts.
TEST(DemoRender, TheExamplesKnobsAreAutomatableHostParameters) {
    ASSERT_EQ(std::size(tools::kSynthKnobs), std::size(kHostKnobs));
    for (const tools::SynthKnob& knob : tools::kSynthKnobs) {
        const Knob& shown = kHostKnobs[size_t(KnobIndex(knob.name))];
        EXPECT_FLOAT_EQ(shown.value, (std::stof(knob.default_volts) - std::stof(knob.lo_volts)) /
                                         (std::stof(knob.hi_volts) - std::stof(knob.lo_volts)));
    }

    test::TempDir dir;
    vst2::VstPluginHost host;
    ASSERT_TRUE(host.Load(InstallExample(dir))) << host.Error();
    host.Open();
    host.SetSampleRate(48000.0f);
    host.SetBlockSize(256);
    ASSERT_EQ(host.NumParams(), int32_t(std::size(kHostKnobs)));
    for (int32_t i = 0; i < host.NumParams(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(host.GetParamName(i), kHostKnobs[i].name);
        EXPECT_TRUE(host.CanBeAutomated(i));
        EXPECT_FLOAT_EQ(host.GetParameter(i), kHostKnobs[i].value);
        EXPECT_EQ(host.GetParamDisplay(i), kHostKnobs[i].display);
        // A slider has no unit of its own: its display is in volts.
        EXPECT_EQ(host.GetParamLabel(i), "");
    }
    const int32_t cutoff = KnobIndex("Cutoff");
    host.SetParameter(cutoff, 0.75f);
    EXPECT_FLOAT_EQ(host.GetParameter(cutoff), 0.75f);
    EXPECT_EQ(host.GetParamDisplay(cutoff), "7.500");

    // Automation while a chord plays reaches every sounding voice: the
    // Volume knob halved halves the level of the held chord.
    host.Resume();
    host.StartProcess();
    constexpr int32_t kBlock = 256;
    vst2::VstMidiEvent notes[3] = {};
    alignas(vst2::VstEvents) unsigned char storage[vst2::VstEventsBytes(3)] = {};
    auto* events = reinterpret_cast<vst2::VstEvents*>(storage);
    events->numEvents = 3;
    const int keys[3] = {57, 60, 64};
    for (int i = 0; i < 3; ++i) {
        notes[i].type = vst2::kVstMidiType;
        notes[i].byteSize = sizeof(vst2::VstMidiEvent) - 2 * sizeof(int32_t);
        notes[i].midiData[0] = char(0x90);
        notes[i].midiData[1] = char(keys[i]);
        notes[i].midiData[2] = 100;
        events->slots()[i] = reinterpret_cast<vst2::VstEvent*>(&notes[i]);
    }
    host.ProcessEvents(events);
    std::vector<std::vector<float>> out(2, std::vector<float>(kBlock));
    float* outs[2] = {out[0].data(), out[1].data()};
    auto held_rms = [&](int blocks) {
        std::vector<float> left;
        for (int b = 0; b < blocks; ++b) {
            host.ProcessReplacing(nullptr, outs, kBlock);
            left.insert(left.end(), out[0].begin(), out[0].end());
        }
        return test::Rms(std::span<const float>(left).last(size_t(kBlock) * 20));
    };
    const double full = held_rms(60);  // 0.32 s: past the decays
    EXPECT_GT(full, 0.02);
    host.SetParameter(KnobIndex("Volume"), 0.4f);
    const double half = held_rms(40);
    EXPECT_NEAR(half / full, 0.5, 0.02);
    host.SetParameter(KnobIndex("Volume"), 0.0f);
    EXPECT_EQ(held_rms(40), 0.0);
    host.Close();
}

TEST(DemoRender, KvHostInfoListsTheKnobs) {
    test::TempDir dir;
    const test::ProcessResult run = test::RunProcess({KV_HOST_PATH, "info", InstallExample(dir)});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("parameters: 5\n"), std::string::npos) << run.out;
    for (size_t i = 0; i < std::size(kHostKnobs); ++i) {
        char line[160];
        std::snprintf(line, sizeof line, "  param %zu: \"%s\" value=%.6f display=\"%s\" label=\"\"\n", i,
                      kHostKnobs[i].name, double(kHostKnobs[i].value), kHostKnobs[i].display);
        EXPECT_NE(run.out.find(line), std::string::npos) << "missing: " << line << "in:\n" << run.out;
    }
}

// The editor as kv_host draws it: the five knobs of the patch's own skin at
// their start values (1, 2, 4, 4 and 8 V of 0..10) with their readouts,
// equal to the reference picture.
TEST(DemoRender, KvHostPanelShowsTheFiveKnobsWithReadouts) {
    test::TempDir dir;
    const std::string png = dir.File("panel.png");
    const test::ProcessResult run = test::RunProcess({KV_HOST_PATH, "panel", InstallExample(dir), "--png", png});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    const platform::Picture panel = platform::Picture::ReadPng(png);
    ASSERT_FALSE(panel.IsNull());
    const std::string reference = std::string(KV_SOURCE_DIR) + "/tests/tools/example/references/example_panel.png";
    EXPECT_TRUE(test::MatchesReferencePng(panel.Surface(), reference, test::TextLimit(panel.Surface())));
}

// Each knob set through kv_host changes the render the way its name says.
TEST(DemoRender, KvHostParamsShapeTheSound) {
    test::TempDir dir;
    const std::string plugin = InstallExample(dir);
    // The first note (A3 alone) held, past the filter envelope's decay.
    auto held = [](const std::vector<float>& left) { return std::span<const float>(left).subspan(24000 + 9600, 8192); };
    const std::vector<float> base = RenderDemo(dir, plugin, {});
    const std::vector<float> dark = RenderDemo(dir, plugin, {"Cutoff=0"});
    const std::vector<float> bright = RenderDemo(dir, plugin, {"1=1"});
    const double c_base = test::SpectralCentroid(held(base), 48000.0, 100.0, 12000.0);
    const double c_dark = test::SpectralCentroid(held(dark), 48000.0, 100.0, 12000.0);
    const double c_bright = test::SpectralCentroid(held(bright), 48000.0, 100.0, 12000.0);
    EXPECT_GT(c_base, 1.3 * c_dark) << c_dark << " Hz, " << c_base << " Hz";
    EXPECT_GT(c_bright, 1.3 * c_base) << c_base << " Hz, " << c_bright << " Hz";

    // Volume is linear: 4 V is half of the 8 V it starts at; 0 V is silence.
    const std::vector<float> half = RenderDemo(dir, plugin, {"Volume=0.4"});
    EXPECT_NEAR(test::Rms(half) / test::Rms(base), 0.5, 1e-3);
    EXPECT_EQ(test::Peak(RenderDemo(dir, plugin, {"Volume=0"})), 0.0f);

    // A slow release (10 V: about 10 s) still sounds after the song's
    // end, where the default release has long finished; a slow attack
    // starts the first note quieter.
    const auto after_end = [](const std::vector<float>& left) { return std::span<const float>(left).subspan(264000); };
    EXPECT_EQ(test::Peak(after_end(base)), 0.0f);
    EXPECT_GT(test::Peak(after_end(RenderDemo(dir, plugin, {"Release=1"}))), 0.01f);
    const auto onset = [](const std::vector<float>& left) { return std::span<const float>(left).subspan(24000, 2400); };
    EXPECT_LT(test::Rms(onset(RenderDemo(dir, plugin, {"Attack=0.7"}))), 0.5 * test::Rms(onset(base)));

    // Resonance emphasises the cutoff: the held note's level changes.
    const std::vector<float> resonant = RenderDemo(dir, plugin, {"Resonance=0.9"});
    EXPECT_GT(std::abs(test::Rms(held(resonant)) / test::Rms(held(base)) - 1.0), 0.1);
}

TEST(DemoRender, KvHostPlaysTheExamplePatchThroughThePlugin) {
    test::TempDir dir;
    const std::string plugin = InstallExample(dir);
    const std::string wav = dir.File("subtractive_synth.wav");

    const test::ProcessResult run = test::RunProcess({KV_HOST_PATH, "render", plugin, "--midi",
                                                      std::string(KV_SOURCE_DIR) + "/examples/demo.mid", "--out",
                                                      wav, "--tail", "1"});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("rendered 6.000 s (288000 frames, 2 channels"), std::string::npos) << run.out;

    tools::WavData data;
    std::string error;
    ASSERT_TRUE(tools::ReadWav(wav, data, error)) << error;
    EXPECT_EQ(data.sample_rate, 48000u);
    ASSERT_EQ(data.channels.size(), 2u);
    // The MIDI file's five seconds and the one-second tail.
    ASSERT_EQ(data.Frames(), 288000u);
    EXPECT_EQ(data.channels[0], data.channels[1]);

    const std::span<const float> left(data.channels[0]);
    const tools::DemoNote& first = tools::DemoNotes()[0];
    const size_t first_on = 24000;  // tick 480 at 120 bpm: 0.5 s
    ASSERT_EQ(first.tick, 480u);
    EXPECT_EQ(test::Peak(left.first(first_on)), 0.0f);
    const std::vector<double> strongest = test::StrongestPeaks(left.subspan(first_on + 2400, 14400), 48000.0,
                                                               60.0, 2000.0, 1);
    ASSERT_EQ(strongest.size(), 1u);
    EXPECT_NEAR(strongest[0], test::KeyHz(first.key), 1.5);

    const float peak = test::Peak(left);
    EXPECT_GT(peak, 0.1f);
    EXPECT_LE(peak, 1.0f);
    // The last note ends at 4.875 s; its release is over well before 5.5 s.
    EXPECT_EQ(test::Peak(left.subspan(264000)), 0.0f);
}

}  // namespace
}  // namespace kv
