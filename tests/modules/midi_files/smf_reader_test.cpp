/*
 * Checks how Standard MIDI File bytes become merged messages, a tempo map, sample positions and
 * error texts. Most inputs are CSV records that the external csvmidi program turns into bytes, so
 * the reader is tested against a second implementation of the format. Where an exact byte matters,
 * a test patches those bytes or spells out its own. ParseOk and ParseError then run
 * SmfReader::Parse and record a failure if it goes the other way. csvmidi must be runnable
 * wherever these tests run.
 */
#include "modules/midi_files/smf_reader.h"

#include <gtest/gtest.h>

#include <iterator>

#include "tests/tools/process_runner.h"

using namespace kv;
using kv::test::RunProcess;
using kv::test::TempDir;
using kv::test::WriteText;

namespace {

// A MIDI file made by csvmidi from CSV records; extra_args e.g. {"-x"}
// turns off running status.
std::vector<uint8_t> MakeMidi(const std::string& csv, std::vector<std::string> extra_args = {}) {
    TempDir dir;
    const std::string in = dir.File("in.csv");
    const std::string out = dir.File("out.mid");
    EXPECT_TRUE(WriteText(in, csv));
    std::vector<std::string> argv{"csvmidi", "-z"};
    // Options go in before the two file names, which csvmidi takes by position: input first, then
    // output.
    argv.insert(argv.end(), extra_args.begin(), extra_args.end());
    argv.push_back(in);
    argv.push_back(out);
    auto r = RunProcess(argv);
    // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void. After a
    // failure the function still goes on to read the output file.
    EXPECT_EQ(r.exit_code, 0) << "csvmidi failed: " << r.err;
    return kv::test::ReadBytes(out);
}

// A failed parse is recorded but does not stop the caller, which then holds an empty or partial
// file. This is why the tests assert on Messages().size() before they index into it.
SmfFile ParseOk(const std::vector<uint8_t>& bytes) {
    SmfFile f;
    std::string error;
    EXPECT_TRUE(SmfReader::Parse(bytes, f, error)) << error;
    return f;
}

// Fails the test if the bytes parse after all, so callers only need to compare the returned text.
std::string ParseError(const std::vector<uint8_t>& bytes) {
    SmfFile f;
    std::string error;
    EXPECT_FALSE(SmfReader::Parse(bytes, f, error));
    return error;
}

// Two tracks: a tempo track (120 bpm, 60 bpm at tick 960, 333333 us per
// quarter at tick 1920) and a note track. 480 ticks per quarter.
const char* const kTempoMap =
    "0, 0, Header, 1, 2, 480\n"
    "1, 0, Start_track\n"
    "1, 0, Title_t, \"Tempo map\"\n"
    "1, 0, Tempo, 500000\n"
    "1, 960, Tempo, 1000000\n"
    "1, 1920, Tempo, 333333\n"
    "1, 2000, End_track\n"
    "2, 0, Start_track\n"
    "2, 480, Note_on_c, 0, 60, 100\n"
    "2, 1440, Note_on_c, 0, 64, 90\n"
    "2, 1440, Control_c, 0, 7, 127\n"
    "2, 2000, Note_off_c, 0, 60, 0\n"
    "2, 2000, Program_c, 3, 12\n"
    "2, 2000, End_track\n"
    "0, 0, End_of_file\n";

}  // namespace

