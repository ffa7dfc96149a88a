// The segment engine, driven through the ADSR (attack, decay to sustain,
// release): the rate law, gate edges at exact samples, holding and resting,
// re-gating, retriggers, streaming inputs and bad input values.
#include "modules/envelopes/ug_envelope_base.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/voices/ug_midi_to_cv.h"
#include "engine/voices/voice_list.h"
#include "modules/envelopes/ug_adsr.h"
#include "tests/modules/envelopes/envelope_rig.h"

using namespace kv;
using namespace kv::test;

namespace {

constexpr double kRate = 48000.0;

std::string Volts(double v) { return std::to_string(v); }

bool AllFinite(const std::vector<float>& x) {
    for (float v : x)
        if (!std::isfinite(v)) return false;
    return true;
}

TEST(EnvelopeSegments, RateLawGivesTenMillisecondsToTenSeconds) {
    struct Case {
        double volts;
        double expected_seconds;
    };
    for (const Case& c : {Case{0.0, 0.00984}, Case{5.0, 0.315}, Case{10.0, 10.08}}) {
        SCOPED_TRACE(c.volts);
        EnvelopeRig<ug_adsr> rig;
        rig.Set(ug_adsr::PN_ATTACK, Volts(c.volts));
        rig.Set(ug_adsr::PN_RELEASE, Volts(c.volts));
        rig.Set(ug_adsr::PN_SUSTAIN, "10");
        ScriptedSource* gate = rig.Drive(ug_adsr::PN_GATE, 0.5f);
        const double law = RateLawSamples(c.volts, kRate);
        const auto fall = static_cast<uint32_t>(law) + 1000;
        gate->SetAt(fall, 0.0f);
        rig.Start();
        rig.RunTo(fall + static_cast<uint32_t>(law) + 1000);

        // The attack starts at clock 0 and its last sample lands on 1.0.
        const int64_t top = rig.FirstAt(1.0f);
        ASSERT_GE(top, 0);
        EXPECT_NEAR(static_cast<double>(top + 1), law, 2.0);
        EXPECT_NEAR(static_cast<double>(top + 1) / kRate, c.expected_seconds, c.expected_seconds * 0.005);
        EXPECT_NEAR(rig.Out(static_cast<uint32_t>(law / 2)), 0.5f, 0.01f) << "linear";
        // The release from 1.0 to 0 takes as long.
        EXPECT_EQ(rig.Out(fall - 1), 1.0f);
        const int64_t zero = rig.FirstAt(0.0f, fall);
        ASSERT_GE(zero, 0);
        EXPECT_NEAR(static_cast<double>(zero - fall + 1), law, 2.0);
        EXPECT_EQ(rig.Out(rig.Now() - 1), 0.0f);
    }
}

struct Rendered {
    std::vector<float> samples;
    std::vector<StateSeen> states;
};

// Gate high at 37, low at 5003, high again at 20000 (attack and decay at
// 0 V, sustain 7 V, release 4 V); 20100 samples.
Rendered RenderGateScript(int host_block) {
    EnvelopeRig<ug_adsr> rig(host_block);
    rig.Set(ug_adsr::PN_DECAY, "0");
    ScriptedSource* gate = rig.Drive(ug_adsr::PN_GATE, 0.0f);
    gate->SetAt(37, 0.5f);
    gate->SetAt(5003, 0.0f);
    gate->SetAt(20000, 0.5f);
    rig.Start();
    rig.RunTo(3000);
    EXPECT_FALSE(rig.Listed()) << "a static hold sleeps";
    rig.RunTo(19000);
    EXPECT_FALSE(rig.Listed()) << "at rest after the release";
    rig.RunTo(20100);
    Rendered r{rig.recorder->m_samples, rig.States()};
    r.samples.resize(20100);
    return r;
}

TEST(EnvelopeSegments, GateEdgesActAtTheirExactSampleAndTheEnvelopeHoldsRestsAndSleeps) {
    const Rendered r = RenderGateScript(96);
    const std::vector<float>& out = r.samples;

    EXPECT_EQ(out[36], 0.0f);
    EXPECT_GT(out[37], 0.0f);
    const double attack = RateLawSamples(0.0, kRate);
    const double decay = 0.3 * RateLawSamples(0.0, kRate);
    const double release = 0.7 * RateLawSamples(4.0, kRate);
    const std::vector<Corner> corners = Corners(out, 0, 20000);
    ASSERT_EQ(corners.size(), 3u);
    EXPECT_EQ(corners[0].value, 1.0f);
    EXPECT_NEAR(corners[0].time - 36.0, attack, 2.0);
    EXPECT_EQ(corners[1].value, 0.7f) << "sustain, held exactly";
    EXPECT_NEAR(corners[1].time - corners[0].time, decay, 2.0);
    EXPECT_EQ(out[5002], 0.7f);
    EXPECT_LT(out[5003], 0.7f);
    EXPECT_EQ(corners[2].value, 0.0f);
    EXPECT_NEAR(corners[2].time - 5002.0, release, 2.0);
    EXPECT_EQ(out[19999], 0.0f);
    EXPECT_GT(out[20000], 0.0f) << "a sleeping envelope wakes on the next gate";

    const std::vector<StateSeen> expected = {{37, ST_RUN},
                                             {corners[1].time + 1, ST_STOP},
                                             {5003, ST_RUN},
                                             {corners[2].time + 1, ST_STOP},
                                             {20000, ST_RUN}};
    EXPECT_EQ(r.states, expected);
}

TEST(EnvelopeSegments, HowTheHostCutsItsBlocksChangesNoSample) {
    const Rendered reference = RenderGateScript(96);
    for (int host_block : {37, 100, 256, 1}) {
        SCOPED_TRACE(host_block);
        const Rendered r = RenderGateScript(host_block);
        EXPECT_EQ(r.samples, reference.samples);
        EXPECT_EQ(r.states, reference.states);
    }
}

// The ADSR with every input wired to a source (attack 2 V, decay 3 V,
// sustain 6 V, release 3 V, overall 8 V); the gate falls at 6000. The input
// named streams its constant value instead of holding it.
std::vector<float> RenderWithInputs(int streaming_pin) {
    EnvelopeRig<ug_adsr> rig;
    const std::vector<std::pair<int, float>> inputs = {{ug_adsr::PN_ATTACK, 0.2f},
                                                       {ug_adsr::PN_DECAY, 0.3f},
                                                       {ug_adsr::PN_SUSTAIN, 0.6f},
                                                       {ug_adsr::PN_RELEASE, 0.3f},
                                                       {ug_adsr::PN_OVERALL_LEVEL, 0.8f},
                                                       {ug_adsr::PN_GATE, 0.5f}};
    for (const auto& [pin, value] : inputs) {
        ScriptedSource* source = rig.Drive(pin, value);
        if (pin == ug_adsr::PN_GATE) {
            if (pin == streaming_pin)
                source->StreamAt(0, [](uint32_t t) { return t < 6000 ? 0.5f : 0.0f; });
            else
                source->SetAt(6000, 0.0f);
        } else if (pin == streaming_pin) {
            source->StreamAt(0, [v = value](uint32_t) { return v; });
        }
    }
    rig.Start();
    rig.RunTo(10000);
    std::vector<float> samples = rig.recorder->m_samples;
    samples.resize(10000);
    return samples;
}

TEST(EnvelopeSegments, ConstantStreamingInputsGiveTheSamplesOfStaticOnes) {
    const std::vector<float> reference = RenderWithInputs(-1);
    const std::vector<float> corners = CornerValues(Corners(reference));
    ASSERT_EQ(corners.size(), 3u);
    EXPECT_EQ(corners[0], 0.8f);
    EXPECT_EQ(corners[1], 0.6f * 0.8f);
    EXPECT_EQ(corners[2], 0.0f);

    // A streaming gate finds the same edge as a gate event: exactly.
    EXPECT_EQ(RenderWithInputs(ug_adsr::PN_GATE), reference);

    struct Case {
        const char* name;
        int pin;
    };
    for (const Case& c : {Case{"attack rate", ug_adsr::PN_ATTACK}, Case{"decay rate", ug_adsr::PN_DECAY},
                          Case{"sustain level", ug_adsr::PN_SUSTAIN}, Case{"release rate", ug_adsr::PN_RELEASE},
                          Case{"overall level", ug_adsr::PN_OVERALL_LEVEL}}) {
        SCOPED_TRACE(c.name);
        const std::vector<float> streamed = RenderWithInputs(c.pin);
        // Per-sample routines end a ramp within a sample of the precomputed
        // one; in between the two lie within one step of each other. (A
        // streaming ramp's last sample, on its target, is written over by
        // the next segment's first, so a corner can lie a step short.)
        for (size_t t = 0; t < reference.size(); ++t) ASSERT_NEAR(streamed[t], reference[t], 1.5e-3f) << t;
        const std::vector<Corner> a = Corners(reference);
        const std::vector<Corner> b = Corners(streamed);
        ASSERT_EQ(b.size(), a.size());
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_NEAR(b[i].value, a[i].value, 1e-3f);
            EXPECT_NEAR(static_cast<double>(b[i].time), static_cast<double>(a[i].time), 2.0);
        }
    }
}

