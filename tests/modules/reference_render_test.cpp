// Reference renders of the oscillator, the state-variable filter (alone and
// several in a gang), the envelopes and the VCA: each case is rendered at
// host blocks of 1, 7, 64, 512 and 4096 samples and at 44.1 and 96 kHz, and
// every sample must stay within 1e-6 of the stored render, relative to the
// render's peak. The stored renders were made before the units' routines
// were tuned for speed, so a faster routine that changes the sound fails
// here.
//
// To store fresh references (only after a deliberate change of sound):
//   KV_WRITE_REFERENCES=1 build/tests/modules/test_reference_renders
// writes tests/modules/reference/<case>.bin in the source tree.
//
// File layout (little-endian): "KVREF1\0\0", uint32 variant count V,
// uint32 distinct render count U, uint32 render length N, V uint32 indexes
// (variant -> distinct render), then U x N float32 samples. Variants are in
// the order of kBlocks within kRates; identical renders are stored once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "modules/amplifiers/ug_vca.h"
#include "modules/envelopes/ug_8_stage.h"
#include "modules/envelopes/ug_adsr.h"
#include "modules/filters/ug_filter_sv.h"
#include "modules/oscillators/ug_oscillator2.h"
#include "tests/modules/support/audio_test_support.h"

using namespace kv;
using namespace kv::test;

