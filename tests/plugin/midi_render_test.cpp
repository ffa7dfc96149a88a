// The plug-in's MIDI out through kv_host: patches that filter MIDI and turn
// a gate into notes, rendered by kv_host from real files (csvmidi MIDI, a
// WAV gate), the MIDI they hand the host saved with --midi-out and read back
// by midicsv.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "document/model/imbedded_file.h"
#include "modules/midi_files/smf_reader.h"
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

// An event on the MIDI file's last tick reaches the plug-in (and comes back
// out) even with no tail: the render lasts until the sample after it.
TEST_F(MidiRenderTest, AnEventOnTheFilesLastTickIsPlayedWithoutATail) {
    Bytes document;
    {
        PluginPatch patch("Through");
        patch.AddAudioThrough(1);
        CUG* filter = patch.Add("MIDI Filter", "Filter");
        patch.FromHost(filter, "MIDI In");
        patch.ToHost(filter, "MIDI Out");
        document = patch.Write();
    }
    const std::string plugin = folder.Install("Through", document);
    const std::string csv =
        "0, 0, Header, 0, 1, 480\n"
        "1, 0, Start_track\n"
        "1, 0, Tempo, 500000\n"
        "1, 0, Note_on_c, 0, 60, 100\n"
        "1, 480, Note_off_c, 0, 60, 0\n"
        "1, 480, End_track\n"
        "0, 0, End_of_file\n";
    const std::string in = folder.File("last.mid");
    ASSERT_TRUE(test::WriteText(in + ".csv", csv));
    test::ProcessResult r = test::RunProcess({"csvmidi", in + ".csv", in});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string out = folder.File("last_out.mid");
    r = test::RunProcess({KV_HOST_PATH, "render", plugin, "--midi", in, "--out", folder.File("last.wav"),
                          "--midi-out", out, "--tail", "0"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::vector<std::string> expected = {"1, 0, Tempo, 500000", "1, 0, Note_on_c, 0, 60, 100",
                                               "1, 480, Note_off_c, 0, 60, 0"};
    EXPECT_EQ(Events(out), expected);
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


// A MIDI file from csvmidi lines, written at path.
void CsvToMidi(const std::string& csv, const std::string& path) {
    ASSERT_TRUE(test::WriteText(path + ".csv", csv));
    const test::ProcessResult r = test::RunProcess({"csvmidi", path + ".csv", path});
    ASSERT_EQ(r.exit_code, 0) << r.err;
}

// A "MIDI Player" playing a file embedded in the patch, out to the host.
// The song (format 1, 96 ticks a quarter) has a tempo track going from 120
// to 60 bpm at tick 192, two note tracks (csvmidi writes running status),
// a system exclusive and text events. kv_host's empty MIDI file gives the
// output 96 ticks a quarter at 120 bpm, so a song tick after the change is
// two output ticks.
TEST_F(MidiRenderTest, AMidiPlayerPlaysItsEmbeddedFileInTime) {
    const std::string song = folder.File("song.mid");
    CsvToMidi("0, 0, Header, 1, 3, 96\n"
              "1, 0, Start_track\n"
              "1, 0, Tempo, 500000\n"
              "1, 0, Text_t, \"tempo\"\n"
              "1, 192, Tempo, 1000000\n"
              "1, 192, End_track\n"
              "2, 0, Start_track\n"
              "2, 0, System_exclusive, 3, 65, 16, 247\n"
              "2, 0, Note_on_c, 0, 60, 100\n"
              "2, 48, Note_on_c, 0, 64, 90\n"
              "2, 96, Note_off_c, 0, 60, 0\n"
              "2, 96, Note_off_c, 0, 64, 0\n"
              "2, 240, Note_on_c, 0, 67, 80\n"
              "2, 288, Note_off_c, 0, 67, 0\n"
              "2, 288, End_track\n"
              "3, 0, Start_track\n"
              "3, 24, Control_c, 1, 7, 100\n"
              "3, 200, Program_c, 1, 5\n"
              "3, 200, End_track\n"
              "0, 0, End_of_file\n",
              song);
    Bytes document;
    {
        PluginPatch patch("Player");
        patch.AddAudioThrough(1);
        CUG* player = patch.Add("MIDI Player", "Player");
        test::PlugOf(player, "File Name")->SetValueText("song");
        patch.ToHost(player, "MIDI Out");
        imbedded_file embedded(song);
        imbedded_file* files[] = {&embedded};
        document = patch.Document().WriteDocumentBytes(files);
    }
    std::filesystem::remove(song);
    const std::string plugin = folder.Install("Player", document);
    const std::string empty = folder.File("empty.mid");
    CsvToMidi("0, 0, Header, 0, 1, 96\n1, 0, Start_track\n1, 0, Tempo, 500000\n1, 0, End_track\n0, 0, End_of_file\n",
              empty);
    const std::string out = folder.File("out.mid");
    const test::ProcessResult r = test::RunProcess({KV_HOST_PATH, "render", plugin, "--midi", empty, "--out",
                                                    folder.File("out.wav"), "--midi-out", out, "--tail", "2.5"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::vector<std::string> expected = {
        "1, 0, Tempo, 500000",
        "1, 0, Note_on_c, 0, 60, 100",
        "1, 24, Control_c, 1, 7, 100",
        "1, 48, Note_on_c, 0, 64, 90",
        "1, 96, Note_off_c, 0, 60, 0",
        "1, 96, Note_off_c, 0, 64, 0",
        "1, 208, Program_c, 1, 5",
        "1, 288, Note_on_c, 0, 67, 80",
        "1, 384, Note_off_c, 0, 67, 0",
    };
    EXPECT_EQ(Events(out), expected);
}

// Host MIDI into a "MIDI Recorder": the file it leaves holds the notes at
// ticks equal to their milliseconds (python3-mido reads it as the standard
// says), the reader reads it, and kv_host renders it back in time.
TEST_F(MidiRenderTest, AMidiRecorderWritesMillisecondsThatOtherToolsRead) {
    const std::string take = folder.File("take.mid");
    Bytes document;
    {
        PluginPatch patch("Recorder");
        patch.AddAudioThrough(1);
        CUG* recorder = patch.Add("MIDI Recorder", "Recorder");
        test::PlugOf(recorder, "File Name")->SetValueText(take);
        patch.FromHost(recorder, "MIDI In");
        document = patch.Write();
    }
    const std::string plugin = folder.Install("Recorder", document);
    // 480 ticks a quarter at 120 bpm: 96 ticks are 100 ms.
    const std::string in = folder.File("in.mid");
    CsvToMidi("0, 0, Header, 0, 1, 480\n"
              "1, 0, Start_track\n"
              "1, 0, Tempo, 500000\n"
              "1, 96, Note_on_c, 3, 60, 100\n"
              "1, 480, Note_off_c, 3, 60, 0\n"
              "1, 960, Program_c, 0, 9\n"
              "1, 1440, Note_on_c, 0, 62, 0\n"
              "1, 1440, End_track\n"
              "0, 0, End_of_file\n",
              in);
    test::ProcessResult r = test::RunProcess(
        {KV_HOST_PATH, "render", plugin, "--midi", in, "--out", folder.File("out.wav"), "--tail", "0.1"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

    const std::string script =
        "import mido, sys\n"
        "f = mido.MidiFile(sys.argv[1])\n"
        "t = 0\n"
        "for m in f.tracks[0]:\n"
        "    t += m.time\n"
        "    print(t, m.type, getattr(m, 'channel', ''), getattr(m, 'note', getattr(m, 'program', '')))\n";
    r = test::RunProcess({"/usr/bin/python3", "-c", script, take});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "100 note_on 0 60\n500 note_off 0 60\n1000 program_change 0 9\n1500 note_off 0 62\n");

    SmfFile file;
    std::string error;
    ASSERT_TRUE(SmfReader::ReadFile(take, file, error)) << error;
    EXPECT_TRUE(file.IsSmpte());
    ASSERT_EQ(file.Messages().size(), 4u);
    EXPECT_EQ(file.SampleAt(file.Messages()[1].time, 48000), 24000);

    // Back through a MIDI-through patch: the recording's timing (1000 ticks
    // of 1 ms a quarter at 60 bpm) is the output's.
    Bytes through;
    {
        PluginPatch patch("Through");
        patch.AddAudioThrough(1);
        patch.AddMidiThrough();
        through = patch.Write();
    }
    const std::string back = folder.File("back.mid");
    r = test::RunProcess({KV_HOST_PATH, "render", folder.Install("Through", through), "--midi", take, "--out",
                          folder.File("back.wav"), "--midi-out", back, "--tail", "0.1"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::vector<std::string> expected = {
        "1, 0, Tempo, 1000000",
        "1, 100, Note_on_c, 0, 60, 100",
        "1, 500, Note_off_c, 0, 60, 0",
        "1, 1000, Program_c, 0, 9",
        "1, 1500, Note_off_c, 0, 62, 0",
    };
    EXPECT_EQ(Events(back), expected);
}

}  // namespace
}  // namespace kv
