// The on-screen keyboard's document side: the key under a point, the
// computer-key map, what mouse and keys send to a running keyboard unit
// (hold, drags, autorepeats, Shift and Ctrl), the notice without sound,
// the keys cleared at sound stop, the visual it asks the GUI for, and its
// picture.
#include "modules/midi_panel/ctl_keyboard2.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/notifier.h"
#include "document/modules/module_gui.h"
#include "engine/registry/module_info_list.h"
#include "modules/midi/ug_midi_keyboard.h"
#include "platform/canvas/canvas.h"
#include "platform/canvas/picture.h"
#include "platform/messages/message_sink.h"
#include "platform/x11/virtual_key.h"
#include "tests/gui/support/png_compare.h"
#include "tests/modules/midi/midi_units_fixture.h"
#include "tests/modules/midi_panel/panel_window_fake.h"

namespace kv {
namespace {

using test::NotesEngine;
using test::PanelWindowFake;

TEST(KeyboardGeometry, ThePointsKey) {
    // The key width follows the window width. The cases below use 8 pixels, so an octave of seven
    // white keys spans 56.
    EXPECT_EQ(Ctl_Keyboard2::KeyWidth(200), 8);
    EXPECT_EQ(Ctl_Keyboard2::KeyWidth(120), 6);
    const platform::Size window{200, 40};
    struct Case {
        const char* what;
        int x, y, note;
    };
    // Black keys count only in the upper part: x 8 is C sharp at y 0 but D at y 20. White key i
    // starts at 8 x i, so x 24 begins F and x 57 lies in the next C. Points outside the keys give
    // the nearest limit, 36 on the left and 127 on the right.
    const Case cases[] = {
        {"first white key, bottom", 4, 39, 36},
        {"left edge, top", 0, 0, 36},
        {"boundary of the first two white keys, upper half", 8, 0, 37},
        {"same boundary, lower half", 8, 20, 38},
        {"E-F boundary, upper half: the white key under the point", 24, 5, 41},
        {"E, upper part left of the gap", 20, 5, 40},
        {"upper-left part of the next C, not the B", 57, 0, 48},
        {"B-flat", 47, 0, 46},
        {"high C of the third octave", 2 * 56 + 1, 30, 60},
        {"far right is clamped", 100000, 30, 127},
        {"left of the window", -30, 30, 36},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Ctl_Keyboard2::PointToKey(c.x, c.y, window), c.note) << c.what;
}

TEST(KeyboardGeometry, TheComputerKeyMap) {
    // The lower letter row starts at 48 and the upper one at 60, with black keys on the row above
    // each. '4' and '8' give -1 because no black key lies between E and F or between B and C.
    // Letters work in either case.
    const std::pair<int, int> cases[] = {{'Z', 48}, {'S', 49}, {'M', 59}, {'Q', 60}, {'q', 60}, {'2', 61},
                                         {'3', 63}, {'5', 66}, {'9', 73}, {'0', 75}, {'P', 76}, {'p', 76},
                                         {'A', -1}, {'1', -1}, {'4', -1}, {'8', -1}, {';', -1}, {0, -1}};
    for (const auto& [key, note] : cases) EXPECT_EQ(Ctl_Keyboard2::NoteOfKey(key), note) << char(key);
}

// A keyboard module whose unit runs in a test engine, with the notes the
// unit sends logged.
class TestKeyboard : public Ctl_Keyboard2 {
public:
    // Sets the pointer directly, without a document building its units. Null puts the keyboard in
    // its state without sound.
    void SetUnit(ug_base* unit) { m_unit = unit; }
};

class RedrawCount : public Notifiable {
public:
    void OnNotify(Notifier*, int code, intptr_t data) override {
        // Adds 1 for a redraw and 0 for any other code.
        m_redraws += code == NC_REDRAW;
        if (code == NC_RECT_CHANGED) m_rect_changes.push_back(data);
    }
    int m_redraws = 0;
    std::vector<intptr_t> m_rect_changes;
};

class Keyboard : public ::testing::Test {
protected:
    // Builds a small running engine: the keyboard unit feeds a log, and its channel is set before
    // Start. One stretch of 64 is run before the keyboard gets the unit, so each test begins with
    // a unit that is already running.
    Keyboard() : e(1), window({200, 40}) {
        unit = e.Add<ug_midi_keyboard>();
        log = e.Add<test::MidiLog>();
        NotesEngine::Wire(unit, ug_midi_keyboard::PN_MIDI_OUT, log, 0);
        unit->GetPlug(ug_midi_keyboard::PN_CHANNEL)->SetValueFromText("0");
        e.Start();
        e.RunTo(64);
        keyboard.SetUnit(unit);
        static_cast<CDocOb&>(keyboard).AddNotifiable(&redraws);
    }
    // redraws is declared after keyboard and so is destroyed before it. Unregistering here keeps
    // the keyboard from holding a pointer to a dead listener.
    ~Keyboard() override { static_cast<CDocOb&>(keyboard).RemoveNotifiable(&redraws); }

