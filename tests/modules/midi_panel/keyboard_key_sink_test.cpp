// Keys typed on the panel outside any keyboard: of two on-screen keyboards
// on one panel, only the one whose panel visual was built last receives
// them. The panel builds its modules' visuals in the container's order,
// newest first (a module is linked at the head), so of two keyboards
// present when the panel opens the older one is built last; a keyboard
// added while the panel is open is built after every other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/midi_panel/ctl_keyboard2.h"
#include "tests/gui/view/view_fixture.h"

namespace kv::test {
namespace {

// A keyboard that notes every key its window passes to it.
class KeyLog : public Ctl_Keyboard2 {
public:
    using Ctl_Keyboard2::Ctl_Keyboard2;
    void OnKeyDown(OwnerDrawnWindow& window, int key, int repeat, unsigned flags) override {
        keys.push_back(key);
        Ctl_Keyboard2::OnKeyDown(window, key, repeat, flags);
    }
    std::vector<int> keys;
};

class KeyboardKeySink : public ViewFixture {
protected:
    KeyLog* AddKeyboard(const std::string& name, const Rect& panel_rect) {
        auto* keyboard = new KeyLog(FindBuiltInType("KeyBoard"));
        keyboard->SetName(name);
        keyboard->SetRect(VIEW_PANEL, panel_rect);
        root->AddChild(keyboard);
        return keyboard;
    }
    // A key typed after a click on a module that is no keyboard.
    void TypeOnOtherModule(int vk) {
        Click({60, 150});
        Key(static_cast<uint32_t>(vk), 0);
    }
};

struct SinkCase {
    const char* name;
    const char* what;
    bool second_after_opening;  // the second keyboard joins the open panel
    bool low_first;             // "Low" is added before "High"
    const char* receiver;
};

class KeyboardKeySinkCases : public KeyboardKeySink, public ::testing::WithParamInterface<SinkCase> {};

TEST_P(KeyboardKeySinkCases, OnlyTheKeyboardBuiltLastReceivesKeysTypedElsewhere) {
    const SinkCase& c = GetParam();
    SCOPED_TRACE(c.what);
    AddPanelModule("Other", {40, 140, 100, 170});
    const Rect low_rect{10, 10, 210, 50}, high_rect{10, 70, 210, 110};
    auto add = [&](bool low) { return AddKeyboard(low ? "Low" : "High", low ? low_rect : high_rect); };
    KeyLog* first = add(c.low_first);
    KeyLog* second = c.second_after_opening ? nullptr : add(!c.low_first);
    OpenView(240, 200);
    if (c.second_after_opening) {
        second = add(!c.low_first);
        system->Pump();
    }
    TypeOnOtherModule('Q');
    KeyLog* low = c.low_first ? first : second;
    KeyLog* high = c.low_first ? second : first;
    KeyLog* receiver = std::string(c.receiver) == "Low" ? low : high;
    KeyLog* other = receiver == low ? high : low;
    EXPECT_EQ(receiver->keys, std::vector<int>{'Q'});
    EXPECT_TRUE(other->keys.empty());
}

INSTANTIATE_TEST_SUITE_P(
    BothOrders, KeyboardKeySinkCases,
    ::testing::Values(
        SinkCase{"LowFirstBeforeOpening", "Low added first, both before opening: Low is built last", false, true, "Low"},
        SinkCase{"HighFirstBeforeOpening", "High added first, both before opening: High is built last", false, false,
                 "High"},
        SinkCase{"HighAddedToTheOpenPanel", "High added to the open panel after Low", true, true, "High"},
        SinkCase{"LowAddedToTheOpenPanel", "Low added to the open panel after High", true, false, "Low"}),
    [](const ::testing::TestParamInfo<SinkCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kv::test
