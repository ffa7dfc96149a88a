// The MIDI file player and recorder in an engine: the player's timing
// (ticks to whole samples with the fraction carried, clock every 24th of a
// quarter, tempo from the file or the input), its order at one stamp, loop
// and end; the recorder's bytes; and the failures of both.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/jobs/engine_files.h"
#include "engine/core/kv_audio_master.h"
#include "engine/core/uplug.h"
#include "engine/registry/module_info_list.h"
#include "modules/midi_files/ug_midi_player.h"
#include "modules/midi_files/ug_midi_recorder.h"
#include "tests/engine/support/midi_script.h"
#include "tests/engine/support/signal_units.h"
#include "tests/tools/temp_files.h"
#include "tests/engine/support/container_engine.h"
#include "tests/engine/support/file_type_folder.h"
#include "tests/tools/process_runner.h"

using namespace kv;
using namespace kv::test;

namespace {

using Bytes = std::vector<uint8_t>;

void PutBe32(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

// A whole file: the header chunk and one MTrk chunk per track body.
Bytes SmfBytes(int format, uint16_t division, const std::vector<Bytes>& tracks, const Bytes& before_tracks = {}) {
    Bytes b = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, static_cast<uint8_t>(format), 0,
               static_cast<uint8_t>(tracks.size()), static_cast<uint8_t>(division >> 8),
               static_cast<uint8_t>(division)};
    b.insert(b.end(), before_tracks.begin(), before_tracks.end());
    for (const Bytes& t : tracks) {
        b.insert(b.end(), {'M', 'T', 'r', 'k'});
        PutBe32(b, static_cast<uint32_t>(t.size()));
        b.insert(b.end(), t.begin(), t.end());
    }
    return b;
}

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The module database for the whole run: the player finds its files in
// the "mid" folder.
struct MidiFolder : test::FileTypeFolder<MidiFolder> {
    MidiFolder() : FileTypeFolder("kv-midi-files-", "mid") {}
};
const auto* const g_midi_folder = ::testing::AddGlobalTestEnvironment(new MidiFolder);

void WriteMidFile(const std::string& name, const Bytes& bytes) {
    std::ofstream(MidiFolder::s_folder + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct PlayerRig {
    explicit PlayerRig(const std::string& file, const char* tempo_volts = "12", bool loop = false,
                       bool ignore_tempo = false)
        : e(64) {
        e.app.m_sample_rate = 44100.0f;
        player = e.Add<ug_midi_player>();
        log = e.Add<MidiRecorder>();
        ug_base::Connect(player->GetPlug(ug_midi_player::PN_MIDI_OUT), log->GetPlug(MidiRecorder::PN_IN));
        player->GetPlug(ug_midi_player::PN_FILE_NAME)->SetValueFromText(file);
        player->GetPlug(ug_midi_player::PN_TEMPO)->SetValueFromText(tempo_volts);
        player->GetPlug(ug_midi_player::PN_LOOP)->SetValueFromText(loop ? "1" : "0");
        player->GetPlug(ug_midi_player::PN_IGNORE_TEMPO)->SetValueFromText(ignore_tempo ? "1" : "0");
        e.Build();
        e.Start();
    }
    void RunTo(uint32_t t) {
        while (e.master.SampleClock() < t) e.Run(static_cast<int>(std::min<uint32_t>(t - e.master.SampleClock(), 64)));
    }
    // Times of the messages with this word.
    std::vector<uint32_t> TimesOf(int32_t word) const {
        std::vector<uint32_t> t;
        for (const MidiSeen& s : log->m_seen)
            if (s.word == word) t.push_back(s.time);
        return t;
    }
    std::vector<std::string> Messages() {
        e.app.Idle();
        return e.app.Shown();
    }

    ContainerEngine e;
    ug_midi_player* player;
    MidiRecorder* log;
};

constexpr int32_t kOn = 0x403C90;
constexpr int32_t kOff = 0x403C80;

void PutVlq(Bytes& b, uint32_t v) {
    uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = uint8_t(v & 0x7F);
        v >>= 7;
    } while (v);
    while (n > 1) b.push_back(uint8_t(0x80 | groups[--n]));
    b.push_back(groups[0]);
}

// Note on at tick 0, note off `length` ticks later, End of Track there.
Bytes OneNote(uint16_t division, uint32_t length, uint32_t tempo_us = 0) {
    Bytes t;
    if (tempo_us) t = {0x00, 0xFF, 0x51, 0x03, uint8_t(tempo_us >> 16), uint8_t(tempo_us >> 8), uint8_t(tempo_us)};
    t.insert(t.end(), {0x00, 0x90, 0x3C, 0x40});
    PutVlq(t, length);
    t.insert(t.end(), {0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00});
    return SmfBytes(0, division, {t});
}

// Note on at tick 0, note off a quarter later, End of Track there.
Bytes OneQuarter(uint16_t division, uint32_t tempo_us = 0) { return OneNote(division, division, tempo_us); }

// At 120 bpm and 44.1 kHz clock k falls on 918.75 k samples.
uint32_t ClockAt120(uint32_t k) { return static_cast<uint32_t>(k * 918.75); }

TEST(MidiPlayer, ClockIsTwentyFourAQuarterOnItsExactPlaceForEveryDivision) {
    // At 120 bpm and 44.1 kHz a quarter is 22050 samples whatever the
    // division; a tick of division 96 is 229.6875 samples, so only the
    // carried fraction lands the quarter exactly. Divisions that 24 does
    // not divide still give 24 clocks a quarter, each on its own place.
    for (const uint16_t division : {96, 480, 12, 100, 1000, 7, 25, 960, 0x7FFF}) {
        SCOPED_TRACE(division);
        WriteMidFile("quarters.mid", OneNote(division, 4u * division));
        PlayerRig rig("quarters");
        rig.RunTo(4 * 22050 + 1);
        ASSERT_EQ(rig.TimesOf(kOn), std::vector<uint32_t>{0});
        ASSERT_EQ(rig.TimesOf(kOff), std::vector<uint32_t>{4 * 22050});
        const std::vector<uint32_t> clocks = rig.TimesOf(0xF8);
        ASSERT_EQ(clocks.size(), 4u * 24u + 1u);
        for (uint32_t k = 0; k < clocks.size(); ++k) ASSERT_EQ(clocks[k], ClockAt120(k)) << "clock " << k;
    }
}

TEST(MidiPlayer, TempoFromTheFileInWholeBpmOrTheInputUnroundedFrom10To300) {
    const struct {
        uint32_t tempo_us;  // the file's Set Tempo
        const char* input_volts;
        bool ignore;
        uint32_t quarter_samples;
    } cases[] = {
        {500000, "0.5", false, 22050},   // the file's 120 bpm
        {1000000, "12", false, 44100},   // 60 bpm
        {100000, "12", false, 8820},     // 600 bpm is cut to 300
        {500000, "0.5", true, 264600},   // 5 bpm raised to 10
        {500000, "40", true, 8820},      // 400 bpm cut to 300
        {500000, "6", true, 44100},      // 60 bpm from the input
        {700000, "12", false, 31129},    // 85.71 bpm taken as 85: a quarter of 31129.41 samples
        {500000, "12.766", true, 20726}, // 127.66 bpm as it stands: 20726.93 samples (not 127: 20834)
        {500000, "29.9999", true, 8820}, // 299.999 bpm: 8820.03 samples
        {500000, "1.0001", true, 264573}, // 10.001 bpm: 264573.54 samples
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tempo_us);
        SCOPED_TRACE(c.input_volts);
        WriteMidFile("tempo.mid", OneQuarter(96, c.tempo_us));
        PlayerRig rig("tempo", c.input_volts, false, c.ignore);
        rig.RunTo(300000);
        EXPECT_EQ(rig.TimesOf(kOff), std::vector<uint32_t>{c.quarter_samples});
    }
}

TEST(MidiPlayer, RunningStatusAndAMetaEventClearsIt) {
    WriteMidFile("running.mid",
                 SmfBytes(0, 96, {{0x00, 0x90, 0x3C, 0x40, 0x00, 0x3E, 0x40, 0x00, 0xFF, 0x2F, 0x00}}));
    PlayerRig rig("running");
    rig.RunTo(1000);
    EXPECT_EQ(rig.TimesOf(0x403C90), std::vector<uint32_t>{0});
    EXPECT_EQ(rig.TimesOf(0x403E90), std::vector<uint32_t>{0});

    // A data byte right after a meta event has no status to run on: the
    // file is refused with the reader's reason and nothing plays.
    WriteMidFile("cleared.mid", SmfBytes(0, 96, {{0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x01, 0x00, 0x00, 0x3E,
                                                  0x40, 0x00, 0xFF, 0x2F, 0x00}}));
    PlayerRig cleared("cleared");
    cleared.RunTo(30000);
    EXPECT_TRUE(cleared.log->m_seen.empty());
    const auto shown = cleared.Messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("without a status byte"), std::string::npos) << shown[0];
    EXPECT_FALSE(cleared.e.master.IsStopping());
}