TEST(SmfReader, TempoChangesGiveExactSamplePositions) {
    SmfFile f = ParseOk(MakeMidi(kTempoMap));
    EXPECT_EQ(f.Format(), 1);
    EXPECT_EQ(f.TrackCount(), 2);
    EXPECT_EQ(f.Division(), 480);
    // Stops the test here on a wrong count, because the loop below indexes one message per case.
    ASSERT_EQ(f.Messages().size(), 5u);

    struct Case {
        uint64_t tick;
        // size counts the status byte too: 3 for notes and controllers, 2 for the program change,
        // whose unused data2 must read as 0.
        uint8_t status, data1, data2, size;
        int64_t at_48000, at_44100;
    };
    // 480 ticks at 120 bpm = 0.5 s; 1440 = 1.0 s + 480 ticks at 60 bpm = 2.0 s;
    // 1920 = 3.0 s; 2000 = 3.0 s + 80 x 333333 / 480 us = 3.0555555 s, which
    // is 146666.664 samples at 48 kHz and 134749.99755 at 44.1 kHz.
    const Case cases[] = {
        {480, 0x90, 60, 100, 3, 24000, 22050},
        {1440, 0x90, 64, 90, 3, 96000, 88200},
        {1440, 0xB0, 7, 127, 3, 96000, 88200},
        {2000, 0x80, 60, 0, 3, 146667, 134750},
        {2000, 0xC3, 12, 0, 2, 146667, 134750},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const SmfMessage& m = f.Messages()[i];
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(m.time.tick, c.tick);
        EXPECT_EQ(m.status, c.status);
        EXPECT_EQ(m.data1, c.data1);
        EXPECT_EQ(m.data2, c.data2);
        EXPECT_EQ(m.size, c.size);
        // CSV tracks count from 1 and the reader's from 0, so the note track, 2 in the CSV, is 1
        // here.
        EXPECT_EQ(m.track, 1);
        // Positions must round to the nearest sample. The events at tick 2000 fall at 146666.664
        // and 134749.99755, so cutting off the fraction would give 146666 and 134749, each one too
        // low.
        EXPECT_EQ(f.SampleAt(m.time, 48000), c.at_48000);
        EXPECT_EQ(f.SampleAt(m.time, 44100), c.at_44100);
    }
    // The exact time behind the rounded samples: 80 ticks of 333333 / 480 microseconds after 3 s.
    // The divisor 480e6 joins the ticks per quarter with the microseconds in a second.
    EXPECT_NEAR(f.Seconds(f.Messages()[3].time), 3.0 + 80.0 * 333333.0 / 480e6, 1e-12);

    ASSERT_EQ(f.TempoMap().size(), 3u);
    // A tempo holds from its own tick on: 959 still has the first tempo and 960 already the
    // second. A tick past the end of the file, such as 5000, keeps the last one.
    EXPECT_EQ(f.TempoAtTick(959), 500000u);
    EXPECT_EQ(f.TempoAtTick(960), 1000000u);
    EXPECT_EQ(f.TempoAtTick(5000), 333333u);
    EXPECT_EQ(f.End().tick, 2000u);
    EXPECT_EQ(f.SampleAt(f.End(), 48000), 146667);

    ASSERT_FALSE(f.Metas().empty());
    // The title is the first meta event in the file, ahead of the tempo event at the same tick,
    // and its text comes back without the quotes of the CSV.
    EXPECT_EQ(f.Metas()[0].type, 0x03);
    EXPECT_EQ(std::string(f.Metas()[0].data.begin(), f.Metas()[0].data.end()), "Tempo map");
}

TEST(SmfReader, RunningStatusReadsTheSameAsExplicitStatus) {
    const char* csv =
        "0, 0, Header, 0, 1, 96\n"
        "1, 0, Start_track\n"
        "1, 0, Note_on_c, 2, 60, 100\n"
        "1, 10, Note_on_c, 2, 62, 100\n"
        "1, 20, Note_on_c, 2, 60, 0\n"
        "1, 30, Pitch_bend_c, 2, 8192\n"
        "1, 40, Pitch_bend_c, 2, 16383\n"
        "1, 50, Channel_aftertouch_c, 2, 64\n"
        "1, 60, Channel_aftertouch_c, 2, 65\n"
        "1, 70, System_exclusive, 3, 1, 2, 3\n"
        "1, 80, Note_on_c, 2, 61, 1\n"
        "1, 90, End_track\n"
        "0, 0, End_of_file\n";
    std::vector<uint8_t> compressed = MakeMidi(csv);
    std::vector<uint8_t> explicit_status = MakeMidi(csv, {"-x"});
    // Without this check the test could pass emptily: if both files carried every status byte,
    // comparing them would say nothing about running status.
    ASSERT_LT(compressed.size(), explicit_status.size()) << "csvmidi wrote no running status";

    SmfFile a = ParseOk(compressed);
    SmfFile b = ParseOk(explicit_status);
    EXPECT_EQ(a.Format(), 0);
    // Eight channel messages: the system exclusive at tick 70 and the end of the track are not
    // among them.
    ASSERT_EQ(a.Messages().size(), 8u);
    ASSERT_EQ(b.Messages().size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        const SmfMessage& x = a.Messages()[i];
        const SmfMessage& y = b.Messages()[i];
        EXPECT_EQ(x.time.tick, y.time.tick);
        EXPECT_EQ(x.status, y.status);
        EXPECT_EQ(x.data1, y.data1);
        EXPECT_EQ(x.data2, y.data2);
        EXPECT_EQ(x.size, y.size);
    }
    // The largest bend, 16383 or 0x3FFF, splits into two 7-bit halves, low half first, so both
    // data bytes are 0x7F. The low four bits of the status 0xE2 are channel 2.
    EXPECT_EQ(a.Messages()[4].status, 0xE2);
    EXPECT_EQ(a.Messages()[4].data1, 0x7F);
    EXPECT_EQ(a.Messages()[4].data2, 0x7F);
    // Channel aftertouch has one data byte. A reader that took two under running status would
    // swallow the start of the next event.
    EXPECT_EQ(a.Messages()[6].size, 2);
    EXPECT_EQ(a.Messages()[6].data1, 65);
    EXPECT_EQ(a.Messages()[7].data1, 61);
    // The skipped system exclusive still moves time on: its delta of 10 counts, so the note after
    // it is at tick 80 and not 70.
    EXPECT_EQ(a.Messages()[7].time.tick, 80u);
    EXPECT_EQ(a.SkippedSysex(), 1u);
}

