#pragma once
// A panel on a headless window system: a root container in a test
// document (About text, editing flag) with modules at set panel places,
// shown by the plug-in's panel view; events are injected as the server
// would send them, and the pump paints and copies.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "builtin/panel_gui.h"
#include "gui/view/korvane_view_vst.h"
#include "gui/view/my_view.h"
#include "gui/view/view_seams.h"
#include "platform/x11/headless_backend.h"
#include "platform/x11/menu_window.h"
#include "platform/x11/window_system.h"
#include "tests/document/containers/container_fixture.h"

namespace kv::test {

class AboutDocument : public TestDocument {
public:
    std::string GetAboutText() override { return about; }
    std::string about;
};

class AboutApplication : public TestApplication {
public:
    std::string GetAboutTitle() override { return title; }
    std::string title = "Synth";
};

class ViewFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        types = AttachContainerTypes("/tmp/kv-gui-view-test/");
        InstallPanelGui();  // the graphics start-up, as the plug-in runs it
    }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    void SetUp() override {
        SetViewClock([this] { return now; });
        root.reset(NewContainer(types));
        root->SetDocument(&document);
        document.m_root = root.get();
        document.m_app = &app;
        document.m_edit_allowed = false;
        app.m_document = &document;
        system = platform::WindowSystem::OpenHeadless();
    }
    void TearDown() override {
        view.reset();
        system.reset();
        root.reset();
        SetViewClock(nullptr);
    }

    // A module shown on the panel at a place (a plain module keeps one rect
    // for every view), added as the document adds modules.
    CUG* AddPanelModule(const std::string& name, const platform::Rect& r) {
        auto* m = new CUG(types.source);
        m->SetName(name);
        m->SetRect(VIEW_STRUCTURE, Rect{r.left, r.top, r.right, r.bottom});
        root->AddChild(m);
        return m;
    }

    // Opens the panel view of the root at width x height.
    void OpenView(int width, int height, int scale = 1) {
        view = std::make_unique<CKorvaneViewVST>();
        view->SetRect(platform::Rect{0, 0, width, height});
        view->SetDocObject(root.get());
        ASSERT_TRUE(view->Open(*system, scale));
        system->Pump();
    }
    CMyView* Content() { return dynamic_cast<CMyView*>(view->GetContent()); }
    platform::HeadlessBackend& Server() { return *system->Headless(); }
    platform::WindowHandle ViewHandle() { return view->GetViewWindow()->Handle(); }

    void Inject(platform::BackendEvent::Type type, platform::Point p, int button = 1, uint32_t modifiers = 0,
                platform::WindowHandle window = 0) {
        platform::BackendEvent e;
        e.type = type;
        e.window = window != 0 ? window : ViewHandle();
        e.point = p;
        e.button = button;
        e.modifiers = modifiers;
        Server().Inject(e);
    }
    void Click(platform::Point p, int button = 1) {
        Inject(platform::BackendEvent::kButtonDown, p, button);
        Inject(platform::BackendEvent::kButtonUp, p, button);
        system->Pump();
    }
    void Key(uint32_t vk, uint32_t character) {
        platform::BackendEvent e;
        e.type = platform::BackendEvent::kKeyDown;
        e.window = ViewHandle();
        e.key.vk = vk;
        e.key.character = character;
        Server().Inject(e);
        system->Pump();
    }
    // While a menu is tracked, picks the item answering `id` (once).
    void PickMenuItem(int id) {
        system->SetModalStep([this, id] {
            platform::MenuTracker* tracker = platform::MenuTracker::Current();
            if (tracker == nullptr || tracker->OpenMenus().empty()) return;
            platform::MenuWindow& menu = *tracker->OpenMenus().front();
            shown_menu = menu.GetMenu();
            const auto& items = menu.GetMenu().Items();
            for (size_t i = 0; i < items.size(); ++i) {
                if (items[i].id != id) continue;
                const platform::Rect r = menu.Layout().items[i];
                const platform::Point c{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
                Inject(platform::BackendEvent::kMotion, c, 0, 0, menu.Handle());
                Inject(platform::BackendEvent::kButtonDown, c, 1, 0, menu.Handle());
                Inject(platform::BackendEvent::kButtonUp, c, 1, 0, menu.Handle());
                return;
            }
            // Not offered: dismiss.
            platform::BackendEvent e;
            e.type = platform::BackendEvent::kKeyDown;
            e.window = menu.Handle();
            e.key.vk = platform::VK_ESCAPE;
            Server().Inject(e);
        });
    }

    static inline ContainerTypes types;
    uint32_t now = 1000;
    AboutDocument document;
    AboutApplication app;
    std::unique_ptr<CContainer> root;
    std::unique_ptr<platform::WindowSystem> system;
    std::unique_ptr<CKorvaneViewVST> view;
    platform::Menu shown_menu;
};

}  // namespace kv::test
