// The Controllers unit: channel pressure, pitch bend and chosen controllers
// from MIDI words to control voltages, each gliding over a sixtieth of a
// second at 44.1 kHz, the unit asleep once all have settled.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "modules/midi/ug_midi_controllers.h"
#include "tests/modules/midi/midi_units_fixture.h"

using namespace kv;
using namespace kv::test;

namespace {

// Plays scripted MIDI words through one unit and reads its outputs back sample by sample from a
// probe. Each test builds a ControllersRig, which wires the chain and types the controller
// numbers, then queues words with Send and runs the engine long enough for the glide to end.
// Levels are fractions of 10 V, and 16256 is 127 * 128, so a high byte of 127 with a low byte of 0
// gives exactly 1.0. kGlide holds only at the 44100 Hz the rig sets.
constexpr uint32_t kGlide = 735;  // 44100 / 60

// MIDI script -> Controllers -> a probe on Controller 1 (In0), Bender (In1),
// Aftertouch (In2) and Controller 2 (In3).
struct ControllersRig {
    ControllersRig() : e(1) {
        e.app.m_sample_rate = 44100.0f;
        midi = e.Add<MidiScript>();
        unit = e.Add<ug_midi_controllers>();
        probe = e.Add<VoiceProbe>();
        NotesEngine::Wire(midi, MidiScript::PN_MIDI_OUT, unit, ug_midi_controllers::PN_MIDI_IN_FIRST);
        NotesEngine::Wire(unit, ug_midi_controllers::PN_CONTROLLER1, probe, 0);
        NotesEngine::Wire(unit, ug_midi_controllers::PN_BENDER, probe, 1);
        NotesEngine::Wire(unit, ug_midi_controllers::PN_AFTERTOUCH, probe, 2);
        NotesEngine::Wire(unit, ug_midi_controllers::PN_CONTROLLER1 + 1, probe, 3);
        // The pins' defaults, as the document gives them: controllers 1 to 4.
        for (int k = 0; k < 4; ++k) Type(k, std::to_string(k + 1).c_str());
    }
    // k counts from 0, so Type(0, "7") makes the first controller output follow controller 7. The
    // text "-1" selects no controller.
    void Type(int k, const char* controller) {
        unit->GetPlug(ug_midi_controllers::PN_TYPE1 + k)->SetValueFromText(controller);
    }
    float At(int input, uint32_t t) const { return probe->At(input, t); }
    NotesEngine e;
    MidiScript* midi;
    ug_midi_controllers* unit;
    VoiceProbe* probe;
};

TEST(Controllers, AControllerGlidesToItsValueOverASixtiethOfASecond) {
    ControllersRig rig;
    rig.Type(0, "7");
    rig.midi->Send(100, ControllerWord(0, 7, 100));
    rig.e.Start();
    rig.e.RunTo(3000);
    const float target = 100.0f * 128.0f / 16256.0f;
    EXPECT_EQ(rig.At(0, 99), 0.0f);
    EXPECT_GT(rig.At(0, 101), 0.0f);
    // Counting sample 100 as the first of 735, the glide ends on sample 834: 833 is still short of
    // the target and 834 must equal it exactly, with no rounding left over.
    EXPECT_LT(rig.At(0, 100 + kGlide - 2), target);
    EXPECT_NEAR(rig.At(0, 100 + kGlide / 2), target / 2, target / 100);
    EXPECT_EQ(rig.At(0, 100 + kGlide - 1), target);
    EXPECT_EQ(rig.At(0, 2000), target);
    // Settled: the unit has left the active list.
    EXPECT_TRUE(rig.unit->m_suspended || rig.unit->IsSleeping());
}

TEST(Controllers, MessagesBecomeTheirVoltages) {
    struct Case {
        const char* what;
        std::vector<int32_t> words;  // sent 2000 samples apart
        int input;
        float value;
        const char* type = "1";  // the first output's controller
    };
    // A low byte alone must be remembered until its high byte comes: 5 on controller 33, then 127
    // on controller 1, gives (16256 + 5) / 16256, slightly above 1.0. The bend centre case first
    // bends to the bottom, so its 0 V is a real return and not just the starting level.
    const std::vector<Case> cases = {
        {"LSB after MSB sets the low bits", {ControllerWord(0, 1, 64), ControllerWord(0, 33, 127)}, 0,
         (64 * 128 + 127) / 16256.0f},
        {"controller 0's LSB is 32", {ControllerWord(0, 0, 64), ControllerWord(0, 32, 127)}, 0,
         (64 * 128 + 127) / 16256.0f, "0"},
        {"controller 31's LSB is 63", {ControllerWord(0, 31, 64), ControllerWord(0, 63, 127)}, 0,
         (64 * 128 + 127) / 16256.0f, "31"},
        {"controller 31 keeps its LSB", {ControllerWord(0, 63, 5), ControllerWord(0, 31, 127)}, 0,
         (127 * 128 + 5) / 16256.0f, "31"},
        {"controller 32 has no LSB in 64", {ControllerWord(0, 32, 64), ControllerWord(0, 64, 127)}, 0,
         64 * 128 / 16256.0f, "32"},
        {"MSB keeps the low bits", {ControllerWord(0, 33, 5), ControllerWord(0, 1, 127)}, 0,
         (127 * 128 + 5) / 16256.0f},
        {"a second type follows its own controller", {ControllerWord(0, 2, 127)}, 3, 1.0f},
        {"bend centre is 0 V", {BendWord(0, 0, 0), BendWord(0, 0, 64)}, 1, 0.0f},
        {"bend bottom is -10 V", {BendWord(0, 0, 0)}, 1, -1.0f},
        {"bend top is 8191/8192 of 10 V", {BendWord(0, 127, 127)}, 1, 8191.0f / 8192.0f},
        {"pressure", {PressureWord(0, 127)}, 2, 1.0f},
        {"another channel changes nothing", {ControllerWord(1, 1, 127), BendWord(3, 0, 0)}, 0, 0.0f},
        {"poly pressure and notes change nothing", {MidiWord(0xA0, 1, 127), NoteOnWord(0, 1, 127)}, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ControllersRig rig;
        rig.Type(0, c.type);
        // Words go out at 10, 2010 and so on, and t ends 2000 samples after the last one. With one
        // word the output is read at 2010, well past the 735 samples of glide.
        uint32_t t = 10;
        for (int32_t w : c.words) {
            rig.midi->Send(t, w);
            t += 2000;
        }
        rig.e.Start();
        rig.e.RunTo(t + 1000);
        EXPECT_EQ(rig.At(c.input, t), c.value);
    }
}

// Type 64: 96 is not its LSB (only controllers below 64 have one); the
// "<none>" choice follows nothing, not even controller 31.
TEST(Controllers, OnlyControllersBelow32HaveAnLsb) {
    ControllersRig rig;
    rig.Type(0, "64");
    rig.Type(1, "-1");
    rig.midi->Send(10, ControllerWord(0, 64, 127));
    // 96 is 64 + 32; taken as a low byte it would lift the first output to 16383 / 16256, above
    // the 1.0 expected at 3999. Likewise 31 is -1 + 32 and 127 is the low seven bits of -1, the
    // two numbers a careless match on "-1" would follow.
    rig.midi->Send(2000, ControllerWord(0, 96, 127));
    rig.midi->Send(2000, ControllerWord(0, 31, 127));
    rig.midi->Send(2000, ControllerWord(0, 127, 127));
    rig.e.Start();
    rig.e.RunTo(4000);
    EXPECT_EQ(rig.At(0, 1999), 1.0f);
    EXPECT_EQ(rig.At(0, 3999), 1.0f);
    EXPECT_EQ(rig.At(3, 3999), 0.0f);
}

TEST(Controllers, TheSameValueTwiceChangesNothing) {
    ControllersRig rig;
    rig.Type(0, "7");
    rig.midi->Send(10, ControllerWord(0, 7, 64));
    rig.e.Start();
    rig.e.RunTo(2000);
    // Taken after the first glide has settled, so a repeat that started a new glide or announced a
    // state again would make the lists differ.
    const auto states = rig.probe->StatesOf(0);
    rig.midi->Send(2100, ControllerWord(0, 7, 64));
    rig.e.RunTo(4000);
    EXPECT_EQ(rig.probe->StatesOf(0), states);
    EXPECT_EQ(rig.At(0, 3999), 64.0f * 128.0f / 16256.0f);
    EXPECT_TRUE(rig.unit->m_suspended || rig.unit->IsSleeping());
}

}  // namespace