    // The notes sent since the last call, as "+60" (on, velocity 90) and
    // "-60" (off, velocity 64).
    std::vector<std::string> Notes() {
        // Requests from the keyboard reach the log only when the engine runs, so it is moved on
        // before the log is read.
        e.RunTo(e.Clock() + 64);
        std::vector<std::string> notes;
        for (size_t i = m_seen; i < log->m_seen.size(); ++i) {
            // The status is in the lowest byte, the note in the next and the velocity in the
            // third: note 60 switched on at velocity 90 on channel 0 is 0x5A3C90. Any status other
            // than 0x90 is listed as an off.
            const int32_t word = log->m_seen[i].word;
            const bool on = (word & 0xF0) == 0x90;
            EXPECT_EQ((word >> 16) & 0xFF, on ? 90 : 64);
            notes.push_back((on ? "+" : "-") + std::to_string((word >> 8) & 0x7F));
        }
        // Marks everything so far as read, so each call returns only what is new and a test can
        // check step by step.
        m_seen = log->m_seen.size();
        return notes;
    }
    void Click(int x, int y) {
        keyboard.OnLButtonDown(window, platform::MK_LBUTTON, x, y);
        keyboard.OnLButtonUp(window, 0, x, y);
    }
    // The x of the middle of white key i (y: the lower half).
    static int White(int i) { return 8 * i + 4; }

