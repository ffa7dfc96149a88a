// The drawn controls without a server: key scripts typed into an edit box,
// mouse scripts on a scroll bar, an up-down stepping its buddy, a list box
// and a drop-down list with more items than they show.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/canvas/system_metrics.h"
#include "platform/x11/dialog_font.h"
#include "platform/x11/drop_down_list.h"
#include "platform/x11/edit_box.h"
#include "platform/x11/headless_backend.h"
#include "platform/x11/list_box.h"
#include "platform/x11/scroll_bar.h"
#include "platform/x11/up_down.h"
#include "platform/x11/window_system.h"

namespace kv::platform {
namespace {

// Runs the drawn controls against a headless window system, so input, time and painting are all
// driven by the test itself. A fixture opens that system, gives it a clock that moves only on
// request, and creates one plain top-level window as the parent for the controls. Mouse events are
// injected into the backend and then pumped, while keys are handed to the window system directly
// and reach whichever control has the focus. The tests then read the outcome from the control's
// own state, from its callbacks or from the texts recorded by its canvas. Most expected numbers
// follow from the rectangle a control is created with, so changing a size means working them out
// again.
class Face : public PlatformWindow {};

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        system = WindowSystem::OpenHeadless();
        // The clock reads the fixture's own time point, so autorepeat advances only through
        // Advance and never through real time passing.
        system->SetClock([this] { return now; });
        ASSERT_TRUE(face.Create(*system, nullptr, {0, 0, 400, 300}));
    }
    // Points are relative to the window w, not to the face: {8, 190} hits the lower arrow of a bar
    // placed at x 300. Pumping after the injection means the control has handled the event when
    // this returns.
    void Mouse(BackendEvent::Type type, const PlatformWindow& w, Point p) {
        BackendEvent e;
        e.type = type;
        e.window = w.Handle();
        e.point = p;
        e.button = 1;
        system->Headless()->Inject(e);
        system->Pump();
    }
    void Click(const PlatformWindow& w, Point p) {
        Mouse(BackendEvent::kButtonDown, w, p);
        Mouse(BackendEvent::kButtonUp, w, p);
    }
    // A script of keys: a character types it; '<' '>' Left/Right, '[' ']'
    // Home/End, '{' '}' Shift+Left/Right, '#' Backspace, '~' Delete.
    void Keys(const std::string& script) {
        for (char c : script) {
            KeyEvent k;
            switch (c) {
                case '<': k.vk = VK_LEFT; break;
                case '>': k.vk = VK_RIGHT; break;
                case '[': k.vk = VK_HOME; break;
                case ']': k.vk = VK_END; break;
                case '{': k.vk = VK_LEFT, k.modifiers = MK_SHIFT; break;
                case '}': k.vk = VK_RIGHT, k.modifiers = MK_SHIFT; break;
                case '#': k.vk = VK_BACK, k.character = 8; break;
                case '~': k.vk = VK_DELETE; break;
                // The key code of a letter is its upper-case form while the character keeps its
                // case: 'x' goes in as code 'X' with character 'x'. The eight signs handled above
                // cannot be typed by a script.
                default: k.vk = uint32_t(std::toupper(c)), k.character = uint8_t(c); break;
            }
            k.down = true;
            system->DeliverKey(k);
            k.down = false;
            // The release carries no character, so each script sign can enter its text only once.
            k.character = 0;
            system->DeliverKey(k);
        }
        system->Pump();
    }
    // Pumps once per call, and the tests count on one repeat for each due call. That is why a held
    // button is written as 400, 50 and 50 ms rather than as one wait of 500.
    void Advance(int ms) {
        now += std::chrono::milliseconds(ms);
        system->Pump();
    }
    WindowSystem::Clock::time_point now{};
    // Declared after the clock value it reads and before the face created on it. Members are
    // destroyed in reverse order, so the face goes first, then the system, then the time point.
    std::unique_ptr<WindowSystem> system;
    Face face;
};

