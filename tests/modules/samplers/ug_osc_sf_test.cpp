// "Soundfont Oscillator" run through the engine master in sub-blocks with
// small banks built in code, and with TimGM6mb for the pitch of a real
// preset.
#include "modules/samplers/ug_osc_sf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "tests/modules/samplers/sf2_builder.h"
#include "tests/modules/support/audio_test_support.h"

namespace kv {
namespace {

using test::BankRef;
using test::Recorder;
using test::Sf2Build;
using test::SfRange;
using test::SignalSource;

constexpr double kFullScale = 1.0 / 131072.0;  // one sample unit at the output

// The oscillator with its Gate, Pitch and Velocity driven, both outputs
// recorded, and a bank attached once the engine runs.
struct OscRig {
    explicit OscRig(soundfont_bank* bank, float rate = 44100.0f, int block = 64) : rig(block, rate, ug_osc_sf::PN_LEFT) {
        right = rig.engine.Add<Recorder>();
        ug_base::Connect(rig.unit->GetPlug(ug_osc_sf::PN_RIGHT), right->GetPlug(Recorder::PN_IN));
        gate = rig.Drive(ug_osc_sf::PN_GATE);
        pitch = rig.Drive(ug_osc_sf::PN_PITCH);
        velocity = rig.Drive(ug_osc_sf::PN_VELOCITY);
        m_bank = bank;
    }
    // A note at `on` held until `off` (never when 0).
    void Note(float pitch_value, float velocity_value, uint32_t on, uint32_t off = 0) {
        gate->Hold(0, 0.0f)->Hold(on, 1.0f);
        if (off) gate->Hold(off, 0.0f);
        pitch->Hold(0, pitch_value);
        velocity->Hold(0, velocity_value);
    }
    const std::vector<float>& Render(size_t n) {
        if (!rig.started) {
            rig.Start();
            rig.unit->AttachBank(m_bank);
        }
        return rig.Render(n);
    }
    ug_osc_sf* unit() { return rig.unit; }
    const std::vector<float>& Left() const { return rig.Samples(); }
    const std::vector<float>& Right() const { return right->m_samples; }