namespace {

// The position of a block size here, together with the rate's position in kRates, is the key to a
// stored render. Reordering either array pairs new renders with the wrong stored ones, and adding
// an entry makes the count check in the test fail until the references are written again.
constexpr int kBlocks[] = {1, 7, 64, 512, 4096};
constexpr float kRates[] = {44100.0f, 96000.0f};
// Longer than the largest block, so even blocks of 4096 need a second, shorter run of 904 samples
// and state must carry over a block boundary.
constexpr size_t kLength = 5000;
constexpr double kTolerance = 1e-6;
// Exactly eight bytes with no further terminator, so sizeof kMagic is the number of bytes to write
// and to compare.
constexpr char kMagic[8] = {'K', 'V', 'R', 'E', 'F', '1', 0, 0};

constexpr double kPi = 3.141592653589793;

// ---- input signals (functions of the clock, the same at every rate) ------

float Bright(uint32_t t) {
    // A naive saw near 200 Hz at 44.1 kHz plus two sines: energy everywhere.
    const double saw = std::fmod(t * 0.0047, 1.0) - 0.5;
    // The three parts peak at 0.25, 0.2 and 0.05, so the signal stays within about 0.5 either way.
    return static_cast<float>(0.5 * saw + 0.2 * std::sin(0.013 * t) + 0.05 * std::sin(1.9 * t));
}

// Slow sine between lo and hi, period in samples, starting at phase.
std::function<float(uint32_t)> Sweep(float lo, float hi, double period, double phase = 0.0) {
    // Captures by value, because the returned function is called long after Sweep's arguments are
    // gone.
    return [=](uint32_t t) {
        // s runs from 0 to 1. With phase 0 the sweep starts halfway and rising: Sweep(0.2f, 0.95f,
        // 2300.0) gives 0.575 at t = 0 and reaches 0.95 at t = 575, a quarter period later.
        const double s = 0.5 + 0.5 * std::sin(2.0 * kPi * t / period + phase);
        return static_cast<float>(lo + (hi - lo) * s);
    };
}

// The interval is half open: Gate(10, 3500) is high for samples 10 to 3499 and low again at 3500.
std::function<float(uint32_t)> Gate(uint32_t on, uint32_t off) {
    return [=](uint32_t t) { return t >= on && t < off ? 1.0f : 0.0f; };
}

// ---- one unit's render -------------------------------------------------

using Render = std::vector<float>;
using RenderFn = std::function<Render(int block, float rate)>;

// Runs setup before the first sample is rendered, so pin values and sources are in place from the
// start. The result is cut to kLength because all variants of a case must have one length,
// whatever the block size.
template <class T>
Render RenderUnit(int block, float rate, int output, const std::function<void(UnitRig<T>&)>& setup) {
    UnitRig<T> rig(block, rate, output);
    setup(rig);
    rig.Render(kLength);
    return Slice(rig.Samples(), 0, kLength);
}

// Defers the work: nothing is built until the returned function is called, and each call makes a
// new rig. One case can therefore be rendered at every block size and rate without state left over
// from the previous render.
template <class T>
RenderFn Unit(int output, std::function<void(UnitRig<T>&)> setup) {
    return [=](int block, float rate) { return RenderUnit<T>(block, rate, output, setup); };
}

using Osc = ug_oscillator2;
using Svf = ug_filter_sv;

// The case's own setup runs last, so it can replace the defaults set here; osc_pulse_moving_width
// drives the pulse width that was first set to "0". Only the waveform pointer is captured, so it
// must outlive the case, as a string literal does.
RenderFn Oscillator(const char* waveform, std::function<void(UnitRig<Osc>&)> more) {
    return Unit<Osc>(Osc::PN_AUDIO_OUT, [=](UnitRig<Osc>& rig) {
        rig.Set(Osc::PN_WAVEFORM, waveform);
        rig.Set(Osc::PN_PULSE_WIDTH, "0");
        more(rig);
    });
}

// Cases name only the fields they change, and designated initializers must keep the order of
// declaration. A static text is ignored when the function for the same pin is set.
struct FilterSetup {
    int output = Svf::PN_LOW_PASS;
    const char* scale = "0";
    std::function<float(uint32_t)> pitch = {};  // null: static "5"
    std::function<float(uint32_t)> resonance = {};  // null: static "7"
    const char* static_pitch = "5";
    const char* static_resonance = "7";
};

RenderFn Filter(FilterSetup f) {
    return Unit<Svf>(f.output, [=](UnitRig<Svf>& rig) {
        rig.Set(Svf::PN_FREQ_SCALE, f.scale);
        rig.Drive(Svf::PN_SIGNAL)->Stream(0, Bright);
        // An empty std::function tests false, which selects the static text instead of a streaming
        // source.
        if (f.pitch)
            rig.Drive(Svf::PN_PITCH)->Stream(0, f.pitch);
        else
            rig.Set(Svf::PN_PITCH, f.static_pitch);
        if (f.resonance)
            rig.Drive(Svf::PN_RESONANCE)->Stream(0, f.resonance);
        else
            rig.Set(Svf::PN_RESONANCE, f.static_resonance);
    });
}

// Several low-pass filters side by side (the engine computes such filters
// together); the render is their outputs one after another.
RenderFn FilterGang(int voices, const char* scale, bool moving, const char* resonance) {
    // Uses one engine for all voices instead of a UnitRig for each, since filters in separate
    // engines could not be computed together.
    return [=](int block, float rate) {
        TestEngine engine(block);
        engine.app.m_sample_rate = rate;
        std::vector<Recorder*> recorders;
        for (int v = 0; v < voices; ++v) {
            auto* svf = engine.Add<InTestRoot<Svf>>();
            // All voices get the same I/O module and sort order, so these fields do not set one
            // filter apart from the next.
            svf->m_io = engine.root->GetIoModule();
            svf->m_sort_order = kUnitOrder;
            auto* signal = engine.Add<SignalSource>();
            // Gives each voice its own input, so a mix-up between voices changes the render. The
            // scaled clock is truncated to a whole sample: voice 1 at t = 100 reads Bright(101),
            // from 101.3.
            const double detune = 1.0 + 0.013 * v;
            signal->Stream(0, [detune](uint32_t t) { return Bright(static_cast<uint32_t>(t * detune)); });
            ug_base::Connect(signal->GetPlug(SignalSource::PN_OUT), svf->GetPlug(Svf::PN_SIGNAL));
            if (moving) {
                auto* pitch = engine.Add<SignalSource>();
                // The range of the pitch sweep depends on the scale. In both, the period and the
                // starting phase (v radians) differ by voice, so the filters of a gang do not move
                // in step.
                const bool khz = scale[0] == '1';
                pitch->Stream(0, khz ? Sweep(-0.01f, 0.6f, 1700.0 + 90.0 * v, v)
                                     : Sweep(0.2f, 0.95f, 1900.0 + 70.0 * v, v));
                ug_base::Connect(pitch->GetPlug(SignalSource::PN_OUT), svf->GetPlug(Svf::PN_PITCH));
            } else {
                // Spreads the static pitches by half a unit: six voices get 3.0, 3.5 and so on up
                // to 5.5.
                svf->GetPlug(Svf::PN_PITCH)->SetValueFromText(std::to_string(3.0 + 0.5 * v));
            }
            svf->GetPlug(Svf::PN_RESONANCE)->SetValueFromText(resonance);
            svf->GetPlug(Svf::PN_FREQ_SCALE)->SetValueFromText(scale);
            auto* recorder = engine.Add<Recorder>();
            ug_base::Connect(svf->GetPlug(Svf::PN_LOW_PASS), recorder->GetPlug(Recorder::PN_IN));
            recorders.push_back(recorder);
        }
        engine.Start();
        // Shortens the last run so that the clock stops exactly at kLength. With blocks of 512,
        // nine full runs reach 4608 and the last one takes 392. The subtraction cannot wrap,
        // because the loop condition keeps the clock below kLength.
        while (engine.master.SampleClock() < kLength)
            engine.Run(static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(block),
                                                           static_cast<uint32_t>(kLength) - engine.master.SampleClock())));
        // Voices follow in the order they were added, so six of them give 30000 samples. Sample
        // 12000 of a failure report is thus sample 2000 of voice 2, counting from 0.
        Render out;
        for (Recorder* r : recorders) {
            const Render one = r->Samples(0, static_cast<uint32_t>(kLength));
            out.insert(out.end(), one.begin(), one.end());
        }
        return out;
    };
}