TEST(SmfReader, TracksMergeInTimeOrderWithLowerTracksFirstAtEqualTimes) {
    const char* csv =
        "0, 0, Header, 1, 3, 96\n"
        "1, 0, Start_track\n"
        "1, 0, End_track\n"
        "2, 0, Start_track\n"
        "2, 50, Note_on_c, 1, 50, 1\n"
        "2, 100, Note_on_c, 1, 51, 1\n"
        "2, 100, Note_on_c, 1, 52, 1\n"
        "2, 100, End_track\n"
        "3, 0, Start_track\n"
        "3, 0, Tempo, 250000\n"
        "3, 100, Note_on_c, 9, 36, 1\n"
        "3, 120, End_track\n"
        "0, 0, End_of_file\n";
    SmfFile f = ParseOk(MakeMidi(csv));
    std::vector<std::pair<uint16_t, uint8_t>> order;
    // Track and note number together identify each event, so the whole merge order can be compared
    // in one go.
    for (const SmfMessage& m : f.Messages()) order.push_back({m.track, m.data1});
    // Track 0 is empty but keeps its number. At tick 100, notes 51 and 52 of track 1 stay in their
    // file order and come before note 36 of track 2.
    std::vector<std::pair<uint16_t, uint8_t>> expected{{1, 50}, {1, 51}, {1, 52}, {2, 36}};
    EXPECT_EQ(order, expected);
    // A tempo set in any track applies to all: 50 ticks at 250000 us per 96 ticks.
    EXPECT_EQ(f.SampleAt(f.Messages()[0].time, 48000), 6250);
    // The end is that of the longest track: the three end at ticks 0, 100 and 120.
    EXPECT_EQ(f.End().tick, 120u);
}

TEST(SmfReader, UnknownChunksAndExtraHeaderBytesAreSkipped) {
    std::vector<uint8_t> good = MakeMidi(kTempoMap);
    SmfFile plain = ParseOk(good);
    // A header two bytes longer than six, and an alien chunk before each track.
    std::vector<uint8_t> b(good.begin(), good.begin() + 14);
    // Byte 7 is the low byte of the big-endian header length. 8 stands for the usual six bytes
    // plus the two added next.
    b[7] = 8;
    b.insert(b.end(), {0xAB, 0xCD});
    // The payload holds bytes that would pass for MIDI status and meta bytes, so a reader gets
    // past this chunk only by trusting its stated length of 3.
    const uint8_t alien[] = {'X', 'F', 'I', 'H', 0, 0, 0, 3, 0x90, 0xFF, 0x2F};
    // Walks the chunks of the good file after its 14-byte header, copying each one behind an alien
    // chunk.
    for (size_t pos = 14; pos < good.size();) {
        b.insert(b.end(), std::begin(alien), std::end(alien));
        // Four id bytes come first, then a four-byte big-endian length that leaves out these eight
        // bytes, hence the 8 + len for the whole chunk.
        size_t len = size_t(good[pos + 4]) << 24 | size_t(good[pos + 5]) << 16 | size_t(good[pos + 6]) << 8 | good[pos + 7];
        b.insert(b.end(), good.begin() + pos, good.begin() + pos + 8 + len);
        pos += 8 + len;
    }
    SmfFile f = ParseOk(b);
    EXPECT_EQ(plain.SkippedChunks(), 0u);
    // One alien chunk for each of the two tracks; the extra header bytes do not count as a chunk.
    EXPECT_EQ(f.SkippedChunks(), 2u);
    ASSERT_EQ(f.Messages().size(), plain.Messages().size());
    for (size_t i = 0; i < f.Messages().size(); ++i) {
        // Skipped chunks must not add time, so the times have to be equal and not merely close.
        EXPECT_EQ(f.Messages()[i].time.us_x_ppq, plain.Messages()[i].time.us_x_ppq);
        EXPECT_EQ(f.Messages()[i].data1, plain.Messages()[i].data1);
    }
}

