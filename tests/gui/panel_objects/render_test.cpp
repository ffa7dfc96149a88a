// Headless renders of the panel objects with the panel GUI's own widgets on
// the test skin, against reference pictures: the tab box with its strip and
// the current tab's control, the drum and step forms of the step-sequencer
// panel and a container's program selector bar. (The program box's picture
// is checked with its other tests.)
#include <gtest/gtest.h>

#include <string>

#include "document/containers/panel_objects.h"
#include "modules/sequencers/patt_seq.h"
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

}  // namespace
}  // namespace kv::test