    // Declared first and so destroyed last: the engine outlives the keyboard that points to one of
    // its units.
    NotesEngine e;
    ug_midi_keyboard* unit;
    test::MidiLog* log;
    TestKeyboard keyboard;
    PanelWindowFake window;
    RedrawCount redraws;
    size_t m_seen = 0;
};

using NoteList = std::vector<std::string>;

TEST_F(Keyboard, AClickPlaysTheKeyWhileTheButtonIsDown) {
    keyboard.OnLButtonDown(window, platform::MK_LBUTTON, 4, 39);
    EXPECT_TRUE(keyboard.IsKeyDown(36));
    EXPECT_EQ(keyboard.CurrentKey(), 36);
    EXPECT_EQ(Notes(), NoteList{"+36"});
    keyboard.OnLButtonUp(window, 0, 4, 39);
    EXPECT_FALSE(keyboard.IsKeyDown(36));
    EXPECT_EQ(keyboard.CurrentKey(), -1);
    EXPECT_EQ(Notes(), NoteList{"-36"});
    // At least one redraw for the press and one for the release; more are allowed.
    EXPECT_GE(redraws.m_redraws, 2);
}

TEST_F(Keyboard, ADragPlaysLegato) {
    keyboard.OnLButtonDown(window, platform::MK_LBUTTON, White(0), 30);
    keyboard.OnMouseMove(window, platform::MK_LBUTTON, White(0) + 2, 30);  // same key: nothing
    // The new key sounds before the old one is released, hence +38 ahead of -36.
    keyboard.OnMouseMove(window, platform::MK_LBUTTON, White(1), 30);
    // The whole drag makes eight messages, one more than the ring takes, so these three are
    // drained before the other five are sent.
    EXPECT_EQ(Notes(), (NoteList{"+36", "+38", "-36"}));  // the request ring takes seven at a time
    keyboard.OnMouseMove(window, platform::MK_LBUTTON, White(2), 30);
    keyboard.OnMouseMove(window, platform::MK_LBUTTON, 8 * 3, 5);  // E-F boundary: F
    keyboard.OnLButtonUp(window, 0, 8 * 3, 5);
    EXPECT_EQ(Notes(), (NoteList{"+40", "-38", "+41", "-40", "-41"}));
    // Looks at all 128 keys, so a key left down anywhere along the drag would show.
    for (int key = 0; key < 128; ++key) EXPECT_FALSE(keyboard.IsKeyDown(key)) << key;
}

TEST_F(Keyboard, ComputerKeysPlayOnceAndNotWithShiftOrCtrl) {
    keyboard.OnKeyDown(window, 'Q', 1, 0);
    // Only the repeat flag tells this from a new press, so a held computer key plays one note.
    keyboard.OnKeyDown(window, 'Q', 1, platform::kKeyFlagRepeat);  // autorepeat
    keyboard.OnKeyDown(window, 'Q', 1, platform::kKeyFlagRepeat);
    keyboard.OnKeyUp(window, 'Q', 1, platform::kKeyFlagRelease);
    keyboard.OnKeyDown(window, '2', 1, 0);
    keyboard.OnKeyUp(window, '2', 1, platform::kKeyFlagRelease);
    keyboard.OnKeyDown(window, 'A', 1, 0);  // no note
    EXPECT_EQ(Notes(), (NoteList{"+60", "-60", "+61", "-61"}));
    for (unsigned modifier : {platform::MK_SHIFT, platform::MK_CONTROL}) {
        // The keyboard asks the window for Shift and Ctrl; the key event itself carries no sign of
        // them.
        window.modifiers = modifier;
        keyboard.OnKeyDown(window, 'Q', 1, 0);
        keyboard.OnKeyUp(window, 'Q', 1, platform::kKeyFlagRelease);
        EXPECT_EQ(Notes(), NoteList{}) << modifier;
        EXPECT_FALSE(keyboard.IsKeyDown(60));
    }
}

TEST_F(Keyboard, HoldTogglesKeysAndItsEndReleasesThem) {
    // Turns hold on. From here a press toggles a key, and letting go changes nothing.
    Click(5, 5);  // the "T" box
    EXPECT_TRUE(keyboard.IsHold());
    Click(White(0), 30);
    EXPECT_TRUE(keyboard.IsKeyDown(36));
    Click(White(2), 30);
    keyboard.OnKeyDown(window, 'Q', 1, 0);
    keyboard.OnKeyUp(window, 'Q', 1, platform::kKeyFlagRelease);  // held on
    EXPECT_EQ(Notes(), (NoteList{"+36", "+40", "+60"}));
    Click(White(0), 30);  // a second click releases
    // A fresh press without the repeat flag, so it toggles note 60 off just as the second click
    // did for 36.
    keyboard.OnKeyDown(window, 'Q', 1, 0);
    EXPECT_EQ(Notes(), (NoteList{"-36", "-60"}));
    EXPECT_TRUE(keyboard.IsKeyDown(40));
    // Key 40 is the only one still held, so it alone is released.
    Click(10, 10);  // hold off: every held key comes up
    EXPECT_FALSE(keyboard.IsHold());
    EXPECT_EQ(Notes(), NoteList{"-40"});
    // The box reaches x 10. One pixel further, in the upper half, is the black key 37, which
    // sounds only while clicked now that hold is off.
    Click(11, 10);  // just outside the box: a key
    EXPECT_EQ(Notes(), (NoteList{"+37", "-37"}));
}

TEST_F(Keyboard, WithoutSoundNothingIsSentAndReleaseShowsTheNotice) {
    platform::MessageRecorder messages;
    // The unit goes on running in the engine; only the keyboard has lost it.
    keyboard.SetUnit(nullptr);
    keyboard.OnLButtonDown(window, platform::MK_LBUTTON, White(3), 30);
    EXPECT_FALSE(keyboard.IsKeyDown(41));
    EXPECT_TRUE(messages.Texts().empty());
    keyboard.OnLButtonUp(window, 0, White(3), 30);
    // The notice waits for the button to come up: the list was still empty after the press.
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Press 'Play' button before using the keyboard."});
    keyboard.OnKeyDown(window, 'Q', 1, 0);
    keyboard.OnKeyUp(window, 'Q', 1, platform::kKeyFlagRelease);
    EXPECT_FALSE(keyboard.IsKeyDown(60));
    EXPECT_EQ(Notes(), NoteList{});
}

TEST_F(Keyboard, ASoundStopClearsTheKeys) {
    keyboard.OnKeyDown(window, 'Q', 1, 0);
    keyboard.OnKeyDown(window, 'W', 1, 0);
    ASSERT_TRUE(keyboard.IsKeyDown(60) && keyboard.IsKeyDown(62));
    const int before = redraws.m_redraws;
    // The keys must come up on screen along with the unit, and a redraw has to follow or the old
    // picture would still show them down.
    keyboard.ForgetUnitGenerator();
    EXPECT_EQ(keyboard.GetUnit(), nullptr);
    EXPECT_FALSE(keyboard.IsKeyDown(60));
    EXPECT_FALSE(keyboard.IsKeyDown(62));
    EXPECT_GT(redraws.m_redraws, before);
}

TEST_F(Keyboard, ThePanelRectangle) {
    EXPECT_EQ(keyboard.GetRect(VIEW_PANEL), (Rect{0, 0, 10, 10}));
    keyboard.SetRect(VIEW_PANEL, Rect{10, 20, 210, 60});
    // Setting the same rectangle again must not notify, so only one change is recorded below.
    keyboard.SetRect(VIEW_PANEL, Rect{10, 20, 210, 60});
    EXPECT_EQ(keyboard.GetRect(VIEW_PANEL), (Rect{10, 20, 210, 60}));
    EXPECT_EQ(redraws.m_rect_changes, std::vector<intptr_t>{0x80});
    // The panel and structure views keep separate rectangles.
    EXPECT_NE(keyboard.GetRect(VIEW_STRUCTURE), (Rect{10, 20, 210, 60}));
}

// The panel GUI as the keyboard sees it when it builds its visual.
class KeyboardGui : public ModuleGui {
public:
    CVisualOb* CreateModuleFrame(CUG&, int) override { return nullptr; }
    int GetViewKind(CVisualOb*) override { return VIEW_PANEL; }
    void AddModuleTitle(CVisualOb*, CUG&, const ModuleTitle&) override {}
    CVisualOb* CreatePlugVisual(CPlug2&) override { return nullptr; }
    CVisualOb* CreateWireVisual(CLine2&) override { return nullptr; }
    void AddOwnedChild(CVisualOb*, CVisualOb*) override {}
    CVisualOb* CreateOwnerDrawnWindow(CVisualOb*, hasOwnerDrawn&) override { return Window(); }
    OwnerDrawnWindow* OwnerDrawnWindowOf(CVisualOb* visual) override {
        // Only the fake window handle leads to the drawing window; any other visual gives null.
        return visual == Window() ? &m_window : nullptr;
    }
    void AddVisualFlags(CVisualOb* visual, uint32_t flags) override { m_flags.push_back({visual, flags}); }
    // Made-up addresses that serve as distinct handles. They are compared but must not be
    // dereferenced.
    static CVisualOb* Window() { return reinterpret_cast<CVisualOb*>(intptr_t{0x40}); }
    static CVisualOb* Frame() { return reinterpret_cast<CVisualOb*>(intptr_t{0x80}); }

