// The classic module libraries played by kv_host the way a user ships them:
// a renamed kv_vst.so whose patch embeds the libraries as "<name>.kvp",
// rendered from real files (csvmidi MIDI, a sox click) and measured.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/model/imbedded_file.h"
#include "tests/plugin/vst_effect_fixture.h"
#include "tests/tools/example/spectrum.h"
#include "tools/kv_host/wav_io.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::PluginPatch;

class ClassicRenderTest : public ::testing::Test {
protected:
    void SetUp() override { AttachModuleDatabase(m_folder.File("database/")); }
    void TearDown() override {
        m_files.clear();
        ReleaseModuleDatabase();
    }

    // A library copied as "<name>.kvp", registered (its type is the last
    // one) and embedded in the patches written afterwards; a new module of
    // its type.
    CUG* Module(PluginPatch& patch, const char* built, const std::string& name) {
        const std::string path = m_folder.File(name + ".kvp");
        Module_Info_List* database = GetModuleDatabase();
        fs::copy_file(built, path);
        database->RegisterFile("", name + ".kvp", path);
        m_files.push_back(std::make_unique<imbedded_file>(path));
        Module_Info* type = database->GetType(database->TypeCount() - 1);
        EXPECT_NE(type, nullptr) << name;
        auto* module = type ? dynamic_cast<CUG*>(type->CreateDocObject()) : nullptr;
        EXPECT_NE(module, nullptr) << name;
        return module ? patch.Place(module, name) : nullptr;
    }
    std::string Install(PluginPatch& patch, const std::string& name) {
        std::vector<imbedded_file*> files;
        for (auto& f : m_files) files.push_back(f.get());
        return m_folder.Install(name, patch.Document().WriteDocumentBytes(files));
    }
    // csv lines of one track, at 480 ticks per quarter and 120 bpm (a tick
    // is 1/960 s), made into a MIDI file.
    std::string MidiFile(const std::string& events) {
        const std::string csv = "0, 0, Header, 1, 1, 480\n1, 0, Start_track\n1, 0, Tempo, 500000\n" + events +
                                "0, 0, End_of_file\n";
        const std::string path = m_folder.File("in.mid");
        EXPECT_TRUE(test::WriteText(path + ".csv", csv));
        const test::ProcessResult r = test::RunProcess({"csvmidi", path + ".csv", path});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return path;
    }
    tools::WavData Render(const std::vector<std::string>& args) {
        const std::string out = m_folder.File("out.wav");
        std::vector<std::string> command = {KV_HOST_PATH, "render"};
        command.insert(command.end(), args.begin(), args.end());
        command.insert(command.end(), {"--out", out});
        const test::ProcessResult r = test::RunProcess(command);
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        tools::WavData rendered;
        std::string error;
        EXPECT_TRUE(tools::ReadWav(out, rendered, error)) << error;
        return rendered;
    }

    test::PluginFolder m_folder;
    std::vector<std::unique_ptr<imbedded_file>> m_files;
};

// MIDI -> unison (4 voices) -> Midi to CV -> detune (0.05 V) -> sine: one
// key sounds as four pitches, 0, 1, 2 and 3 detune steps (1/20 octave) apart.
TEST_F(ClassicRenderTest, UnisonAndDetuneSpreadOneNoteOverFourPitches) {
    std::string plugin;
    {
        PluginPatch patch("Unison");
        test::PlugOf(patch.plugin, "Polyphony")->SetValueText("8");
        CUG* unison = Module(patch, KV_UNISON_PATH, "unison");
        CUG* cv = patch.Add("Midi to CV", "CV");
        CUG* detune = Module(patch, KV_DETUNE_PATH, "detune");
        CUG* osc = patch.Add("Oscillator", "Osc");
        ASSERT_TRUE(unison && detune);
        patch.FromHost(unison, "MIDI In");
        test::PlugOf(unison, "Voices in Unison")->SetValueText("4");
        test::Wire(test::PlugOf(unison, "MIDI Out"), test::PlugOf(cv, "MIDI In"));
        test::Wire(test::PlugOf(cv, "Gate"), test::PlugOf(detune, "Gate_In"));
        test::Wire(test::PlugOf(cv, "Pitch"), test::PlugOf(detune, "Pitch_In"));
        test::PlugOf(detune, "Unison Detune")->SetValueText("0.05");
        test::Wire(test::PlugOf(detune, "Det.Pitch Out>"), test::PlugOf(osc, "Pitch"));
        test::PlugOf(osc, "Waveform")->SetValueText("0");
        patch.ToHost(osc, "Audio Out");
        plugin = Install(patch, "Unison");
    }
    const std::string midi = MidiFile("1, 0, Note_on_c, 0, 57, 100\n1, 1920, Note_off_c, 0, 57, 0\n1, 1920, End_track\n");
    const tools::WavData rendered = Render({plugin, "--midi", midi, "--rate", "48000", "--tail", "0"});
    ASSERT_EQ(rendered.channels.size(), 1u);
    const std::vector<float>& out = rendered.channels[0];
    ASSERT_GE(out.size(), 48000u);
    const std::span<const float> held(out.data() + 4800, 38400);
    std::vector<double> peaks = test::StrongestPeaks(held, 48000.0, 150.0, 350.0, 4, 0.25);
    std::sort(peaks.begin(), peaks.end());
    ASSERT_EQ(peaks.size(), 4u);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(peaks[k], 220.0 * std::exp2(0.05 * k), 1.0) << k;
}