TEST(EnvelopeSegments, ARisingGateAttacksFromThePresentLevel) {
    struct Case {
        const char* name;
        uint32_t fall;
        uint32_t rise;
    };
    // Attack 0 V, decay 0 V (hold from about 614), release 4 V.
    for (const Case& c : {Case{"during the release", 2000, 4000}, Case{"released during the attack", 200, 300}}) {
        SCOPED_TRACE(c.name);
        EnvelopeRig<ug_adsr> rig;
        rig.Set(ug_adsr::PN_DECAY, "0");
        ScriptedSource* gate = rig.Drive(ug_adsr::PN_GATE, 0.5f);
        gate->SetAt(c.fall, 0.0f);
        gate->SetAt(c.rise, 0.5f);
        rig.Start();
        rig.RunTo(c.rise + 2000);

        const float attack_step = static_cast<float>(1.0 / RateLawSamples(0.0, kRate));
        // It fell from where it was when the gate fell.
        EXPECT_LT(rig.Out(c.fall), rig.Out(c.fall - 1));
        EXPECT_NEAR(rig.Out(c.fall), rig.Out(c.fall - 1), 1e-3f);
        const float before = rig.Out(c.rise - 1);
        EXPECT_GT(before, 0.1f);
        EXPECT_GT(rig.Out(c.rise), before);
        EXPECT_NEAR(rig.Out(c.rise), before + attack_step, 1e-4f);
        const int64_t top = rig.FirstAt(1.0f, c.rise);
        ASSERT_GE(top, 0);
        EXPECT_NEAR(static_cast<double>(top - c.rise + 1), (1.0 - before) * RateLawSamples(0.0, kRate), 2.0);
    }
}

