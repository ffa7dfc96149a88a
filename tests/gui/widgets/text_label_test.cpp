// Labels and text buttons on the test skin ("control_label" 0x7070FF,
// DejaVu Sans 12) under a window stand-in: colours, alignment, size, the
// watched parameter, and the button's press and release.
#include <gtest/gtest.h>

#include <vector>

#include "gui/skins/font_cache.h"
#include "gui/skins/skin_info.h"
#include "gui/skins/skin_list.h"
#include "gui/widgets/my_text_button.h"
#include "gui/widgets/my_text_label.h"
#include "platform/x11/virtual_key.h"
#include "tests/gui/support/test_skin.h"
#include "tests/gui/visuals/test_visuals.h"
#include "tests/gui/window_widgets/float_parameter.h"

namespace kv::test {
namespace {

using platform::Rect;

SkinList& LabelSkins() {
    static SkinList list(std::string(KV_TEST_SKIN_DIR) + "/");
    return list;
}

class LabelRoot : public TestRoot {
public:
    LabelRoot() : TestRoot(300, 60) {}
    SkinInfo* GetSkin() override { return LabelSkins().FindSkin("default"); }
};

// Records what a button sends to its mapper.
class RecordingMapper : public control_mapper_bmc {
public:
    // Only records and never sets the value on the widget, unlike a mapper that echoes. The state
    // of a latching button in these tests therefore has to come from its parameter.
    void OnWidgetValue(float x) override { sent.push_back(x); }
    void OnCommand(int view_kind, int command) override { commands.push_back({view_kind, command}); }
    std::vector<float> sent;
    std::vector<std::pair<int, int>> commands;
};

// Gives the newest entry of the screen's record, or null if nothing was drawn, so callers check it
// first. It points into that record, so fetch it again after painting. The tests using it have a
// single widget, which makes the last text that widget's.
const platform::DrawnText* LastText(LabelRoot& root) {
    const auto& texts = root.Fake().screen.DrawnTexts();
    return texts.empty() ? nullptr : &texts.back();
}

// Measures with the skin's own font, so the expected positions follow the font's real metrics
// instead of fixed numbers.
int TextWidth(LabelRoot& root, const std::string& text) {
    return root.GetSkin()->GetFont("control_label")->Font().GetTextExtent(text).cx;
}

// White acts as "no colour chosen" and is replaced by the skin's category colour. The near-black
// 0x000001 shows that another colour is kept as it was set.
TEST(TextLabel, WhiteTakesTheCategoryColourWhenOpening) {
    struct Case {
        platform::COLORREF set;
        platform::COLORREF painted;
    };
    for (const Case& c : {Case{0xFFFFFF, 0x7070FF}, Case{0x000001, 0x000001}}) {
        SCOPED_TRACE(c.set);
        LabelRoot root;
        auto* label = new CMyTextLabel("Cutoff", 10, 10, 110, 30, true);
        label->SetTextColour(c.set);
        root.AddOwnedChild(label, false);
        root.OpenTree();
        root.PaintAll();
        const platform::DrawnText* text = LastText(root);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text, "Cutoff");
        EXPECT_EQ(text->colour, c.painted);
        EXPECT_EQ(text->pixel_size, 12);
    }
}

// For a text 60 pixels wide in a label of 200, the offset is 0 on the left, (200 - 60) / 2 = 70
// centred and 140 on the right, each added to the label's left edge at 20.
TEST(TextLabel, AlignmentPlacesTheText) {
    struct Case {
        int width;
        bool centred;
        bool right;
    };
    for (const Case& c : {Case{200, false, false}, Case{200, true, false}, Case{200, false, true},
                          Case{10, true, false}}) {
        SCOPED_TRACE(testing::Message() << c.width << " " << c.centred << c.right);
        LabelRoot root;
        auto* label = new CMyTextLabel("Resonance", 20, 5, 20 + c.width, 25, true);
        label->SetCentred(c.centred);
        label->SetRightAligned(c.right);
        root.AddOwnedChild(label, false);
        root.OpenTree();
        root.PaintAll();
        const int w = TextWidth(root, "Resonance");
        // A text wider than the label gives a negative offset, such as (10 - 60) / 2 = -25.
        // Integer division rounds towards zero, so an odd difference of -51 gives -25 as well, and
        // the label has to round the same way.
        const int x = c.centred ? (c.width - w) / 2 : c.right ? c.width - w : 0;
        const platform::DrawnText* text = LastText(root);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->position.x, 20 + x);
        // The text starts at the top edge of the label in each case; the alignment flags move it
        // only sideways.
        EXPECT_EQ(text->position.y, 5);
        if (c.width < w) EXPECT_LT(x, 0);  // starts left of the label, clipped
    }
}

