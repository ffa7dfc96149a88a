// The sequencers in a real render: kv_host plays a plug-in whose patch
// sends a step sequencer's notes, or switches programs with "Patch Select",
// to the host; the MIDI the host saved (--midi-out) is read back by
// midicsv, the audio from the WAV it wrote.
#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "modules/controls/ctl_slider.h"
#include "platform/vst2/vst_event_list.h"
#include "modules/sequencers/patt_seq.h"
#include "tests/plugin/vst_effect_fixture.h"
#include "tools/kv_host/wav_io.h"

namespace kv {
namespace {

using test::Bytes;
using test::PluginFolder;
using test::PluginPatch;

class SequencerRender : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AttachModuleDatabase("/tmp/kv-sequencer-render-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    // Writes a MIDI file from midicsv text; its path.
    std::string MidiFile(const std::string& name, const std::string& csv) {
        const std::string path = folder.File(name);
        EXPECT_TRUE(test::WriteText(path + ".csv", csv));
        const test::ProcessResult r = test::RunProcess({"csvmidi", path + ".csv", path});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return path;
    }
    // midicsv's channel-message lines.
    std::vector<std::string> ChannelEvents(const std::string& path) {
        const test::ProcessResult r = test::RunProcess({"midicsv", path});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        std::vector<std::string> lines;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);)
            if (line.find("_c,") != std::string::npos) lines.push_back(line);
        return lines;
    }

    PluginFolder folder;
};

