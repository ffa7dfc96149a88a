// What the one-pole, all-pass, four-pole and equaliser filters share: no
// denormal numbers or NaN once a sound dies away, control values that are
// not finite read as 0 V, and input samples that are not finite are
// forgotten at the next check.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "modules/filters/ug_filter_1pole.h"
#include "modules/filters/ug_filter_allpass.h"
#include "modules/filters/ug_filter_biquad.h"
#include "modules/filters/ug_filter_eq_parametric.h"
#include "tests/modules/filters/filter_rig.h"

using namespace kv;
using namespace kv::test;

namespace {

template <class T>
constexpr bool kHasResonance = requires { T::PN_RESONANCE; };
template <class T>
constexpr bool kHasBoost = requires { T::PN_BOOST_CUT; };

struct Controls {
    WaveFn signal;
    float pitch = 0.5f;
    float resonance = 0.7f;
    float boost = 0.3f;
    bool streams = false;  // the controls stream (constant streams)
    const char* scale = "0";
    int samples = 48000;
};

template <class T>
std::vector<float> Render(const Controls& c) {
    FilterRig<T> rig;
    rig.Set(T::PN_FREQ_SCALE, c.scale);
    rig.Drive(T::PN_SIGNAL)->Stream(0, c.signal);
    auto drive = [&](int pin, float v) {
        if (c.streams)
            rig.Drive(pin)->Stream(0, [v](uint32_t) { return v; });
        else
            rig.Drive(pin)->Hold(0, v);
    };
    drive(T::PN_PITCH, c.pitch);
    if constexpr (kHasResonance<T>) drive(T::PN_RESONANCE, c.resonance);
    if constexpr (kHasBoost<T>) drive(T::PN_BOOST_CUT, c.boost);
    return rig.RunTo(static_cast<size_t>(c.samples));
}

struct Unit {
    std::string name;
    std::function<std::vector<float>(const Controls&)> render;
    bool resonance;
    bool boost;
};
const std::vector<Unit>& Units() {
    static const std::vector<Unit> units = {
        {"one-pole low pass", Render<ug_filter_1pole>, false, false},
        {"one-pole high pass", Render<ug_filter_1pole_hp>, false, false},
        {"all-pass", Render<ug_filter_allpass>, true, false},
        {"four-pole", Render<ug_filter_biquad>, true, false},
        {"equaliser", Render<ug_filter_eq_parametric>, true, true},
    };
    return units;
}

// Noise, then a streaming silence (so nothing settles): the outputs decay
// without passing through denormal numbers. (The anti-denormal step leaves
// a state far below audibility, not always 0.)
TEST(FilterFamily, DecayNeverGivesDenormalsOrNaN) {
    for (const Unit& u : Units()) {
        for (const float pitch : {0.1f, 0.5f, 0.8f, 0.95f}) {
            SCOPED_TRACE(u.name + " at " + std::to_string(pitch * 10) + " V");
            Controls c;
            c.resonance = pitch == 0.8f ? 0.1f : 0.7f;
            const WaveFn noise = NoiseWave(0.5);
            c.signal = [noise](uint32_t t) { return t < 2000 ? noise(t) : 0.0f; };
            c.pitch = pitch;
            c.samples = 96000;
            const std::vector<float> out = u.render(c);
            for (uint32_t t = 0; t < out.size(); ++t) {
                ASSERT_FALSE(IsSubnormal(out[t])) << t;
                ASSERT_TRUE(std::isfinite(out[t])) << t;
            }
            EXPECT_LT(std::fabs(out.back()), 1e-15f);
        }
    }
}

// "Pitch", "Resonance" or "Boost/Cut" values that are not finite read as 0 V,
// static or streaming, in both scales.
TEST(FilterFamily, NonFiniteControlsReadAsZeroVolts) {
    for (const Unit& u : Units()) {
        for (const bool streams : {false, true}) {
            for (const char* scale : {"0", "1"}) {
                for (const float bad : {kNaN, kInf, -kInf}) {
                    for (int control = 0; control < 3; ++control) {
                        if ((control == 1 && !u.resonance) || (control == 2 && !u.boost)) continue;
                        SCOPED_TRACE(u.name + ", control " + std::to_string(control) + " = " + std::to_string(bad) +
                                     (streams ? ", streaming" : "") + ", scale " + scale);
                        Controls c;
                        c.signal = NoiseWave();
                        c.streams = streams;
                        c.scale = scale;
                        c.samples = 4000;
                        Controls zero = c;
                        float* pin[] = {&c.pitch, &c.resonance, &c.boost};
                        float* zero_pin[] = {&zero.pitch, &zero.resonance, &zero.boost};
                        *pin[control] = bad;
                        *zero_pin[control] = 0.0f;
                        const std::vector<float> out = u.render(c);
                        EXPECT_EQ(out, u.render(zero));
                    }
                }
            }
        }
    }
}

// A NaN or infinite input sample makes the states non-finite; the next check
// (one second after the last "Signal" change) clears them.
TEST(FilterFamily, NonFiniteInputIsForgottenAtTheNextCheck) {
    for (const Unit& u : Units()) {
        for (const float bad : {kNaN, kInf}) {
            SCOPED_TRACE(u.name + " " + std::to_string(bad));
            Controls c;
            const WaveFn noise = NoiseWave();
            c.signal = [=](uint32_t t) { return t == 1000 ? bad : noise(t); };
            c.samples = 3 * 48000;
            const std::vector<float> out = u.render(c);
            EXPECT_FALSE(std::isfinite(out[1000]) && std::isfinite(out[1001]) && std::isfinite(out[1002]));
            for (uint32_t t = 48000 + 2; t < out.size(); ++t) ASSERT_TRUE(std::isfinite(out[t])) << t;
        }
    }
}

}  // namespace
