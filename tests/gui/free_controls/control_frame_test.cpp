// Free controls on the panel: the frame around each widget, the widget's
// bindings to the linked object's features, edit-mode selection, handles
// and nudging, presses reaching the widget outside edit mode, and groups.
#include <gtest/gtest.h>

#include "document/app/korvane_app_base.h"
#include "gui/free_controls/control_frame.h"
#include "gui/free_controls/control_group.h"
#include "gui/skins/anim_bitmap.h"
#include "gui/widgets/my_bmp_ctrl2.h"
#include "gui/widgets/my_bmp_ctrl_tinted.h"
#include "parameters/control_mapper_base.h"
#include "platform/x11/virtual_key.h"
#include "tests/gui/support/png_compare.h"
#include "tests/gui/free_controls/free_control_fixture.h"

namespace kv::test {
namespace {

using platform::BackendEvent;
using platform::Point;

// The frame the view shows for a free control.
control_frame* FrameOf(CMyView* view, control_ob* ob) {
    std::unique_ptr<it_visual_ob> it(view->CreateChildIterator());
    for (it->First(); !it->IsDone(); it->Next()) {
        auto* frame = dynamic_cast<control_frame*>(it->CurrentItem());
        if (frame != nullptr && frame->GetControlOb() == ob) return frame;
    }
    return nullptr;
}

TEST_F(FreeControlView, EachObjectTypeMakesItsWidgetAndTheFrameTakesItsSize) {
    control_ob* bitmap = AddFreeControl(0, Rect{10, 10, 11, 11});
    control_ob* tinted = AddFreeControl(2, Rect{60, 10, 61, 11});
    control_ob* unknown = AddFreeControl(7, Rect{110, 10, 111, 11});
    bitmap->AddBinding(1, &source, 1, MAPPER_DIRECT_LINK);
    source.text.SetText("knob_med");
    OpenView(200, 100);
    control_frame* f0 = FrameOf(Content(), bitmap);
    control_frame* f2 = FrameOf(Content(), tinted);
    control_frame* f7 = FrameOf(Content(), unknown);
    ASSERT_TRUE(f0 && f2 && f7);
    EXPECT_NE(dynamic_cast<CMyBmpCtrl2*>(f0->GetChild()), nullptr);
    EXPECT_NE(dynamic_cast<CMyBmpCtrlTinted*>(f2->GetChild()), nullptr);
    EXPECT_EQ(f7->GetChild(), nullptr);
    // The frame fits its widget (the 32 x 32 knob; 20 x 20 without a
    // picture or without a widget); the rect is the object's.
    EXPECT_EQ(bitmap->GetStoredRect(), (Rect{10, 10, 42, 42}));
    EXPECT_EQ(tinted->GetStoredRect(), (Rect{60, 10, 80, 30}));
    EXPECT_EQ(unknown->GetStoredRect(), (Rect{110, 10, 130, 30}));
    EXPECT_EQ(f0->GetChild()->GetRect(), (platform::Rect{0, 0, 32, 32}));
}

TEST_F(FreeControlView, BindingsJoinTheLinkedObjectsFeaturesToTheWidget) {
    control_ob* ob = AddFreeControl(0, Rect{10, 10, 11, 11});
    ob->AddBinding(1, &source, 1, MAPPER_DIRECT_LINK);  // "Filename" <- text
    ob->AddBinding(0, &source, 9, MAPPER_DIRECT_LINK);  // a feature the source lacks
    ob->AddBinding(0, &source, 0, MAPPER_DIRECT_LINK);  // replaces it: "Animation Position" <- value
    ob->AddBinding(5, &source, 0, MAPPER_DIRECT_LINK);  // a property the widget lacks
    source.text.SetText("knob_sm");
    source.value.SetValue(0.5f);
    OpenView(200, 100);
    auto* widget = dynamic_cast<CMyBmpCtrl2*>(FrameOf(Content(), ob)->GetChild());
    ASSERT_NE(widget, nullptr);
    ASSERT_NE(widget->GetPicture(), nullptr);
    EXPECT_EQ(widget->GetPicture()->m_frame_width, 20);
    EXPECT_FLOAT_EQ(widget->GetValue(), 0.5f);
    ASSERT_EQ(source.value.GetControls().size(), 1u);
    source.value.SetValue(0.25f);
    EXPECT_FLOAT_EQ(widget->GetValue(), 0.25f);
    // Records that bind nothing stay stored.
    ASSERT_EQ(ob->GetBindings().size(), 3u);
    EXPECT_EQ(ob->GetBindings()[2].control_id, 5);
    // Closing the view unbinds the features.
    view.reset();
    EXPECT_TRUE(source.value.GetControls().empty());
    EXPECT_TRUE(source.text.GetControls().empty());
}

TEST_F(FreeControlView, ASecondBindingOfTheWidgetsControlReplacesTheFirst) {
    FeatureSource other;
    control_ob* ob = AddFreeControl(0, Rect{10, 10, 11, 11});
    ob->AddBinding(0, &other, 0, MAPPER_DIRECT_LINK);
    ob->AddBinding(0, &source, 0, MAPPER_DIRECT_LINK);
    OpenView(200, 100);
    EXPECT_TRUE(other.value.GetControls().empty());
    EXPECT_EQ(source.value.GetControls().size(), 1u);
    view.reset();
}

TEST_F(FreeControlView, OutsideEditModeAPressReachesTheWidget) {
    // "button_sm" clicks: 1 while pressed, 0 when released; through "Float
    // to Event" the release fires the event once.
    control_ob* button = AddFreeControl(0, Rect{10, 10, 11, 11});
    button->AddBinding(1, &source, 1, MAPPER_DIRECT_LINK);
    button->AddBinding(0, &source, 2, MAPPER_FLOAT_TO_EVENT);
    source.text.SetText("button_sm");
    OpenView(200, 100);
    Inject(BackendEvent::kButtonDown, Point{15, 15});
    system->Pump();
    EXPECT_EQ(source.event.fired, 0);
    Inject(BackendEvent::kButtonUp, Point{15, 15});
    system->Pump();
    EXPECT_EQ(source.event.fired, 1);
    view.reset();
}

class FreeControlEditing : public FreeControlView {
protected:
    void SetUp() override {
        FreeControlView::SetUp();
        document.m_edit_allowed = true;
    }
};

TEST_F(FreeControlEditing, ASelectedFrameGrowsEightPixelsAndInsetsItsWidget) {
    control_ob* ob = AddFreeControl(0, Rect{40, 40, 41, 41});
    ob->AddBinding(1, &source, 1, MAPPER_DIRECT_LINK);
    source.text.SetText("knob_sm");
    OpenView(200, 150);
    control_frame* frame = FrameOf(Content(), ob);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetRect(), (platform::Rect{40, 40, 60, 60}));
    EXPECT_EQ(frame->GetMinSize(), (platform::Size{20, 20}));