// SMPTE divisions: frames x ticks per frame a second, tempo events left
// out of the timing. The millisecond file of the MIDI Recorder (E7 28:
// 25 frames of 40 ticks) plays an event at tick 1500 at 1.5 s.
TEST(SmfReader, SmpteDivisionsGiveFixedTicksWhateverTheTempo) {
    const struct {
        // The first division byte is the frame rate as a negative two's complement number: 0xE7 is
        // -25, 0xE8 -24, 0xE2 -30 and 0xE3 -29, which stands for 29.97.
        uint8_t frames_byte, ticks_per_frame;
        int division;
        uint32_t us_per_quarter;
        int64_t sample_at_48k;  // of tick 1500
    } cases[] = {
        {0xE7, 40, 1000, 1000000, 72000},   // 25 x 40: one tick a millisecond
        {0xE8, 80, 1920, 1000000, 37500},   // 24 x 80
        {0xE2, 4, 120, 1000000, 600000},    // 30 x 4
        {0xE3, 100, 3000, 1001000, 24024},  // 29.97 x 100: 1500 x 1001 / 3000 s
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.division);
        // A tempo of 60 bpm at tick 0 and a note at tick 1500.
        const std::vector<uint8_t> b = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, c.frames_byte, c.ticks_per_frame,
                                        'M', 'T', 'r', 'k', 0, 0, 0, 16,
                                        0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,
                                        0x8B, 0x5C, 0x90, 0x3C, 0x40,
                                        0x00, 0xFF, 0x2F, 0x00};
        const SmfFile f = ParseOk(b);
        EXPECT_TRUE(f.IsSmpte());
        EXPECT_EQ(f.Division(), c.division);
        ASSERT_EQ(f.TempoMap().size(), 1u);
        // The 29.97 row expects 1001000 although the file's own tempo event says 1000000, which
        // shows that the event does not reach the tempo map.
        EXPECT_EQ(f.TempoMap()[0].us_per_quarter, c.us_per_quarter);
        ASSERT_EQ(f.Messages().size(), 1u);
        EXPECT_EQ(f.SampleAt(f.Messages()[0].time, 48000), c.sample_at_48k);
        // The second meta event is the end of the track.
        EXPECT_EQ(f.Metas().size(), 2u);  // the Set Tempo stays a meta event
    }
    EXPECT_FALSE(ParseOk(MakeMidi(kTempoMap)).IsSmpte());
}

// Only a file without a header chunk is "not a MIDI file"; a damaged one is.
TEST(SmfReader, HeaderChunkTellsMidiFilesApart) {
    const std::vector<uint8_t> riff = {'R', 'I', 'F', 'F', 0, 0, 0, 0};
    const std::vector<uint8_t> cut = {'M', 'T', 'h', 'd', 0, 0};
    EXPECT_FALSE(SmfReader::HasHeaderChunk(riff));
    // Input shorter than the four-byte id must give false.
    EXPECT_FALSE(SmfReader::HasHeaderChunk(std::vector<uint8_t>{'M', 'T', 'h'}));
    EXPECT_TRUE(SmfReader::HasHeaderChunk(cut));
    EXPECT_EQ(ParseError(cut), "MIDI file header cut short");
}

