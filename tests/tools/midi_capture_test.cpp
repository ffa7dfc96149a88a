// What kv_host keeps of a plug-in's MIDI, written as a Standard MIDI File
// and read back by midicsv: ticks from samples under the input file's tempo
// map or the default 960 ticks per quarter at 120 bpm.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "modules/midi_files/smf_reader.h"
#include "tests/tools/process_runner.h"
#include "tests/tools/temp_files.h"
#include "tools/kv_host/midi_capture.h"

using kv::SmfFile;
using kv::SmfReader;
using kv::test::RunProcess;
using kv::test::TempDir;
using kv::tools::MidiCapture;
using kv::vst2::VstMidiEvent;

namespace {

// Builds a short MIDI event, delta frames into its block. byteSize counts the bytes after the type
// and byteSize fields, hence the two int32_t taken off. Status bytes above 0x7F keep their eight
// bits in the char array.
VstMidiEvent Event(int delta, int b0, int b1 = 0, int b2 = 0) {
    VstMidiEvent e{};
    e.type = kv::vst2::kVstMidiType;
    e.byteSize = sizeof(VstMidiEvent) - 2 * sizeof(int32_t);
    e.deltaFrames = delta;
    e.midiData[0] = char(b0);
    e.midiData[1] = char(b1);
    e.midiData[2] = char(b2);
    return e;
}

// midicsv's lines of the file, without the header, track start and end.
std::vector<std::string> Csv(const TempDir& dir, const std::vector<uint8_t>& bytes) {
    const std::string path = dir.File("out.mid");
    // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and this
    // function must return one. End_track lines stay in the result, so callers also check the tick
    // where the track ends.
    EXPECT_TRUE(kv::test::WriteBytes(path, bytes));
    auto r = RunProcess({"midicsv", path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
        if (line.find("Header") == std::string::npos && line.find("Start_track") == std::string::npos &&
            line.find("End_of_file") == std::string::npos)
            lines.push_back(line);
    return lines;
}

TEST(MidiCapture, WithoutAFileTicksAre960PerQuarterAt120Bpm) {
    TempDir dir;
    MidiCapture capture;
    // 960 ticks per quarter at 120 bpm are 1920 ticks a second, so at 48000 Hz a tick lasts 25
    // samples and sample 30 lies at tick 1.2. A program change has one data byte, so the 0xFF is
    // dropped.
    capture.Add(0, {Event(25, 0x90, 60, 100), Event(25, 0xF8), Event(30, 0xC3, 5, 0xFF)});
    // The two events counted as skipped are here: 0x40 has no status bit, and 0xF0 starts a system
    // exclusive message without its end.
    capture.Add(512, {Event(0, 0x80, 60, 64), Event(1, 0x40, 1, 1), Event(2, 0xF0, 1, 2)});
    // Four events share sample 24000 and keep the order they were added in. Pitch bend joins two
    // 7-bit halves, the low one first: 0 + 64 * 128 = 8192, the centre.
    capture.Add(24000, {Event(0, 0xE1, 0, 64), Event(0, 0xB1, 7, 100), Event(0, 0xFA), Event(0, 0xF2, 1, 2)});
    size_t skipped = 0;
    const std::vector<uint8_t> bytes = capture.FileBytes(nullptr, 48000, 48000, skipped);
    EXPECT_EQ(skipped, 2u);
    const std::vector<std::string> expected = {
        "1, 0, Tempo, 500000",
        "1, 1, Note_on_c, 0, 60, 100",              // sample 25 is tick 1
        "1, 1, System_exclusive_packet, 1, 248",    // real-time bytes go out escaped
        "1, 1, Program_c, 3, 5",                    // sample 30 is nearer tick 1 than tick 2
        "1, 20, Note_off_c, 0, 60, 64",             // sample 512: tick 20.48
        "1, 960, Pitch_bend_c, 1, 8192",
        "1, 960, Control_c, 1, 7, 100",
        "1, 960, System_exclusive_packet, 1, 250",
        "1, 960, System_exclusive_packet, 3, 242, 1, 2",
        "1, 1920, End_track",
    };
    EXPECT_EQ(Csv(dir, bytes), expected);
}

// Every tick of the input file, through its sample and back, lands on itself,
// across tempo changes.
TEST(MidiCapture, EventsOnTheInputsTicksLeaveOnThem) {
    TempDir dir;
    const std::string csv =
        "0, 0, Header, 0, 1, 384\n"
        "1, 0, Start_track\n"
        "1, 0, Tempo, 500000\n"
        "1, 384, Tempo, 300000\n"
        "1, 1000, Tempo, 812345\n"
        "1, 3000, End_track\n"
        "0, 0, End_of_file\n";
    ASSERT_TRUE(kv::test::WriteText(dir.File("in.csv"), csv));
    auto r = RunProcess({"csvmidi", dir.File("in.csv"), dir.File("in.mid")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    SmfFile file;
    std::string error;
    ASSERT_TRUE(SmfReader::ReadFile(dir.File("in.mid"), file, error)) << error;
    for (uint32_t rate : {44100u, 48000u, 96000u}) {
        MidiCapture capture;
        // Steps of 7 land close to both sides of the later tempo changes, such as 378 and 385
        // around 384. The shortest tick is 300000 / 384 = 781.25 microseconds, about 34 samples at
        // 44100 Hz, so the fraction lost in going to a whole sample can't reach a neighbouring
        // tick.
        for (uint64_t tick = 0; tick < 3000; tick += 7) {
            const int64_t sample = file.SampleAt(file.TimeAtTick(tick), rate);
            capture.Add(sample, {Event(0, 0x90, int(tick % 128), 1)});
        }
        size_t skipped = 0;
        const std::vector<std::string> lines = Csv(dir, capture.FileBytes(&file, rate, 0, skipped));
        std::vector<std::string> notes, tempo;
        for (const std::string& l : lines)
            (l.find("Note_on_c") != std::string::npos ? notes : tempo).push_back(l);
        ASSERT_EQ(notes.size(), 429u);
        for (size_t i = 0; i < notes.size(); ++i) {
            const uint64_t tick = i * 7;
            ASSERT_EQ(notes[i], "1, " + std::to_string(tick) + ", Note_on_c, 0, " + std::to_string(tick % 128) + ", 1")
                << rate;
        }
        // The length passed is 0, yet the track lasts until its last event: End_track is at 2996,
        // the last multiple of 7 below 3000, not at the input's 3000.
        EXPECT_EQ(tempo, (std::vector<std::string>{"1, 0, Tempo, 500000", "1, 384, Tempo, 300000",
                                                    "1, 1000, Tempo, 812345", "1, 2996, End_track"}));
    }
}

}  // namespace