    ob->SetSelected(true, true);
    EXPECT_EQ(frame->GetRect(), (platform::Rect{32, 32, 68, 68}));
    EXPECT_EQ(frame->GetChild()->GetRect(), (platform::Rect{8, 8, 28, 28}));
    EXPECT_EQ(frame->GetMinSize(), (platform::Size{36, 36}));
    EXPECT_EQ(ob->GetStoredRect(), (Rect{40, 40, 60, 60}));
    // The border is hit, the widget inside as well, outside nothing.
    EXPECT_TRUE(frame->HitTest(Point{2, 2}));
    EXPECT_TRUE(frame->HitTest(Point{18, 18}));
    EXPECT_FALSE(frame->HitTest(Point{36, 2}));

    ob->SetSelected(false, false);
    EXPECT_EQ(frame->GetRect(), (platform::Rect{40, 40, 60, 60}));
    EXPECT_EQ(frame->GetChild()->GetRect(), (platform::Rect{0, 0, 20, 20}));
}

TEST_F(FreeControlEditing, HandlesKeepTheMinimumWidthAndTheCentreIsNone) {
    control_ob* ob = AddFreeControl(0, Rect{40, 40, 41, 41});
    ob->AddBinding(1, &source, 1, MAPPER_DIRECT_LINK);
    source.text.SetText("knob_sm");
    OpenView(300, 200);
    control_frame* frame = FrameOf(Content(), ob);
    frame->GetChild()->SetFlags(VOF_RESIZABLE, true);
    ob->SetSelected(true, true);
    ob->SetRect(VIEW_PANEL, Rect{32, 32, 132, 68});  // 100 x 36 while selected
    ASSERT_EQ(frame->GetRect(), (platform::Rect{32, 32, 132, 68}));
    // Handles at x 0, 46, 92 and y 0, 14, 28; the centre (46, 14) is none.
    EXPECT_EQ(frame->HandleAt(Point{1, 1}), 0);
    EXPECT_EQ(frame->HandleAt(Point{93, 15}), 2 + 16);
    EXPECT_EQ(frame->HandleAt(Point{47, 29}), 1 + 32);
    EXPECT_EQ(frame->HandleAt(Point{47, 15}), -1);

    // The right-edge handle dragged far left stops at the minimum width and
    // follows the mouse.
    Inject(BackendEvent::kButtonDown, Point{32 + 95, 32 + 16});
    system->Pump();
    EXPECT_EQ(frame->GetHandle(), 2 + 16);
    Inject(BackendEvent::kMotion, Point{32 + 95 - 200, 32 + 16});
    system->Pump();
    EXPECT_EQ(frame->GetRect(), (platform::Rect{32, 32, 68, 68}));
    Inject(BackendEvent::kButtonUp, Point{32 + 95 - 200, 32 + 16});
    system->Pump();

    // The left-edge handle moves the left edge, never closer than the
    // minimum width to the right one.
    ob->SetRect(VIEW_PANEL, Rect{32, 32, 132, 68});
    Inject(BackendEvent::kButtonDown, Point{32 + 2, 32 + 16});
    system->Pump();
    EXPECT_EQ(frame->GetHandle(), 16);
    Inject(BackendEvent::kMotion, Point{32 + 12, 32 + 16});
    system->Pump();
    EXPECT_EQ(frame->GetRect(), (platform::Rect{42, 32, 132, 68}));
    Inject(BackendEvent::kMotion, Point{32 + 300, 32 + 16});
    system->Pump();
    EXPECT_EQ(frame->GetRect(), (platform::Rect{96, 32, 132, 68}));
    Inject(BackendEvent::kButtonUp, Point{32 + 300, 32 + 16});
    system->Pump();
    // Dragging changes the document.
    EXPECT_TRUE(document.m_modified);
}

TEST_F(FreeControlEditing, AnArrowKeyMovesExactlyOnePixelOnAnEightPixelGrid) {
    CKorvaneAppVST grid_app;  // snap to grid on: an 8-pixel grid
    grid_app.SetSnapToGrid(true);
    document.m_app = &grid_app;
    control_ob* ob = AddFreeControl(0, Rect{40, 40, 41, 41});
    OpenView(200, 150);
    control_frame* frame = FrameOf(Content(), ob);
    ASSERT_EQ(Content()->GetGridSize(), 8);
    ob->SetSelected(true, true);
    frame->SetFocus();
    Key(platform::VK_RIGHT, 0);
    EXPECT_EQ(ob->GetStoredRect(), (Rect{41, 40, 61, 60}));
    Key(platform::VK_UP, 0);
    EXPECT_EQ(ob->GetStoredRect(), (Rect{41, 39, 61, 59}));
    EXPECT_TRUE(grid_app.GetSnapToGrid());
    view.reset();
    document.m_app = &app;
}

TEST_F(FreeControlView, AGroupsFrameHoldsItsMembersFrames) {
    auto* group = new control_group_ob;
    auto* a = new control_ob;
    a->SetStoredRect(Rect{10, 10, 50, 50});
    auto* b = new control_ob;
    b->SetStoredRect(Rect{60, 10, 100, 50});
    group->AddChild(a);
    group->AddChild(b);
    group->FitToChildren();
    root->AddChild(group);
    OpenView(200, 100);
    control_frame* frame = FrameOf(Content(), group);
    ASSERT_NE(frame, nullptr);
    auto* members = dynamic_cast<control_group*>(frame->GetChild());
    ASSERT_NE(members, nullptr);
    EXPECT_EQ(members->GetDocOb(), group);
    std::vector<control_frame*> frames;
    std::unique_ptr<it_visual_ob> it(members->CreateChildIterator());
    for (it->First(); !it->IsDone(); it->Next()) frames.push_back(dynamic_cast<control_frame*>(it->CurrentItem()));
    ASSERT_EQ(frames.size(), 2u);
    ASSERT_TRUE(frames[0] && frames[1]);
    EXPECT_EQ(frames[0]->GetControlOb(), a);
    EXPECT_EQ(frames[1]->GetControlOb(), b);
    // Members without a picture measure 20 x 20, where the group put them;
    // the group's frame spans them.
    EXPECT_EQ(frames[0]->GetRect(), (platform::Rect{0, 0, 20, 20}));
    EXPECT_EQ(frames[1]->GetRect(), (platform::Rect{50, 0, 70, 20}));
    EXPECT_EQ(frame->GetRect(), (platform::Rect{10, 10, 80, 30}));
    // A press on a member reaches the member's widget, not the group.
    EXPECT_EQ(Content()->FindVisualAt(Point{62, 12}), frames[1]->GetChild());
}

TEST_F(FreeControlView, AFreeBitmapInEachObjectTypeDrawsAsItsReference) {
    // Bitmap: a knob at half way; Bitmap (Tinted): the same knob in red;
    // Button: a push button without caption; an unknown type: nothing;
    // a Bitmap without a picture: the placeholder.
    control_ob* knob = AddFreeControl(0, Rect{8, 8, 9, 9});
    knob->AddBinding(0, &source, 0, MAPPER_DIRECT_LINK);
    knob->AddBinding(1, &source, 1, MAPPER_DIRECT_LINK);
    control_ob* tinted = AddFreeControl(2, Rect{48, 8, 49, 9});
    tinted->AddBinding(0, &source, 0, MAPPER_DIRECT_LINK);
    tinted->AddBinding(1, &source, 1, MAPPER_DIRECT_LINK);
    tinted->AddBinding(2, &source, 3, MAPPER_DIRECT_LINK);
    tinted->AddBinding(3, &source, 4, MAPPER_DIRECT_LINK);
    tinted->AddBinding(4, &source, 5, MAPPER_DIRECT_LINK);
    AddFreeControl(0, Rect{8, 48, 9, 49});
    AddFreeControl(2, Rect{48, 48, 49, 49});
    AddFreeControl(5, Rect{88, 48, 89, 49});
    AddFreeControl(1, Rect{88, 8, 89, 9});
    source.text.SetText("knob_med");
    source.value.SetValue(0.5f);
    source.hue.SetValue(0.0f);
    source.saturation.SetValue(1.0f);
    source.brightness.SetValue(1.0f);
    OpenView(128, 80);
    const std::string reference = std::string(KV_SOURCE_DIR) + "/tests/gui/free_controls/references/free_bitmaps.png";
    platform::Picture shown = Server().Composite(view->GetViewWindow()->Handle());
    EXPECT_TRUE(MatchesReferencePng(shown.Surface(), reference, 0));
    view.reset();
}

}  // namespace
}  // namespace kv::test