TEST(SmfReader, DamagedFilesGiveClearErrors) {
    const char* csv =
        "0, 0, Header, 0, 1, 96\n"
        "1, 0, Start_track\n"
        "1, 0, Text_t, \"abc\"\n"
        "1, 0, Note_on_c, 0, 60, 100\n"
        "1, 96, Note_off_c, 0, 60, 0\n"
        "1, 96, End_track\n"
        "0, 0, End_of_file\n";
    // With -x each channel event carries its own status byte, which keeps the fixed offsets below
    // valid.
    const std::vector<uint8_t> good = MakeMidi(csv, {"-x"});
    // Layout: MThd (14 bytes), MTrk header at 14, events from 22:
    // 00 FF 01 03 'a' 'b' 'c' | 00 90 3C 64 | 60 80 3C 00 | 00 FF 2F 00
    ASSERT_EQ(good.size(), 22u + 19u);
    // The patches address bytes by number, so the layout is confirmed first. The parse after it
    // shows that the unpatched file is good and that each error below comes from its patch.
    ASSERT_EQ(good[23], 0xFF);
    ParseOk(good);

    // Returns a changed copy, so cases do not affect each other. Offsets past the end are ignored.
    auto patched = [&](std::initializer_list<std::pair<size_t, uint8_t>> changes) {
        std::vector<uint8_t> b = good;
        for (auto [at, value] : changes) {
            if (at < b.size()) b[at] = value;
        }
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    // The oversized track length is FF FF FF F0. Added to offset 22 in 32 bits it would wrap round
    // to 6 and seem to fit, so it has to be compared with the bytes left. In the meta row, byte 25
    // claims 127 bytes while only bytes 26 to 40 remain, which is 15.
    const Case cases[] = {
        {"empty", {}, "not a Standard MIDI File"},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 14), "file ends before track 0 of 1"},
        {"header length too short", patched({{7, 3}}), "bad MIDI file header length 3"},
        {"track length beyond the file", patched({{18, 0xFF}, {19, 0xFF}, {20, 0xFF}, {21, 0xF0}}),
         "track 0: chunk length 4294967280 exceeds the 19 bytes left in the file"},
        {"meta length beyond the track", patched({{25, 0x7F}}),
         "track 0: meta event length 127 exceeds the 15 bytes left in the track at byte 23"},
        {"delta time of five bytes", patched({{22, 0x81}, {23, 0x81}, {24, 0x81}, {25, 0x81}, {26, 0x81}}),
         "track 0: delta time longer than four bytes at byte 22"},
        {"data byte without status", patched({{30, 0x3C}}), "track 0: data byte 0x3C without a status byte at byte 30"},
        {"status where data belongs", patched({{32, 0x90}}), "track 0: status byte 0x90 where a data byte belongs"},
        {"system real-time byte", patched({{30, 0xF8}}), "status byte 0xF8 is not allowed in a MIDI file"},
        {"SMPTE of 26 frames", patched({{12, 0xE6}, {13, 0x28}}), "SMPTE division of 26 frames per second"},
        {"SMPTE of no ticks", patched({{12, 0xE7}, {13, 0}}), "SMPTE division of 0 ticks per frame"},
        {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 10), "MIDI file header cut short"},
        {"zero division", patched({{12, 0}, {13, 0}}), "division of 0 ticks per quarter note"},
        {"format 2", patched({{9, 2}}), "format 2 (independent sequences) is not supported"},
        {"format 0 with two tracks", patched({{11, 2}}), "format 0 MIDI file with 2 tracks"},
        {"missing second track", patched({{9, 1}, {11, 2}}), "file ends before track 1 of 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The expected texts are fragments, so a case may leave out the parts of the message that
        // it does not test.
        EXPECT_NE(ParseError(c.bytes).find(c.message), std::string::npos) << ParseError(c.bytes);
    }
}