TEST(TextLabel, OpaqueLabelFillsItsBackground) {
    LabelRoot root;
    // An empty text leaves no letters that could cover the pixel being read.
    auto* label = new CMyTextLabel("", 0, 0, 40, 20, false);
    label->SetBackColour(0x123456);
    root.AddOwnedChild(label, false);
    root.OpenTree();
    root.PaintAll();
    EXPECT_EQ(root.Fake().screen.GetPixel(30, 15), 0x123456u);
    EXPECT_EQ(root.Fake().screen.GetPixel(45, 15), 0xFFFFFFu);  // the root's background
    label->SetTransparent(true);
    // Only the invalid area is painted, so SetTransparent must itself ask for a redraw, and the
    // root's background must be drawn again beneath the label.
    root.PaintInvalid();
    EXPECT_EQ(root.Fake().screen.GetPixel(30, 15), 0xFFFFFFu);
}

// The labels are 2 x 2, so the measured size cannot come from their rectangles. They need a parent
// to find the skin's font, but the tree need not be open.
TEST(TextLabel, EmptyLabelMeasuresOneLine) {
    LabelRoot root;
    auto* empty = new CMyTextLabel("", 0, 0, 2, 2, true);
    auto* word = new CMyTextLabel("Word", 0, 0, 2, 2, true);
    root.AddOwnedChild(empty, false);
    root.AddOwnedChild(word, false);
    const platform::Font& font = root.GetSkin()->GetFont("control_label")->Font();
    // An empty label is measured as a single space, which keeps the height of a line where an
    // empty text might give none.
    EXPECT_EQ(empty->GetMinSize(), font.GetTextExtent(" "));
    EXPECT_GT(empty->GetMinSize().cy, 0);
    EXPECT_EQ(empty->GetMinSize().cy, word->GetMinSize().cy);
    EXPECT_EQ(word->GetMinSize().cx, font.GetTextExtent("Word").cx);
}

// The parameter formats with two decimals, so 0.25 replaces the "x" as soon as it is attached, and
// 0.5 arrives later as "0.50" through its change notice.
TEST(TextLabel, FollowsTheParameterAndRenames) {
    LabelRoot root;
    FloatParameter parameter(0.25f);
    auto* label = new CMyTextLabel("x", 0, 0, 100, 20, true);
    root.AddOwnedChild(label, false);
    root.OpenTree();
    label->SetParameter(&parameter);
    EXPECT_EQ(label->GetText(), "0.25");
    // Cleared so that the entry found below belongs to the parameter's change and not to opening
    // or attaching.
    root.Fake().invalid.clear();
    parameter.SetNormalised(0.5f);
    EXPECT_EQ(label->GetText(), "0.50");
    EXPECT_FALSE(root.Fake().invalid.empty());
    const std::string name = "Volume";
    // The new name travels as the address of a std::string packed into an integer, so the sender
    // must pass that type and not a char pointer.
    label->OnNotify(nullptr, NC_NAME_CHANGED, reinterpret_cast<intptr_t>(&name));
    EXPECT_EQ(label->GetText(), "Volume");
    label->OnNotify(nullptr, NC_NAME_CHANGED, 0);  // no text: unchanged
    EXPECT_EQ(label->GetText(), "Volume");
}

// Neither widget has a root or a skin here, so hit testing must work without them. The point lies
// inside both, which leaves the kind of widget as the only difference.
TEST(TextLabel, LabelIsNeverHitAndButtonIs) {
    CMyTextLabel label("a", 0, 0, 20, 20, true);
    CMyTextButton button("b", 0, 0, 20, 20, 0x00FF00, 0x0000FF, nullptr);
    EXPECT_FALSE(label.HitTest({5, 5}));
    EXPECT_TRUE(button.HitTest({5, 5}));
    EXPECT_TRUE(label.TestFlags(VOF_STRETCH_X));
}

struct Press {
    bool latching;
    bool by_space;
};