TEST(MidiPlayer, OneStampHoldsClockThenTracksInOrderThenStop) {
    // Format 1: a tempo track, then two note tracks ending a quarter later.
    const Bytes tempo = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00};
    const Bytes one = {0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00};
    const Bytes two = {0x00, 0x91, 0x3D, 0x40, 0x60, 0x81, 0x3D, 0x40, 0x00, 0xFF, 0x2F, 0x00};
    WriteMidFile("order.mid", SmfBytes(1, 96, {tempo, one, two}));
    PlayerRig rig("order");
    rig.RunTo(22050 + 22049);
    EXPECT_FALSE(rig.e.master.IsStopping());
    std::vector<int32_t> at0, at_quarter;
    for (const MidiSeen& s : rig.log->m_seen) {
        if (s.time == 0) at0.push_back(s.word);
        if (s.time == 22050) at_quarter.push_back(s.word);
    }
    EXPECT_EQ(at0, (std::vector<int32_t>{0xF8, 0x403C90, 0x403D91, 0xFA}));
    EXPECT_EQ(at_quarter, (std::vector<int32_t>{0xF8, 0x403C80, 0x403D81, 0xFC}));
    // The stop request half a second after Stop; the clock goes on.
    rig.RunTo(22050 + 22050 + 64);
    EXPECT_TRUE(rig.e.master.IsStopping());
    rig.RunTo(22050 * 3 + 1);
    const std::vector<uint32_t> clocks = rig.TimesOf(0xF8);
    EXPECT_EQ(clocks.size(), 3u * 24u + 1u);
    EXPECT_EQ(clocks.back(), 22050u * 3u);
    EXPECT_EQ(rig.TimesOf(0xFC).size(), 1u);
}

