/*
 * Runs an amplifier unit in a small engine and checks its gains, its choice of routine, its output
 * states, when it sleeps and the tables it shares. VcaRig builds feeds, amplifier and recorder and
 * starts the engine in its constructor; RunTo then moves the clock on, and recorded samples are
 * indexed by that clock. Volumes are in signal units, where 1.0 is 10 V. Whether an input is
 * static or streaming settles which routine runs, so several tests try a case both ways. Expected
 * gains come from formulas written out here or from ug_vca::CalcGain.
 */
#include "modules/amplifiers/ug_vca.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/uplug.h"
#include "engine/registry/lookup_table.h"
#include "tests/engine/support/test_engine.h"
#include "tests/modules/support/probe_units.h"

using namespace kv;
using namespace kv::test;

namespace {

constexpr int kSubBlock = 96;
// Not a multiple of the sub-block: 250 = 2 * 96 + 58, so host blocks also end in the middle of a
// sub-block.
constexpr int kHostBlock = 250;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A wave, when set, wins over the level beside it: the rig then makes a streaming feed, otherwise
// a static one. The defaults are a static 5 V signal and a static 8 V volume on the exponential
// curve.
struct VcaSetup {
    float signal = 0.5f;
    Wave signal_wave;
    float volume = 0.8f;
    Wave volume_wave;
    int16_t curve = ug_vca::RC_EXPONENTIAL;
};

// Feeds -> amplifier -> recorder. The curve is fed by a fixed-value source,
// as the document does for a parameter.
struct VcaRig {
    // before_start runs after the graph is made, before the engine opens it.
    explicit VcaRig(const VcaSetup& s, const std::function<void(TestEngine&)>& before_start = nullptr) {
        signal = s.signal_wave ? engine.Add<Feed>(s.signal_wave) : engine.Add<Feed>(s.signal);
        volume = s.volume_wave ? engine.Add<Feed>(s.volume_wave) : engine.Add<Feed>(s.volume);
        vca = engine.Add<ug_vca>();
        vca->m_sort_order = kUnitOrder;
        recorder = engine.Add<Recorder>();
        ug_base* io = engine.root->GetIoModule();
        curve = new UParameter(io, std::to_string(s.curve), vca->GetPlug(ug_vca::PN_RESPONSE_CURVE));
        // The source plug belongs to the root's IO module and is added there before it is
        // connected.
        io->AddPlug(curve);
        ug_base::Connect(curve, vca->GetPlug(ug_vca::PN_RESPONSE_CURVE));
        ug_base::Connect(signal->GetPlug(Feed::PN_OUT), vca->GetPlug(ug_vca::PN_SIGNAL));
        ug_base::Connect(volume->GetPlug(Feed::PN_OUT), vca->GetPlug(ug_vca::PN_VOLUME));
        ug_base::Connect(vca->GetPlug(ug_vca::PN_OUTPUT), recorder->GetPlug(Recorder::PN_IN));
        // The last chance to change what the amplifier finds when it opens;
        // WithoutItsTablesItGoesSilent uses it to occupy a table's name.
        if (before_start) before_start(engine);
        engine.Start();
    }
    // Runs host blocks and cuts the last one to what is left, so a test can stop just before a
    // change. From 0, RunTo(999) runs 250, 250, 250 and 249. A target already reached runs
    // nothing, and the loop condition keeps the unsigned subtraction from wrapping.
    void RunTo(uint32_t samples) {
        while (engine.master.SampleClock() < samples)
            engine.Run(static_cast<int>(std::min<uint32_t>(kHostBlock, samples - engine.master.SampleClock())));
    }
    const std::vector<float>& Out() const { return recorder->m_samples; }
    bool Listed() const { return engine.master.IsListed(vca); }
    // The cast brings the ug_vca member pointer to the type GetProcess returns, so that the two
    // compare.
    bool Runs(void (ug_vca::*routine)(int, int)) const { return vca->GetProcess() == static_cast<process_func>(routine); }

    // The raw pointers below refer to units in this engine, so they are good only as long as the
    // rig lives.
    TestEngine engine{kSubBlock};
    Feed* signal;
    Feed* volume;
    ug_vca* vca;
    Recorder* recorder;
    UParameter* curve;
};

// Keeps one value but still counts as streaming, which sends a known volume through the streaming
// routines.
Wave Constant(float v) {
    return [v](uint32_t) { return v; };
}
// Depends on nothing but t and the amplitude, so a fresh Noise()(t) gives exactly the sample that
// was fed at t. Values stay within plus or minus the amplitude.
Wave Noise(double amplitude = 0.4) {
    return [=](uint32_t t) {
        uint32_t x = t * 2654435761u;
        x ^= x >> 15;
        x *= 2246822519u;
        x ^= x >> 13;
        return static_cast<float>(amplitude * (static_cast<double>(x) / 4294967296.0 * 2.0 - 1.0));
    };
}

}  // namespace

