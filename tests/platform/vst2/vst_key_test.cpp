// Keys the host passes to the editor: the dispatcher's opcodes reach the
// editor with the host's fields and answer what the editor says, and the
// VST key codes read as Windows virtual keys with their flags.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/vst2/vst_effect_base.h"
#include "platform/vst2/vst_key.h"

namespace kv::vst2 {
namespace {

using namespace kv::platform;

// One key as the host sends it, in the first three fields, and what must come out of KeyFromVst in
// the rest.
struct KeyCase {
    int32_t character;
    // 0 when the key is given by its character alone.
    uint8_t virt;
    uint8_t modifier;
    uint32_t vk;
    // The character the key types, 0 for keys that type none, such as the arrows.
    uint32_t typed;
    uint32_t modifiers;
    bool extended;
};

TEST(VstKey, HostKeyCodesBecomeVirtualKeys) {
    // The virtual key ignores case while the typed character keeps it: 'a' gives 'A' and 'a'.
    // Control and Command both become MK_CONTROL. Return and Enter share VK_RETURN, and only the
    // extended flag tells them apart.
    const KeyCase cases[] = {
        {'a', 0, 0, 'A', 'a', 0, false},
        {'A', 0, MODIFIER_SHIFT, 'A', 'A', MK_SHIFT, false},
        {'7', 0, 0, '7', '7', 0, false},
        {'=', 0, 0, VK_OEM_PLUS, '=', 0, false},
        {'c', 0, MODIFIER_CONTROL, 'C', 'c', MK_CONTROL, false},
        {'c', 0, MODIFIER_COMMAND, 'C', 'c', MK_CONTROL, false},
        {0, VKEY_SPACE, 0, VK_SPACE, ' ', 0, false},
        {0, VKEY_RETURN, 0, VK_RETURN, 0x0D, 0, false},
        {0, VKEY_ENTER, 0, VK_RETURN, 0x0D, 0, true},
        {0, VKEY_BACK, 0, VK_BACK, 0x08, 0, false},
        {0, VKEY_TAB, MODIFIER_SHIFT, VK_TAB, 0x09, MK_SHIFT, false},
        {0, VKEY_ESCAPE, 0, VK_ESCAPE, 0x1B, 0, false},
        {0, VKEY_LEFT, MODIFIER_SHIFT | MODIFIER_CONTROL, VK_LEFT, 0, MK_SHIFT | MK_CONTROL, true},
        {0, VKEY_UP, 0, VK_UP, 0, 0, true},
        {0, VKEY_RIGHT, 0, VK_RIGHT, 0, 0, true},
        {0, VKEY_DOWN, 0, VK_DOWN, 0, 0, true},
        {0, VKEY_HOME, 0, VK_HOME, 0, 0, true},
        {0, VKEY_END, 0, VK_END, 0, 0, true},
        {0, VKEY_PAGEUP, 0, VK_PRIOR, 0, 0, true},
        {0, VKEY_PAGEDOWN, 0, VK_NEXT, 0, 0, true},
        {0, VKEY_DELETE, 0, VK_DELETE, 0, 0, true},
        {0, VKEY_NUMPAD5, 0, VK_NUMPAD0 + 5, '5', 0, false},
        {0, VKEY_F1, 0, VK_F1, 0, 0, false},
        {0, VKEY_F12, 0, VK_F12, 0, 0, false},
        {0, VKEY_SHIFT, MODIFIER_SHIFT, VK_SHIFT, 0, MK_SHIFT, false},
        {0, VKEY_EQUALS, 0, VK_OEM_PLUS, '=', 0, false},
        {'x', 0, MODIFIER_ALTERNATE, 'X', 'x', MK_ALT, false},
        // Neither a known virtual key nor a one-byte character: nothing.
        {0x20AC, 0, 0, 0, 0, 0, false},
        {0, 200, 0, 0, 0, 0, false},
    };
    for (const KeyCase& c : cases) {
        // Names the row in a failure message, as the rows share the same expectations.
        SCOPED_TRACE(testing::Message() << "character " << c.character << " virt " << int(c.virt));
        const KeyEvent down = KeyFromVst(VstKeyCode{c.character, c.virt, c.modifier}, true);
        EXPECT_EQ(down.vk, c.vk);
        EXPECT_EQ(down.character, c.typed);
        EXPECT_EQ(down.modifiers, c.modifiers);
        EXPECT_EQ((down.flags & kKeyFlagExtended) != 0, c.extended);
        EXPECT_EQ(down.flags & kKeyFlagRelease, 0u);
        // Alt appears twice in the result, as a modifier and as a flag, and the two must agree.
        EXPECT_EQ((down.flags & kKeyFlagAlt) != 0, (c.modifier & MODIFIER_ALTERNATE) != 0);
        // The release of the same key differs in its down field and the release flag; the virtual
        // key stays the same.
        const KeyEvent up = KeyFromVst(VstKeyCode{c.character, c.virt, c.modifier}, false);
        EXPECT_EQ(up.vk, c.vk);
        EXPECT_FALSE(up.down);
        EXPECT_NE(up.flags & kKeyFlagRelease, 0u);
    }
}

// An editor that uses the keys it is told to and records every call.
class KeyEditor : public VstEditor {
public:
    bool getRect(ERect**) override { return false; }
    bool open(void*) override { return true; }
    void close() override {}
    void idle() override {}
    bool isOpen() const override { return true; }
    bool onKeyDown(VstKeyCode& key) override { return Record(key, true); }
    bool onKeyUp(VstKeyCode& key) override { return Record(key, false); }

