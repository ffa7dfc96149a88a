// The keyboard unit: key presses and releases posted by the panel leave as
// notes on the unit's channel, in the order they were posted.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "modules/midi/ug_midi_keyboard.h"
#include "tests/modules/midi/midi_units_fixture.h"

using namespace kv;
using namespace kv::test;

namespace {

using Words = std::vector<std::pair<uint32_t, int32_t>>;

struct KeyboardRig {
    explicit KeyboardRig(const char* channel) : e(1) {
        keyboard = e.Add<ug_midi_keyboard>();
        log = e.Add<MidiLog>();
        NotesEngine::Wire(keyboard, ug_midi_keyboard::PN_MIDI_OUT, log, 0);
        keyboard->GetPlug(ug_midi_keyboard::PN_CHANNEL)->SetValueFromText(channel);
        e.Start();
        e.RunTo(256);
    }
    NotesEngine e;
    ug_midi_keyboard* keyboard;
    MidiLog* log;
};

TEST(KeyBoard, PressAndReleaseBecomeNotesOnTheChannel) {
    const struct {
        const char* channel;
        int32_t on, off;
    } cases[] = {{"0", 0x5A3C90, 0x403C80}, {"15", 0x5A3C9F, 0x403C8F}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        KeyboardRig rig(c.channel);
        rig.keyboard->SendUiNotify(ug_midi_keyboard::UI_KEY_DOWN, 60);
        rig.e.RunTo(512);
        rig.keyboard->SendUiNotify(ug_midi_keyboard::UI_KEY_UP, 60 + 128);  // the key number's low 7 bits
        rig.e.RunTo(768);
        ASSERT_EQ(rig.log->m_seen.size(), 2u);
        EXPECT_EQ(rig.log->m_seen[0].word, c.on);
        EXPECT_EQ(rig.log->m_seen[1].word, c.off);
        // Stamped in the block that applied the request.
        EXPECT_EQ(rig.log->m_seen[0].time, rig.log->m_seen[0].block);
        EXPECT_EQ(rig.log->m_seen[1].time, rig.log->m_seen[1].block);
        EXPECT_GE(rig.log->m_seen[0].time, 256u);
        EXPECT_GE(rig.log->m_seen[1].time, 512u);
    }
}

TEST(KeyBoard, PressesBeforeABlockLeaveInThatBlockInOrder) {
    KeyboardRig rig("0");
    rig.keyboard->SendUiNotify(ug_midi_keyboard::UI_KEY_DOWN, 64);
    rig.keyboard->SendUiNotify(ug_midi_keyboard::UI_KEY_DOWN, 60);
    rig.keyboard->SendUiNotify(ug_midi_keyboard::UI_KEY_UP, 64);
    rig.e.RunTo(320);
    ASSERT_EQ(rig.log->m_seen.size(), 3u);
    EXPECT_EQ(rig.log->m_seen[0].word, 0x5A4090);
    EXPECT_EQ(rig.log->m_seen[1].word, 0x5A3C90);
    EXPECT_EQ(rig.log->m_seen[2].word, 0x404080);
    EXPECT_EQ(rig.log->m_seen[0].block, rig.log->m_seen[2].block);
    // Once flushed the unit leaves the active list.
    rig.e.RunTo(640);
    EXPECT_TRUE(rig.keyboard->m_suspended);
}

}  // namespace