// Each curve's gain at its sample points, through the static formula (a
// static "Volume") and through the shared tables (a streaming "Volume").
TEST(Vca, CurvesGiveTheirGainsStaticAndStreaming) {
    struct Case {
        int16_t curve;
        float volume;  // signal units: 1.0 = 10 V
        double gain;
        double table_tolerance;  // relative, for the interpolated table
    };
    // The exponential curve at volume v is 1 - (1 - e^(3v - 3)) / (1 - e^-3), which is 0 at v = 0
    // and 1 at v = 1. At v = 0.5 that is 1 - 0.7769 / 0.9502 = 0.182.
    const double exp_curve_5v = 1.0 - (1.0 - std::exp(-1.5)) / (1.0 - std::exp(-3.0));
    // The decibel curve has two parts that meet at 2 V: 10^(5v - 5) above and 10^(15v - 7) below,
    // both 1e-4 at v = 0.2. Its floor is 1e-7, not 0. A volume that is not a number takes the gain
    // of 0 V in each curve, and above 10 V no curve is clamped.
    const std::vector<Case> cases = {
        {ug_vca::RC_DECIBEL, 1.0f, 1.0, 1e-6},
        {ug_vca::RC_DECIBEL, 0.5f, std::pow(10.0, -2.5), 2e-3},
        {ug_vca::RC_DECIBEL, 0.2f, 1e-4, 3e-2},  // the bend at 2 V
        {ug_vca::RC_DECIBEL, 0.1f, std::pow(10.0, -5.5), 3e-2},
        {ug_vca::RC_DECIBEL, 0.0f, 1e-7, 1e-6},
        {ug_vca::RC_DECIBEL, -0.3f, 1e-7, 1e-6},
        {ug_vca::RC_DECIBEL, kNaN, 1e-7, 1e-6},
        {ug_vca::RC_DECIBEL, 1.2f, 10.0, 1e-6},  // above 10 V: the formula
        {ug_vca::RC_EXPONENTIAL, 1.0f, 1.0, 1e-6},
        {ug_vca::RC_EXPONENTIAL, 0.5f, exp_curve_5v, 1e-4},
        {ug_vca::RC_EXPONENTIAL, 0.0f, 0.0, 0.0},
        {ug_vca::RC_EXPONENTIAL, kNaN, 0.0, 0.0},
        {ug_vca::RC_EXPONENTIAL, 1.2f, 1.0 - (1.0 - std::exp(0.6)) / (1.0 - std::exp(-3.0)), 1e-6},
        {ug_vca::RC_LINEAR, 1.0f, 1.0, 0.0},
        {ug_vca::RC_LINEAR, 0.5f, 0.5, 0.0},
        {ug_vca::RC_LINEAR, 1.2f, 1.2, 0.0},
        {ug_vca::RC_LINEAR, -0.3f, 0.0, 0.0},
        {ug_vca::RC_LINEAR, kNaN, 0.0, 0.0},
        {7, 0.5f, 0.0, 0.0},  // an unknown curve silences
    };
    EXPECT_NEAR(exp_curve_5v, 0.182, 5e-4);
    for (const Case& c : cases) {
        for (const bool streaming : {false, true}) {
            SCOPED_TRACE("curve " + std::to_string(c.curve) + ", " + std::to_string(c.volume * 10) + " V, " +
                         (streaming ? "streaming" : "static"));
            VcaSetup setup;
            setup.signal = 0.5f;
            setup.curve = c.curve;
            if (streaming)
                setup.volume_wave = Constant(c.volume);
            else
                setup.volume = c.volume;
            VcaRig rig(setup);
            rig.RunTo(1000);
            // Only these cases read between table entries and need the wider tolerance: 0.2 * 512
            // = 102.4 falls between two entries, so interpolation cuts the corner at the bend. The
            // comparison is false for NaN, which therefore gets the tight tolerance.
            const bool table = streaming && c.volume <= 1.0f && c.curve != ug_vca::RC_LINEAR;
            const double tolerance = table ? c.table_tolerance : 1e-6;
            for (const uint32_t t : {0u, 500u, 999u})
                EXPECT_NEAR(rig.Out()[t] / 0.5, c.gain, tolerance * c.gain + 1e-12) << t;
        }
    }
}

