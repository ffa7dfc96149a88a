// The envelope editor and the formula shaper on a headless panel: their
// resizable frames, the boxes beside their drawings bound to the right
// parameters, and edits made through the panel reaching the document.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/widgets/my_text_label.h"
#include "gui/window_widgets/my_edit.h"
#include "gui/window_widgets/my_owner_drawn.h"
#include "modules/envelopes/ctl_env_edit.h"
#include "modules/shapers/ctl_wave_shape.h"
#include "platform/x11/edit_box.h"
#include "platform/x11/virtual_key.h"
#include "tests/gui/frames/frames_fixture.h"

namespace kv::test {
namespace {

using platform::BackendEvent;
using platform::Point;
using platform::Rect;

class Editors : public FramesFixture {
protected:
    template <class T>
    T* AddModule(const char* type, const Rect& r) {
        auto* m = static_cast<T*>(FindBuiltInType(type)->CreateDocObject());
        root->AddChild(m);
        m->SetRect(VIEW_PANEL, kv::Rect{r.left, r.top, r.right, r.bottom});
        return m;
    }
    // A visual's top-left corner in the view's client coordinates.
    Point InView(CVisualOb* visual) {
        Point origin{0, 0};
        visual->PointToLocal(view.get(), origin);
        return origin;
    }
    // Clicks into an edit box, types the text and leaves with Tab.
    void TypeInto(CMyEdit* edit, const std::string& text) {
        platform::EditBox* box = edit->GetEditBox();
        ASSERT_NE(box, nullptr);
        Inject(BackendEvent::kButtonDown, {3, 3}, 1, 0, box->Handle());
        Inject(BackendEvent::kButtonUp, {3, 3}, 1, 0, box->Handle());
        system->Pump();
        // What is there goes first.
        Key(platform::VK_END, 0);
        for (size_t n = box->Text().size(), i = 0; i < n; ++i) Key(platform::VK_BACK, 8);
        for (char c : text) Key(0, static_cast<uint8_t>(c));
        Key(platform::VK_TAB, 9);
    }
    template <class T>
    static std::vector<T*> ItemsOf(CVisualOb* group) {
        std::vector<T*> out;
        std::unique_ptr<it_visual_ob> it(group->CreateChildIterator());
        for (it->First(); !it->IsDone(); it->Next())
            if (auto* item = dynamic_cast<T*>(it->CurrentItem())) out.push_back(item);
        return out;
    }
};

TEST_F(Editors, TheEnvelopeEditorHasItsWindowAndTheSegmentBoxes) {
    auto* env = AddModule<Ctl_Env_Edit>("Multistage Env", {10, 10, 20, 20});
    OpenView(300, 200);
    Ctl_Wnd* frame = FrameOf(env);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->TestFlags(VOF_RESIZABLE));
    const std::vector<CVisualOb*> rows = Rows(frame);
    ASSERT_EQ(rows.size(), 3u);  // title, drawing, boxes
    auto* window = dynamic_cast<CMyOwnerDrawn*>(rows[1]);
    ASSERT_NE(window, nullptr);
    // At least its own 100 x 50; it stretches to the frame's width.
    EXPECT_GE(window->GetClientSize().cx, 100);
    EXPECT_EQ(window->GetClientSize().cy, 50);
    auto* group = dynamic_cast<CGroup*>(rows[2]);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetTabOrder(), 1);
    EXPECT_TRUE(group->TestFlags(VOF_OWNED));

    const std::vector<CMyEdit*> edits = ItemsOf<CMyEdit>(group);
    const std::vector<CMyTextLabel*> labels = ItemsOf<CMyTextLabel>(group);
    ASSERT_EQ(edits.size(), 3u);
    ASSERT_EQ(labels.size(), 2u);
    const char* names[] = {"Cur Segment", "Segment Rate", "Segment Level"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(edits[i]->GetParameter(), static_cast<Notifier*>(env->FindParameter(names[i]))) << names[i];
        EXPECT_EQ(edits[i]->GetTabOrder(), i + 1);
        EXPECT_EQ(edits[i]->GetDatatype(), DT_TEXT);
        EXPECT_TRUE(edits[i]->TestFlags(VOF_OWNED));
    }
    EXPECT_EQ(labels[0]->GetText(), "T");
    EXPECT_EQ(labels[1]->GetText(), "L");
    // Columns 2 to 6, left to right: box, T, box, L, box.
    const int x0 = InView(edits[0]).x;
    EXPECT_LT(x0, InView(labels[0]).x);
    EXPECT_LT(InView(labels[0]).x, InView(edits[1]).x);
    EXPECT_LT(InView(edits[1]).x, InView(labels[1]).x);
    EXPECT_LT(InView(labels[1]).x, InView(edits[2]).x);
    // The segment number's box is narrower than the others.
    EXPECT_LT(edits[0]->GetMinSize().cx, edits[1]->GetMinSize().cx);
}

