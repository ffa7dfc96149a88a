// Panel objects in the effect's editor on a real X server (Xvfb under
// ctest): the effect is built in this process, its editor opened in the
// host's window, and the idle pumped while XTest clicks and types; then the
// open view and the document are looked at.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "document/containers/panel_objects.h"
#include "gui/panel_objects/tab_box_wnd.h"
#include "gui/view/korvane_view_vst.h"
#include "plugin/kv_vst_editor.h"
#include "tests/gui/panel_objects/probe_widgets.h"
#include "tests/platform/vst2/x11_probe.h"
#include "tests/plugin/in_process_effect.h"
#include "tests/plugin/vst_effect_fixture.h"

namespace kv {
namespace {

using namespace vst2;
using test::BuiltIn;
using test::Bytes;
using test::ChildrenOf;
using test::HostWindow;
using test::PluginFolder;
using test::PluginPatch;

intptr_t PanelHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Every visual under v, depth first.
void Walk(CVisualOb* v, std::vector<CVisualOb*>& out) {
    for (CVisualOb* child : ChildrenOf(v)) {
        out.push_back(child);
        Walk(child, out);
    }
}

// The container's child of that name.
CDocOb* ChildNamed(CContainer* container, const std::string& name) {
    for (CDocOb* child : container->GetChildren())
        if (child->GetName() == name) return child;
    return nullptr;
}

template <class T>
T* FindVisual(CVisualOb* root) {
    std::vector<CVisualOb*> all;
    Walk(root, all);
    for (CVisualOb* v : all)
        if (auto* t = dynamic_cast<T*>(v)) return t;
    return nullptr;
}

class PanelObjectsX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AttachModuleDatabase("/tmp/kv-panel-objects-x11-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    // Opens the effect on the patch and its editor in the host's window.
    void OpenEditor(const std::string& name, const Bytes& patch) {
        ASSERT_NO_FATAL_FAILURE(effect.Open(&PanelHost, folder.Install(name, patch), 48000.0f, 64));
        ASSERT_EQ(effect.Dispatch(effEditOpen, 0, 0, host.Ptr()), 1);
        window = host.OnlyChild();
        ASSERT_NE(window, 0u);
        IdleFor(30);  // mapped and painted; the first press counts from the view's making
    }
    void TearDown() override {
        if (window) effect.Dispatch(effEditClose);
    }
    kv_vst_editor& Editor() { return *static_cast<kv_vst_editor*>(effect.Effect().getEditor()); }
    CVisualOb* Content() { return Editor().View()->GetContent(); }
    void IdleFor(int rounds) {
        for (int i = 0; i < rounds; ++i) {
            effect.Dispatch(effEditIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Idles until pred holds, at most about two seconds.
    template <class Pred>
    bool IdleUntil(Pred pred) {
        for (int i = 0; i < 200; ++i) {
            effect.Dispatch(effEditIdle);
            if (pred()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return pred();
    }

    PluginFolder folder;
    HostWindow host{900, 700};
    test::InProcessEffect effect;
    unsigned long window = 0;
};

// ---- Tab box --------------------------------------------------------------------

// A box at (50, 40) with three tabs, a slider on each.
Bytes TabPatch() {
    PluginPatch patch("Tabs");
    auto* box = dynamic_cast<CTabBox*>(BuiltIn("Tabbed Box")->CreateDocObject());
    EXPECT_NE(box, nullptr);
    patch.plugin->AddChild(box);
    box->SetRect(VIEW_PANEL, Rect{50, 40, 250, 190});
    box->SetTabList("ONE,TWO,THREE");
    for (int i = 0; i < 3; ++i) {
        CUG* slider = patch.Add("Slider", "M" + std::to_string(i));
        slider->SetRect(VIEW_PANEL, Rect{60 + 30 * i, 70, 80 + 30 * i, 110});
        box->AddTag(slider, i);
    }
    patch.Document().SetPanelSize(400, 300);
    return patch.Write();
}

TEST_F(PanelObjectsX11, AClickOnATabSwitchesTheBoxToIt) {
    KV_REQUIRE_DISPLAY(host);
    ASSERT_NO_FATAL_FAILURE(OpenEditor("Tabs", TabPatch()));
    auto* tabs = FindVisual<CTabBoxWnd>(Content());
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->GetCurrentTab(), 0);
    auto* box = dynamic_cast<CTabBox*>(tabs->GetDocOb());
    ASSERT_NE(box, nullptr);
    const std::vector<CTabBox::tab_info>& strip = box->GetTabs();
    ASSERT_EQ(strip.size(), 3u);
    // Which tab's slider is open inside the box.
    auto shown = [&] {
        std::vector<std::string> names;
        for (CVisualOb* child : ChildrenOf(tabs))
            if (child->IsOpen() && child->GetDocOb()) names.push_back(child->GetDocOb()->GetName());
        return names;
    };
    EXPECT_EQ(shown(), (std::vector<std::string>{"M0"}));

    struct Case {
        int x, y;  // in the box
        int tab;
    };
    const int w0 = strip[0].width, w1 = strip[1].width;
    const Case cases[] = {
        {w0 + w1 + 5, 8, 2},
        {w0 + 5, 30, 2},  // below the strip: no switch
        {3, 10, 0},
        {w0 + 3, 3, 1},
    };
    test::Input input(host.display());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        input.Click(window, 50 + c.x, 40 + c.y);
        IdleFor(10);
        EXPECT_TRUE(IdleUntil([&] { return tabs->GetCurrentTab() == c.tab; })) << tabs->GetCurrentTab();
        EXPECT_EQ(shown(), (std::vector<std::string>{"M" + std::to_string(c.tab)}));
    }
    // The document keeps every slider's tag and place.
    for (int i = 0; i < 3; ++i) {
        CDocOb* slider = ChildNamed(Editor().GetDocumentObject(), "M" + std::to_string(i));
        ASSERT_NE(slider, nullptr);
        ASSERT_NE(box->FindTag(slider), nullptr);
        EXPECT_EQ(box->FindTag(slider)->tab, i);
    }
}

}  // namespace
}  // namespace kv