TEST(EnvelopeSegments, ChangingTheHeldLevelMovesTheOutputAtOnceOrFollowsAStream) {
    EnvelopeRig<ug_adsr> rig;
    rig.Set(ug_adsr::PN_DECAY, "0");
    ScriptedSource* sustain = rig.Drive(ug_adsr::PN_SUSTAIN, 0.7f);
    ScriptedSource* overall = rig.Drive(ug_adsr::PN_OVERALL_LEVEL, 1.0f);
    auto wave = [](uint32_t t) { return 0.5f + 0.25f * std::sin(static_cast<float>(t) / 100.0f); };
    sustain->SetAt(3000, 0.3f);
    sustain->StreamAt(5000, wave);
    sustain->SetAt(7000, 0.4f);
    overall->SetAt(8000, 0.5f);
    rig.Start();
    rig.RunTo(9900);

    EXPECT_EQ(rig.Out(2999), 0.7f);
    EXPECT_EQ(rig.Out(3000), 0.3f);
    for (uint32_t t = 5000; t < 7000; ++t) ASSERT_EQ(rig.Out(t), wave(t)) << t;
    EXPECT_EQ(rig.Out(7000), 0.4f);
    EXPECT_EQ(rig.Out(7999), 0.4f);
    EXPECT_EQ(rig.Out(8000), 0.2f);
    EXPECT_EQ(rig.Out(9899), 0.2f);
    EXPECT_FALSE(rig.Listed()) << "holding a static level again, it sleeps";
}

// An ADSR in voice 0, whose note source ("Midi to CV") forwards retriggers.
struct VoiceRig {
    VoiceRig() {
        notes = rig.engine.Add<ug_midi_to_cv>();
        notes->m_sort_order = kSourceOrder - 10;
        voices.GetVoice(0)->m_note_source = notes;
        rig.env->m_voice_list = &voices;
        rig.env->m_voice_num = 0;
        rig.Set(ug_adsr::PN_DECAY, "0");
    }
    // The voice list asks the note source to retrigger the note at time.
    void Retrigger(uint32_t time) { notes->AddEvent(notes->NewEvent(time, UET_NOTE_RETRIGGER, 0, 60, 64)); }

    VoiceList voices;
    EnvelopeRig<ug_adsr> rig;
    ug_midi_to_cv* notes = nullptr;
};