// A two-key chord held for three seconds through the arpeggiator (Up,
// 120 bpm): the Midi to CV gate rises every half second.
TEST_F(ClassicRenderTest, TheArpeggiatorPlaysAHeldChordOnTheBeat) {
    std::string plugin;
    {
        PluginPatch patch("Arp");
        CUG* arp = Module(patch, KV_ARPEGGIATOR_PATH, "arpeggiator");
        CUG* cv = patch.Add("Midi to CV", "CV");
        ASSERT_TRUE(arp);
        patch.FromHost(arp, "MIDI In");
        test::PlugOf(arp, "Arp Mode")->SetValueText("1");
        test::Wire(test::PlugOf(arp, "MIDI Out"), test::PlugOf(cv, "MIDI In"));
        patch.ToHost(cv, "Gate");
        plugin = Install(patch, "Arp");
    }
    const std::string midi = MidiFile(
        "1, 96, Note_on_c, 0, 60, 100\n1, 96, Note_on_c, 0, 64, 100\n"
        "1, 2976, Note_off_c, 0, 60, 0\n1, 2976, Note_off_c, 0, 64, 0\n1, 2976, End_track\n");
    const tools::WavData rendered = Render({plugin, "--midi", midi, "--rate", "48000", "--tail", "0.5"});
    ASSERT_EQ(rendered.channels.size(), 1u);
    std::vector<size_t> onsets;
    const std::vector<float>& gate = rendered.channels[0];
    for (size_t i = 1; i < gate.size(); ++i)
        if (gate[i] > 0.0f && gate[i - 1] <= 0.0f) onsets.push_back(i);
    // Keys down at 0.1 s, up at 3.1 s: steps at 0.1, 0.6, ... 2.6 s (the
    // gate follows its note a few samples late).
    ASSERT_EQ(onsets.size(), 6u);
    EXPECT_NEAR(double(onsets[0]), 4800.0, 48.0);
    for (size_t k = 1; k < onsets.size(); ++k) EXPECT_EQ(onsets[k] - onsets[0], 24000u * k) << k;
}

// A sox-made click through rediru with its defaults: "Cho_Out1" is the click
// 10 ms later.
TEST_F(ClassicRenderTest, RediruDelaysAClickByTenMilliseconds) {
    std::string plugin;
    {
        PluginPatch patch("Chorus");
        CUG* chorus = Module(patch, KV_REDIRU_PATH, "rediru");
        ASSERT_TRUE(chorus);
        patch.FromHost(chorus, "Audio_In");
        patch.ToHost(chorus, "Cho_Out1");
        plugin = Install(patch, "Chorus");
    }
    const std::string click = m_folder.File("click.wav");
    const test::ProcessResult made = test::RunProcess({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", click, "synth",
                                                       "0.002", "square", "1000", "pad", "0.1", "0.3"});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    tools::WavData input;
    std::string error;
    ASSERT_TRUE(tools::ReadWav(click, input, error)) << error;
    const tools::WavData rendered = Render({plugin, "--in", click, "--tail", "0"});
    ASSERT_EQ(rendered.channels.size(), 1u);
    auto first_sound = [](const std::vector<float>& s) {
        for (size_t i = 0; i < s.size(); ++i)
            if (std::fabs(s[i]) > 0.1f) return i;
        return s.size();
    };
    const size_t in_at = first_sound(input.channels[0]);
    ASSERT_LT(in_at, input.channels[0].size());
    EXPECT_EQ(first_sound(rendered.channels[0]), in_at + 441);
}

}  // namespace
}  // namespace kv