    PanelWindowFake m_window{{200, 40}};
    std::vector<std::pair<CVisualOb*, uint32_t>> m_flags;
};

TEST_F(Keyboard, ItsWindowBecomesTheKeySinkInAResizableFrame) {
    KeyboardGui gui;
    ModuleGui* before = GetModuleGui();
    SetModuleGui(&gui);
    keyboard.BuildVisual(KeyboardGui::Frame());
    // The GUI pointer is global and gui is local, so the old one goes back before the checks and
    // before gui is destroyed.
    SetModuleGui(before);
    EXPECT_EQ(gui.m_window.key_sink_calls, 1);
    // The flag goes to the frame passed to BuildVisual, not to the window created inside it, and
    // only once.
    EXPECT_EQ(gui.m_flags, (std::vector<std::pair<CVisualOb*, uint32_t>>{{KeyboardGui::Frame(), 0x20u}}));
}

TEST_F(Keyboard, ThePictureWithKeysDownAndHoldOn) {
    hasOwnerDrawn& owner = keyboard;
    EXPECT_EQ(owner.GetSize(), (platform::Size{120, 19}));
    Click(5, 5);
    // Hold is already on from the click above. The keys mix white and black ones over three
    // octaves.
    for (int key : {36, 37, 43, 61, 71}) keyboard.Press(key);
    platform::Picture picture(200, 40);
    platform::Canvas dc(picture);
    owner.Draw(window, dc);
    ASSERT_EQ(dc.DrawnTexts().size(), 1u);
    EXPECT_EQ(dc.DrawnTexts()[0].text, "T");
    EXPECT_EQ(dc.DrawnTexts()[0].position, (platform::Point{0, 0}));
    EXPECT_EQ(dc.DrawnTexts()[0].colour, platform::Rgb(0, 240, 0));
    // Geometry, exactly: key 43 (G, white key 4) red, key 38 (D) white, the
    // black key 39 black and 37 red, the line between white keys 5 and 6.
    auto rgb = [&](int x, int y) { return picture.GetPixel(x, y) & 0xFFFFFFu; };
    // At y 35 only white keys are in the way; the black keys are probed at y 10, two pixels inside
    // their left edge. Key 37, for example, is probed at x 7, just left of the boundary at 8.
    EXPECT_EQ(rgb(8 * 4 + 3, 35), 0xFF0000u);
    EXPECT_EQ(rgb(8 * 1 + 3, 35), 0xFFFFFFu);
    EXPECT_EQ(rgb(8 * 1 + 5 + 2, 10), 0x000000u);
    EXPECT_EQ(rgb(8 * 0 + 5 + 2, 10), 0xFF0000u);
    EXPECT_EQ(rgb(8 * 6, 35), 0x000000u);
    // The whole picture is compared with a stored one, within a limit that TextLimit supplies for
    // this surface.
    EXPECT_TRUE(test::MatchesReferencePng(
        picture.Surface(), std::string(KV_SOURCE_DIR) + "/tests/modules/midi_panel/reference/keyboard_hold.png",
        test::TextLimit(picture.Surface())));
    Click(5, 5);
    // A second canvas on the same picture keeps this drawing's text apart from the first, so entry
    // 0 is the "T" drawn with hold off, now grey.
    platform::Canvas dc_off(picture);
    owner.Draw(window, dc_off);
    EXPECT_EQ(dc_off.DrawnTexts()[0].colour, platform::Rgb(100, 100, 100));
}

}  // namespace
}  // namespace kv