TEST(MidiPlayer, LoopModeStartsAgainAtOnce) {
    WriteMidFile("loop.mid", OneQuarter(96));
    PlayerRig rig("loop", "12", true);
    rig.RunTo(22050 * 3 + 1);
    EXPECT_EQ(rig.TimesOf(kOn), (std::vector<uint32_t>{0, 22050, 44100, 66150}));
    EXPECT_EQ(rig.TimesOf(kOff), (std::vector<uint32_t>{22050, 44100, 66150}));
    EXPECT_TRUE(rig.TimesOf(0xFC).empty());
    EXPECT_FALSE(rig.e.master.IsStopping());
    // At the loop point: the clock, the last events, then tick 0's events
    // again with no second clock.
    std::vector<int32_t> at_loop;
    for (const MidiSeen& s : rig.log->m_seen)
        if (s.time == 22050) at_loop.push_back(s.word);
    EXPECT_EQ(at_loop, (std::vector<int32_t>{0xF8, kOff, kOn}));

    // A sequence that spans no tick ends as without Loop Mode.
    WriteMidFile("instant.mid", SmfBytes(0, 96, {{0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00}}));
    PlayerRig instant("instant", "12", true);
    instant.RunTo(30000);
    EXPECT_EQ(instant.TimesOf(kOn), std::vector<uint32_t>{0});
    EXPECT_EQ(instant.TimesOf(0xFC), std::vector<uint32_t>{0});
    EXPECT_TRUE(instant.e.master.IsStopping());
}