    test::UnitRig<ug_osc_sf> rig;
    Recorder* right = nullptr;
    SignalSource* gate = nullptr;
    SignalSource* pitch = nullptr;
    SignalSource* velocity = nullptr;
    soundfont_bank* m_bank;
};

// One instrument zone per entry, over all keys, in preset 0 of bank 0,
// selected on channel slot 0.
soundfont_bank* OneZoneBank(const std::vector<int16_t>& data, uint32_t rate, uint8_t root,
                            std::vector<test::SfGen> gens = {}, uint32_t loop_start = 0, uint32_t loop_end = 0,
                            int8_t correction_cents = 0) {
    Sf2Build b;
    const int s = b.AddSample(data, rate, root, 1, 0, loop_start, loop_end);
    b.headers[static_cast<size_t>(s)].correction = correction_cents;
    gens.push_back({SFG_SAMPLE_ID, static_cast<int16_t>(s)});
    b.instruments.push_back({"i", {{gens}}});
    b.AddSimplePreset("P", 0, 0, 0);
    soundfont_bank* bank = b.Load();
    bank->SelectBank(0, 0);
    bank->SelectPatch(0, 0);
    return bank;
}

TEST(SoundfontOsc, PinsAreTheModuleTypes) {
    ug_osc_sf unit;
    std::vector<InterfaceObject> pins;
    unit.ListInterface(pins);
    const char* names[] = {"Unused", "Bank", "Patch", "Gate", "Pitch", "Velocity", "Left (mono)", "Right"};
    ASSERT_EQ(pins.size(), 8u);
    for (size_t i = 0; i < pins.size(); ++i) EXPECT_EQ(pins[i].GetName(), names[i]);
    EXPECT_EQ(pins[0].GetFlags(), 0x112);
    EXPECT_EQ(pins[4].GetDefault(), "5");
    EXPECT_EQ(pins[5].GetDefault(), "8");
}

// The step from the zone's tuning: root or overriding root key, coarse and
// fine tune and the sample's correction, and the sample's rate.
TEST(SoundfontOsc, TheStepFollowsTheZoneTuning) {
    struct Case {
        const char* name;
        uint32_t rate;
        uint8_t root;
        std::vector<test::SfGen> gens;
        float pitch;
        uint32_t step;
        int8_t correction_cents = 0;
    };
    const uint32_t semitone_up = static_cast<uint32_t>(16777216.0 * std::exp2(1.0 / 12.0));
    const uint32_t semitone_down = static_cast<uint32_t>(16777216.0 * std::exp2(-1.0 / 12.0));
    const Case cases[] = {
        {"root 69 at pitch 0.5, half rate", 22050, 69, {}, 0.5f, 1u << 23},
        {"root 60 at pitch 0.425", 44100, 60, {}, 0.425f, 1u << 24},
        {"coarse tune 12 doubles", 44100, 60, {{SFG_COARSE_TUNE, 12}}, 0.425f, 1u << 25},
        {"fine tune 1200 doubles", 44100, 60, {{SFG_FINE_TUNE, 1200}}, 0.425f, 1u << 25},
        {"overriding root 57 at pitch 0.4", 44100, 60, {{SFG_OVERRIDING_ROOT_KEY, 57}}, 0.4f, 1u << 24},
        {"very high keys clamp the step", 96000, 0, {{SFG_SAMPLE_MODES, 1}}, 2.0f, ug_soundfont_user::kMaxStep},
        // The sample's correction raises the pitch by its cents, as fine
        // tune does: +100 plays a semitone up, and fine tune -100 undoes it.
        {"correction +100 cents", 44100, 60, {}, 0.425f, semitone_up, 100},
        {"correction -100 cents", 44100, 60, {}, 0.425f, semitone_down, -100},
        {"correction +100 with fine tune -100", 44100, 60, {{SFG_FINE_TUNE, -100}}, 0.425f, 1u << 24, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BankRef bank(OneZoneBank(std::vector<int16_t>(4000, 100), c.rate, c.root, c.gens, 100, 3900, c.correction_cents));
        OscRig rig(bank.get());
        rig.Note(c.pitch, 0.8f, 10);
        rig.Render(64);
        ASSERT_TRUE(rig.unit()->Playing());
        // The tuning passes through a single-precision pitch offset.
        EXPECT_NEAR(rig.unit()->m_step, c.step, c.step * 1e-6);
    }
}

// Sample by sample at step 1: the first output sample is the sample's
// start, and the end stops the outputs at the next sample.
TEST(SoundfontOsc, PlaysTheSampleFromItsStartAndStopsAtItsEnd) {
    std::vector<int16_t> ramp(300);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(100 * i + 50);
    BankRef bank(OneZoneBank(ramp, 44100, 60));
    OscRig rig(bank.get(), 44100.0f, 48);
    rig.Note(0.425f, 0.8f, 20);
    const std::vector<float>& out = rig.Render(500);
    EXPECT_EQ(out[19], 0.0f);
    for (size_t i = 0; i < ramp.size(); ++i) ASSERT_NEAR(out[20 + i], ramp[i] * kFullScale, 1e-6) << i;
    for (size_t t = 20 + ramp.size(); t < 500; ++t) ASSERT_EQ(out[t], 0.0f) << t;
    EXPECT_FALSE(rig.unit()->Playing());
    std::vector<std::pair<uint32_t, state_type>> states;
    for (const auto& s : rig.right->StatesAfterOpen()) states.emplace_back(s.time, s.state);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0], std::make_pair(uint32_t{20}, ST_RUN));
    EXPECT_EQ(states[1], std::make_pair(uint32_t{20 + 300}, ST_STOP));
}

// A streaming pitch that drops right after the gate rise: the note still
// starts at the sample's start and moves on slowly (no jump of ~255
// samples from a wrapped fraction).
TEST(SoundfontOsc, AStreamingPitchStartsAtTheSampleStart) {
    std::vector<int16_t> ramp(1000);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(20 * i);
    BankRef bank(OneZoneBank(ramp, 44100, 60));
    OscRig rig(bank.get());
    rig.gate->Hold(0, 0.0f)->Hold(10, 1.0f);
    rig.pitch->Stream(0, [](uint32_t t) { return t <= 10 ? 0.425f : 0.425f - 0.1f; });
    rig.velocity->Hold(0, 0.8f);
    const std::vector<float>& out = rig.Render(64);
    EXPECT_NEAR(out[10], 0.0, 1e-6);
    EXPECT_NEAR(out[11], ramp[1] * kFullScale, 1e-6);
    for (int t = 12; t < 20; ++t) EXPECT_LE(out[t], ramp[5] * kFullScale + 1e-6) << t;
}

TEST(SoundfontOsc, VelocityAndPitchPickTheZone) {
    Sf2Build b;
    const int soft = b.AddSample(std::vector<int16_t>(4000, 1000));
    const int loud = b.AddSample(std::vector<int16_t>(4000, -1000));
    const int bottom = b.AddSample(std::vector<int16_t>(4000, 3000));
    const int top = b.AddSample(std::vector<int16_t>(4000, -3000));
    b.instruments.push_back({"i",
                             {{{SfRange(SFG_KEY_RANGE, 1, 126), SfRange(SFG_VEL_RANGE, 0, 100), {SFG_SAMPLE_ID, static_cast<int16_t>(soft)}}},
                              {{SfRange(SFG_KEY_RANGE, 1, 126), SfRange(SFG_VEL_RANGE, 101, 127), {SFG_SAMPLE_ID, static_cast<int16_t>(loud)}}},
                              {{SfRange(SFG_KEY_RANGE, 0, 0), {SFG_SAMPLE_ID, static_cast<int16_t>(bottom)}}},
                              {{SfRange(SFG_KEY_RANGE, 127, 127), {SFG_SAMPLE_ID, static_cast<int16_t>(top)}}}}});
    b.AddSimplePreset("P", 0, 0, 0);
    struct Case {
        float pitch, velocity;
        int value;  // the sample value heard
    };
    const Case cases[] = {
        {0.5f, 0.8f, -1000},   // 0.8 x 127 = 101.6: velocity 101
        {0.5f, 0.79f, 1000},   // 100.3: 100
        {0.5f, 1.5f, -1000},   // above 1: 127
        {0.5f, -0.2f, 1000},   // below 0: 0
        {0.5f - 0.6f, 0.5f, 3000},  // below key 0
        {-3.0f, 0.5f, 3000},
        {5.0f, 0.5f, -3000},   // far above key 127
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pitch << " " << c.velocity);
        BankRef bank(b.Load());
        bank->SelectBank(0, 0);
        bank->SelectPatch(0, 0);
        OscRig rig(bank.get());
        rig.Note(c.pitch, c.velocity, 5);
        const std::vector<float>& out = rig.Render(64);
        EXPECT_NEAR(out[5], c.value * kFullScale, 1e-6);
    }
}