// Passing nullptr as the volume makes an empty function and so selects the static gain.
RenderFn Vca(const char* curve, std::function<float(uint32_t)> volume) {
    return Unit<ug_vca>(ug_vca::PN_OUTPUT, [=](UnitRig<ug_vca>& rig) {
        rig.Set(ug_vca::PN_RESPONSE_CURVE, curve);
        rig.Drive(ug_vca::PN_SIGNAL)->Stream(0, Bright);
        if (volume)
            rig.Drive(ug_vca::PN_VOLUME)->Stream(0, volume);
        else
            rig.Set(ug_vca::PN_VOLUME, "7.3");
    });
}

// The name serves as both the reference's file name and the test's name suffix. It must be unique
// and hold only letters, digits and underscores, which GoogleTest demands of parameter names.
struct Case {
    const char* name;
    RenderFn render;
};

// Built on the first call and kept for the whole run, so the references handed out stay valid.
// Tests refer to cases by index but files go by name, so a case may be inserted anywhere without
// touching stored files.
const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        // Oscillator: static and moving pitch, both scales, every table shape.
        {"osc_saw_static", Oscillator("1", [](UnitRig<Osc>& r) { r.Set(Osc::PN_PITCH, "4.3"); })},
        {"osc_saw_moving", Oscillator("1", [](UnitRig<Osc>& r) { r.Drive(Osc::PN_PITCH)->Stream(0, Sweep(0.2f, 0.95f, 2300.0)); })},
        {"osc_ramp_static_khz", Oscillator("2", [](UnitRig<Osc>& r) {
             r.Set(Osc::PN_FREQ_SCALE, "1");
             r.Set(Osc::PN_PITCH, "0.37");
         })},
        {"osc_sine_moving_khz", Oscillator("0", [](UnitRig<Osc>& r) {
             r.Set(Osc::PN_FREQ_SCALE, "1");
             r.Drive(Osc::PN_PITCH)->Stream(0, Sweep(-0.01f, 0.3f, 1800.0));
         })},
        {"osc_triangle_moving", Oscillator("3", [](UnitRig<Osc>& r) { r.Drive(Osc::PN_PITCH)->Stream(0, Sweep(0.3f, 1.0f, 3100.0)); })},
        {"osc_pulse_moving_width", Oscillator("4", [](UnitRig<Osc>& r) {
             r.Set(Osc::PN_PITCH, "4.1");
             // Replaces the static "0" that Oscillator has already set on this pin.
             r.Drive(Osc::PN_PULSE_WIDTH)->Stream(0, Sweep(-0.95f, 0.95f, 1300.0));
         })},
        {"osc_saw_phase_mod", Oscillator("1", [](UnitRig<Osc>& r) {
             r.Drive(Osc::PN_PITCH)->Stream(0, Sweep(0.4f, 0.6f, 2900.0));
             // A period of 37 samples puts the modulation at audio rate, about 1192 Hz at 44.1
             // kHz.
             r.Drive(Osc::PN_PHASE_MOD)->Stream(0, Sweep(-0.5f, 0.5f, 37.0));
         })},
        // State-variable filter: every routine, both scales, low to high resonance.
        {"svf_lp_static", Filter({})},
        {"svf_lp_static_khz", Filter({.scale = "1", .static_pitch = "0.3", .static_resonance = "9.9"})},
        {"svf_lp_moving", Filter({.pitch = Sweep(-0.05f, 1.05f, 2100.0)})},
        {"svf_lp_moving_high_q", Filter({.pitch = Sweep(0.3f, 0.9f, 1700.0), .static_resonance = "9.95"})},
        {"svf_lp_moving_khz", Filter({.scale = "1", .pitch = Sweep(-0.02f, 0.8f, 1900.0)})},
        {"svf_lp_moving_khz_low_q", Filter({.scale = "1", .pitch = Sweep(0.01f, 0.5f, 2500.0), .static_resonance = "1"})},
        {"svf_hp_static", Filter({.output = Svf::PN_HI_PASS, .static_pitch = "6"})},
        {"svf_bp_moving_both", Filter({.output = Svf::PN_BAND_PASS,
                                       .pitch = Sweep(0.2f, 0.9f, 2300.0),
                                       .resonance = Sweep(-0.1f, 1.1f, 1400.0)})},
        {"svf_br_moving_khz", Filter({.output = Svf::PN_BAND_REJECT, .scale = "1", .pitch = Sweep(0.0f, 0.7f, 2000.0)})},
        {"svf_gang_static", FilterGang(6, "0", false, "7")},
        {"svf_gang_moving", FilterGang(6, "0", true, "7")},
        {"svf_gang_moving_khz", FilterGang(7, "1", true, "8.5")},
        // Envelopes: static and streaming rates, levels, gate and overall level.
        {"adsr_static", Unit<ug_adsr>(ug_adsr::PN_SIGNAL_OUT, [](UnitRig<ug_adsr>& r) {
             // The gate falls at 3000, which leaves 2000 samples of the render for what follows
             // the gate's end.
             r.Drive(ug_adsr::PN_GATE)->Hold(0, 0.0f)->Hold(10, 1.0f)->Hold(3000, 0.0f);
             r.Set(ug_adsr::PN_ATTACK, "1.5");
             r.Set(ug_adsr::PN_DECAY, "2.5");
             r.Set(ug_adsr::PN_SUSTAIN, "6");
             r.Set(ug_adsr::PN_RELEASE, "2");
         })},
        {"adsr_moving", Unit<ug_adsr>(ug_adsr::PN_SIGNAL_OUT, [](UnitRig<ug_adsr>& r) {
             r.Drive(ug_adsr::PN_GATE)->Stream(0, Gate(10, 3500));
             r.Drive(ug_adsr::PN_ATTACK)->Stream(0, Sweep(0.1f, 0.25f, 900.0));
             r.Drive(ug_adsr::PN_DECAY)->Stream(0, Sweep(0.2f, 0.35f, 1100.0));
             r.Drive(ug_adsr::PN_SUSTAIN)->Stream(0, Sweep(0.3f, 0.7f, 700.0));
             r.Drive(ug_adsr::PN_RELEASE)->Stream(0, Sweep(0.15f, 0.25f, 800.0));
             r.Drive(ug_adsr::PN_OVERALL_LEVEL)->Stream(0, Sweep(0.5f, 1.0f, 600.0));
         })},
        {"env8_static", Unit<ug_8_stage>(ug_8_stage::PN_SIGNAL_OUT, [](UnitRig<ug_8_stage>& r) {
             r.Drive(ug_8_stage::PN_GATE)->Hold(0, 0.0f)->Hold(5, 1.0f)->Hold(2600, 0.0f);
             const char* levels[] = {"10", "3", "7", "-2", "5", "8", "1", "0"};
             for (int k = 0; k < 8; ++k) {
                 // Rate and level pins alternate, hence the step of two: k = 3 sets the pin at
                 // PN_RATE_0 + 6 to 1.75.
                 r.Set(ug_8_stage::PN_RATE_0 + 2 * k, std::to_string(1.0 + 0.25 * k));
                 r.Set(ug_8_stage::PN_LEVEL_0 + 2 * k, levels[k]);
             }
             r.Set(ug_8_stage::PN_SUS_SEG, "4");
             r.Set(ug_8_stage::PN_END_SEG, "7");
         })},
        {"env8_moving", Unit<ug_8_stage>(ug_8_stage::PN_SIGNAL_OUT, [](UnitRig<ug_8_stage>& r) {
             r.Drive(ug_8_stage::PN_GATE)->Stream(0, Gate(5, 2900));
             for (int k = 0; k < 8; ++k) {
                 r.Drive(ug_8_stage::PN_RATE_0 + 2 * k)->Stream(0, Sweep(0.05f, 0.2f, 500.0 + 40.0 * k, k));
                 // Odd stages stream their level while even ones hold a static one, so both kinds
                 // meet within one envelope.
                 if (k % 2)
                     r.Drive(ug_8_stage::PN_LEVEL_0 + 2 * k)->Stream(0, Sweep(-0.3f, 1.0f, 650.0 + 30.0 * k, k));
                 else
                     r.Set(ug_8_stage::PN_LEVEL_0 + 2 * k, std::to_string(k));
             }
             r.Drive(ug_8_stage::PN_OVERALL_LEVEL)->Stream(0, Sweep(0.7f, 1.0f, 450.0));
             r.Set(ug_8_stage::PN_SUS_SEG, "3");
             r.Set(ug_8_stage::PN_END_SEG, "7");
         })},
        // VCA: every curve with a streaming volume (0 .. beyond 10 V and below 0), and a static gain.
        {"vca_linear_moving", Vca("2", Sweep(-0.1f, 1.1f, 1500.0))},
        {"vca_db_moving", Vca("0", Sweep(-0.1f, 1.2f, 1700.0))},
        {"vca_exp_moving", Vca("1", Sweep(-0.1f, 1.2f, 1300.0))},
        {"vca_db_static", Vca("0", nullptr)},
    };
    return cases;
}