TEST_F(Editors, ClicksMenusAndTypedValuesEditTheEnvelope) {
    auto* env = AddModule<Ctl_Env_Edit>("Multistage Env", {10, 10, 20, 20});
    OpenView(300, 200);
    const std::vector<CVisualOb*> rows = Rows(FrameOf(env));
    ASSERT_EQ(rows.size(), 3u);
    const Point w = InView(rows[1]);
    const int width = dynamic_cast<CMyOwnerDrawn*>(rows[1])->GetClientSize().cx;
    const std::vector<CMyEdit*> edits = ItemsOf<CMyEdit>(rows[2]);
    ASSERT_EQ(edits.size(), 3u);

    // A click on node 2 (1.0 s of the 3 s shown, on the middle line)
    // selects it, and the boxes follow.
    Click({w.x + width / 3, w.y + 25});
    EXPECT_EQ(env->GetSelectedNode(), 2);
    EXPECT_EQ(edits[0]->GetWindowText(), "2");
    EXPECT_EQ(edits[1]->GetWindowText(), "0.600000");

    // The context menu on node 0 (0.1 s, level 1, at the top): "Sustain
    // Seg".
    const int node0 = static_cast<int>(width * 0.1f / 3.0f);
    PickMenuItem(Ctl_Env_Edit::CMD_SUSTAIN_SEG);
    Inject(BackendEvent::kButtonDown, {w.x + node0, w.y + 1}, 3);
    Inject(BackendEvent::kButtonUp, {w.x + node0, w.y + 1}, 3);
    system->Pump();
    ASSERT_NE(shown_menu.FindId(Ctl_Env_Edit::CMD_DEL_SEGMENT), nullptr);
    EXPECT_EQ(env->GetSelectedNode(), 0);
    EXPECT_EQ(env->GetPatchText(-1), "S(0.100000,1.000000)(0.400000,0.800000)(1.000000,0.000000)");

    // Typed into the boxes: node 1's level to -2.5 V.
    TypeInto(edits[0], "1");
    EXPECT_EQ(env->GetSelectedNode(), 1);
    TypeInto(edits[2], "-2.5");
    EXPECT_EQ(env->GetPatchText(-1), "S(0.100000,1.000000)(0.400000,-0.250000)(1.000000,0.000000)");
}

TEST_F(Editors, TheFormulaShaperTakesItsFormulaFromTheBoxBelowItsGraph) {
    auto* shaper = AddModule<Ctl_WaveShape2>("WaveShaper2", {10, 10, 20, 20});
    OpenView(300, 200);
    Ctl_Wnd* frame = FrameOf(shaper);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->TestFlags(VOF_RESIZABLE));
    const std::vector<CVisualOb*> rows = Rows(frame);
    ASSERT_EQ(rows.size(), 3u);  // title, graph, formula
    EXPECT_NE(dynamic_cast<CMyOwnerDrawn*>(rows[1]), nullptr);
    auto* edit = dynamic_cast<CMyEdit*>(rows[2]);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->GetParameter(), static_cast<Notifier*>(static_cast<generic_parameter*>(shaper)));
    EXPECT_EQ(edit->GetWindowText(), Ctl_WaveShape2::kDefaultFormula);
    TypeInto(edit, "x*0.5");
    EXPECT_EQ(shaper->GetPatchText(-1), "x*0.5");
    // The program's curve follows: what the unit copies reads the new
    // formula.
    Ctl_WaveShape::CurveEntries curve{};
    ASSERT_TRUE(shaper->FillCurveForUnit(curve.data(), 0));
    EXPECT_NEAR(curve[512], 0.25f, 1e-6f);
    // The point curve of the plain shaper keeps its own frame size.
    auto* points = AddModule<Ctl_WaveShape>("WaveShaper", {150, 10, 160, 20});
    view.reset();
    OpenView(300, 200);
    ASSERT_NE(FrameOf(points), nullptr);
    EXPECT_FALSE(FrameOf(points)->TestFlags(VOF_RESIZABLE));
}

}  // namespace
}  // namespace kv::test
