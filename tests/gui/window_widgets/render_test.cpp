// A headless render of labels, text buttons and every window widget on the
// test skin, against a reference picture, and the texts each drew (font
// category, size and colour) through the canvases' records.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/interface_object.h"
#include "gui/widgets/my_text_button.h"
#include "gui/widgets/my_text_label.h"
#include "gui/window_widgets/my_browse_button.h"
#include "gui/window_widgets/my_button.h"
#include "gui/window_widgets/my_combobox.h"
#include "gui/window_widgets/my_edit.h"
#include "gui/window_widgets/my_slider_ctrl.h"
#include "gui/window_widgets/my_spin_button_ctrl.h"
#include "platform/x11/drop_down_list.h"
#include "platform/x11/edit_box.h"
#include "platform/x11/push_button.h"
#include "tests/gui/support/png_compare.h"
#include "tests/gui/window_widgets/float_parameter.h"
#include "tests/gui/window_widgets/widget_view.h"

namespace kv::test {
namespace {

using platform::Rect;

// Checks a panel of widgets in two ways: the texts recorded by the canvases, and the composited
// picture against a reference PNG. Labels and the text button draw on the view's own canvas, while
// the window widgets draw on canvases of their own, so a text is looked up on the canvas of the
// widget meant to draw it. A match needs the exact text, pixel size and colour. A null canvas
// counts as no match, so a widget without one fails its expectation instead of crashing the test.
bool DrewText(platform::Canvas* canvas, const std::string& text, int size, platform::COLORREF colour) {
    if (canvas == nullptr) return false;
    for (const platform::DrawnText& t : canvas->DrawnTexts()) {
        if (t.text == text && t.pixel_size == size && t.colour == colour) return true;
    }
    return false;
}

TEST_F(HeadlessWidgets, EveryWidgetLooksAsItsReference) {
    StoringParameter name{DT_TEXT, "", "Cutoff 12"};
    // The value is an item's number, counted from 0 here, so "1" shows as "On" in the list below.
    StoringParameter mode{DT_ENUM, "Off,On,Auto", "1"};
    StoringParameter steps{DT_ENUM, "range 0,16", "7"};
    FloatParameter level(0.25f);
    FloatParameter on(1.0f);

    auto* plain = view->Add(new CMyTextLabel("Left", 0, 0, 2, 2, true), Rect{10, 8, 110, 24});
    auto* centred = view->Add(new CMyTextLabel("Centre", 0, 0, 2, 2, false), Rect{10, 28, 110, 44});
    centred->SetCentred(true);
    // Differs from the 0x7070FF expected of the other labels, so the record found below proves
    // that the label's own setting replaces the skin's colour.
    centred->SetTextColour(0x000001);
    centred->SetBackColour(0x80FFFF);
    auto* right = view->Add(new CMyTextLabel("Right", 0, 0, 2, 2, true), Rect{10, 48, 110, 64});
    right->SetRightAligned(true);
    auto* lit = view->Add(new CMyTextButton("On", 0, 0, 2, 2, 0x00C000, 0x000080, nullptr), Rect{10, 68, 50, 84});
    // With the parameter at 1.0 the button is lit, and the first of its two colours, 0x00C000, is
    // the one expected in the record.
    lit->SetParameter(&on);
    auto* edit = view->Add(new CMyEdit(nullptr, DT_TEXT), Rect{130, 8, 230, 28});
    edit->SetParameter(&name);
    auto* list = view->Add(new CMyCombobox(Rect{130, 36, 230, 58}), Rect{130, 36, 230, 58});
    list->SetParameter(&mode);
    auto* count = view->Add(new CMyEdit(nullptr, DT_ENUM), Rect{130, 66, 170, 86});
    count->SetParameter(&steps);
    auto* spin = view->Add(new CMySpinButtonCtrl, Rect{170, 66, 188, 86});
    spin->SetParameter(&steps);
    // The arrows and the box share the same parameter, and this link also ties them to each other.
    spin->SetBuddy(count);
    auto* push = view->Add(new CMyButton("Clear", 0, 0, 2, 2, nullptr), Rect{130, 96, 190, 118});
    view->Add(new CMyBrowseButton, Rect{200, 96, 220, 116});
    auto* slider = view->Add(new CMySliderCtrl, Rect{250, 8, 280, 108});
    slider->SetParameter(&level);
    OpenView();

    // The labels' texts, in their category's size and colour.
    platform::Canvas* panel = view->GetViewWindow()->PaintCanvas();
    EXPECT_TRUE(DrewText(panel, "Left", 12, 0x7070FF));
    EXPECT_TRUE(DrewText(panel, "Centre", 12, 0x000001));
    EXPECT_TRUE(DrewText(panel, "Right", 12, 0x7070FF));
    // "On" is drawn twice in this view, here by the text button and below by the list. Looking on
    // separate canvases keeps the two apart.
    EXPECT_TRUE(DrewText(panel, "On", 12, 0x00C000));
    // The window widgets' texts in "control_edit" (DejaVu Sans 11).
    EXPECT_TRUE(DrewText(edit->GetEditBox()->PaintCanvas(), "Cutoff 12", 11, 0x000000));
    EXPECT_TRUE(DrewText(count->GetEditBox()->PaintCanvas(), "7", 11, 0x000000));
    EXPECT_TRUE(DrewText(list->GetList()->PaintCanvas(), "On", 11, 0x000000));
    EXPECT_TRUE(DrewText(push->GetPushButton()->PaintCanvas(), "Clear", 11, 0x000000));
    (void)plain;
    (void)right;

    // The window widgets have windows of their own, so the view's canvas alone would lack them;
    // the composite puts them together.
    platform::Picture shown = Server().Composite(view->GetViewWindow()->Handle());
    ASSERT_FALSE(shown.IsNull());
    const std::string reference = std::string(KV_SOURCE_DIR) + "/tests/gui/window_widgets/references/widgets.png";
    // The permitted difference is worked out from the rendered picture itself. A deliberate change
    // to the layout, texts or skin above needs a new reference picture.
    EXPECT_TRUE(MatchesReferencePng(shown.Surface(), reference, TextLimit(shown.Surface())));
}

}  // namespace
}  // namespace kv::test