    struct Call {
        VstKeyCode key;
        bool down;
    };
    std::vector<Call> calls;
    // The one character this editor claims to use; it answers false for other keys.
    int32_t used_character = 'q';

private:
    // Stores a copy before answering, so keys the editor does not use are recorded too.
    bool Record(const VstKeyCode& key, bool down) {
        calls.push_back({key, down});
        return key.character == used_character;
    }
};

// Created directly in the test, without a plug-in library or a host callback, so the dispatcher
// can be called on its record.
class KeyEffect : public VstEffectBase {
public:
    KeyEffect() : VstEffectBase(nullptr, 1, 0) {}
};

TEST(VstKey, DispatcherPassesKeysToTheEditorAndAnswersWhetherItUsedThem) {
    KeyEffect effect;
    AEffect* record = effect.getAeffect();
    // Without an editor: not used.
    EXPECT_EQ(record->dispatcher(record, effEditKeyDown, 'q', 0, nullptr, 0.0f), 0);

    auto editor = std::make_unique<KeyEditor>();
    // Ownership moves to the effect in the next line. This pointer is for reading the calls and is
    // good as long as the effect keeps the editor.
    KeyEditor* keys = editor.get();
    effect.setEditor(std::move(editor));
    // The character travels in the index, the virtual key in the value and the modifiers as a
    // float in the last argument.
    EXPECT_EQ(record->dispatcher(record, effEditKeyDown, 'q', 0, nullptr, float(MODIFIER_SHIFT)), 1);
    EXPECT_EQ(record->dispatcher(record, effEditKeyUp, 'q', 0, nullptr, 0.0f), 1);
    // Answered with 0 because the character is not 'q', yet the editor has seen the key and
    // recorded it.
    EXPECT_EQ(record->dispatcher(record, effEditKeyDown, 0, VKEY_LEFT, nullptr, float(MODIFIER_CONTROL)), 0);
    // Out-of-range values from a careless host: the virtual key saturates,
    // a modifier that is no small whole number counts as none.
    EXPECT_EQ(record->dispatcher(record, effEditKeyDown, 0, 100000, nullptr, -3.0f), 0);

    // Four and not five: the first key was sent before there was an editor.
    ASSERT_EQ(keys->calls.size(), 4u);
    EXPECT_TRUE(keys->calls[0].down);
    EXPECT_EQ(keys->calls[0].key.character, 'q');
    EXPECT_EQ(keys->calls[0].key.modifier, MODIFIER_SHIFT);
    EXPECT_FALSE(keys->calls[1].down);
    EXPECT_EQ(keys->calls[2].key.virt, VKEY_LEFT);
    EXPECT_EQ(keys->calls[2].key.modifier, MODIFIER_CONTROL);
    // 100000 is held at the largest uint8_t. A plain conversion would have kept the low byte, 160,
    // which is a different key code.
    EXPECT_EQ(keys->calls[3].key.virt, 255);
    EXPECT_EQ(keys->calls[3].key.modifier, 0);
}

}  // namespace
}  // namespace kv::vst2
