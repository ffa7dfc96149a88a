// The SoundFont bank: zone resolution on small banks built in code, the
// panel's queries, the fixed zone store, the real banks of the Debian
// packages and damaged copies of them.
#include "modules/samplers/soundfont_bank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "base/riff_file.h"
#include "engine/core/ug_base.h"
#include "modules/samplers/soundfont_user.h"
#include "tests/modules/samplers/sf2_builder.h"

namespace kv {
namespace {

using test::BankRef;
using test::RiffBytes;
using test::Sf2Build;
using test::SfGen;
using test::SfInstrumentSpec;
using test::SfRange;

// System paths; a test whose file is absent is skipped, not failed.
const char* const kTimGm = "/usr/share/sounds/sf2/TimGM6mb.sf2";
const char* const kCsoundGm = "/usr/share/sounds/sf2/sf_GMbank.sf2";
const char* const kFluidGm = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

// A sample user outside a unit: holds a bank and plays zones by hand.
struct BankPlayer : ug_soundfont_user {
    // The table is filled before the base's pointer is set to it. It lives in this object, so the
    // pointer is good for as long as the player is.
    BankPlayer() {
        FillSineCInterpolation(m_table);
        m_interpolation = m_table;
    }
    void Hold(soundfont_bank* bank) { HoldBank(bank); }
    // Plays up to `n` samples at the largest step, looping while held:
    // every read the 8 taps make stays inside the (padded) sample data.
    double PlayBriefly(int n, uint32_t step) {
        double sum = 0.0;
        for (int i = 0; i < n; ++i) {
            // Reads at the current position first and moves on afterwards, so the position
            // SelectSample set is read too. For stereo the partner is read at the same fraction, a
            // fixed distance away.
            sum += Interpolate(m_position, m_fraction);
            if (m_stereo) sum += Interpolate(m_position + m_link_offset, m_fraction);
            // The note counts as held for the first half of the run and as released for the
            // second, so one call goes through both the looping and the ending path. With n = 500
            // the release comes at step 250.
            if (!Advance(step, i < n / 2)) break;
        }
        return sum;
    }
    float m_table[kSineCInterpolationSize];
};

// Gives -1 for a missing zone, so that a miss cannot be mistaken for sample 0.
int SampleOf(const Jzone* z) { return z ? z->GetGenerator(SFG_SAMPLE_ID) : -1; }

// Keys 59 and 60 lie on either side of the split, which catches a bound that is off by one.
TEST(SoundfontBank, KeyRangesSplitAPreset) {
    Sf2Build b;
    const int low = b.AddSample(std::vector<int16_t>(100, 1));
    const int high = b.AddSample(std::vector<int16_t>(100, 2));
    b.instruments.push_back({"split",
                             {{{SfRange(SFG_KEY_RANGE, 0, 59), {SFG_SAMPLE_ID, static_cast<int16_t>(low)}}},
                              {{SfRange(SFG_KEY_RANGE, 60, 127), {SFG_SAMPLE_ID, static_cast<int16_t>(high)}}}}});
    b.AddSimplePreset("Split", 0, 0, 0);
    BankRef bank(b.Load());
    ASSERT_NE(bank.get(), nullptr);
    bank->SelectBank(0, 0);
    bank->SelectPatch(0, 0);
    EXPECT_EQ(SampleOf(bank->FindZone(0, 59, 100)), low);
    EXPECT_EQ(SampleOf(bank->FindZone(0, 60, 100)), high);
    // Zones belong to the channel that selected them; channel 1 has selected nothing.
    EXPECT_EQ(bank->FindZone(1, 60, 100), nullptr);  // another channel
}

// The preset's 36..96 cuts the first instrument zone from 0..127 to 36..96. The second, 100..127,
// becomes 100..96: low above high. Such a zone stays in the store but matches no key, which is why
// two zones are counted and key 100 still finds none.
TEST(SoundfontBank, PresetRangesIntersectTheInstrumentZones) {
    Sf2Build b;
    const int s = b.AddSample(std::vector<int16_t>(100, 1));
    b.instruments.push_back({"two",
                             {{{SfRange(SFG_KEY_RANGE, 0, 127), {SFG_SAMPLE_ID, static_cast<int16_t>(s)}}},
                              {{SfRange(SFG_KEY_RANGE, 100, 127), {SFG_SAMPLE_ID, static_cast<int16_t>(s)}}}}});
    b.presets.push_back({"Ranged", 3, 0, {{{SfRange(SFG_KEY_RANGE, 36, 96), {SFG_INSTRUMENT, 0}}}}});
    BankRef bank(b.Load());
    ASSERT_NE(bank.get(), nullptr);
    bank->SelectBank(2, 0);
    bank->SelectPatch(2, 3);
    ASSERT_EQ(bank->Zones().size(), 2u);
    EXPECT_EQ(bank->Zones()[0].RangeLow(SFG_KEY_RANGE), 36);
    EXPECT_EQ(bank->Zones()[0].RangeHigh(SFG_KEY_RANGE), 96);
    EXPECT_EQ(bank->Zones()[1].RangeLow(SFG_KEY_RANGE), 100);
    EXPECT_EQ(bank->Zones()[1].RangeHigh(SFG_KEY_RANGE), 96);
    EXPECT_EQ(bank->FindZone(2, 35, 64), nullptr);
    EXPECT_NE(bank->FindZone(2, 36, 64), nullptr);
    EXPECT_EQ(bank->FindZone(2, 100, 64), nullptr);
}

// A preset's own velocity ranges split it between instruments and narrow
// the instruments' own velocity splits.
TEST(SoundfontBank, PresetVelocityRangesSplitAndNarrow) {
    Sf2Build b;
    const int soft = b.AddSample(std::vector<int16_t>(100, 1));
    const int loud = b.AddSample(std::vector<int16_t>(100, 2));
    const int layer_low = b.AddSample(std::vector<int16_t>(100, 3));
    const int layer_high = b.AddSample(std::vector<int16_t>(100, 4));
    // The first two instruments carry no velocity range, so the preset's ranges alone decide
    // between them.
    b.instruments.push_back({"soft", {{{{SFG_SAMPLE_ID, static_cast<int16_t>(soft)}}}}});
    b.instruments.push_back({"loud", {{{{SFG_SAMPLE_ID, static_cast<int16_t>(loud)}}}}});
    b.instruments.push_back({"layers",
                             {{{SfRange(SFG_VEL_RANGE, 0, 99), {SFG_SAMPLE_ID, static_cast<int16_t>(layer_low)}}},
                              {{SfRange(SFG_VEL_RANGE, 100, 127), {SFG_SAMPLE_ID, static_cast<int16_t>(layer_high)}}}}});
    // Preset 0: soft below 64, loud from 64. Preset 1: the layers cut to 80..110.
    b.presets.push_back({"Split", 0, 0,
                         {{{SfRange(SFG_VEL_RANGE, 0, 63), {SFG_INSTRUMENT, 0}}},
                          {{SfRange(SFG_VEL_RANGE, 64, 127), {SFG_INSTRUMENT, 1}}}}});
    // Cutting 0..99 and 100..127 to 80..110 leaves 80..99 for the low layer and 100..110 for the
    // high one. The cases below try both sides of each of these edges.
    b.presets.push_back({"Narrow", 1, 0, {{{SfRange(SFG_VEL_RANGE, 80, 110), {SFG_INSTRUMENT, 2}}}}});
    BankRef bank(b.Load());
    ASSERT_NE(bank.get(), nullptr);
    struct Case {
        int preset, velocity, sample;  // -1: no zone
    };
    const Case cases[] = {
        {0, 1, soft},  {0, 63, soft},  {0, 64, loud},       {0, 127, loud},
        {1, 79, -1},   {1, 80, layer_low}, {1, 99, layer_low}, {1, 100, layer_high}, {1, 110, layer_high},
        {1, 111, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "preset " << c.preset << " velocity " << c.velocity);
        // Both presets are played on channel 0, so each case selects again and replaces the zones
        // of the case before it.
        bank->SelectBank(0, 0);
        bank->SelectPatch(0, c.preset);
        EXPECT_EQ(SampleOf(bank->FindZone(0, 60, c.velocity)), c.sample);
    }
}

// The first zone names no sample, which makes it the instrument's global zone. It yields no zone
// of its own, so two are counted and not three, but its coarse tune of 2 reaches both others.
// Generators that no zone sets must read as the format's defaults, not as 0.
TEST(SoundfontBank, AGlobalInstrumentZoneGivesTheDefaults) {
    Sf2Build b;
    const int s = b.AddSample(std::vector<int16_t>(100, 1));
    b.instruments.push_back({"global",
                             {{{{SFG_COARSE_TUNE, 2}}},
                              {{SfRange(SFG_KEY_RANGE, 0, 63), {SFG_SAMPLE_ID, static_cast<int16_t>(s)}}},
                              {{SfRange(SFG_KEY_RANGE, 64, 127), {SFG_FINE_TUNE, 7}, {SFG_SAMPLE_ID, static_cast<int16_t>(s)}}}}});
    b.AddSimplePreset("Global", 0, 0, 0);
    BankRef bank(b.Load());
    ASSERT_NE(bank.get(), nullptr);
    bank->SelectBank(0, 0);
    bank->SelectPatch(0, 0);
    ASSERT_EQ(bank->Zones().size(), 2u);
    for (const Jzone& z : bank->Zones()) {
        EXPECT_EQ(z.GetGenerator(SFG_COARSE_TUNE), 2);
        EXPECT_EQ(z.GetGenerator(SFG_SCALE_TUNING), 100);
        EXPECT_EQ(z.GetGenerator(SFG_ATTACK_VOL_ENV), -12000);
        EXPECT_EQ(z.GetGenerator(SFG_OVERRIDING_ROOT_KEY), -1);
        EXPECT_EQ(z.GetGenerator(SFG_INITIAL_FILTER_FC), 13500);
        EXPECT_EQ(z.GetGenerator(77), z.GetGenerator(0));  // beyond the table reads element 1
    }
    // A generator set in the zone itself stands beside the one inherited from the global zone.
    EXPECT_EQ(bank->Zones()[1].GetGenerator(SFG_FINE_TUNE), 7);
}

// Channel 9 and channel 0 choose the same preset number in different banks, so the drum or the
// piano is found according to the bank stored for each channel.
TEST(SoundfontBank, SelectionsResolvePerChannel) {
    Sf2Build b;
    const int piano = b.AddSample(std::vector<int16_t>(100, 1));
    const int drum = b.AddSample(std::vector<int16_t>(100, 2));
    b.instruments.push_back({"piano", {{{{SFG_SAMPLE_ID, static_cast<int16_t>(piano)}}}}});
    b.instruments.push_back({"drum", {{{{SFG_SAMPLE_ID, static_cast<int16_t>(drum)}}}}});
    b.AddSimplePreset("Piano", 0, 0, 0);
    b.AddSimplePreset("Kit", 128, 0, 1);
    BankRef bank(b.Load());
    ASSERT_NE(bank.get(), nullptr);
    // A bank while no preset is chosen is only stored.
    bank->SelectBank(9, 128);
    // Storing the bank alone resolves nothing; the zones appear with SelectPatch.
    EXPECT_TRUE(bank->Zones().empty());
    EXPECT_EQ(bank->SelectedBank(9), 128);
    EXPECT_EQ(bank->SelectedPreset(9), -1);
    bank->SelectPatch(9, 0);
    EXPECT_EQ(SampleOf(bank->FindZone(9, 36, 100)), drum);
    bank->SelectBank(0, 0);
    bank->SelectPatch(0, 0);
    EXPECT_EQ(SampleOf(bank->FindZone(0, 36, 100)), piano);
    // A preset that does not exist leaves the channel without zones.
    bank->SelectPatch(0, 5);
    EXPECT_EQ(bank->FindZone(0, 36, 100), nullptr);
    // All channels share one zone store, so emptying channel 0 must leave the zones of channel 9
    // findable.
    EXPECT_EQ(SampleOf(bank->FindZone(9, 36, 100)), drum);
}

// Voices copy their zone at note-on, but the store must not move either:
// the room for every channel's largest preset is made at load.
TEST(SoundfontBank, TheZoneStoreNeverGrowsAfterLoad) {
    // One preset has 20 zones and the other has 1, so switching between them changes the room a
    // channel needs as much as this bank allows.
    Sf2Build b;
    const int s = b.AddSample(std::vector<int16_t>(100, 1));
    SfInstrumentSpec many{"many", {}};
    for (int k = 0; k < 20; ++k)
        many.zones.push_back({{SfRange(SFG_KEY_RANGE, k, k), {SFG_SAMPLE_ID, static_cast<int16_t>(s)}}});
    b.instruments.push_back(many);
    b.instruments.push_back({"one", {{{{SFG_SAMPLE_ID, static_cast<int16_t>(s)}}}}});
    b.AddSimplePreset("Many", 0, 0, 0);
    b.AddSimplePreset("One", 0, 1, 1);
    BankRef bank(b.Load());
    ASSERT_NE(bank.get(), nullptr);
    const size_t capacity = bank->ZoneCapacity();
    // The worst case is every channel on the largest preset: 16 channels of 20 zones, 320 in all.
    EXPECT_GE(capacity, 16u * 20u);
    for (int slot = 0; slot < 16; ++slot) {
        bank->SelectBank(slot, 0);
        bank->SelectPatch(slot, 1);
    }
    // The address is taken once all 16 channels hold the small preset. Any later reallocation
    // would move it, and pointers returned by FindZone would dangle.
    const Jzone* store = bank->Zones().data();
    // Each round switches every channel to the other preset, so the store grows and shrinks at its
    // front, middle and end. In any round 8 channels hold 20 zones and 8 hold 1, which makes 168.
    for (int round = 0; round < 3; ++round)
        for (int slot = 0; slot < 16; ++slot) bank->SelectPatch(slot, (slot + round) % 2);
    EXPECT_EQ(bank->Zones().data(), store);
    EXPECT_EQ(bank->ZoneCapacity(), capacity);
}

TEST(SoundfontBank, PanelQueries) {
    Sf2Build b;
    const int ram = b.AddSample(std::vector<int16_t>(100, 1));
    // The high bit of the type marks a ROM sample, whose data is not in the file.
    const int rom = b.AddSample(std::vector<int16_t>(100, 1), 44100, 60, 0x8001);
    b.instruments.push_back({"ram", {{{{SFG_SAMPLE_ID, static_cast<int16_t>(ram)}}}}});
    b.instruments.push_back({"rom", {{{{SFG_SAMPLE_ID, static_cast<int16_t>(rom)}}}}});
    b.instruments.push_back({"none", {}});
    // The name fills its 20-byte field with no terminator, so the bank must stop at the field's
    // length by itself.
    b.AddSimplePreset("ExactlyTwentyChars!!", 0, 0, 0);
    b.AddSimplePreset("Rom", 0, 1, 1);
    b.AddSimplePreset("Empty", 0, 2, 2);
    b.AddSimplePreset("RomBank", 5, 0, 1);
    BankRef bank(b.Load());
    ASSERT_NE(bank.get(), nullptr);
    EXPECT_EQ(bank->GetPresetName(0, 0), "ExactlyTwentyChars!!");
    EXPECT_EQ(bank->GetPresetName(0, 9), "");
    // The arguments are bank, then preset. The status is 0 for a preset with a sample in the file,
    // 2 for one that needs a ROM sample, and 1 for one without zones or not in the bank at all.
    EXPECT_EQ(bank->GetPresetStatus(0, 0), 0);
    EXPECT_EQ(bank->GetPresetStatus(0, 1), 2);
    EXPECT_EQ(bank->GetPresetStatus(0, 2), 1);
    EXPECT_EQ(bank->GetPresetStatus(0, 3), 1);
    EXPECT_FALSE(bank->IsBankEmpty(0));
    // Bank 5 does have a preset, but it plays only a ROM sample, and that counts as empty. Bank 1
    // has no preset.
    EXPECT_TRUE(bank->IsBankEmpty(5));
    EXPECT_TRUE(bank->IsBankEmpty(1));

    // A bank without presets, and one without any preset table.
    Sf2Build none;
    BankRef empty(none.Load());
    ASSERT_NE(empty.get(), nullptr);
    EXPECT_EQ(empty->GetPresetStatus(0, 0), 1);
    EXPECT_TRUE(empty->IsBankEmpty(0));
    // With only an INFO list there is no preset table at all. The bank still loads; IsBankEmpty
    // then answers false, unlike for the empty table above, while the preset status is 1 in both.
    // Selecting and searching must cope with the absent tables.
    BankRef bare(Sf2Build::LoadBank(test::RiffForm("sfbk", test::RiffList("INFO", test::RiffChunk("ifil", {2, 0, 1, 0})))));
    ASSERT_NE(bare.get(), nullptr);
    EXPECT_FALSE(bare->IsBankEmpty(0));
    EXPECT_EQ(bare->GetPresetStatus(0, 0), 1);
    bare->SelectBank(0, 0);
    bare->SelectPatch(0, 0);
    EXPECT_EQ(bare->FindZone(0, 60, 64), nullptr);
}

TEST(SoundfontBank, NoSoundFontIsRefused) {
    std::string error;
    // A well-formed RIFF file of another form type must be refused for its type, while the plain
    // text further down is no RIFF file at all.
    EXPECT_EQ(Sf2Build::LoadBank(test::RiffForm("WAVE", test::RiffChunk("data", {0, 0})), &error), nullptr);
    EXPECT_EQ(error, "not a SoundFont 2 file");
    EXPECT_EQ(Sf2Build::LoadBank(test::RiffText("hello"), &error), nullptr);
}

// Indices and positions from the file are checked: bad zones are skipped,
// and what plays reads only inside the sample data.
TEST(SoundfontBank, BadIndicesAndPositionsAreSkipped) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, as the lambdas capture nothing and work only on the
        // builder they are given.
        void (*damage)(Sf2Build&);
        bool plays;
    };
    // Damage to the instrument index, the sample index, the sample's bounds or its rate silences
    // the zone. Damage to the loop or the link costs only the loop or the stereo partner, and the
    // sample still plays. The coarse start offset counts in steps of 32768 frames, so -3 puts the
    // start far before the data.
    const Case cases[] = {
        {"good", [](Sf2Build&) {}, true},
        {"instrument past the table", [](Sf2Build& b) { b.presets[0].zones[0].gens[0].amount = 7; }, false},
        {"instrument 0xFFFF", [](Sf2Build& b) { b.presets[0].zones[0].gens[0].amount = -1; }, false},
        {"sample past the table", [](Sf2Build& b) { b.instruments[0].zones[0].gens.back().amount = 9; }, false},
        {"sample end past the data", [](Sf2Build& b) { b.headers[0].end = 100000; }, false},
        {"sample start after its end", [](Sf2Build& b) { b.headers[0].start = b.headers[0].end + 1; }, false},
        {"start offset before the data",
         [](Sf2Build& b) { b.instruments[0].zones[0].gens.insert(b.instruments[0].zones[0].gens.begin(), {SFG_START_COARSE_OFFSET, -3}); },
         false},
        {"loop start = end plays as no loop", [](Sf2Build& b) { b.headers[0].loop_end = b.headers[0].loop_start; }, true},
        {"loop past the end plays as no loop", [](Sf2Build& b) { b.headers[0].loop_end = 90000; }, true},
        {"link past the table plays mono", [](Sf2Build& b) { b.headers[0].type = 4; b.headers[0].link = 60; }, true},
        {"link outside the data plays mono",
         [](Sf2Build& b) {
             // The link itself is a valid index here and the types form a stereo pair, so only the
             // partner's position can rule it out: the data has 220 frames, and the partner claims
             // to start at 5000000.
             b.headers[0].type = 2;
             b.headers[0].link = 1;
             b.headers[1].type = 4;
             b.headers[1].start = 5000000;
         },
         true},
        {"a loop before the start takes the partner out of the data: plays mono",
         [](Sf2Build& b) {
             // The main sample in the second block, its loop from just
             // before its start; the partner 120 frames earlier, 10 frames
             // into the data: the loop's start would read it at -8.
             b.headers[0] = {"main", 130, 174, 112, 150, 44100, 60, 0, 1, 2};
             // The partner's own bounds are fine: 130 - 120 = 10 and 174 - 120 = 54 are both
             // inside the data. Checking start and end alone would accept it; only the loop start
             // at 112 shows the bad read.
             b.headers[1] = {"partner", 10, 54, 10, 54, 44100, 60, 0, 0, 4};
         },
         true},
        {"sample rate 0", [](Sf2Build& b) { b.headers[0].rate = 0; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sf2Build b;
        // The undamaged bank: the main sample in frames 0..64 with a loop from 10 to 50, and a
        // second one in 110..174 that serves as partner in some cases. The main one is mono, so
        // the good case does not use the second.
        const int s = b.AddSample(std::vector<int16_t>(64, 1000), 44100, 60, 1, 0, 10, 50);
        b.AddSample(std::vector<int16_t>(64, -1000), 44100, 60, 2, 0);
        b.instruments.push_back({"i", {{{{SFG_SAMPLE_MODES, 1}, {SFG_SAMPLE_ID, static_cast<int16_t>(s)}}}}});
        b.AddSimplePreset("P", 0, 0, 0);
        // Applied to the builder's vectors after the indices are set and before Load() writes them
        // out, so the damage ends up in the file image.
        c.damage(b);
        BankRef bank(b.Load());
        // Every one of these banks loads; a bad index or position takes effect only when a sample
        // is selected.
        ASSERT_NE(bank.get(), nullptr);
        bank->SelectBank(0, 0);
        bank->SelectPatch(0, 0);
        BankPlayer player;
        player.Hold(bank.get());
        const auto found = player.SelectSample(0, 60, 100);
        EXPECT_EQ(found == ug_soundfont_user::SS_RAM, c.plays);
        if (found == ug_soundfont_user::SS_RAM) {
            // Either the main sample is mono or its partner is unusable, so no case may end up in
            // stereo.
            EXPECT_FALSE(player.m_stereo);
            player.PlayBriefly(500, ug_soundfont_user::kMaxStep);
            // The first run has moved the position, so the sample is selected afresh for a slower
            // pass at 1.5 frames per step, which also lands between frames.
            player.SelectSample(0, 60, 100);
            player.PlayBriefly(500, 0x1800000);
        }
    }
}

// A position is a whole frame plus a 24-bit fraction, and a step of 0x1000000 is one frame. The
// loop from 1000 to 2000 is 1000 frames long; a wrap must subtract that length and not jump to the
// loop's start, or each pass would lose the overshoot and detune the note.
TEST(SoundfontBank, TheLoopWrapsKeepingTheOvershoot) {
    Sf2Build b;
    const int s = b.AddSample(std::vector<int16_t>(3000, 1), 44100, 60, 1, 0, 1000, 2000);
    b.instruments.push_back({"i", {{{{SFG_SAMPLE_MODES, 1}, {SFG_SAMPLE_ID, static_cast<int16_t>(s)}}}}});
    b.AddSimplePreset("P", 0, 0, 0);
    BankRef bank(b.Load());
    bank->SelectBank(0, 0);
    bank->SelectPatch(0, 0);
    BankPlayer player;
    player.Hold(bank.get());
    ASSERT_EQ(player.SelectSample(0, 60, 100), ug_soundfont_user::SS_RAM);
    // Set by hand just before the loop's end, so that a single step crosses it.
    player.m_position = 1998;
    player.m_fraction = 0;
    EXPECT_TRUE(player.Advance(0x3800000, true));  // 3.5 samples: 2001.5 -> 1001.5
    EXPECT_EQ(player.m_position, 1001);
    EXPECT_EQ(player.m_fraction, 0x800000u);
    // Mode 3 released plays through the loop end to the end.
    player.m_mode = 3;
    player.m_position = 1998;
    player.m_fraction = 0;
    EXPECT_TRUE(player.Advance(0x3800000, false));
    // Two frames short of 2000 plus 3.5 gives 2001.5. With the note released the position runs on
    // past the loop's end and is not wrapped.
    EXPECT_EQ(player.m_position, 2001);
    player.m_position = 2998;
    // A step of 3.5 from 2998 passes the sample's end at 3000, and Advance reports that with
    // false, which is what ends PlayBriefly.
    EXPECT_FALSE(player.Advance(0x3800000, false));
}

// With 24 bits of fraction a 32-bit step holds ratios below 256. Unclamped, 456 would wrap to 200
// and play at the wrong pitch. A negative ratio or a NaN gives step 0, since converting either to
// an unsigned integer out of range is undefined.
TEST(SoundfontBank, TheStepIsClampedNotWrapped) {
    EXPECT_EQ(ug_soundfont_user::RatioToStep(1.0), 0x1000000u);
    EXPECT_EQ(ug_soundfont_user::RatioToStep(456.0), ug_soundfont_user::kMaxStep);
    EXPECT_EQ(ug_soundfont_user::RatioToStep(1e30), ug_soundfont_user::kMaxStep);
    EXPECT_EQ(ug_soundfont_user::RatioToStep(-1.0), 0u);
    EXPECT_EQ(ug_soundfont_user::RatioToStep(std::nan("")), 0u);
}

// ---- the banks of the Debian packages ----------------------------------------

RiffBytes ReadFileBytes(const char* path) {
    // The whole file is kept in memory so that the damage tests can alter copies of it. A file
    // that cannot be opened gives empty bytes.
    std::ifstream in(path, std::ios::binary);
    return RiffBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every preset of the bank resolves for every key and velocity, and each
// zone found plays a little without reading outside the sample data.
void CheckEveryPreset(soundfont_bank* bank, int expected_presets) {
    // A negative count means that the number of presets is not checked.
    if (expected_presets >= 0) {
        EXPECT_EQ(bank->PresetCount(), expected_presets);
    }
    BankPlayer player;
    player.Hold(bank);
    int playable = 0;
    for (int bank_no = 0; bank_no <= 128; ++bank_no) {
        for (int preset = 0; preset < 128; ++preset) {
            // Most numbers in this grid may be unused, so those without a header are passed over
            // before anything is selected.
            if (bank->FindPresetHeader(bank_no, preset) < 0) continue;
            bank->SelectBank(0, bank_no);
            bank->SelectPatch(0, preset);
            for (int key = 0; key < 128; ++key) {
                for (int vel : {1, 40, 64, 100, 127}) {
                    // A key or velocity without a playable sample is no failure by itself, as
                    // presets need not cover the whole keyboard. Only the total at the end must be
                    // above zero.
                    if (player.SelectSample(0, key, vel) != ug_soundfont_user::SS_RAM) continue;
                    ++playable;
                    // Lookups cover all 128 keys at five velocities, but sound is read only for
                    // every eighth key at velocity 100, at most 16 runs per preset. At 8 frames
                    // per step, 64 steps reach up to 512 frames into the sample.
                    if (vel == 100 && key % 8 == 0) player.PlayBriefly(64, 0x8000000);
                }
            }
        }
    }
    EXPECT_GT(playable, 0);
}

TEST(SoundfontBankReal, TimGm6mbResolvesEveryPreset) {
    if (!std::filesystem::exists(kTimGm)) GTEST_SKIP() << kTimGm << " missing (package timgm6mb-soundfont)";
    BankRef bank(Sf2Build::LoadBank(ReadFileBytes(kTimGm)));
    ASSERT_NE(bank.get(), nullptr);
    CheckEveryPreset(bank.get(), 136);
    EXPECT_FALSE(bank->IsBankEmpty(0));
    // Bank 128 is where the percussion presets are kept.
    EXPECT_FALSE(bank->IsBankEmpty(128));
    EXPECT_TRUE(bank->IsBankEmpty(1));
    EXPECT_EQ(bank->GetPresetStatus(0, 0), 0);
}

TEST(SoundfontBankReal, CsoundGmBankResolvesEveryPreset) {
    if (!std::filesystem::exists(kCsoundGm)) GTEST_SKIP() << kCsoundGm << " missing (package csound-soundfont)";
    BankRef bank(Sf2Build::LoadBank(ReadFileBytes(kCsoundGm)));
    ASSERT_NE(bank.get(), nullptr);
    CheckEveryPreset(bank.get(), 329);
}

TEST(SoundfontBankReal, FluidR3ResolvesEveryPreset) {
    if (!std::filesystem::exists(kFluidGm)) GTEST_SKIP() << kFluidGm << " missing (package fluid-soundfont-gm)";
    // The file is streamed straight into the bank here, so it is not first copied into a byte
    // vector and a string as LoadBank would do.
    std::ifstream in(kFluidGm, std::ios::binary);
    BankRef bank(new soundfont_bank());
    // BankRef only releases, so the reference it will drop has to be taken by hand. It must come
    // before the assertion below, which leaves the test on failure and runs that release.
    bank->AddRef();
    ASSERT_EQ(bank->Load(in), 0) << bank->Error();
    CheckEveryPreset(bank.get(), -1);
}

// Where the chunk's data starts in the file.
int64_t ChunkOffset(const RiffBytes& bytes, const char* parent, const char* id, int32_t* size = nullptr) {
    std::istringstream in(std::string(bytes.begin(), bytes.end()), std::ios::in | std::ios::binary);
    CRiffFile riff;
    // Stays at -1, which is no file position, if no chunk matches.
    int64_t offset = -1;
    // The match must be registered before the chunks are read, as reading is what fills in the
    // offset and the size.
    riff.AddMatch({"", parent, id, nullptr, size, 1, &offset});
    uint32_t form = 0;
    riff.OpenStream(in, form);
    riff.ReadChunks();
    return offset;
}

// Writes four bytes in little-endian order over existing ones. The vector does not grow, so at + 3
// must lie inside it.
void PutLe32At(RiffBytes& b, int64_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[static_cast<size_t>(at + i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Damaged copies of TimGM6mb: refused with a reason, or loaded and played
// without reading outside the tables and the sample data (the sanitizer
// build runs this).
TEST(SoundfontBankReal, DamagedCopiesAreRefusedOrPlaySafely) {
    if (!std::filesystem::exists(kTimGm)) GTEST_SKIP() << kTimGm << " missing (package timgm6mb-soundfont)";
    const RiffBytes good = ReadFileBytes(kTimGm);
    // Makes the cuts counted from the end, such as size - 2000, valid and well apart from the
    // short ones.
    ASSERT_GT(good.size(), 100000u);

    // Cut at several offsets: always refused.
    for (size_t cut : {size_t{5}, size_t{12}, size_t{40}, good.size() / 3, good.size() - 2000, good.size() - 1}) {
        SCOPED_TRACE(cut);
        // New for each cut, so the check for a reason below cannot pass on a message from the cut
        // before. The cuts fall inside the RIFF header, right after it, early in the chunks, in
        // the middle, and near the end down to a single missing byte.
        std::string error;
        EXPECT_EQ(Sf2Build::LoadBank(RiffBytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)), &error),
                  nullptr);
        EXPECT_FALSE(error.empty());
    }
    // A chunk size past the file.
    {
        RiffBytes bad = good;
        // ChunkOffset gives the start of the chunk's data, and the size field is the four bytes
        // right before it.
        PutLe32At(bad, ChunkOffset(good, "pdta", "phdr") - 4, 0xFFFFFF00u);
        std::string error;
        EXPECT_EQ(Sf2Build::LoadBank(bad, &error), nullptr);
        EXPECT_NE(error.find("claims more bytes"), std::string::npos) << error;
    }
    // LISTs nested 40 deep in front of the bank's own chunks.
    {
        RiffBytes inner = test::RiffChunk("junk", {1});
        // Each pass wraps the result of the last one in another list, so the innermost chunk ends
        // up 40 lists deep.
        for (int i = 0; i < 40; ++i) inner = test::RiffList("nest", inner);
        // The first 12 bytes are the RIFF id, its size and the form type. The nest goes right
        // behind them, so the reader meets it before the bank's own chunks.
        RiffBytes bad(good.begin(), good.begin() + 12);
        bad.insert(bad.end(), inner.begin(), inner.end());
        bad.insert(bad.end(), good.begin() + 12, good.end());
        // The outer size has to grow with the inserted bytes; it leaves out the 8 bytes of the id
        // and the size field. This way the nesting is the only thing wrong with the file.
        PutLe32At(bad, 4, static_cast<uint32_t>(bad.size() - 8));
        std::string error;
        EXPECT_EQ(Sf2Build::LoadBank(bad, &error), nullptr);
        EXPECT_NE(error.find("nest too deep"), std::string::npos) << error;
    }
    // Indices and sample positions past their tables: loaded, played safely.
    int32_t pgen_size = 0, igen_size = 0, shdr_size = 0, phdr_size = 0, pbag_size = 0;
    // Offsets and sizes are measured once in the good file. They hold for the damaged copies too,
    // because the changes below overwrite bytes and do not move any.
    const int64_t pgen = ChunkOffset(good, "pdta", "pgen", &pgen_size);
    const int64_t igen = ChunkOffset(good, "pdta", "igen", &igen_size);
    const int64_t shdr = ChunkOffset(good, "pdta", "shdr", &shdr_size);
    const int64_t phdr = ChunkOffset(good, "pdta", "phdr", &phdr_size);
    const int64_t pbag = ChunkOffset(good, "pdta", "pbag", &pbag_size);
    struct Damage {
        const char* name;
        // A std::function, since these lambdas capture the offsets and sizes found above.
        std::function<void(RiffBytes&)> apply;
    };
    const std::vector<Damage> damages = {
        {"instruments past the table",
         [&](RiffBytes& b) {
             // A generator is 4 bytes, operator in the low half and amount in the high half. The
             // operator is kept and the index replaced with 0xFFF0, that is 65520.
             for (int64_t at = pgen; at < pgen + pgen_size; at += 4)
                 if (b[static_cast<size_t>(at)] == SFG_INSTRUMENT) PutLe32At(b, at, SFG_INSTRUMENT | 0xFFF0u << 16);
         }},
        {"samples past the table",
         [&](RiffBytes& b) {
             // The same change for the sample index, here to 0x7000, which is 28672 and stays
             // positive when read as a signed amount.
             for (int64_t at = igen; at < igen + igen_size; at += 4)
                 if (b[static_cast<size_t>(at)] == SFG_SAMPLE_ID) PutLe32At(b, at, SFG_SAMPLE_ID | 0x7000u << 16);
         }},
        {"preset zones past the table",
         [&](RiffBytes& b) {
             // A preset record is 38 bytes, and its bag index follows the 20-byte name and two
             // 16-bit numbers, so it is at 24. The two bytes written give 0xFFF0, in the terminal
             // record as well.
             for (int64_t at = phdr + 24; at < phdr + phdr_size; at += 38) {
                 b[static_cast<size_t>(at)] = 0xF0;
                 b[static_cast<size_t>(at + 1)] = 0xFF;
             }
         }},
        {"generator indices past the table",
         [&](RiffBytes& b) {
             // A bag is 4 bytes, so a step of 8 damages every second one. Good and bad indices
             // alternate, and a zone may begin in range and end far outside or the other way
             // round. The write also sets the bag's modulator index to 0.
             for (int64_t at = pbag; at < pbag + pbag_size; at += 8) PutLe32At(b, at, 0xFFFFu);
         }},
        {"sample bounds outside smpl",
         [&](RiffBytes& b) {
             // In the 46-byte sample record the end is at 24 and the loop end at 32. The value is
             // close to the largest signed 32-bit number, so adding an offset to it in 32 bits
             // could overflow.
             for (int64_t at = shdr; at + 46 <= shdr + shdr_size; at += 46) {
                 PutLe32At(b, at + 24, 0x7FFFFFF0u);
                 PutLe32At(b, at + 32, 0x7FFFFFF0u);
             }
         }},
        {"loop start = end",
         [&](RiffBytes& b) {
             // Copies the loop start at 28 over the loop end at 32, which leaves a loop of length
             // zero. A wrap that subtracts the loop's length would make no progress with it.
             for (int64_t at = shdr; at + 46 <= shdr + shdr_size; at += 46)
                 for (int i = 0; i < 4; ++i) b[static_cast<size_t>(at + 32 + i)] = b[static_cast<size_t>(at + 28 + i)];
         }},
        {"links past the table",
         [&](RiffBytes& b) {
             for (int64_t at = shdr; at + 46 <= shdr + shdr_size; at += 46) {
                 // Sets the low byte of the link to 255 and the low byte of the type to 4, a left
                 // sample, so that the link is looked at for mono samples too.
                 b[static_cast<size_t>(at + 42)] = 0xFF;
                 b[static_cast<size_t>(at + 44)] = 4;
             }
         }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        // Each kind of damage starts from the good bytes, so they do not add up.
        RiffBytes bad = good;
        d.apply(bad);
        std::string error;
        BankRef bank(Sf2Build::LoadBank(bad, &error));
        // Unlike the cut files, these must load: the chunk structure is intact and only values
        // inside the tables are wrong.
        ASSERT_NE(bank.get(), nullptr) << error;
        BankPlayer player;
        player.Hold(bank.get());
        for (int bank_no : {0, 128})
            for (int preset = 0; preset < 128; preset += 5) {
                // Nothing is required to sound here, since some damage may silence the whole bank.
                // The test asks that selecting and playing finish, over every fifth preset and
                // every third key of the melodic bank and the percussion bank.
                bank->SelectBank(0, bank_no);
                bank->SelectPatch(0, preset);
                for (int key = 0; key < 128; key += 3)
                    if (player.SelectSample(0, key, 100) == ug_soundfont_user::SS_RAM) player.PlayBriefly(300, 0x4000000);
            }
    }
}

}  // namespace
}  // namespace kv