// Two rounds are needed to see a latching button go on and off again. Mouse and Space must give
// the same records in both modes.
TEST(TextButton, PressAndReleaseDriveParameterAndMapper) {
    for (const Press& c : {Press{false, false}, Press{false, true}, Press{true, false}, Press{true, true}}) {
        SCOPED_TRACE(testing::Message() << "latching " << c.latching << " space " << c.by_space);
        LabelRoot root;
        FloatParameter parameter(0.0f);
        auto* mapper = new RecordingMapper;
        auto* button = new CMyTextButton("Go", 0, 0, 40, 20, 0x00FF00, 0x0000FF, mapper);
        button->SetLatching(c.latching);
        root.AddOwnedChild(button, false);
        root.OpenTree();
        button->SetParameter(&parameter);
        for (int i = 0; i < 2; ++i) {
            if (c.by_space) {
                button->OnKeyDown(platform::VK_SPACE, 1, 0);
                button->OnKeyUp(platform::VK_SPACE, 1, 0);
            } else {
                button->OnLButtonDown(0, 5, 5);
                EXPECT_EQ(root.state.capture, button);
                button->OnLButtonUp(0, 5, 5);
                EXPECT_EQ(root.state.capture, nullptr);
            }
        }
        if (c.latching) {
            // A latching button sends the parameter its new state, 1 and then 0, but sends the
            // mapper 1 for each press. The mapper learns that a press took place, not which state
            // resulted, and a release adds nothing to either list.
            EXPECT_EQ(parameter.m_sent, (std::vector<float>{1.0f, 0.0f}));
            EXPECT_EQ(mapper->sent, (std::vector<float>{1.0f, 1.0f}));
        } else {
            EXPECT_EQ(parameter.m_sent, (std::vector<float>{1.0f, 0.0f, 1.0f, 0.0f}));
            EXPECT_EQ(mapper->sent, (std::vector<float>{1.0f, 0.0f, 1.0f, 0.0f}));
        }
    }
}

// There is no mapper, so the parameter's record is the evidence; it grows with each normalised
// value sent, even one equal to the current value.
TEST(TextButton, NoMouseIgnoresClicks) {
    LabelRoot root;
    FloatParameter parameter(0.0f);
    auto* button = new CMyTextButton("Go", 0, 0, 40, 20, 0x00FF00, 0x0000FF, nullptr);
    button->SetFlags(VOF_NO_MOUSE, true);
    root.AddOwnedChild(button, false);
    root.OpenTree();
    button->SetParameter(&parameter);
    button->OnLButtonDown(0, 5, 5);
    button->OnLButtonUp(0, 5, 5);
    EXPECT_TRUE(parameter.m_sent.empty());
}

// The first colour of the constructor is for values above one half and the second for the rest.
// Exactly 0.5 still takes the second, and 0.51 is enough for the first.
TEST(TextButton, ColourFollowsTheValueAboveOneHalf) {
    struct Case {
        float value;
        platform::COLORREF colour;
    };
    for (const Case& c : {Case{0.5f, 0x0000FF}, Case{0.51f, 0x00FF00}, Case{0.0f, 0x0000FF}, Case{1.0f, 0x00FF00}}) {
        SCOPED_TRACE(c.value);
        LabelRoot root;
        FloatParameter parameter(c.value);
        auto* button = new CMyTextButton("Go", 0, 0, 40, 20, 0x00FF00, 0x0000FF, nullptr);
        root.AddOwnedChild(button, false);
        // Attached before the tree is opened, the other way round from the press test, so the
        // first paint must already use the parameter's value.
        button->SetParameter(&parameter);
        root.OpenTree();
        root.PaintAll();
        EXPECT_EQ(button->GetText(), "Go");  // the text stays
        const platform::DrawnText* text = LastText(root);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->colour, c.colour);
    }
}

// The caller passes only the command number; the button adds the view kind, which comes first in
// the recorded pair. This works without opening the tree.
TEST(TextButton, CommandsReachTheMapperWithTheViewKind) {
    LabelRoot root;
    auto* mapper = new RecordingMapper;
    auto* button = new CMyTextButton("Go", 0, 0, 40, 20, 0x00FF00, 0x0000FF, mapper);
    root.AddOwnedChild(button, false);
    // The mapper holds the button as its bmc_widget base, so the cast makes both sides the same
    // pointer type.
    EXPECT_EQ(mapper->GetWidget(), static_cast<bmc_widget*>(button));
    button->OnCommand(34909, 0, 0);
    ASSERT_EQ(mapper->commands.size(), 1u);
    EXPECT_EQ(mapper->commands[0], (std::pair<int, int>{VIEW_PANEL, 34909}));
}

}  // namespace
}  // namespace kv::test