TEST_F(ControlsTest, EditBoxKeyScripts) {
    struct Case {
        const char* start;
        const char* script;
        const char* text;
        size_t sel_start, sel_end;
    };
    // Each script starts with the whole text selected and the caret offsets count from 0. In
    // "]<<<#" End puts the caret at 5, three Lefts bring it to 2, and Backspace removes the 'e'
    // before it, leaving "hllo" with the caret at 1.
    const Case cases[] = {
        {"hello", "x", "x", 1, 1},              // the focus selected everything: typing replaces it
        {"hello", "]x", "hellox", 6, 6},
        {"hello", "]##", "hel", 3, 3},
        {"hello", "[~~", "llo", 0, 0},
        {"hello", "[>>X", "heXllo", 3, 3},
        {"hello", "]<<<#", "hllo", 1, 1},
        {"hello", "[#", "hello", 0, 0},          // nothing before the caret
        {"hello", "]~", "hello", 5, 5},          // nothing after it
        {"hello", "[>}}#", "hlo", 1, 1},         // Shift extends, Backspace takes the selection
        {"hello", "]{{~", "hel", 3, 3},
        {"hello", "#", "", 0, 0},                // Backspace on the whole selection
        {"hello", "<", "hello", 0, 0},           // Left drops the selection at its start
        {"hello", ">", "hello", 5, 5},
        {"", "a1 b", "a1 b", 4, 4},
        {"ab", "]<<<<<[]>>", "ab", 2, 2},        // the caret stays within the text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " / " + c.script);
        EditBox edit;
        ASSERT_TRUE(edit.Create(*system, &face, {10, 10, 110, 30}));
        // The text is set before the focus arrives, because taking the focus selects what is
        // there. The two checks that follow pin that starting selection; for the empty text it is
        // 0 to 0.
        edit.SetText(c.start);
        edit.SetFocus();
        EXPECT_EQ(edit.SelStart(), 0u);
        EXPECT_EQ(edit.SelEnd(), std::string(c.start).size());
        Keys(c.script);
        EXPECT_EQ(edit.Text(), c.text);
        EXPECT_EQ(edit.SelStart(), c.sel_start);
        EXPECT_EQ(edit.SelEnd(), c.sel_end);
        // Setting the text, moving the caret and deleting where there is nothing to delete must
        // all leave the flag clear; only a script that changes the text sets it.
        EXPECT_EQ(edit.Modified(), std::string(c.start) != c.text);
    }
}

TEST_F(ControlsTest, EditBoxReadOnlyLimitAndKeysLeftToTheDialog) {
    EditBox edit;
    ASSERT_TRUE(edit.Create(*system, &face, {10, 10, 110, 30}));
    edit.SetText("fixed");
    edit.m_read_only = true;
    edit.SetFocus();
    Keys("]#~zz");
    EXPECT_EQ(edit.Text(), "fixed");
    edit.m_read_only = false;
    // "fixed" has five characters, so a limit of 6 leaves room for the 'a' and the 'b' and 'c' are
    // dropped.
    edit.m_limit = 6;
    Keys("]abc");
    EXPECT_EQ(edit.Text(), "fixeda");
    // Enter and Escape are not the edit box's: they go on to its parents.
    for (uint32_t vk : {uint32_t(VK_RETURN), uint32_t(VK_ESCAPE), uint32_t(VK_TAB)}) {
        KeyEvent k;
        k.vk = vk;
        k.character = vk;
        // False means that no window took the key, neither the box nor the face above it. A dialog
        // needs that answer to act on these keys itself.
        EXPECT_FALSE(system->DeliverKey(k)) << vk;
    }
}

TEST_F(ControlsTest, EditBoxScrollsToKeepTheCaretInViewAndShowsTheText) {
    EditBox edit;
    ASSERT_TRUE(edit.Create(*system, &face, {10, 10, 60, 30}));
    edit.SetFocus();
    Keys("a long text that does not fit");
    EXPECT_GT(edit.ScrollX(), 0);
    // The box is 50 wide (10 to 60) and loses a border and a margin on both sides. After typing,
    // the caret stands at the end of the text, so its place in the view is the full text width
    // less the scroll offset.
    const int inner = 50 - 2 * (EditBox::kBorder + EditBox::kMargin);
    const int caret_x = DialogFont().GetTextExtent(edit.Text()).cx - edit.ScrollX();
    EXPECT_GE(caret_x, 0);
    EXPECT_LT(caret_x, inner);
    Keys("[");
    EXPECT_EQ(edit.ScrollX(), 0);
    // The text is drawn (typed bytes, one run without a selection).
    edit.PaintCanvas()->ClearDrawnTexts();
    // The record was emptied just before, so the text found below comes from this repaint and not
    // from one made while typing.
    edit.Invalidate();
    system->Pump();
    ASSERT_FALSE(edit.PaintCanvas()->DrawnTexts().empty());
    EXPECT_EQ(edit.PaintCanvas()->DrawnTexts().front().text, "a long text that does not fit");
}

