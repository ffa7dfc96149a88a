// The edit box on a headless window system: what it shows, when it writes
// the typed text, read-only parameters, and its size.
#include <gtest/gtest.h>

#include "engine/core/interface_object.h"
#include "gui/skins/font_cache.h"
#include "gui/skins/skin_info.h"
#include "gui/window_widgets/my_edit.h"
#include "platform/x11/edit_box.h"
#include "tests/gui/window_widgets/float_parameter.h"
#include "tests/gui/window_widgets/widget_view.h"

namespace kv::test {
namespace {

using platform::Rect;

// Drives the edit widget with injected server events and checks what reaches its parameter. The
// fixture puts two text boxes on the panel, with Tab positions 1 and 2, and binds them to separate
// storing parameters; the tests then open the view, click, type and read m_stored. Box()
// dereferences the platform edit box, so it may be called only after the view has opened and
// before it closes. The last test uses a bare root with no window system instead.
class EditBoxes : public HeadlessWidgets {
protected:
    // The base SetUp has to run first, because it creates the view that Add() puts the widgets
    // into.
    void SetUp() override {
        HeadlessWidgets::SetUp();
        first = view->Add(new CMyEdit(nullptr, DT_TEXT), Rect{10, 10, 110, 30}, 1);
        second = view->Add(new CMyEdit(nullptr, DT_TEXT), Rect{10, 40, 110, 60}, 2);
        first->SetParameter(&p1);
        second->SetParameter(&p2);
    }
    platform::EditBox& Box(CMyEdit* edit) { return *edit->GetEditBox(); }