TEST(EnvelopeSegments, ARetriggerFadesToZeroAtTheReleaseRateAndWaitsForTheNextRisingGate) {
    VoiceRig v;
    ScriptedSource* gate = v.rig.Drive(ug_adsr::PN_GATE, 0.5f);
    v.Retrigger(3000);
    gate->SetAt(15000, 0.0f);
    gate->SetAt(15010, 0.5f);
    v.rig.Start();
    v.rig.RunTo(16000);

    EXPECT_EQ(v.rig.Out(2999), 0.7f);
    EXPECT_LT(v.rig.Out(3000), 0.7f);
    const int64_t zero = v.rig.FirstAt(0.0f, 3000);
    ASSERT_GE(zero, 0);
    EXPECT_NEAR(static_cast<double>(zero - 3000 + 1), 0.7 * RateLawSamples(4.0, kRate), 2.0);
    // The gate is still high, but the note was released by the retrigger.
    for (uint32_t t = static_cast<uint32_t>(zero); t < 15010; ++t) ASSERT_EQ(v.rig.Out(t), 0.0f) << t;
    EXPECT_NEAR(v.rig.Out(15010), static_cast<float>(1.0 / RateLawSamples(0.0, kRate)), 1e-5f);
}

TEST(EnvelopeSegments, ARetriggerAtRestChangesNothing) {
    VoiceRig v;
    v.rig.Drive(ug_adsr::PN_GATE, 0.0f);
    v.Retrigger(1000);
    v.rig.Start();
    v.rig.RunTo(3000);
    for (uint32_t t = 0; t < 3000; ++t) ASSERT_EQ(v.rig.Out(t), 0.0f) << t;
    EXPECT_TRUE(v.rig.States().empty());
}

TEST(EnvelopeSegments, AVoiceThatWakesStartsAtRest) {
    EnvelopeRig<ug_adsr> rig;
    rig.Set(ug_adsr::PN_DECAY, "0");
    ScriptedSource* gate = rig.Drive(ug_adsr::PN_GATE, 0.5f);
    rig.Start();
    rig.RunTo(3000);
    ASSERT_EQ(rig.Out(3000), 0.7f);
    rig.env->Sleep();  // the voice went quiet
    rig.RunTo(4000);
    rig.env->Wake();  // and is used again
    gate->SetAt(5000, 0.0f);
    gate->SetAt(5100, 0.5f);
    rig.RunTo(5200);
    // The release starts from rest (0), not from the sustain level it had.
    EXPECT_EQ(rig.Out(5000), 0.0f);
    EXPECT_NEAR(rig.Out(5100), static_cast<float>(1.0 / RateLawSamples(0.0, kRate)), 1e-5f);
}

TEST(EnvelopeSegments, BadInputValuesGiveBoundedFiniteOutput) {
    const float nan = std::nanf("");
    const double fastest = RateLawSamples(0.0, kRate);
    struct Case {
        const char* name;
        int pin;
        float value;
        // The first sample at 1.0 (-1: never within the run).
        double top_near;
        double top_tolerance;
    };
    const std::vector<Case> cases = {
        {"not-a-number attack rate counts as 0 V", ug_adsr::PN_ATTACK, nan, fastest - 1, 2.0},
        {"a rate far beyond 10 V is very slow", ug_adsr::PN_ATTACK, 100.0f, -1, 0.0},
        {"a rate far below 0 V is instant", ug_adsr::PN_ATTACK, -100.0f, 0, 0.0},
        {"not-a-number gate is low", ug_adsr::PN_GATE, nan, -1, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnvelopeRig<ug_adsr> rig;
        rig.Set(ug_adsr::PN_SUSTAIN, "10");
        rig.Drive(c.pin, c.value);
        rig.Start();
        rig.RunTo(5000);
        std::vector<float> out = rig.recorder->m_samples;
        EXPECT_TRUE(AllFinite(out));
        const int64_t top = rig.FirstAt(1.0f);
        if (c.top_near < 0)
            EXPECT_EQ(top, -1);
        else
            EXPECT_NEAR(static_cast<double>(top), c.top_near, c.top_tolerance);
        for (float v : out) ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << v;
    }

    // A held level that is not a number is held as 0.
    EnvelopeRig<ug_adsr> rig;
    rig.Set(ug_adsr::PN_DECAY, "0");
    ScriptedSource* sustain = rig.Drive(ug_adsr::PN_SUSTAIN, 0.7f);
    sustain->SetAt(2000, nan);
    rig.Start();
    rig.RunTo(3000);
    EXPECT_EQ(rig.Out(1999), 0.7f);
    EXPECT_EQ(rig.Out(2000), 0.0f);
    EXPECT_TRUE(AllFinite(rig.recorder->m_samples));
}

}  // namespace
