#pragma once
// Module frames on a headless panel view, with the built-in "Slider" for
// the control cases, and a way to look at what a frame drew.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/app/korvane_app_base.h"
#include "gui/view/korvane_view_base.h"
#include "gui/frames/ctl_wnd.h"
#include "gui/frames/ug_wnd_title.h"
#include "gui/visuals/group.h"
#include "modules/controls/ctl_slider.h"
#include "platform/canvas/canvas.h"
#include "tests/gui/view/view_fixture.h"

namespace kv::test {

class FramesFixture : public ViewFixture {
protected:
    void TearDown() override {
        structure.reset();
        ViewFixture::TearDown();
    }
    // A structure view of a container (the plug-in opens none; tests do).
    void OpenStructureOf(CDocOb* container) {
        structure = std::make_unique<CKorvaneViewBase>();
        structure->SetViewKind(VIEW_STRUCTURE);
        structure->SetRect(platform::Rect{0, 0, 400, 300});
        structure->SetDocObject(container);
        ASSERT_TRUE(structure->Create(*system));
        system->Pump();
    }
    Ctl_Slider* AddSlider(const std::string& name, const platform::Rect& r) {
        auto* s = static_cast<Ctl_Slider*>(FindBuiltInType("Slider")->CreateDocObject());
        root->AddChild(s);
        s->SetName(name);
        s->SetRect(VIEW_PANEL, Rect{r.left, r.top, r.right, r.bottom});
        return s;
    }
    Ctl_Wnd* FrameOf(CDocOb* module) { return dynamic_cast<Ctl_Wnd*>(Content()->FindChildOf(module)); }
    // The visuals of a frame's content group, top to bottom.
    static std::vector<CVisualOb*> Rows(Ctl_Wnd* frame) {
        std::vector<CVisualOb*> out;
        std::unique_ptr<it_visual_ob> it(frame->GetContent()->CreateChildIterator());
        for (it->First(); !it->IsDone(); it->Next()) out.push_back(it->CurrentItem());
        return out;
    }
    // The texts a visual draws, with their positions in its coordinates.
    static std::vector<platform::DrawnText> TextsOf(CVisualOb* visual) {
        const platform::Rect r = visual->GetRect();
        platform::Canvas canvas(std::max(1, r.Width()), std::max(1, r.Height()));
        visual->Draw(canvas);
        return {canvas.DrawnTexts().begin(), canvas.DrawnTexts().end()};
    }

    std::unique_ptr<CKorvaneViewBase> structure;
};

}  // namespace kv::test
