// Stored modules whose plug lists a damaged or hand-edited document changed:
// plugs missing, in another order or repeated, and plugs of pins the type
// does not have. The plug-in loads each such patch and plays it through its
// effect record: units find their plugs by pin whatever the stored order, a
// missing pin plays at its default, extra plugs are ignored.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "document/modules/cug.h"
#include "document/modules/plug2.h"
#include "platform/messages/message_sink.h"
#include "tests/plugin/in_process_effect.h"
#include "tests/plugin/vst_effect_fixture.h"

namespace kv {
namespace {

using namespace vst2;

constexpr float kRate = 48000.0f;
constexpr int32_t kBlock = 64;

intptr_t HostCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// The plug list of a module as a test arranges it for a damaged file.
struct PlugList : CUG {
    static std::vector<CPlug2*>& Of(CUG* module) { return module->*(&PlugList::m_plugs); }
};

enum class Damage { None, Reversed, FirstOnly, Extra };

// Changes the plug list of the module the way a damaged document stores it.
void Apply(Damage damage, CUG* module) {
    std::vector<CPlug2*>& plugs = PlugList::Of(module);
    switch (damage) {
        case Damage::None: break;
        case Damage::Reversed: std::reverse(plugs.begin(), plugs.end()); break;
        case Damage::FirstOnly:
            while (plugs.size() > 1) module->DeletePlug(plugs.back());
            break;
        case Damage::Extra: {
            // A second plug of the first pin, with a value of its own, and
            // a plug of a pin the type does not have.
            auto* again = new CPlug2(module, plugs.front()->GetPinIndex());
            again->SetValueText("3");
            plugs.push_back(again);
            plugs.push_back(new CPlug2(module, 99));
            break;
        }
    }
}

// One patch per unit type: the module under test ("Unit") wired to the host
// outputs, fed where it has inputs.
struct UnitCase {
    const char* type;
    std::function<CUG*(test::PluginPatch&)> build;  // answers the module under test
    bool silent = false;  // plays zeros when intact (no notes reach it)
};

CUG* Fed(test::PluginPatch& patch, const std::string& type, const std::string& input,
         const std::vector<std::string>& outputs) {
    CUG* source = patch.Add("Oscillator", "Source");
    test::PlugOf(source, "Pitch")->SetValueText("3");
    CUG* unit = patch.Add(type, "Unit");
    EXPECT_NE(test::PlugOf(source, "Audio Out")->ConnectTo(test::PlugOf(unit, input)), nullptr);
    for (const std::string& output : outputs) patch.ToHost(unit, output);
    return unit;
}

const std::vector<UnitCase>& UnitCases() {
    static const std::vector<UnitCase> cases = {
        {"Oscillator",
         [](test::PluginPatch& patch) {
             CUG* unit = patch.Add("Oscillator", "Unit");
             test::PlugOf(unit, "Pitch")->SetValueText("4");
             test::PlugOf(unit, "Waveform")->SetValueText("0");
             patch.ToHost(unit, "Audio Out");
             return unit;
         }},
        {"SV Filter",
         [](test::PluginPatch& patch) {
             CUG* unit = Fed(patch, "SV Filter", "Signal", {"Low Pass", "Band Pass"});
             test::PlugOf(unit, "Resonance")->SetValueText("7");
             return unit;
         }},
        {"ADSR",
         [](test::PluginPatch& patch) {
             CUG* unit = patch.Add("ADSR", "Unit");
             test::PlugOf(unit, "Attack")->SetValueText("2");
             test::PlugOf(unit, "Sustain")->SetValueText("4");
             patch.ToHost(unit, "Signal Out");
             return unit;
         }},
        {"8 Stage Env",
         [](test::PluginPatch& patch) {
             CUG* unit = patch.Add("8 Stage Env", "Unit");
             patch.ToHost(unit, "Signal Out");
             return unit;
         }},
        {"VCA",
         [](test::PluginPatch& patch) {
             CUG* unit = Fed(patch, "VCA", "Signal", {"Output"});
             test::PlugOf(unit, "Volume")->SetValueText("6");
             return unit;
         }},
        {"Midi to CV",
         [](test::PluginPatch& patch) {
             CUG* unit = patch.Add("Midi to CV", "Unit");
             patch.FromHost(unit, "MIDI In");
             patch.ToHost(unit, "Pitch");
             patch.ToHost(unit, "Gate");
             return unit;
         },
         true},
        {"Slider",
         [](test::PluginPatch& patch) {
             CUG* unit = patch.Add("Slider", "Unit");
             test::PlugOf(unit, "Lo Value")->SetValueText("2");
             patch.ToHost(unit, "Signal Out");
             return unit;
         }},
    };
    return cases;
}

class DamagedPlugs : public ::testing::Test, protected test::InProcessEffect {
protected:
    static void SetUpTestSuite() { AttachModuleDatabase("/tmp/kv-damaged-plugs-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }
    ~DamagedPlugs() override { Close(); }

    // The patch of the case with the damage applied, loaded by the plug-in
    // and played: every output's samples of `blocks` blocks, one after the
    // other; the host output count in `outputs`.
    std::vector<float> Play(const UnitCase& c, Damage damage, int32_t& outputs, int blocks = 24) {
        std::vector<uint8_t> document;
        {
            test::PluginPatch patch("Damaged");
            CUG* unit = c.build(patch);
            Apply(damage, unit);
            document = patch.Write();
        }
        const std::string path = m_dir.File(std::string("Damaged") + std::to_string(++m_count) + ".so");
        EXPECT_TRUE(test::WriteBytes(platform::DataFilePathFor(path), document));
        Open(&HostCallback, path, kRate, kBlock);
        outputs = m_record->numOutputs;
        // A slider plays what the host sets.
        for (int32_t i = 0; i < m_record->numParams; ++i) SetParameter(i, 0.5f);
        Resume();
        std::vector<float> samples;
        test::Channels in(2, kBlock);
        for (int b = 0; b < blocks; ++b) {
            test::Channels out(outputs, kBlock, 9.0f);
            m_record->processReplacing(m_record, in.Ptr(), out.Ptr(), kBlock);
            for (const std::vector<float>& channel : out.data) samples.insert(samples.end(), channel.begin(), channel.end());
        }
        Suspend();
        Close();
        return samples;
    }

    platform::MessageRecorder m_messages;
    test::TempDir m_dir{"kv-damaged-plugs-"};
    int m_count = 0;
};

// Reordered plugs and extra plugs change nothing that plays; a module that
// keeps only its first plug plays with the other pins at their defaults.
TEST_F(DamagedPlugs, EveryUnitPlaysWhateverItsStoredPlugList) {
    for (const UnitCase& c : UnitCases()) {
        SCOPED_TRACE(c.type);
        int32_t outputs = 0;
        const std::vector<float> intact = Play(c, Damage::None, outputs);
        ASSERT_GT(outputs, 0);
        if (!c.silent)
            ASSERT_TRUE(std::any_of(intact.begin(), intact.end(), [](float s) { return s != 0.0f; }))
                << "the intact patch plays nothing";
        for (Damage damage : {Damage::Reversed, Damage::Extra}) {
            SCOPED_TRACE(damage == Damage::Reversed ? "reversed" : "extra plugs");
            int32_t damaged_outputs = 0;
            const std::vector<float> played = Play(c, damage, damaged_outputs);
            EXPECT_EQ(damaged_outputs, outputs);
            EXPECT_EQ(played, intact);
        }
        SCOPED_TRACE("first plug only");
        int32_t first_outputs = 0;
        const std::vector<float> played = Play(c, Damage::FirstOnly, first_outputs);
        EXPECT_TRUE(std::all_of(played.begin(), played.end(), [](float s) { return std::isfinite(s); }));
    }
}

// The default a missing pin takes is its own: an ADSR that keeps only its
// gate plays the envelope of the default settings, as a new ADSR does.
TEST_F(DamagedPlugs, AMissingPinPlaysAtItsDefault) {
    const UnitCase fresh{"ADSR", [](test::PluginPatch& patch) {
                             CUG* unit = patch.Add("ADSR", "Unit");
                             patch.ToHost(unit, "Signal Out");
                             return unit;
                         }};
    // Stored with only the gate and the output: every other pin is missing.
    const UnitCase gate_and_output{"ADSR", [](test::PluginPatch& patch) {
                                       CUG* unit = patch.Add("ADSR", "Unit");
                                       patch.ToHost(unit, "Signal Out");
                                       std::vector<CPlug2*>& plugs = PlugList::Of(unit);
                                       for (CPlug2* plug : std::vector<CPlug2*>(plugs))
                                           if (plug->GetName() != "Gate" && plug->GetName() != "Signal Out")
                                               unit->DeletePlug(plug);
                                       EXPECT_EQ(plugs.size(), 2u);
                                       return unit;
                                   }};
    int32_t outputs = 0;
    const std::vector<float> expected = Play(fresh, Damage::None, outputs, 200);
    ASSERT_EQ(outputs, 1);
    EXPECT_EQ(Play(gate_and_output, Damage::None, outputs, 200), expected);
}

}  // namespace
}  // namespace kv