    // The widgets are bound to these by address. TearDown() resets the view before the fixture's
    // members are destroyed, so the parameters outlive the widgets.
    StoringParameter p1{DT_TEXT, "", "abc"};
    StoringParameter p2{DT_TEXT, "", "xyz"};
    CMyEdit* first = nullptr;
    CMyEdit* second = nullptr;
};

TEST_F(EditBoxes, ShowsTheValueTextInItsWindow) {
    OpenView();
    ASSERT_NE(first->GetEditBox(), nullptr);
    EXPECT_EQ(Box(first).Text(), "abc");
    EXPECT_EQ(Box(first).WindowRect(), (Rect{10, 10, 110, 30}));
    EXPECT_EQ(Box(first).Id(), CMyEdit::kControlId);
    EXPECT_TRUE(first->TestFlags(VOF_TOOLTIP));
    EXPECT_EQ(first->GetTooltipText(), "the cutoff");
    p1.m_value = "changed";
    // m_value was set directly, so this notification is what makes the box refresh. A refresh does
    // not count as typing, hence IsModified() stays false.
    p1.NotifyValueChanged();
    EXPECT_EQ(Box(first).Text(), "changed");
    EXPECT_FALSE(first->IsModified());
}

TEST_F(EditBoxes, TypingThenTabWritesOnceWhenTheFocusLeaves) {
    OpenView();
    Click(Box(first), {5, 5});
    EXPECT_TRUE(Box(first).HasFocus());
    EXPECT_EQ(view->GetInteraction()->focus, first);
    Type("42");
    EXPECT_TRUE(p1.m_stored.empty());  // nothing while typing
    // Tab goes from position 1 to position 2, so the focus lands in the second box.
    Key(platform::VK_TAB, 9);
    EXPECT_EQ(p1.m_stored, (std::vector<std::string>{"42"}));
    EXPECT_TRUE(Box(second).HasFocus());
    EXPECT_EQ(view->GetInteraction()->focus, second);
    // Back and away again without typing: nothing more.
    Click(Box(first), {5, 5});
    Key(platform::VK_TAB, 9);
    ClickView({200, 150});
    EXPECT_EQ(p1.m_stored.size(), 1u);
    EXPECT_TRUE(p2.m_stored.empty());
}

TEST_F(EditBoxes, EnterMovesOnAndAClickElsewhereWritesTheTypedText) {
    OpenView();
    Click(Box(first), {5, 5});
    Type("7");
    // Enter writes the 7 and also moves the focus on, which is why the 8 typed next ends up in p2.
    Key(platform::VK_RETURN, 13);
    EXPECT_EQ(p1.m_stored, (std::vector<std::string>{"7"}));
    Type("8");
    // Both boxes end at x 110 and y 60, so this point hits the bare panel and takes the focus from
    // the second box.
    ClickView({200, 150});
    EXPECT_EQ(p2.m_stored, (std::vector<std::string>{"8"}));
    EXPECT_EQ(Box(second).Text(), "8");  // the parameter's answer shows
}

TEST_F(EditBoxes, LongTextIsWrittenWhole) {
    OpenView();
    Click(Box(first), {5, 5});
    const std::string path = "/home/user/" + std::string(300, 'a') + ".wav";
    // Type() would pass a character such as '/' as its own key code; with 0 only the character
    // acts. The path has 11 + 300 + 4 = 315 characters.
    for (char c : path) Key(0, uint8_t(c));
    Key(platform::VK_TAB, 9);
    ASSERT_EQ(p1.m_stored.size(), 1u);
    EXPECT_EQ(p1.m_stored[0], path);
}

TEST_F(EditBoxes, ReadOnlyWhileTheParameterIsNotEditable) {
    FloatParameter fixed(0.5f);
    fixed.m_editable = false;
    auto* locked = view->Add(new CMyEdit(nullptr, DT_NORMALISED), Rect{10, 70, 110, 90}, 3);
    locked->SetParameter(&fixed);
    OpenView();
    EXPECT_TRUE(locked->TestFlags(VOF_NO_MOUSE));
    EXPECT_TRUE(Box(locked).m_read_only);
    Click(Box(locked), {5, 5});
    Type("9");
    Key(platform::VK_TAB, 9);
    // The text is still the parameter's form of 0.5, so the typed 9 left no trace.
    EXPECT_EQ(Box(locked).Text(), "0.50");
    EXPECT_TRUE(fixed.m_stored.empty());
    fixed.m_editable = true;
    // Both the mouse flag and the box's read-only state follow this notification, with the view
    // still open.
    fixed.NotifyEnableChanged();
    EXPECT_FALSE(locked->TestFlags(VOF_NO_MOUSE));
    EXPECT_FALSE(Box(locked).m_read_only);
}

TEST_F(EditBoxes, ClosingWithTypedTextStillWritesIt) {
    OpenView();
    Click(Box(first), {5, 5});
    Type("5");
    // No Tab or click comes before this, so closing itself has to write the text. Afterwards the
    // platform box is gone.
    view->Close();
    EXPECT_EQ(p1.m_stored, (std::vector<std::string>{"5"}));
    EXPECT_EQ(first->GetEditBox(), nullptr);
}

TEST_F(EditBoxes, MinimumWidthCountsCharacters) {
    const std::shared_ptr<const FontCache> font = view->GetSkin()->GetFont("control_edit");
    auto* number = view->Add(new CMyEdit(nullptr, DT_ENUM), Rect{0, 0, 2, 2});
    auto* wide = view->Add(new CMyEdit(nullptr, DT_ENUM), Rect{0, 0, 2, 2});
    wide->SetWidthChars(10);
    // The width is a count of characters plus 2 pixels: 6 for text, 4 for an enum, or what
    // SetWidthChars() gives. With characters 7 pixels wide that makes 44, 30 and 72. The view need
    // not be open for this.
    EXPECT_EQ(first->GetMinSize(), (platform::Size{6 * font->CharWidth() + 2, font->CharHeight()}));
    EXPECT_EQ(number->GetMinSize().cx, 4 * font->CharWidth() + 2);
    EXPECT_EQ(wide->GetMinSize().cx, 10 * font->CharWidth() + 2);
    EXPECT_TRUE(first->TestFlags(VOF_STRETCH_X));
    EXPECT_TRUE(number->TestFlags(VOF_CENTRE_X));
}

TEST(EditBoxWithoutHost, OpensWithoutAWindowAndSendsNothing) {
    TestRoot root(100, 50);
    StoringParameter p{DT_TEXT, "", "abc"};
    auto* edit = new CMyEdit(nullptr, DT_TEXT);
    root.AddOwnedChild(edit, false);
    edit->SetParameter(&p);
    root.OpenTree();
    EXPECT_TRUE(edit->IsOpen());
    EXPECT_EQ(edit->GetEditBox(), nullptr);
    // With no platform box there is no typed text to commit, so even an explicit commit must leave
    // the parameter alone.
    edit->CommitText(true);
    EXPECT_TRUE(p.m_stored.empty());
}

}  // namespace
}  // namespace kv::test