TEST(MidiPlayer, LoopModeKeepsTheClockPaceAcrossLoopPoints) {
    // Loops of a quarter, of lengths no clock interval divides, and of
    // less than a clock: the clock runs on at 24 a quarter as if the
    // sequence had no end, and every pass starts on the exact time.
    const struct {
        uint16_t division;
        uint32_t length;  // ticks
    } cases[] = {{96, 96}, {100, 100}, {1000, 1000}, {12, 12}, {96, 98}, {7, 5}, {96, 3}, {480, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.division);
        SCOPED_TRACE(c.length);
        WriteMidFile("loop.mid", OneNote(c.division, c.length));
        PlayerRig rig("loop", "12", true);
        rig.RunTo(4 * 22050 + 1);
        const std::vector<uint32_t> clocks = rig.TimesOf(0xF8);
        ASSERT_EQ(clocks.size(), 4u * 24u + 1u);
        for (uint32_t k = 0; k < clocks.size(); ++k) ASSERT_EQ(clocks[k], ClockAt120(k)) << "clock " << k;
        const double pass_samples = 22050.0 * c.length / c.division;
        const std::vector<uint32_t> ons = rig.TimesOf(kOn);
        ASSERT_EQ(ons.size(), static_cast<size_t>(4 * 22050 / pass_samples) + 1);
        for (uint32_t k = 0; k < ons.size(); ++k)
            ASSERT_EQ(ons[k], static_cast<uint32_t>(k * pass_samples)) << "pass " << k;
    }
}

TEST(MidiPlayer, SmpteFilesPlayAtTheirOwnSpeedWithTheClockAtTheTempo) {
    // Division E7 28: 25 frames of 40 ticks, 1000 ticks a second; a Set
    // Tempo changes the clock, never the tick. The tempo at tick 0 rules
    // the clock from the start: 60 bpm, a clock every 1837.5 samples.
    const Bytes track = {0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,  // 60 bpm
                         0x8B, 0x5C, 0x90, 0x3C, 0x40,              // 1500 ms
                         0x00, 0xFF, 0x2F, 0x00};
    WriteMidFile("ms.mid", SmfBytes(0, 0xE728, {track}));
    PlayerRig rig("ms");
    rig.RunTo(70000);
    EXPECT_EQ(rig.TimesOf(kOn), std::vector<uint32_t>{66150});
    const std::vector<uint32_t> clocks = rig.TimesOf(0xF8);
    ASSERT_EQ(clocks.size(), 39u);
    for (uint32_t k = 0; k < clocks.size(); ++k) ASSERT_EQ(clocks[k], static_cast<uint32_t>(k * 1837.5)) << k;
}

TEST(MidiPlayer, SmpteClockIsFortyEightASecondAt120BpmForEveryFrameRate) {
    // No tempo event: the input's 120 bpm gives 48 clocks a second, each
    // on 918.75 k samples (29.97 frames: ticks of 1.001/30 ms come out of
    // a double, so a clock may land one sample early, never drift).
    const struct {
        uint16_t division;
        uint32_t tolerance;
    } cases[] = {{0xE728, 0}, {0xE850, 0}, {0xE278, 0}, {0xE701, 0}, {0xE350, 1}, {0xE3FF, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.division);
        WriteMidFile("smpte.mid", SmfBytes(0, c.division, {{0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00}}));
        PlayerRig rig("smpte");
        rig.RunTo(10 * 44100 + 1);
        const std::vector<uint32_t> clocks = rig.TimesOf(0xF8);
        ASSERT_EQ(clocks.size(), 10u * 48u + 1u);
        for (uint32_t k = 0; k < clocks.size(); ++k) {
            ASSERT_LE(clocks[k], ClockAt120(k)) << k;
            ASSERT_GE(clocks[k] + c.tolerance, ClockAt120(k)) << k;
        }
    }
}