TEST(SoundfontOsc, WithoutABankAGateDoesNothing) {
    OscRig rig(nullptr);
    rig.Note(0.5f, 0.8f, 5);
    const std::vector<float>& out = rig.Render(128);
    EXPECT_FALSE(rig.unit()->Playing());
    for (float x : out) EXPECT_EQ(x, 0.0f);
}

TEST(SoundfontOsc, AStereoZonePlaysItsLeftSampleOnTheLeft) {
    for (uint16_t first_type : {uint16_t{4}, uint16_t{2}}) {
        SCOPED_TRACE(first_type);
        Sf2Build b;
        const int a = b.AddSample(std::vector<int16_t>(4000, first_type == 4 ? 1000 : -2000), 44100, 60, first_type, 1);
        b.AddSample(std::vector<int16_t>(4000, first_type == 4 ? -2000 : 1000), 44100, 60, first_type == 4 ? 2 : 4, 0);
        b.instruments.push_back({"i", {{{{SFG_SAMPLE_ID, static_cast<int16_t>(a)}}}}});
        b.AddSimplePreset("P", 0, 0, 0);
        BankRef bank(b.Load());
        bank->SelectBank(0, 0);
        bank->SelectPatch(0, 0);
        OscRig rig(bank.get());
        rig.Note(0.425f, 0.8f, 5);
        rig.Render(128);
        EXPECT_NEAR(rig.Left()[100], 1000 * kFullScale, 1e-5);
        EXPECT_NEAR(rig.Right()[100], -2000 * kFullScale, 1e-5);
    }
}