// ---- storage -----------------------------------------------------------

struct Stored {
    // One entry per variant, giving its position in renders.
    std::vector<uint32_t> index;
    std::vector<Render> renders;
};

std::string ReferencePath(const std::string& name) {
    return std::string(KV_SOURCE_DIR) + "/tests/modules/reference/" + name + ".bin";
}

// Returns void because ASSERT_TRUE leaves the function with a plain return. Needs at least one
// variant, all of equal length, since the header takes the length from the first and the
// comparison below relies on it.
void WriteReference(const std::string& path, const std::vector<Render>& variants) {
    Stored s;
    for (const Render& r : variants) {
        // Compares bits, not values, so 0.0 and -0.0 count as different. If all ten variants
        // match, one render is stored with ten indexes of 0.
        size_t k = 0;
        while (k < s.renders.size() && std::memcmp(s.renders[k].data(), r.data(), r.size() * sizeof(float)) != 0) ++k;
        if (k == s.renders.size()) s.renders.push_back(r);
        s.index.push_back(static_cast<uint32_t>(k));
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(out) << path;
    const uint32_t header[] = {static_cast<uint32_t>(variants.size()), static_cast<uint32_t>(s.renders.size()),
                               static_cast<uint32_t>(variants[0].size())};
    out.write(kMagic, sizeof kMagic);
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    out.write(reinterpret_cast<const char*>(s.index.data()), static_cast<std::streamsize>(s.index.size() * 4));
    for (const Render& r : s.renders)
        out.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size() * sizeof(float)));
    ASSERT_TRUE(out.good()) << path;
}