// While playing, "Tempo" changes the tempo from the next step on; a new
// "File Name" waits for the next start and says so.
TEST(MidiPlayer, InputChangesWhilePlaying) {
    WriteMidFile("long.mid", OneQuarter(96 * 8));  // a quarter of 768 ticks: 32 clocks of 24 ticks
    PlayerRig rig("long", "12", false, true);
    rig.RunTo(1000);
    rig.player->GetPlug(ug_midi_player::PN_TEMPO)->SetValueFromText("6");
    rig.player->GetPlug(ug_midi_player::PN_FILE_NAME)->SetValueFromText("other");
    rig.RunTo(10000);
    const std::vector<uint32_t> clocks = rig.TimesOf(0xF8);
    ASSERT_GE(clocks.size(), 5u);
    // 120 bpm: 918.75 samples a clock, up to the step scheduled before the
    // change at 1024; then 60 bpm: 1837.5 (the fraction carried).
    EXPECT_EQ(clocks[1], 918u);
    EXPECT_EQ(clocks[2], 1837u);
    EXPECT_EQ(clocks[3], 3675u);
    EXPECT_EQ(clocks[4], 5512u);
    EXPECT_EQ(rig.Messages(),
              std::vector<std::string>{"ug_midi_player : Filename change will take effect next time you push 'Play'"});
}

TEST(MidiPlayer, FailuresShowTheirMessage) {
    {
        PlayerRig rig("no such file");
        rig.RunTo(1000);
        EXPECT_TRUE(rig.log->m_seen.empty());
        EXPECT_EQ(rig.Messages(), std::vector<std::string>{
                                      "ug_midi_player : Cannot Find/Load this file.  Check your Audio Preferences MIDI "
                                      "path setting: no such file"});
        EXPECT_FALSE(rig.e.master.IsStopping());
    }
    {
        WriteMidFile("riff.mid", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0});
        PlayerRig rig("riff");
        rig.RunTo(1000);
        EXPECT_TRUE(rig.log->m_seen.empty());
        EXPECT_EQ(rig.Messages(), std::vector<std::string>{"ug_midi_player : This is NOT a Standard MIDI File"});
        EXPECT_TRUE(rig.e.master.IsStopping());
    }
    {
        // A track length past the end of the file.
        Bytes cut = OneQuarter(96);
        cut.resize(cut.size() - 3);
        WriteMidFile("cut.mid", cut);
        PlayerRig rig("cut");
        rig.RunTo(30000);
        EXPECT_TRUE(rig.log->m_seen.empty());
        const auto shown = rig.Messages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find("exceeds"), std::string::npos) << shown[0];
        EXPECT_FALSE(rig.e.master.IsStopping());
    }
    {
        // A name that climbs out of the MIDI folder is not opened, even
        // where the file exists.
        WriteMidFile("../outside.mid", OneQuarter(96));
        PlayerRig rig("../outside");
        rig.RunTo(1000);
        EXPECT_TRUE(rig.log->m_seen.empty());
        ASSERT_EQ(rig.Messages().size(), 1u);
    }
    {
        // Unknown chunks before the tracks: one message each, the file plays.
        const Bytes junk = {'J', 'U', 'N', 'K', 0, 0, 0, 2, 1, 2, 'X', 'T', 'R', 'A', 0, 0, 0, 0};
        Bytes track = {0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00};
        WriteMidFile("junk.mid", SmfBytes(0, 96, {track}, junk));
        PlayerRig rig("junk");
        rig.RunTo(1000);
        EXPECT_EQ(rig.TimesOf(kOn), std::vector<uint32_t>{0});
        EXPECT_EQ(rig.Messages(), (std::vector<std::string>{"ug_midi_player : We've hit (and skipped over) an UNKNOWN CHUNK\n",
                                                            "ug_midi_player : We've hit (and skipped over) an UNKNOWN CHUNK\n"}));
    }
}

