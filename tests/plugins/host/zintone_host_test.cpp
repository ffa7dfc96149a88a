// The real zintone.so built by this repository, as the engine meets it:
// loaded from disk, bound, queried for its pins, its library freed, loaded
// again for a unit, opened and run through the engine master in sub-blocks,
// with its output measured.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tests/engine/support/test_engine.h"
#include "tests/plugins/classic_test_host.h"
#include "tests/plugins/host/host_test_support.h"

using namespace kv;
using namespace kv::test;

namespace {

std::unique_ptr<Module_Info_Plugin> ZintoneType() {
    return std::make_unique<Module_Info_Plugin>(KV_ZINTONE_PATH, "zintone", "Oscillators", MTF_STRUCTURE, "", 126);
}

bool LibraryMapped(const char* path) {
    void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

}  // namespace

TEST(ZintoneHost, IsQueriedForNameIdAndPins) {
    auto type = ZintoneType();
    EXPECT_EQ(type->GetStoredName(), "Zintone");
    EXPECT_EQ(type->GetId(), "zrmaker Zintone v 1.0");
    EXPECT_EQ(type->GetAbout().rfind("Zintone v 1.0\n", 0), 0u);
    EXPECT_EQ(type->GetMenuGroup(), "Oscillators");
    EXPECT_EQ(type->GetUnitFlags(), 0);
    struct Pin {
        const char* name;
        int32_t direction, datatype;
        const char* default_text;
        const char* type_text;
    };
    const Pin expected[] = {
        {"Pitch", DR_IN, DT_AUDIO, "5", ""},
        {"Signal Out", DR_OUT, DT_AUDIO, "0", ""},
        {"Freq Scale", DR_PARAMETER, DT_ENUM, "0", "1 Volt/Octave,1 Volt/kHz"},
    };
    const auto& pins = type->GetPins();
    ASSERT_EQ(pins.size(), std::size(expected));
    for (size_t i = 0; i < pins.size(); ++i) {
        EXPECT_EQ(pins[i].GetName(), expected[i].name);
        EXPECT_EQ(pins[i].GetDirection(), expected[i].direction) << expected[i].name;
        EXPECT_EQ(pins[i].GetDatatype(), expected[i].datatype) << expected[i].name;
        EXPECT_EQ(pins[i].GetDefault(), expected[i].default_text) << expected[i].name;
        EXPECT_EQ(pins[i].GetEnumList(), expected[i].type_text) << expected[i].name;
    }
}

// Load, query, unload, then use the type: its pins hold no address of the
// abandoned query instance or of the unmapped library, and a unit made
// afterwards loads the library again and lists the same pins.
TEST(ZintoneHost, PinListOutlivesTheQueryAndTheLibrary) {
    ASSERT_FALSE(LibraryMapped(KV_ZINTONE_PATH));
    auto type = ZintoneType();
    EXPECT_FALSE(type->IsLoaded());
    EXPECT_FALSE(LibraryMapped(KV_ZINTONE_PATH));  // really unmapped

    const std::vector<InterfaceObject> copy = type->GetPins();
    std::string names;
    for (const InterfaceObject& pin : copy) {
        EXPECT_EQ(pin.GetVariable(), nullptr) << pin.GetName();
        EXPECT_EQ(pin.m_buffer_address, nullptr) << pin.GetName();
        names += pin.GetName() + "|" + pin.GetDefault() + "|" + pin.GetEnumList() + ";";
    }
    EXPECT_EQ(names, "Pitch|5|;Signal Out|0|;Freq Scale|0|1 Volt/Octave,1 Volt/kHz;");

    std::unique_ptr<ug_base> unit(type->CreateUnit());
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(LibraryMapped(KV_ZINTONE_PATH));
    std::vector<InterfaceObject> listed;
    unit->ListInterface(listed);
    ASSERT_EQ(listed.size(), copy.size());
    for (size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(listed[i].GetName(), copy[i].GetName());
    EXPECT_NE(listed[0].m_buffer_address, nullptr);  // the live unit's own instance
    unit->Close();
    unit.reset();
    type.reset();
    EXPECT_FALSE(LibraryMapped(KV_ZINTONE_PATH));
}

// Pitch 5 V asks for 440 Hz and 6 V for 880 Hz (1 V per octave). Host
// blocks of odd sizes make spans that start inside sub-blocks: a wrong
// buffer offset would tear the wave apart.
TEST(ZintoneHost, PlaysASineAtThePitchItsInputAsksFor) {
    auto type = ZintoneType();
    TestEngine engine(96);
    const double rate = engine.app.m_sample_rate;
    const uint32_t switch_at = 24000;  // half a second
    auto* pitch = engine.Add<StepSource>(0.5f, 0.6f, switch_at);
    auto* zintone = engine.Add<BoundPlugin>(type.get());
    auto* out = engine.Add<Recorder>();
    ASSERT_TRUE(zintone->m_bound);
    ASSERT_NE(ug_base::Connect(pitch->GetPlug(0), zintone->GetPlug(0)), nullptr);
    ASSERT_NE(ug_base::Connect(zintone->GetPlug(1), out->GetPlug(0)), nullptr);
    out->m_samples.reserve(2 * switch_at);
    engine.Start();
    const int blocks[] = {128, 37, 96, 500, 1, 255};
    for (size_t i = 0; out->m_samples.size() < 2 * switch_at; ++i) engine.Run(blocks[i % std::size(blocks)]);

    const std::vector<float>& s = out->m_samples;
    const std::vector<float> low(s.begin(), s.begin() + switch_at);
    const std::vector<float> high(s.begin() + switch_at, s.begin() + 2 * switch_at);
    EXPECT_NEAR(MeasureFrequencyHz(low, rate, 10), 440.0, 0.2);
    EXPECT_NEAR(MeasureFrequencyHz(high, rate, 10), 880.0, 0.2);
    EXPECT_NEAR(PeakLevel(low), 0.5, 0.005);
    EXPECT_NEAR(PeakLevel(high), 0.5, 0.005);
    // No tear anywhere: a step never exceeds what the sine at 880 Hz allows.
    const double max_step = 0.5 * 2.0 * M_PI * 880.0 / rate * 1.01;
    for (size_t i = 1; i < 2 * switch_at; ++i)
        ASSERT_LE(std::fabs(s[i] - s[i - 1]), max_step) << "at sample " << i;
}