TEST(Vca, TenVoltsPassesTheSignalUnchangedInEveryCurve) {
    for (const int16_t curve : {ug_vca::RC_DECIBEL, ug_vca::RC_EXPONENTIAL, ug_vca::RC_LINEAR}) {
        for (const bool streaming : {false, true}) {
            SCOPED_TRACE(std::to_string(curve) + (streaming ? " streaming" : " static"));
            VcaSetup setup;
            setup.signal_wave = Noise();
            setup.curve = curve;
            if (streaming)
                setup.volume_wave = Constant(1.0f);
            else
                setup.volume = 1.0f;
            VcaRig rig(setup);
            rig.RunTo(2000);
            // Exact equality, so the gain at 10 V has to be precisely 1 in the formulas and in the
            // tables; a last-bit error would already show in the noise.
            for (uint32_t t = 0; t < 2000; ++t) ASSERT_EQ(rig.Out()[t], Noise()(t)) << t;
        }
    }
}

// The routine and the output's state follow from the input states; a static
// output is written for one sub-block and the unit then sleeps.
TEST(Vca, RoutineAndOutputStateFollowTheInputStates) {
    using Routine = void (ug_vca::*)(int, int);
    struct Case {
        std::string name;
        bool signal_streams;
        float signal;
        bool volume_streams;
        float volume;
        int16_t curve;
        Routine routine;
        state_type output;
    };
    const Routine kStatic = &ug_vca::ProcessStatic;
    const Routine kStaticGain = &ug_vca::ProcessStaticGain;
    const Routine kLinear = &ug_vca::ProcessLinearStreaming;
    const Routine kTable = &ug_vca::ProcessTableStreaming;
    // A static input that silences makes the product constant, so ProcessStatic is chosen even
    // when the other input streams. The linear curve counts as silent only at exactly 0, so at -3
    // V it keeps ProcessStaticGain although its gain there is 0. An unknown curve also has a fixed
    // gain of 0, whatever the volume does.
    const std::vector<Case> cases = {
        {"both static", false, 0.5f, false, 0.8f, ug_vca::RC_EXPONENTIAL, kStatic, ST_ONE_OFF},
        {"streaming signal, static volume", true, 0, false, 0.8f, ug_vca::RC_EXPONENTIAL, kStaticGain, ST_RUN},
        {"both stream, linear", true, 0, true, 0.8f, ug_vca::RC_LINEAR, kLinear, ST_RUN},
        {"both stream, exponential", true, 0, true, 0.8f, ug_vca::RC_EXPONENTIAL, kTable, ST_RUN},
        {"both stream, decibel", true, 0, true, 0.8f, ug_vca::RC_DECIBEL, kTable, ST_RUN},
        {"static signal 0 silences a streaming volume", false, 0.0f, true, 0.8f, ug_vca::RC_LINEAR, kStatic,
         ST_ONE_OFF},
        {"static signal, streaming volume", false, 0.5f, true, 0.8f, ug_vca::RC_LINEAR, kLinear, ST_RUN},
        {"static volume 0 silences, exponential", true, 0, false, 0.0f, ug_vca::RC_EXPONENTIAL, kStatic, ST_ONE_OFF},
        {"static negative volume silences, decibel", true, 0, false, -0.3f, ug_vca::RC_DECIBEL, kStatic, ST_ONE_OFF},
        {"static volume 0 silences, linear", true, 0, false, 0.0f, ug_vca::RC_LINEAR, kStatic, ST_ONE_OFF},
        {"linear silences only at exactly 0", true, 0, false, -0.3f, ug_vca::RC_LINEAR, kStaticGain, ST_RUN},
        {"an unknown curve multiplies by 0", true, 0, true, 0.8f, 9, kStaticGain, ST_RUN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VcaSetup setup;
        if (c.signal_streams)
            setup.signal_wave = Noise();
        else
            setup.signal = c.signal;
        if (c.volume_streams)
            setup.volume_wave = Constant(c.volume);
        else
            setup.volume = c.volume;
        setup.curve = c.curve;
        VcaRig rig(setup);
        // One sample is enough for the routine to be chosen, and a static output has not yet put
        // the unit to sleep. Four sub-blocks later only a running output keeps it listed.
        rig.RunTo(1);
        EXPECT_TRUE(rig.Runs(c.routine));
        EXPECT_EQ(rig.recorder->StatesAfterOpen().back(), (StateSeen{0, c.output}));
        rig.RunTo(4 * kSubBlock);
        EXPECT_EQ(rig.Listed(), c.output == ST_RUN);
    }
}

TEST(Vca, ChangesOfStateChooseAgain) {
    VcaSetup setup;
    setup.signal_wave = Noise();
    setup.volume_wave = Constant(0.5f);
    VcaRig rig(setup);
    // Each hold is set up in advance for its own time. The volume turns static at 1000, the signal
    // at 2000, and at 3000 the volume, static by then, drops to 0. The runs below stop one sample
    // before each change, to see the routine or sleep that came before it.
    rig.volume->HoldAt(1000, 0.8f);
    rig.signal->HoldAt(2000, 0.25f);
    rig.volume->HoldAt(3000, 0.0f);
    rig.RunTo(999);
    EXPECT_TRUE(rig.Runs(&ug_vca::ProcessTableStreaming));
    rig.RunTo(1999);
    EXPECT_TRUE(rig.Runs(&ug_vca::ProcessStaticGain));
    rig.RunTo(2999);
    EXPECT_FALSE(rig.Listed());  // both static: written for a sub-block, then asleep
    rig.RunTo(4000);
    EXPECT_FALSE(rig.Listed());
    // Nothing is sent at 1000, because the output goes on streaming when only the volume turns
    // static. At 3000 ST_ONE_OFF is sent again: the state is the same, but the value has changed.
    const std::vector<StateSeen> expected = {{0, ST_RUN}, {2000, ST_ONE_OFF}, {3000, ST_ONE_OFF}};
    EXPECT_EQ(rig.recorder->StatesAfterOpen(), expected);
    const float gain_8v = ug_vca::CalcGain(ug_vca::RC_EXPONENTIAL, 0.8f);
    EXPECT_FLOAT_EQ(rig.Out()[1500], Noise()(1500) * gain_8v);
    EXPECT_FLOAT_EQ(rig.Out()[2500], 0.25f * gain_8v);
    EXPECT_EQ(rig.Out()[3500], 0.0f);
}

// A static 0 V volume under a streaming signal: each call writes its first
// signal sample times the gain at 0 V, for one sub-block.
TEST(Vca, StaticSilenceHoldsTheFirstSampleOfEachCall) {
    VcaSetup setup;
    // A ramp tells a held sample from a followed signal: at t = 95 the signal is 0.595, while the
    // held value is still 0.5.
    setup.signal_wave = [](uint32_t t) { return 0.5f + 0.001f * static_cast<float>(t); };
    setup.volume = 0.0f;
    setup.curve = ug_vca::RC_DECIBEL;
    VcaRig rig(setup);
    rig.RunTo(1000);
    // The decibel gain at 0 V is 1e-7 rather than 0, so the output is 5e-8 and still shows which
    // signal sample was used.
    const float first = 0.5f * ug_vca::CalcGain(ug_vca::RC_DECIBEL, 0.0f);
    EXPECT_NEAR(first / 0.5f, 1e-7, 1e-13);
    for (uint32_t t = 0; t < kSubBlock; ++t) ASSERT_EQ(rig.Out()[t], first) << t;
    EXPECT_FALSE(rig.Listed());
}

// A new curve changes the gain of a static volume at once.
TEST(Vca, ACurveChangeTakesEffectForAStaticVolume) {
    VcaSetup setup;
    setup.signal = 0.5f;
    setup.volume = 0.5f;
    setup.curve = ug_vca::RC_EXPONENTIAL;
    VcaRig rig(setup);
    rig.RunTo(500);
    const double exp_5v = 1.0 - (1.0 - std::exp(-1.5)) / (1.0 - std::exp(-3.0));
    EXPECT_NEAR(rig.Out()[499], 0.5 * exp_5v, 1e-6);
    struct Step {
        const char* text;
        double gain;
    };
    // Each text is the index of a curve: linear, decibel, then back to exponential. At 5 V they
    // give 0.5, about 0.0032 and 0.182, far enough apart to tell which one is in use.
    for (const Step& s : {Step{"2", 0.5}, Step{"0", std::pow(10.0, -2.5)}, Step{"1", exp_5v}}) {
        SCOPED_TRACE(s.text);
        // The GUI sets the document's value; the engine hears of it at the next block.
        rig.vca->GetPlug(ug_vca::PN_RESPONSE_CURVE)->SetValueFromText(s.text);
        const uint32_t now = rig.engine.master.SampleClock();
        // 500 samples are two host blocks, so the last of them lies well after the block at which
        // the engine hears of the change.
        rig.RunTo(now + 500);
        EXPECT_NEAR(rig.Out()[now + 499] / 0.5, s.gain, 1e-6 * s.gain);
    }
}

// The table routine rounds toward zero for its lookup and hands back the
// mode its caller had, whatever the mode was when the unit opened.
TEST(Vca, TableRoutineGivesTheCallersRoundingModeBack) {
    std::vector<float> reference;
    // Round-to-nearest comes first, so the reference samples are made under the mode in which the
    // rig is opened.
    for (const int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        SCOPED_TRACE(mode);
        VcaSetup setup;
        setup.signal_wave = Noise();
        // Climbs from 0 to 1.023 and starts over, so the run passes through the whole table and
        // also the formula above 10 V.
        setup.volume_wave = [](uint32_t t) { return static_cast<float>(t % 1024) / 1000.0f; };
        setup.curve = ug_vca::RC_DECIBEL;
        VcaRig rig(setup);  // opened under round-to-nearest
        ASSERT_EQ(std::fesetround(mode), 0);
        rig.RunTo(1500);
        // The mode is read straight after the run and set back before anything is checked, so that
        // neither the checks nor the next rig work under a changed mode.
        const int after = std::fegetround();
        std::fesetround(FE_TONEAREST);
        EXPECT_EQ(after, mode);
        ASSERT_TRUE(rig.Runs(&ug_vca::ProcessTableStreaming));
        // The samples do not depend on the caller's mode beyond the last bits
        // (the feeds' own arithmetic follows it).
        if (reference.empty()) reference = rig.Out();
        for (uint32_t t = 0; t < 1500; ++t)
            ASSERT_NEAR(rig.Out()[t], reference[t], 1e-5f * std::fabs(reference[t]) + 1e-12f) << t;
    }
}

// Streaming volumes that are not numbers or are far out of range never
// index outside the tables (the address sanitizer build checks the reads).
TEST(Vca, WildVolumesStayInsideTheTables) {
    // 1.0000001f is the next float after 1.0f, the smallest step past the end of the tables.
    const std::vector<float> volumes = {kNaN, -kNaN, -std::numeric_limits<float>::infinity(), -1e30f, -1.0f, 0.0f,
                                        1.0f, 1.0000001f, 5.0f};
    for (const int16_t curve : {ug_vca::RC_DECIBEL, ug_vca::RC_EXPONENTIAL}) {
        VcaSetup setup;
        setup.signal = 0.5f;
        setup.curve = curve;
        // The nine values repeat, so each full sub-block of 96 samples meets them all, with jumps
        // from one extreme to another between neighbours.
        setup.volume_wave = [&](uint32_t t) { return volumes[t % volumes.size()]; };
        VcaRig rig(setup);
        rig.RunTo(500);
        for (uint32_t t = 0; t < 500; ++t) {
            const float v = volumes[t % volumes.size()];
            const float expected = 0.5f * ug_vca::CalcGain(curve, v);
            ASSERT_TRUE(std::isfinite(rig.Out()[t])) << t;
            // At 0 V the exponential gain is 0, which makes the tolerance 0 as well and asks for
            // exact silence.
            ASSERT_NEAR(rig.Out()[t], expected, 1e-5f * expected) << t;
        }
    }
}

TEST(Vca, CountsAsPolyphonicOnlyWhenBothInputsAre) {
    struct Case {
        bool signal_walked, volume_walked, polyphonic;
    };
    for (const Case& c : {Case{false, false, false}, Case{true, false, false}, Case{false, true, false},
                          Case{true, true, true}}) {
        TestEngine engine(kSubBlock);
        auto* vca = engine.Add<ug_vca>();
        // The flags are set by hand on an engine that is not started, so the answer depends on
        // them alone.
        if (c.signal_walked) vca->GetPlug(ug_vca::PN_SIGNAL)->m_flags |= PF_WALKED;
        if (c.volume_walked) vca->GetPlug(ug_vca::PN_VOLUME)->m_flags |= PF_WALKED;
        EXPECT_EQ(vca->HasPolyphonicInput(), c.polyphonic);
    }
}

TEST(Vca, FillsTheSharedCurveTables) {
    // The default setup uses the exponential curve, yet the decibel table must be filled as well
    // once the engine has started.
    VcaRig rig(VcaSetup{});
    LookupTablePool& pool = rig.engine.app.m_tables;
    ULookup* db = pool.GetFloatTable("db Curve", kTableKeyNone);
    ULookup* exp_curve = pool.GetFloatTable("UVCA Trunc Exp Curve", kTableKeyNone);
    ASSERT_TRUE(db && exp_curve);
    ASSERT_TRUE(db->IsFilled() && exp_curve->IsFilled());
    // 512 steps cover 0 to 10 V, and entry 513 gives an interpolation at exactly 10 V a neighbour
    // to its right.
    ASSERT_EQ(db->Size(), 514);
    ASSERT_EQ(exp_curve->Size(), 514);
    EXPECT_FLOAT_EQ(db->GetValue(512), 1.0f);
    EXPECT_NEAR(db->GetValue(0), 1e-7, 1e-13);
    // Index 256 of 512 is 5 V, so the gain is 10^(5 * 0.5 - 5) = 10^-2.5.
    EXPECT_NEAR(db->GetValue(256), std::pow(10.0, -2.5), 1e-8);
    EXPECT_EQ(exp_curve->GetValue(0), 0.0f);
    EXPECT_FLOAT_EQ(exp_curve->GetValue(512), 1.0f);
    // The check runs through entry 513, so the extra entry must continue the curve and not be a
    // zero or a copy of entry 512.
    for (int i = 1; i < 514; ++i) {
        ASSERT_GT(db->GetValue(i), db->GetValue(i - 1)) << i;
        ASSERT_GT(exp_curve->GetValue(i), exp_curve->GetValue(i - 1)) << i;
    }
}

TEST(Vca, ListsItsPinsInDocumentOrder) {
    // The pins are listed by a unit on its own, outside an engine.
    ug_vca vca;
    std::vector<InterfaceObject> pins;
    vca.ListInterface(pins);
    ASSERT_EQ(pins.size(), 4u);
    // The arrays run in parallel: index 1 in each describes "Volume", an audio input with a
    // default of 8 V. The curve's default "1" is an index into the enum list checked below, which
    // makes it Exponential.
    const char* names[] = {"Signal", "Volume", "Output", "Response Curve"};
    const int32_t directions[] = {DR_IN, DR_IN, DR_OUT, DR_PARAMETER};
    const int32_t types[] = {DT_AUDIO, DT_AUDIO, DT_AUDIO, DT_ENUM};
    const char* defaults[] = {"0", "8", "0", "1"};
    const int32_t flags[] = {IOF_NO_POLY, 0x1, 0, 0};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(pins[i].GetName(), names[i]);
        EXPECT_EQ(pins[i].GetDirection(), directions[i]);
        EXPECT_EQ(pins[i].GetDatatype(), types[i]);
        EXPECT_EQ(pins[i].GetDefault(), defaults[i]);
        EXPECT_EQ(pins[i].GetFlags(), flags[i]);
    }
    EXPECT_EQ(pins[3].GetEnumList(), "Decibel,Exponential,Linear");
    EXPECT_EQ(pins[0].GetNotes(),
              "The 2 inputs are Multiplied (Ring Modulated). Then 'normalised' eg 5V multiplied by 2 V = 1V, (5 * 2 ) / 10 ");
    EXPECT_EQ(pins[3].GetNotes(), "In db mode: 10V to 2V gives 0 to -40db, 2V to 0v gives -40db to -70db (silence)");
}

// A name already taken by an integer table leaves the amplifier without its
// curve: it goes silent instead of reading through a null table.
TEST(Vca, WithoutItsTablesItGoesSilent) {
    VcaSetup setup;
    setup.signal_wave = Noise();
    setup.volume_wave = Constant(0.5f);
    VcaRig rig(setup, [](TestEngine& engine) {
        // Has to happen before the engine starts, since the name must be taken by the time the
        // amplifier opens.
        engine.app.m_tables.GetIntegerTable("UVCA Trunc Exp Curve", kTableKeyNone);
    });
    rig.RunTo(500);
    // The table routine is still chosen, so the silence comes from that routine and not from a
    // change to a static one.
    ASSERT_TRUE(rig.Runs(&ug_vca::ProcessTableStreaming));
    for (uint32_t t = 0; t < 500; ++t) ASSERT_EQ(rig.Out()[t], 0.0f) << t;
}