TEST(MidiPlayer, UnreadableSetTempoIsRefusedAndNothingPlays) {
    const struct {
        const char* record;
        const char* reason;
    } cases[] = {
        {"Tempo, 0", "tempo of 0 microseconds per quarter"},
        {"Unknown_meta_event, 81, 2, 7, 161", "tempo event of 2 bytes"},
        {"Unknown_meta_event, 81, 4, 0, 7, 161, 32", "tempo event of 4 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        const std::string csv = MidiFolder::s_folder + "bad tempo.csv";
        ASSERT_TRUE(test::WriteText(csv, std::string("0, 0, Header, 1, 2, 96\n1, 0, Start_track\n1, 48, ") +
                                             c.record +
                                             "\n1, 48, End_track\n2, 0, Start_track\n2, 0, Note_on_c, 0, 60, "
                                             "64\n2, 96, Note_off_c, 0, 60, 64\n2, 96, End_track\n0, 0, "
                                             "End_of_file\n"));
        const test::ProcessResult made = test::RunProcess({"csvmidi", csv, MidiFolder::s_folder + "bad tempo.mid"});
        ASSERT_EQ(made.exit_code, 0) << made.err;
        PlayerRig rig("bad tempo");
        rig.RunTo(30000);
        EXPECT_TRUE(rig.log->m_seen.empty());
        const auto shown = rig.Messages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find(std::string("bad tempo: track 0: ") + c.reason), std::string::npos) << shown[0];
        EXPECT_FALSE(rig.e.master.IsStopping());
    }
}

// The division by the tempo is guarded by itself too, whatever the reader
// lets through.
TEST(MidiPlayer, FileTempoBpmReadsOnlyThreeBytesOfATempo) {
    const struct {
        std::vector<uint8_t> data;
        int32_t bpm;
    } cases[] = {
        {{0x07, 0xA1, 0x20}, 120}, {{0x0A, 0x2C, 0x2A}, 90},  {{0x00, 0x00, 0x01}, 60000000},
        {{0xFF, 0xFF, 0xFF}, 3},    {{0x00, 0x00, 0x00}, 0}, {{0x07, 0xA1}, 0},
        {{0x00, 0x07, 0xA1, 0x20}, 0}, {{}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ug_midi_player::FileTempoBpm(c.data), c.bpm) << c.data.size();
}

// ---- recorder ------------------------------------------------------------

class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = MidiFolder::s_base + "rec-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        std::filesystem::create_directories(m_folder);
    }
    // Records what the script sends until end, then closes the file.
    struct Rig {
        Rig(const std::string& folder, const std::string& name) : e(64) {
            e.app.m_sample_rate = 44100.0f;
            e.app.m_file_folder = folder;
            script = e.Add<MidiScript>(kSourceOrder);
            recorder = e.Add<ug_midi_recorder>();
            ug_base::Connect(script->GetPlug(MidiScript::PN_MIDI_OUT), recorder->GetPlug(ug_midi_recorder::PN_MIDI_IN));
            recorder->GetPlug(ug_midi_recorder::PN_FILE_NAME)->SetValueFromText(name);
        }
        void RecordUntil(uint32_t end, int block = 64) {
            e.Build();
            e.Start();
            while (e.master.SampleClock() < end)
                e.Run(static_cast<int>(std::min<uint32_t>(end - e.master.SampleClock(), static_cast<uint32_t>(block))));
            recorder->Close();
        }
        std::vector<std::string> Messages() {
            e.app.Idle();
            return e.app.Shown();
        }
        ContainerEngine e;
        MidiScript* script;
        ug_midi_recorder* recorder;
    };
    std::string m_folder;
};

Bytes Header(uint32_t track_bytes) {
    Bytes b = {'M', 'T', 'h', 'd', 0, 0, 0, 8, 0, 0, 0, 1, 0xE7, 0x28, 0, 0, 'M', 'T', 'r', 'k'};
    PutBe32(b, track_bytes);
    return b;
}