// A Set Tempo of 0 microseconds, or of other than three bytes, has no
// tempo to read: the file is refused, naming it.
TEST(SmfReader, UnreadableSetTempoEventsAreRefused) {
    // Unknown_meta_event writes any type and length, and 81 is 0x51, the Set Tempo type. The
    // four-byte record 0, 7, 161, 32 would read as a sensible 500000, yet the length alone must
    // refuse it. Byte 23 is the FF that opens the event, after the 22 bytes of headers and the
    // delta time.
    const struct {
        const char* record;
        const char* message;
    } cases[] = {
        {"Tempo, 0", "track 0: tempo of 0 microseconds per quarter at byte 23"},
        {"Unknown_meta_event, 81, 2, 7, 161", "track 0: tempo event of 2 bytes at byte 23"},
        {"Unknown_meta_event, 81, 4, 0, 7, 161, 32", "track 0: tempo event of 4 bytes at byte 23"},
        {"Unknown_meta_event, 81, 0", "track 0: tempo event of 0 bytes at byte 23"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        const std::string csv = std::string("0, 0, Header, 0, 1, 96\n1, 0, Start_track\n1, 0, ") + c.record +
                                "\n1, 0, Note_on_c, 0, 60, 100\n1, 96, End_track\n0, 0, End_of_file\n";
        // The whole message must match, so nothing may stand before "track 0" either.
        EXPECT_EQ(ParseError(MakeMidi(csv)), c.message);
    }
    // The smallest tempo that is one reads.
    const SmfFile f = ParseOk(MakeMidi(
        "0, 0, Header, 0, 1, 96\n1, 0, Start_track\n1, 0, Tempo, 1\n1, 96, End_track\n0, 0, End_of_file\n"));
    EXPECT_EQ(f.TempoAtTick(0), 1u);
}

TEST(SmfReader, EveryTruncationAndEveryByteDamageIsHandledSafely) {
    const std::vector<uint8_t> good = MakeMidi(kTempoMap);
    // A cut anywhere leaves a chunk shorter than its stated length.
    for (size_t len = 0; len < good.size(); ++len) {
        SmfFile f;
        // A new string for each prefix, so that text left by an earlier failure cannot satisfy the
        // check below.
        std::string error;
        EXPECT_FALSE(SmfReader::Parse(std::span(good.data(), len), f, error)) << "prefix of " << len << " bytes";
        EXPECT_FALSE(error.empty());
    }
    // Any single damaged byte gives a result or an error, never a read out
    // of bounds (the sanitizer build checks that) or an error-free empty text.
    for (size_t at = 0; at < good.size(); ++at) {
        // Both ends of the data byte range and of the status byte range.
        for (uint8_t value : {uint8_t(0x00), uint8_t(0x7F), uint8_t(0x80), uint8_t(0xFF)}) {
            std::vector<uint8_t> b = good;
            b[at] = value;
            SmfFile f;
            std::string error;
            // Success is acceptable too: a changed letter in the title, for instance, still leaves
            // a readable file.
            if (!SmfReader::Parse(b, f, error)) {
                EXPECT_FALSE(error.empty());
            }
        }
    }
}

TEST(SmfReader, FailedParseLeavesThePreviousResult) {
    SmfFile f = ParseOk(MakeMidi(kTempoMap));
    std::string error;
    std::vector<uint8_t> bad{'M', 'T', 'h', 'd'};
    // The caller's file may change only when a parse succeeds, so f must still hold the five
    // messages of the good file.
    EXPECT_FALSE(SmfReader::Parse(bad, f, error));
    EXPECT_EQ(f.Messages().size(), 5u);
}

TEST(SmfReader, ReadFileNamesThePath) {
    TempDir dir;
    SmfFile f;
    std::string error;
    EXPECT_FALSE(SmfReader::ReadFile(dir.File("missing.mid"), f, error));
    EXPECT_NE(error.find(dir.File("missing.mid") + ": cannot open"), std::string::npos) << error;

    ASSERT_TRUE(WriteText(dir.File("text.mid"), "not midi at all"));
    EXPECT_FALSE(SmfReader::ReadFile(dir.File("text.mid"), f, error));
    // The parser's own message follows the path, so a user sees which file was refused.
    EXPECT_EQ(error, dir.File("text.mid") + ": not a Standard MIDI File (no MThd header)");

    std::vector<uint8_t> good = MakeMidi(kTempoMap);
    // Built from iterators because MIDI data contains zero bytes, at which a C string would end.
    ASSERT_TRUE(WriteText(dir.File("good.mid"), std::string(good.begin(), good.end())));
    // Reuses the f and error of the failed reads above: an earlier failure must not spoil a later
    // success.
    ASSERT_TRUE(SmfReader::ReadFile(dir.File("good.mid"), f, error)) << error;
    EXPECT_EQ(f.Messages().size(), 5u);
}
