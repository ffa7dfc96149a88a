// Headless renders of the panel objects with the panel GUI's own widgets on
// the test skin, against reference pictures: the tab box with its strip and
// the current tab's control, the drum and step forms of the step-sequencer
// panel, a container's program selector bar, and the program box of a
// sub-container in a structure view.
#include <gtest/gtest.h>

#include <string>

#include "document/containers/panel_objects.h"
#include "gui/view/korvane_view_base.h"
#include "gui/window_widgets/my_owner_drawn.h"
#include "modules/sequencers/patt_seq.h"
#include "platform/canvas/canvas.h"
#include "tests/gui/free_controls/free_control_fixture.h"
#include "tests/gui/panel_objects/probe_widgets.h"
#include "tests/gui/support/png_compare.h"

namespace kv::test {
namespace {

std::string Reference(const std::string& name) {
    return std::string(KV_SOURCE_DIR) + "/tests/gui/panel_objects/references/" + name + ".png";
}

class PanelObjectRender : public FreeControlView {
protected:
    // The view as the server shows it, against the reference of that name.
    ::testing::AssertionResult LooksAs(const std::string& name) {
        system->Pump();
        platform::Picture shown = Server().Composite(ViewHandle());
        if (shown.IsNull()) return ::testing::AssertionFailure() << "no picture of the view";
        return MatchesReferencePng(shown.Surface(), Reference(name), TextLimit(shown.Surface()));
    }
    CUG* AddSlider(const std::string& name, const kv::Rect& r) {
        auto* slider = root->AddChild(static_cast<CUG*>(FindBuiltInType("Slider")->CreateDocObject()));
        slider->SetName(name);
        slider->SetRect(VIEW_PANEL, r);
        return slider;
    }
};

TEST_F(PanelObjectRender, TabBoxShowsItsStripAndTheCurrentTabsControl) {
    auto* box = root->AddChild(new CTabBox);
    box->SetRect(VIEW_PANEL, kv::Rect{10, 10, 250, 170});
    box->SetTabList("OSC,FILTER,ENV");
    const char* names[] = {"Pitch", "Cutoff", "Decay"};
    for (int tab = 0; tab < 3; ++tab) box->AddTag(AddSlider(names[tab], kv::Rect{20 + 40 * tab, 40, 100 + 40 * tab, 120}), tab);
    OpenView(260, 180);
    EXPECT_TRUE(LooksAs("tab_box"));
}

TEST_F(PanelObjectRender, DrumPanel) {
    auto* seq = root->AddChild(new CDrumSeq);
    seq->SetRect(VIEW_PANEL, kv::Rect{4, 4, 10, 10});
    OpenView(420, 150);
    EXPECT_TRUE(LooksAs("drum_panel"));
}

TEST_F(PanelObjectRender, StepPanel) {
    auto* seq = root->AddChild(new CStepSeq2);
    seq->SetRect(VIEW_PANEL, kv::Rect{4, 4, 10, 10});
    OpenView(420, 150);
    EXPECT_TRUE(LooksAs("step_panel"));
}

TEST_F(PanelObjectRender, SelectorBarAboveTheContainersPanel) {
    root->AddChild(FindBuiltInType("Patch Select")->CreateDocObject());
    AddSlider("Level", kv::Rect{20, 10, 100, 90});
    OpenView(320, 140);
    EXPECT_TRUE(LooksAs("selector_bar"));
}

CMyOwnerDrawn* FindOwnerDrawn(CVisualOb* v) {
    if (auto* w = dynamic_cast<CMyOwnerDrawn*>(v)) return w;
    for (CVisualOb* child : ChildrenOf(v))
        if (CMyOwnerDrawn* w = FindOwnerDrawn(child)) return w;
    return nullptr;
}

TEST_F(PanelObjectRender, ProgramBox) {
    CContainer* inner = root->AddChild(NewContainer(types));
    inner->SetName("Voice");
    inner->SetRect(VIEW_STRUCTURE, kv::Rect{20, 20, 60, 60});
    inner->AddChild(FindBuiltInType("Patch Select")->CreateDocObject());
    inner->SetCurrentProgram(11);
    inner->SetProgramName("Warm Pad");

    CKorvaneViewBase target;
    target.SetViewKind(VIEW_STRUCTURE);
    target.SetRect(platform::Rect{0, 0, 400, 300});
    target.SetDocObject(root.get());
    ASSERT_TRUE(target.Create(*system));
    CMyOwnerDrawn* box = FindOwnerDrawn(&target);
    ASSERT_NE(box, nullptr);
    platform::Canvas dc(box->GetRect().Width(), box->GetRect().Height());
    box->Paint(dc);
    EXPECT_TRUE(MatchesReferencePng(dc.Target().Surface(), Reference("program_box"), TextLimit(dc.Target().Surface())));
    target.Close();
}

}  // namespace
}  // namespace kv::test