// Returns false if the file is absent, too short or inconsistent. The contents of variants are
// only meaningful when it returns true.
bool ReadReference(const std::string& path, std::vector<Render>& variants) {
    std::ifstream in(path, std::ios::binary);
    char magic[8];
    uint32_t header[3];
    if (!in.read(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0) return false;
    if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return false;
    const uint32_t count = header[0], distinct = header[1], length = header[2];
    // Checks the counts before they size any vector, so a damaged header cannot ask for a huge
    // allocation. The ten variants in use are well below the limit of 64.
    if (count > 64 || distinct > count || length > (1u << 24)) return false;
    std::vector<uint32_t> index(count);
    if (!in.read(reinterpret_cast<char*>(index.data()), count * 4)) return false;
    std::vector<Render> renders(distinct, Render(length));
    for (Render& r : renders)
        if (!in.read(reinterpret_cast<char*>(r.data()), length * sizeof(float))) return false;
    variants.clear();
    for (uint32_t k : index) {
        if (k >= distinct) return false;
        variants.push_back(renders[k]);
    }
    return true;
}

class ReferenceRender : public ::testing::TestWithParam<size_t> {};

TEST_P(ReferenceRender, StaysWithinOnePpmOfTheStoredRender) {
    const Case& c = Cases()[GetParam()];
    std::vector<Render> got;
    std::vector<std::string> labels;
    // Variant v is five times the rate's position plus the block's: v = 7 is 96 kHz with blocks of
    // 64.
    for (float rate : kRates) {
        for (int block : kBlocks) {
            got.push_back(c.render(block, rate));
            labels.push_back("block " + std::to_string(block) + " at " + std::to_string(static_cast<int>(rate)) + " Hz");
        }
    }
    const std::string path = ReferencePath(c.name);
    const char* write = std::getenv("KV_WRITE_REFERENCES");
    // Only the first character counts, so an empty value or "0" still compares.
    if (write && *write == '1') {
        WriteReference(path, got);
        // Leaves the test here, so a run that writes references is reported as skipped, not as
        // passed.
        GTEST_SKIP() << "wrote " << path;
    }
    std::vector<Render> want;
    ASSERT_TRUE(ReadReference(path, want)) << "cannot read " << path;
    ASSERT_EQ(want.size(), got.size());
    for (size_t v = 0; v < got.size(); ++v) {
        SCOPED_TRACE(labels[v]);
        const Render& w = want[v];
        const Render& g = got[v];
        ASSERT_EQ(w.size(), g.size());
        double peak = 0.0;
        for (float x : w) peak = std::max(peak, static_cast<double>(std::fabs(x)));
        // A peak of zero would make the limit zero and the division in the message below
        // meaningless.
        ASSERT_GT(peak, 0.0) << "a reference render is silent";
        const double limit = kTolerance * peak;
        double worst = 0.0;
        size_t worst_at = 0;
        for (size_t i = 0; i < w.size(); ++i) {
            const double d = std::fabs(static_cast<double>(g[i]) - static_cast<double>(w[i]));
            // Written as a negation because every comparison with NaN is false. NaN is kept as
            // infinity: were worst itself NaN, the next ordinary difference would replace it and
            // hide the failure.
            if (!(d <= worst)) {  // NaN counts as worst
                worst = std::isnan(d) ? INFINITY : d;
                worst_at = i;
            }
        }
        // EXPECT rather than ASSERT, so the remaining block sizes and rates are still compared and
        // show whether a deviation depends on them.
        EXPECT_LE(worst, limit) << "sample " << worst_at << ": got " << g[worst_at] << ", stored " << w[worst_at]
                                << " (peak " << peak << ", off by " << worst / peak << " of it)";
    }
}

// The range follows the size of the table, so a new case is picked up by itself, but it fails
// until its reference has been written.
INSTANTIATE_TEST_SUITE_P(Units, ReferenceRender, ::testing::Range<size_t>(0, Cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) { return std::string(Cases()[info.param].name); });

}  // namespace