TEST_F(ControlsTest, EditBoxClickPlacesTheCaretOnceFocused) {
    EditBox edit;
    ASSERT_TRUE(edit.Create(*system, &face, {10, 10, 200, 30}));
    edit.SetText("abcdef");
    // The point lies just past "abc". The first click only gives the focus and selects all six
    // characters; the same click on the focused box puts the caret at 3, between 'c' and 'd'.
    Click(edit, {3 + DialogFont().GetTextExtent("abc").cx, 10});
    EXPECT_TRUE(edit.HasFocus());
    EXPECT_EQ(edit.SelEnd() - edit.SelStart(), 6u);  // first click: all selected
    Click(edit, {3 + DialogFont().GetTextExtent("abc").cx, 10});
    EXPECT_EQ(edit.Caret(), 3u);
    EXPECT_EQ(edit.SelStart(), edit.SelEnd());
}

TEST_F(ControlsTest, MultiLineReadOnlyEditCentresItsLines) {
    EditBox edit;
    edit.m_multi_line = true;
    ASSERT_TRUE(edit.Create(*system, &face, {10, 10, 130, 110}));
    edit.SetText("Korvane\nA modular synthesizer engine for hosts");
    edit.SetFocus();
    // The read-only flag is not set here: being multi-line is enough to refuse typing. In an
    // editable box with everything selected, these two keys would leave an empty text.
    Keys("x#");
    EXPECT_EQ(edit.Text(), "Korvane\nA modular synthesizer engine for hosts");
    edit.Invalidate();
    system->Pump();
    const auto& drawn = edit.PaintCanvas()->DrawnTexts();
    // The text has one line break, so a third drawn run shows that the long second line was
    // wrapped to the box's width.
    ASSERT_GE(drawn.size(), 3u);
    const int inner_left = EditBox::kBorder + EditBox::kMargin, inner_right = 120 - inner_left;
    for (const DrawnText& line : drawn) {
        const int w = DialogFont().GetTextExtentUtf8(line.text).cx;
        // Compares the free space on both sides of a line within the 120 pixel wide box. One pixel
        // of difference is allowed because an odd remainder cannot be split evenly.
        const int left = line.position.x - inner_left, right = inner_right - (line.position.x + w);
        EXPECT_LE(std::abs(left - right), 1) << line.text;
    }
}

