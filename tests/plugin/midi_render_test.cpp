// The plug-in's MIDI out through kv_host: patches that filter MIDI and turn
// a gate into notes, rendered by kv_host from real files (csvmidi MIDI, a
// WAV gate), the MIDI they hand the host saved with --midi-out and read back
// by midicsv.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/plugin/vst_effect_fixture.h"
#include "tools/kv_host/wav_io.h"

namespace kv {
namespace {

using test::Bytes;
using test::PluginFolder;
using test::PluginPatch;

class MidiRenderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AttachModuleDatabase("/tmp/kv-midi-render-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }
    PluginFolder folder;
};

// midicsv's event lines (channel messages, tempo, escaped packets).
std::vector<std::string> Events(const std::string& path) {
    const test::ProcessResult r = test::RunProcess({"midicsv", path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
        if (line.find("_c,") != std::string::npos || line.find("Tempo") != std::string::npos) lines.push_back(line);
    return lines;
}

// Host MIDI through a "MIDI Filter" (channels 2 and 3, velocities from 1)
// back to the host: exactly the events the filter passes come out, on
// their ticks, in the input's division and tempo map.
TEST_F(MidiRenderTest, AFilterPatchWritesThePassingEventsOnTheirTicks) {
    Bytes document;
    {
        PluginPatch patch("Filter");
        patch.AddAudioThrough(1);
        CUG* filter = patch.Add("MIDI Filter", "Filter");
        patch.FromHost(filter, "MIDI In");
        patch.ToHost(filter, "MIDI Out");
        test::PlugOf(filter, "Channel Lo")->SetValueText("2");
        test::PlugOf(filter, "Channel Hi")->SetValueText("3");
        test::PlugOf(filter, "Velocity Lo")->SetValueText("1");
        document = patch.Write();
    }
    const std::string plugin = folder.Install("Filter", document);
    const std::string csv =
        "0, 0, Header, 1, 2, 480\n"
        "1, 0, Start_track\n"
        "1, 0, Tempo, 500000\n"
        "1, 960, Tempo, 375000\n"
        "1, 960, End_track\n"
        "2, 0, Start_track\n"
        "2, 0, Note_on_c, 0, 60, 100\n"
        "2, 10, Note_on_c, 1, 62, 90\n"
        "2, 11, Note_on_c, 2, 64, 80\n"
        "2, 240, Note_on_c, 1, 62, 0\n"
        "2, 480, Note_off_c, 2, 64, 0\n"
        "2, 481, Note_off_c, 0, 60, 0\n"
        "2, 700, Control_c, 1, 7, 100\n"
        "2, 700, Control_c, 3, 7, 100\n"
        "2, 1000, Program_c, 2, 5\n"
        "2, 1200, Pitch_bend_c, 1, 9000\n"
        "2, 1201, Pitch_bend_c, 5, 9000\n"
        "2, 1440, End_track\n"
        "0, 0, End_of_file\n";
    const std::string in = folder.File("in.mid");
    ASSERT_TRUE(test::WriteText(in + ".csv", csv));
    test::ProcessResult r = test::RunProcess({"csvmidi", in + ".csv", in});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string out = folder.File("out.mid");
    r = test::RunProcess({KV_HOST_PATH, "render", plugin, "--midi", in, "--out", folder.File("out.wav"),
                          "--midi-out", out, "--block", "100", "--tail", "0.1"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("wrote 6 MIDI events"), std::string::npos) << r.out;
    const std::vector<std::string> expected = {
        "1, 0, Tempo, 500000",
        "1, 10, Note_on_c, 1, 62, 90",
        "1, 11, Note_on_c, 2, 64, 80",
        "1, 480, Note_off_c, 2, 64, 0",
        "1, 700, Control_c, 1, 7, 100",
        "1, 960, Tempo, 375000",
        "1, 1000, Program_c, 2, 5",
        "1, 1200, Pitch_bend_c, 1, 9000",
    };
    std::vector<std::string> got = Events(out);
    EXPECT_EQ(got, expected);
    const test::ProcessResult header = test::RunProcess({"midicsv", out});
    EXPECT_NE(header.out.find("0, 0, Header, 0, 1, 480"), std::string::npos) << header.out;
}

// A gate from the host's audio input through "Trigger to MIDI": the note
// starts and ends on the gate's edges, at 960 ticks per quarter and 120 bpm
// (no MIDI file gives another timing).
TEST_F(MidiRenderTest, ATriggerToMidiPatchWritesTheGatesNotes) {
    Bytes document;
    {
        PluginPatch patch("Gate");
        CUG* through = patch.Add("Float Adder", "Through");
        patch.FromHost(through, "In");
        patch.ToHost(through, "Out");
        CUG* trigger = patch.Add("Trigger to MIDI", "Trigger");
        test::Wire(test::PlugOf(through, "Out"), test::PlugOf(trigger, "Gate"));
        patch.ToHost(trigger, "MIDI Data");
        document = patch.Write();
    }
    const std::string plugin = folder.Install("Gate", document);
    // 5 V (0.5) from 0.1 s to 0.2 s at 48 kHz: ticks 192 and 384.
    std::vector<float> gate(19200, 0.0f);
    for (size_t i = 4800; i < 9600; ++i) gate[i] = 0.5f;
    const std::string wav = folder.File("gate.wav");
    {
        tools::WavWriter writer;
        std::string error;
        ASSERT_TRUE(writer.Open(wav, 48000, 1, tools::WavEncoding::Float32, error)) << error;
        const float* channels[1] = {gate.data()};
        ASSERT_TRUE(writer.Write(channels, gate.size(), error)) << error;
        ASSERT_TRUE(writer.Close(error)) << error;
    }
    const std::string out = folder.File("out.mid");
    const test::ProcessResult r = test::RunProcess({KV_HOST_PATH, "render", plugin, "--in", wav, "--out",
                                                    folder.File("out.wav"), "--midi-out", out, "--tail", "0"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::vector<std::string> expected = {
        "1, 0, Tempo, 500000",
        "1, 192, Note_on_c, 0, 69, 63",
        "1, 384, Note_off_c, 0, 69, 64",
    };
    EXPECT_EQ(Events(out), expected);
}

}  // namespace
}  // namespace kv