TEST_F(RecorderTest, WritesTheChannelMessagesInMillisecondsOnChannelOne) {
    const struct {
        const char* what;
        std::vector<std::pair<uint32_t, int32_t>> sent;
        Bytes track;
    } cases[] = {
        {"nothing", {}, {}},
        {"a note at 1500 ms", {{66150, 0x643C90}}, {0x8B, 0x5C, 0x90, 0x3C, 0x64}},
        {"channel 5", {{0, 0x643C95}}, {0x00, 0x90, 0x3C, 0x64}},
        {"program change", {{0, 0x05C3}}, {0x00, 0xC0, 0x05}},
        {"pressure", {{0, 0x12D3}}, {0x00, 0xD0, 0x12}},
        {"note on of velocity 0", {{0, 0x003C91}}, {0x00, 0x80, 0x3C, 0x00}},
        {"system messages", {{0, 0xF8}, {100, 0xFA}, {200, 0xFC}}, {}},
        // 44 samples are 0.99 ms: truncated to 0, the next event's delta
        // counts from the truncated time.
        {"deltas", {{44, 0x403C90}, {89, 0x403C80}}, {0x00, 0x90, 0x3C, 0x40, 0x02, 0x80, 0x3C, 0x40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = std::string("take ") + c.what;
        {
            Rig rig(m_folder, name);
            for (const auto& [t, w] : c.sent) rig.script->Send(t, w);
            rig.RecordUntil(70000);
            EXPECT_TRUE(rig.Messages().empty());
        }
        Bytes expected = Header(static_cast<uint32_t>(c.track.size()));
        expected.insert(expected.end(), c.track.begin(), c.track.end());
        EXPECT_EQ(ReadAll(m_folder + name + ".mid"), expected);
    }
}

TEST_F(RecorderTest, TenMinutesOfDeltasSumToTheTime) {
    Rig rig(m_folder, "long");
    const uint32_t rate = 44100;
    // An event every 7.3 s, then one at exactly 600 s.
    std::vector<uint32_t> times;
    for (uint32_t t = 12345; t < 600u * rate; t += 321930) times.push_back(t);
    times.push_back(600u * rate);
    for (uint32_t t : times) rig.script->Send(t, 0x403C90);
    rig.RecordUntil(600u * rate + 64, 4096);
    const Bytes file = ReadAll(m_folder + "long.mid");
    ASSERT_GT(file.size(), 24u);
    uint64_t sum = 0;
    std::vector<uint64_t> at;
    for (size_t i = 24; i < file.size();) {
        uint32_t delta = 0;
        while (file[i] & 0x80) delta = delta << 7 | (file[i++] & 0x7F);
        delta = delta << 7 | file[i++];
        sum += delta;
        at.push_back(sum);
        i += 3;
    }
    ASSERT_EQ(at.size(), times.size());
    for (size_t k = 0; k < times.size(); ++k) EXPECT_EQ(at[k], uint64_t(times[k]) * 1000 / rate);
    EXPECT_EQ(at.back(), 600000u);
}

TEST_F(RecorderTest, FailuresShowOneMessage) {
    {
        Rig rig(m_folder, "no folder/take");
        rig.RecordUntil(64);
        EXPECT_EQ(rig.Messages(),
                  std::vector<std::string>{"ug_midi_recorder : File open error : " + m_folder + "no folder/take.mid"});
        EXPECT_TRUE(rig.e.master.IsStopping());
    }
    {
        // Names from documents never climb out of the folder.
        Rig rig(m_folder + "sub/", "../escaped");
        std::filesystem::create_directories(m_folder + "sub/");
        rig.RecordUntil(64);
        EXPECT_EQ(rig.Messages(), std::vector<std::string>{"ug_midi_recorder : " + m_folder +
                                                           "sub/../escaped.mid: not recorded: a file name may not go "
                                                           "up a folder (\"..\")"});
        EXPECT_FALSE(std::filesystem::exists(m_folder + "escaped.mid"));
    }
    {
        // A disk that is full (a file size limit stands in for it): the
        // first failure shows once and stops the writing; the MIDI file that
        // was there stays whole.
        const Bytes old = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96};
        ASSERT_TRUE(test::WriteBytes(m_folder + "full.mid", old));
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = 4000;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        {
            Rig rig(m_folder, "full");
            for (uint32_t t = 0; t < 20000; t += 10) rig.script->Send(t, 0x403C90);
            rig.RecordUntil(30000);
            EXPECT_EQ(rig.Messages(), std::vector<std::string>{"ug_midi_recorder : Error writing file"});
            EXPECT_TRUE(rig.e.master.IsStopping());
        }
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, previous);
        EXPECT_EQ(ReadAll(m_folder + "full.mid"), old);
        for (const auto& entry : std::filesystem::directory_iterator(m_folder))
            EXPECT_EQ(entry.path().string().find("full.mid."), std::string::npos) << "left behind: " << entry.path();
    }
    {
        // An absolute name is where the user chose to record.
        Rig rig("/nonexistent-folder/", m_folder + "absolute");
        rig.script->Send(0, 0x403C90);
        rig.RecordUntil(64);
        EXPECT_TRUE(rig.Messages().empty());
        EXPECT_EQ(ReadAll(m_folder + "absolute.mid").size(), 28u);
    }
}