TEST_F(ControlsTest, ScrollBarMouseScripts) {
    // Vertical, 17 x 200: arrows 17 high, track 166; range 0..99 page 10
    // (limit 90), thumb 16 long.
    struct Step {
        enum { Press, Release, Move, Wait } what;
        Point p;
        int ms = 0;
    };
    struct Case {
        const char* name;
        int start;
        std::vector<Step> steps;
        int pos;
    };
    // The 16 pixel thumb can travel 150 of the track's 166 pixels for 90 positions. Dragging it by
    // 75 therefore gives 75 * 90 / 150 = 45, and at position 20 it starts at 17 + 20 * 150 / 90 =
    // 50. The held arrow steps once on the press and once for each of three waits, giving 4; the
    // wait after the release must add nothing.
    const std::vector<Case> cases = {
        {"down arrow", 0, {{Step::Press, {8, 190}}, {Step::Release, {8, 190}}}, 1},
        {"up arrow", 5, {{Step::Press, {8, 5}}, {Step::Release, {8, 5}}}, 4},
        {"up arrow at the top", 0, {{Step::Press, {8, 5}}, {Step::Release, {8, 5}}}, 0},
        {"page below the thumb", 0, {{Step::Press, {8, 150}}, {Step::Release, {8, 150}}}, 10},
        {"page above the thumb", 50, {{Step::Press, {8, 30}}, {Step::Release, {8, 30}}}, 40},
        {"held arrow repeats", 0,
         {{Step::Press, {8, 190}}, {Step::Wait, {}, 400}, {Step::Wait, {}, 50}, {Step::Wait, {}, 50},
          {Step::Release, {8, 190}}, {Step::Wait, {}, 500}},
         4},
        {"held page stops at the pointer", 0,
         {{Step::Press, {8, 60}}, {Step::Wait, {}, 400}, {Step::Wait, {}, 50}, {Step::Wait, {}, 50},
          {Step::Wait, {}, 50}, {Step::Wait, {}, 50}, {Step::Release, {8, 60}}},
         20},  // the thumb (50..66 at 20) reached the pointer at 60
        {"thumb to the end", 0, {{Step::Press, {8, 20}}, {Step::Move, {8, 400}}, {Step::Release, {8, 400}}}, 90},
        {"thumb to the middle", 0, {{Step::Press, {8, 20}}, {Step::Move, {8, 20 + 75}}, {Step::Release, {8, 95}}},
         45},
        {"thumb back past the top", 90,
         {{Step::Press, {8, 175}}, {Step::Move, {8, -50}}, {Step::Release, {8, -50}}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollBar bar;
        ASSERT_TRUE(bar.Create(*system, &face, {300, 0, 317, 200}));
        bar.SetRange(0, 99, 10);
        bar.SetPos(c.start);
        std::vector<int> codes;
        // The bar must have stored the new position before it calls back, so a handler may use
        // either the argument or GetScrollPos.
        bar.m_on_scroll = [&](int code, int pos) {
            codes.push_back(code);
            EXPECT_EQ(pos, bar.GetScrollPos());
        };
        for (const Step& s : c.steps) {
            switch (s.what) {
                case Step::Press: Mouse(BackendEvent::kButtonDown, bar, s.p); break;
                case Step::Release: Mouse(BackendEvent::kButtonUp, bar, s.p); break;
                case Step::Move: Mouse(BackendEvent::kMotion, bar, s.p); break;
                case Step::Wait: Advance(s.ms); break;
            }
        }
        EXPECT_EQ(bar.GetScrollPos(), c.pos);
        ASSERT_FALSE(codes.empty());
        // The end code closes every sequence, even when the position did not move, as with the up
        // arrow at the top.
        EXPECT_EQ(codes.back(), SB_ENDSCROLL);
    }
}

TEST_F(ControlsTest, ScrollBarRangePageAndThumb) {
    ScrollBar bar;
    ASSERT_TRUE(bar.Create(*system, &face, {0, 0, 200, 17}));
    bar.m_vertical = false;
    // The limit is the last position that still shows a full page: 187 - 37 + 1 = 151. The thumb
    // takes the page's share of all 188 values, 166 * 37 / 188 = 32 pixels after integer division.
    bar.SetRange(0, 187, 37);
    EXPECT_EQ(bar.Limit(), 151);
    bar.SetPos(500);
    EXPECT_EQ(bar.GetScrollPos(), 151);
    // The thumb fills the track's share the page has and ends at the track's end.
    const Rect thumb = bar.ThumbRect();
    EXPECT_EQ(thumb.Width(), 166 * 37 / 188);
    EXPECT_EQ(thumb.right, 200 - 17);
    bar.SetPos(0);
    EXPECT_EQ(bar.ThumbRect().left, 17);
    // A page as large as the range leaves nothing to scroll.
    bar.SetRange(0, 9, 10);
    EXPECT_EQ(bar.Limit(), 0);
    EXPECT_EQ(bar.GetScrollPos(), 0);
    // A reversed range is empty, not negative.
    bar.SetRange(5, 2, 0);
    EXPECT_EQ(bar.Max(), 5);
    // The position was 0 before and is pulled up to 5, the only value left in the range.
    EXPECT_EQ(bar.GetScrollPos(), 5);
}

TEST_F(ControlsTest, UpDownStepsItsIntegerBuddy) {
    EditBox edit;
    UpDown spin;
    ASSERT_TRUE(edit.Create(*system, &face, {10, 10, 60, 30}));
    ASSERT_TRUE(spin.Create(*system, &face, {60, 8, 77, 32}));
    spin.SetRange(1, 128);
    spin.SetPos(7);
    spin.SetBuddy(&edit);
    EXPECT_EQ(edit.Text(), "7");
    std::vector<int> seen;
    spin.m_on_change = [&](int pos) { seen.push_back(pos); };

    Click(spin, {8, 2});  // top half: up
    EXPECT_EQ(edit.Text(), "8");
    Click(spin, {8, 20});
    EXPECT_EQ(edit.Text(), "7");
    // A typed number is where the next step starts; out of range is clamped.
    edit.SetFocus();
    // The focus selects the old "7", so "40" replaces it. The step must then read the box and
    // reach 41, rather than go on from the stored position 7.
    Keys("40");
    Click(spin, {8, 2});
    EXPECT_EQ(edit.Text(), "41");
    edit.SetFocus();
    Keys("500");
    Click(spin, {8, 2});
    EXPECT_EQ(edit.Text(), "128");
    // The buddy's arrow keys step too; the ends hold.
    edit.SetFocus();
    for (uint32_t vk : {uint32_t(VK_UP), uint32_t(VK_DOWN), uint32_t(VK_DOWN)}) {
        KeyEvent k;
        k.vk = vk;
        EXPECT_TRUE(system->DeliverKey(k));
    }
    EXPECT_EQ(edit.Text(), "126");
    // Typing alone reports nothing; each step reports once. The first 128 is the clamped 500, and
    // the second is the Up key at the end of the range, which reports although the value stays the
    // same.
    EXPECT_EQ(seen, (std::vector<int>{8, 7, 41, 128, 128, 127, 126}));
    // Held, it repeats.
    Mouse(BackendEvent::kButtonDown, spin, {8, 20});
    // The press has already stepped from 126 to 125; the two waits add one step each, down to 123.
    // The 500 ms after the release must not step any further.
    Advance(400);
    Advance(50);
    Mouse(BackendEvent::kButtonUp, spin, {8, 20});
    Advance(500);
    EXPECT_EQ(edit.Text(), "123");
    // Not a number: the step starts from the last position.
    edit.SetText("abc");
    spin.Step(+1);
    EXPECT_EQ(edit.Text(), "124");
}

TEST_F(ControlsTest, ListBoxScrollsAndSelects) {
    ListBox list;
    ASSERT_TRUE(list.Create(*system, &face, {10, 10, 150, 110}));  // 100 high
    std::vector<int> picked;
    list.m_on_select = [&](int i) { picked.push_back(i); };
    for (int i = 0; i < 20; ++i) list.AddString("Item " + std::to_string(i), 100 + i);
    // One pixel of border at the top and bottom is taken off the height of 100, and only whole
    // rows count.
    const int visible = (100 - 2) / ListBox::ItemHeight();
    EXPECT_EQ(list.VisibleCount(), visible);
    ASSERT_TRUE(list.Bar().IsCreated());
    EXPECT_EQ(list.Bar().WindowRect().Width(), GetSystemMetrics(SM_CXVSCROLL));

    Click(list, {20, 1 + ListBox::ItemHeight() * 2 + 3});
    EXPECT_EQ(list.GetCurSel(), 2);
    EXPECT_EQ(list.GetItemData(2), 102);
    list.SetFocus();
    struct Case {
        uint32_t vk;
        int sel;
        int top;
    };
    // The view moves only as far as the selection needs: after End, Up keeps the same top row.
    // Page Down first goes to the last visible row without scrolling, so the next Down scrolls by
    // one; Page Up then goes to the first visible row, which is 1.
    const Case cases[] = {
        {VK_END, 19, 20 - visible},
        {VK_UP, 18, 20 - visible},
        {VK_HOME, 0, 0},
        {VK_NEXT, visible - 1, 0},
        {VK_DOWN, visible, 1},
        {VK_PRIOR, 1, 1},
    };
    for (const Case& c : cases) {
        KeyEvent k;
        k.vk = c.vk;
        system->DeliverKey(k);
        EXPECT_EQ(list.GetCurSel(), c.sel) << c.vk;
        EXPECT_EQ(list.TopIndex(), c.top) << c.vk;
        EXPECT_EQ(list.Bar().GetScrollPos(), c.top) << c.vk;
    }
    // One call for the click and one for each of the six keys.
    EXPECT_EQ(picked.size(), 7u);
    // The wheel and the bar scroll without changing the selection.
    BackendEvent wheel;
    wheel.type = BackendEvent::kWheel;
    wheel.window = list.Handle();
    wheel.delta = -120;
    system->Headless()->Inject(wheel);
    system->Pump();
    // One wheel notch of -120 scrolls three rows down, from 1 to 4.
    EXPECT_EQ(list.TopIndex(), 4);
    const Rect down = list.Bar().ArrowRect(false);
    Click(list.Bar(), {down.left + 2, down.top + 2});
    EXPECT_EQ(list.TopIndex(), 5);
    EXPECT_EQ(list.GetCurSel(), 1);
    // Fewer items than fit: no bar.
    list.ResetContent();
    list.AddString("one");
    // The bar that the 20 items needed is removed again, and adding an item to an emptied list
    // does not select it.
    EXPECT_FALSE(list.Bar().IsCreated());
    EXPECT_EQ(list.GetCurSel(), -1);
}

TEST_F(ControlsTest, DropDownListOpensAHundredPixelListUnderTheBox) {
    DropDownList combo;
    ASSERT_TRUE(combo.Create(*system, &face, {20, 40, 140, 61}));
    for (int i = 0; i < 12; ++i) combo.AddString("Wave " + std::to_string(i), i * 10);
    combo.SetCurSel(0);
    std::vector<int> picked;
    combo.m_on_select = [&](int i) { picked.push_back(i); };

    Click(combo, {60, 10});
    ASSERT_TRUE(combo.IsDroppedDown());
    EXPECT_TRUE(combo.HasFocus());
    ListBox* list = combo.DroppedList();
    const PlatformWindow* popup = list->Parent();
    EXPECT_TRUE(system->Headless()->IsTopLevel(popup->Handle()));
    // The popup starts at the box's lower edge, 61, with the box's width and a height of 100. The
    // face sits at 0, 0, so positions within it and on the screen are the same here.
    EXPECT_EQ(popup->WindowRect(), (Rect{20, 61, 140, 161}));
    ASSERT_TRUE(list->Bar().IsCreated());  // 12 items do not fit in 100 px

    // Keys move the highlight; Enter takes it.
    for (uint32_t vk : {uint32_t(VK_DOWN), uint32_t(VK_DOWN), uint32_t(VK_RETURN)}) {
        KeyEvent k;
        k.vk = vk;
        system->DeliverKey(k);
    }
    EXPECT_FALSE(combo.IsDroppedDown());
    EXPECT_EQ(combo.GetCurSel(), 2);
    // Moving the highlight twice reports nothing; only Enter reports, with the final index.
    EXPECT_EQ(picked, (std::vector<int>{2}));

    // A click on an item picks it and closes the list.
    Click(combo, {60, 10});
    // Fetched again after reopening: a popup does not outlive its closing for long, as the window
    // count at the end shows, so the earlier pointer must not be reused.
    list = combo.DroppedList();
    ASSERT_NE(list, nullptr);
    list->SetTopIndex(5);
    // With item 5 at the top, the row at offset 3 is item 8, whose data is 8 * 10 = 80.
    Click(*list, {10, 1 + ListBox::ItemHeight() * 3 + 2});
    EXPECT_FALSE(combo.IsDroppedDown());
    EXPECT_EQ(combo.GetCurSel(), 8);
    EXPECT_EQ(combo.GetItemData(8), 80);
    EXPECT_EQ(picked, (std::vector<int>{2, 8}));

    // Escape closes without a change; so does losing the focus.
    Click(combo, {60, 10});
    KeyEvent esc;
    esc.vk = VK_ESCAPE;
    system->DeliverKey(esc);
    EXPECT_FALSE(combo.IsDroppedDown());
    Click(combo, {60, 10});
    face.SetFocus();
    EXPECT_FALSE(combo.IsDroppedDown());
    EXPECT_EQ(picked.size(), 2u);
    // Closed, the arrows change the selection at once.
    combo.SetFocus();
    KeyEvent down;
    down.vk = VK_DOWN;
    system->DeliverKey(down);
    // Going from 8 to 9 also shows that Escape and the lost focus left the selection at 8.
    EXPECT_EQ(combo.GetCurSel(), 9);
    // Lets queued work finish before the windows are counted; a popup left over from any of the
    // four openings would raise the count above two.
    system->Pump();
    // Only the face and the box are left.
    EXPECT_EQ(system->Headless()->Windows().size(), 2u);
}

}  // namespace
}  // namespace kv::platform