// Four steps (48, 50, a rest, 52) at 120 bpm: a step is 6 sequencer ticks,
// 240 ticks of the file's 960 per quarter note.
TEST_F(SequencerRender, AStepSequencersNotesReachTheHostOnTheirTicks) {
    Bytes document;
    {
        PluginPatch patch("Steps");
        patch.AddAudioThrough(1);
        auto* seq = dynamic_cast<CStepSeq2*>(patch.Add("Step Sequencer", "Seq"));
        ASSERT_NE(seq, nullptr);
        seq->SetStepCount(4);
        StepRecord s;
        for (int i = 0; i < 4; ++i) {
            s.note = i == 2 ? -1 : (i == 3 ? 52 : 48 + 2 * i);
            seq->SetStep(1, i, s);
        }
        patch.ToHost(seq, "MIDI Out");
        document = patch.Write();
    }
    const std::string plugin = folder.Install("Steps", document);
    const std::string in = MidiFile("half.mid",
                                    "0, 0, Header, 0, 1, 960\n1, 0, Start_track\n1, 1200, End_track\n"
                                    "0, 0, End_of_file\n");
    const std::string out = folder.File("steps.mid");
    const test::ProcessResult r = test::RunProcess(
        {KV_HOST_PATH, "render", plugin, "--midi", in, "--out", folder.File("steps.wav"), "--midi-out", out, "--tail", "0"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::vector<std::string> expected = {
        "1, 0, Control_c, 0, 1, 0",        "1, 0, Note_on_c, 0, 48, 100",     "1, 200, Note_off_c, 0, 48, 100",
        "1, 240, Note_on_c, 0, 50, 100",   "1, 440, Note_off_c, 0, 50, 100",  "1, 720, Note_on_c, 0, 52, 100",
        "1, 920, Note_off_c, 0, 52, 100",  "1, 960, Control_c, 0, 1, 0",      "1, 960, Note_on_c, 0, 48, 100",
        "1, 1160, Note_off_c, 0, 48, 100",
    };
    EXPECT_EQ(ChannelEvents(out), expected);
}

// A program change from the host's MIDI into "Patch Select": the slider
// jumps from its program-0 value to its program-5 value where the change
// lands, and the change goes out once.
TEST_F(SequencerRender, AProgramChangeSwitchesTheSliderWhereItLands) {
    Bytes document;
    {
        PluginPatch patch("Programs");
        CUG* select = patch.Add("Patch Select", "Select");
        patch.FromHost(select, "MIDI In");
        patch.ToHost(select, "MIDI Out");
        auto* slider = dynamic_cast<Ctl_Slider*>(patch.Add("Slider", "Level"));
        ASSERT_NE(slider, nullptr);
        patch.ToHost(slider, "Signal Out");
        test::PlugOf(slider, "Lo Value")->SetValueText("0");
        test::PlugOf(slider, "Hi Value")->SetValueText("10");
        test::PlugOf(slider, "Ignore Program Change")->SetValueText("0");
        slider->SetAllPatchesText("2");
        slider->SetPatchDouble(5, 8.0);
        document = patch.Write();
    }
    const std::string plugin = folder.Install("Programs", document);
    // The change at tick 480 of 480 per quarter: 0.5 s, sample 24000.
    const std::string in = MidiFile("change.mid",
                                    "0, 0, Header, 0, 1, 480\n1, 0, Start_track\n1, 480, Program_c, 0, 5\n"
                                    "1, 960, End_track\n0, 0, End_of_file\n");
    const std::string out = folder.File("change.mid.out");
    const std::string wav = folder.File("change.wav");
    const test::ProcessResult r = test::RunProcess(
        {KV_HOST_PATH, "render", plugin, "--midi", in, "--out", wav, "--midi-out", out, "--block", "128", "--tail", "0"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(ChannelEvents(out), (std::vector<std::string>{"1, 480, Program_c, 0, 5"}));
    tools::WavData data;
    std::string error;
    ASSERT_TRUE(tools::ReadWav(wav, data, error)) << error;
    ASSERT_GE(data.Frames(), 30000u);
    const std::vector<float>& level = data.channels[0];
    EXPECT_NEAR(level[23000], 0.2f, 1e-6f);
    EXPECT_NEAR(level[29000], 0.8f, 1e-6f);
    size_t first_high = 0;
    while (first_high < level.size() && level[first_high] < 0.5f) ++first_high;
    EXPECT_GE(first_high, 24000u);
    EXPECT_LE(first_high, 24000u + 128u) << "within the block the change landed in";
}

// The host's program change through the loaded plug-in's entry: "Patch
// Select" sends it once on its "MIDI Out" to the host; the same program
// again sends nothing.
TEST_F(SequencerRender, AHostProgramChangeGoesOutOnce) {
    Bytes document;
    {
        PluginPatch patch("HostPrograms");
        patch.AddAudioThrough(1);
        CUG* select = patch.Add("Patch Select", "Select");
        patch.ToHost(select, "MIDI Out");
        document = patch.Write();
    }
    vst2::VstPluginHost host;
    test::OpenPlugin(host, folder.Install("HostPrograms", document), 48000.0f, 64);
    ASSERT_GT(host.NumPrograms(), 5) << "programs for the host with a Patch Select";
    host.Resume();
    test::Channels in(1, 64), out(1, 64);
    auto sent = [&] {
        std::vector<vst2::VstMidiEvent> events;
        host.TakeMidiOutput(events);
        std::vector<std::array<int, 3>> words;
        for (const auto& e : events)
            words.push_back({uint8_t(e.midiData[0]), uint8_t(e.midiData[1]), uint8_t(e.midiData[2])});
        return words;
    };
    host.ProcessReplacing(in.Ptr(), out.Ptr(), 64);
    EXPECT_TRUE(sent().empty()) << "nothing at the start";
    host.SetProgram(5);
    host.ProcessReplacing(in.Ptr(), out.Ptr(), 64);
    host.ProcessReplacing(in.Ptr(), out.Ptr(), 64);
    EXPECT_EQ(sent(), (std::vector<std::array<int, 3>>{{0xC0, 5, 0xFF}}));
    host.SetProgram(5);
    host.ProcessReplacing(in.Ptr(), out.Ptr(), 64);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(host.GetProgram(), 5);
}

}  // namespace
}  // namespace kv