TEST(EngineFiles, NamesFromDocumentsStayInTheirFolder) {
    const struct {
        const char* name;
        bool relative_ok, absolute_ok;
    } cases[] = {
        {"take", true, true},           {"sub/take.mid", true, true},      {"..", false, false},
        {"../take", false, false},      {"a/../../take", false, false},    {"a\\..\\take", false, false},
        {"/tmp/take", false, true},     {"C:\\songs\\take", false, true},  {"..take", true, true},
        {"take..", true, true},         {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AcceptableFileName(c.name, false), c.relative_ok);
        EXPECT_EQ(AcceptableFileName(c.name, true), c.absolute_ok);
    }
}

// Many blocks of several files through one file thread land whole and in
// order; the thread outlives none of its files' blocks.
TEST(EngineFiles, BlocksOfSeveralFilesLandInOrder) {
    const std::string folder = MidiFolder::s_base + "blocks/";
    std::filesystem::create_directories(folder);
    Bytes expected_a, expected_b;
    {
        EngineFileThread thread;
        EngineFile a, b;
        ASSERT_TRUE(a.Create(folder + "a.bin", &thread));
        ASSERT_TRUE(b.Create(folder + "b.bin", &thread));
        ASSERT_TRUE(a.WriteNow("HEAD", 4));
        expected_a = {'H', 'E', 'A', 'D'};
        for (int i = 0; i < 20000; ++i) {
            const uint8_t x = static_cast<uint8_t>(i), y = static_cast<uint8_t>(i * 7);
            // The ring never fills here: the thread keeps up with blocks of 4 KiB.
            while (!a.Write(&x, 1)) FAIL();
            ASSERT_TRUE(b.Write(&y, 1));
            expected_a.push_back(x);
            expected_b.push_back(y);
            if (i % 4000 == 0) usleep(1000);
        }
        ASSERT_TRUE(a.FinishAt(0, "head", 4));
        expected_a[0] = 'h', expected_a[1] = 'e', expected_a[2] = 'a', expected_a[3] = 'd';
        ASSERT_TRUE(b.FinishAt(0, "", 0));
    }
    EXPECT_EQ(ReadAll(folder + "a.bin"), expected_a);
    EXPECT_EQ(ReadAll(folder + "b.bin"), expected_b);
}

// A file thread that cannot keep up (its write blocks on a pipe nobody
// reads): once the ring is full a Write fails instead of waiting, the file
// counts as failed, and the failure is reported exactly once.
TEST(EngineFiles, AFullQueueIsAFailedWrite) {
    const std::string fifo = MidiFolder::s_base + "stalled.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    {
        EngineFileThread thread;
        EngineFile file;
        ASSERT_TRUE(file.Create(fifo, &thread));
        const Bytes block(EngineFile::kBlockBytes, 0x55);
        int written = 0;
        while (written < 1000 && file.Write(block.data(), block.size())) ++written;
        EXPECT_LT(written, 1000);
        EXPECT_TRUE(file.Failed());
        EXPECT_TRUE(file.TakeFailureToReport());
        EXPECT_FALSE(file.TakeFailureToReport());
        EXPECT_FALSE(file.Write(block.data(), 1));
        // Drain the pipe so the thread can finish what it took.
        uint8_t sink[65536];
        const int flags = fcntl(reader, F_GETFL);
        fcntl(reader, F_SETFL, flags & ~O_NONBLOCK);
        std::thread drain([&] {
            while (read(reader, sink, sizeof sink) > 0) {
            }
        });
        file.Close();
        drain.join();  // the pipe's end: the writer closed
    }
    close(reader);
}

}  // namespace