// A left or right sample plays stereo only with a true partner: the
// complementary type, linking back, at the same rate. Any other link (a
// bank whose links all point at sample 0, say) leaves the zone mono.
TEST(SoundfontOsc, OnlyATruePairPlaysStereo) {
    struct Case {
        const char* name;
        uint16_t partner_type;
        uint16_t partner_link;  // the zone's sample is 1
        uint32_t partner_rate;
        bool stereo;
    };
    const Case cases[] = {
        {"a pair", 4, 1, 44100, true},
        {"the partner links elsewhere", 4, 0, 44100, false},
        {"the partner is right too", 2, 1, 44100, false},
        {"the partner is mono", 1, 1, 44100, false},
        {"the partner's rate differs", 4, 1, 11025, false},
        {"the partner is a ROM sample", 0x8004, 1, 44100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sf2Build b;
        // Sample 0 stands where a bank's stray links point; 2 is the partner.
        b.AddSample(std::vector<int16_t>(4000, 3000), 11025, 60, 1, 0);
        const int right = b.AddSample(std::vector<int16_t>(4000, -2000), 44100, 60, 2, 2);
        b.AddSample(std::vector<int16_t>(4000, 1000), c.partner_rate, 60, c.partner_type, c.partner_link);
        b.instruments.push_back({"i", {{{{SFG_SAMPLE_ID, static_cast<int16_t>(right)}}}}});
        b.AddSimplePreset("P", 0, 0, 0);
        BankRef bank(b.Load());
        ASSERT_NE(bank.get(), nullptr);
        bank->SelectBank(0, 0);
        bank->SelectPatch(0, 0);
        OscRig rig(bank.get());
        rig.Note(0.425f, 0.8f, 5);
        rig.Render(128);
        EXPECT_NEAR(rig.Left()[100], (c.stereo ? 1000 : -2000) * kFullScale, 1e-5);
        EXPECT_NEAR(rig.Right()[100], -2000 * kFullScale, 1e-5);
    }
}

// Mode 3 loops while the gate is high, then plays through to the end.
TEST(SoundfontOsc, LoopModeThreeReleasesToTheEnd) {
    std::vector<int16_t> data(400, 500);
    BankRef bank(OneZoneBank(data, 44100, 60, {{SFG_SAMPLE_MODES, 3}}, 100, 200));
    OscRig rig(bank.get());
    rig.Note(0.425f, 0.8f, 10, 2000);
    const std::vector<float>& out = rig.Render(3000);
    EXPECT_NEAR(out[1990], 500 * kFullScale, 1e-5);  // still looping
    // Released at 2000 somewhere inside the loop: at most 100 more loop
    // samples, then 200 to the end.
    EXPECT_NEAR(out[2100], 500 * kFullScale, 1e-5);
    EXPECT_EQ(out[2000 + 300 + 1], 0.0f);
    EXPECT_FALSE(rig.unit()->Playing());
    // Mode 1 keeps looping after the gate falls.
    BankRef looping(OneZoneBank(data, 44100, 60, {{SFG_SAMPLE_MODES, 1}}, 100, 200));
    OscRig rig1(looping.get());
    rig1.Note(0.425f, 0.8f, 10, 2000);
    EXPECT_NEAR(rig1.Render(3000)[2900], 500 * kFullScale, 1e-5);
}

// A TimGM6mb preset sounds at the key's pitch: the acoustic grand (mono,
// looped) at A 440 and an octave below, by FFT within 5 cents.
TEST(SoundfontOsc, ARealPresetSoundsAtTheKeysPitch) {
    const char* path = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " missing (package timgm6mb-soundfont)";
    std::ifstream in(path, std::ios::binary);
    BankRef bank(new soundfont_bank());
    bank->AddRef();
    ASSERT_EQ(bank->Load(in), 0);
    for (int preset : {0, 19, 73}) {
        for (float pitch : {0.5f, 0.4f}) {
            SCOPED_TRACE(testing::Message() << "preset " << preset << " pitch " << pitch);
            bank->SelectBank(0, 0);
            bank->SelectPatch(0, preset);
            OscRig rig(bank.get(), 48000.0f);
            rig.Note(pitch, 0.8f, 0);
            const std::vector<float>& out = rig.Render(48000);
            const double expected = 440.0 * std::exp2((pitch - 0.5) * 10.0);
            // The strongest bin near the fundamental, refined by parabola.
            const std::vector<float> x = test::Slice(out, 4800, 32768);
            const std::vector<double> mag = test::Spectrum(x);
            const double bin_hz = 48000.0 / 32768.0;
            size_t best = 0;
            for (size_t k = static_cast<size_t>(expected / bin_hz * 0.9); k < expected / bin_hz * 1.1; ++k)
                if (mag[k] > mag[best]) best = k;
            const double a = std::log(mag[best - 1]), m = std::log(mag[best]), c = std::log(mag[best + 1]);
            const double hz = (best + 0.5 * (a - c) / (a - 2 * m + c)) * bin_hz;
            EXPECT_NEAR(1200.0 * std::log2(hz / expected), 0.0, 5.0) << hz;
        }
    }
}

}  // namespace
}  // namespace kv
