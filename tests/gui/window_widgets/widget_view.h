#pragma once
// A view of window widgets on a window system (headless, or X11 under
// Xvfb): the panel view's root with one grey panel as its content, on the
// test skin's "default" skin. Widgets are added to the panel before the
// view opens; events are injected as the server would send them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gui/skins/skin_list.h"
#include "gui/view/korvane_view_base.h"
#include "gui/visuals/wnd_ob.h"
#include "platform/x11/headless_backend.h"
#include "platform/x11/virtual_key.h"
#include "platform/x11/window_system.h"
#include "tests/gui/visuals/test_visuals.h"

namespace kv::test {

inline SkinList& WidgetSkins() {
    static SkinList list(std::string(KV_TEST_SKIN_DIR) + "/");
    return list;
}

class WidgetView : public CKorvaneViewBase {
public:
    WidgetView(int width, int height) {
        SetRect(platform::Rect{0, 0, width, height});
        panel = new TestBox(platform::Rect{0, 0, width, height}, 0xC0C0C0);
        AddOwnedChild(panel, false);
    }
    ~WidgetView() override { Close(); }
    SkinInfo* GetSkin() override { return WidgetSkins().FindSkin("default"); }

    // Adds a widget to the panel (owned) at a rect with a Tab position.
    template <class W>
    W* Add(W* widget, const platform::Rect& rect, int tab_order = -1) {
        widget->SetRect(rect);
        widget->SetTabOrder(tab_order);
        panel->AddOwnedChild(widget, false);
        return widget;
    }

    TestBox* panel;
};

// A headless window system with a widget view.
class HeadlessWidgets : public ::testing::Test {
protected:
    void SetUp() override {
        system = platform::WindowSystem::OpenHeadless();
        view = std::make_unique<WidgetView>(300, 200);
    }
    void TearDown() override {
        view.reset();
        system.reset();
    }
    void OpenView() {
        ASSERT_TRUE(view->Create(*system));
        system->Pump();
    }
    platform::HeadlessBackend& Server() { return *system->Headless(); }

    void Inject(platform::BackendEvent::Type type, platform::WindowHandle window, platform::Point p,
                int button = 1) {
        platform::BackendEvent e;
        e.type = type;
        e.window = window;
        e.point = p;
        e.button = button;
        Server().Inject(e);
    }
    void Click(platform::PlatformWindow& window, platform::Point p) {
        Inject(platform::BackendEvent::kButtonDown, window.Handle(), p);
        Inject(platform::BackendEvent::kButtonUp, window.Handle(), p);
        system->Pump();
    }
    void ClickView(platform::Point p) {
        Inject(platform::BackendEvent::kButtonDown, view->GetViewWindow()->Handle(), p);
        Inject(platform::BackendEvent::kButtonUp, view->GetViewWindow()->Handle(), p);
        system->Pump();
    }
    // A key typed where the focus is (down and up).
    void Key(uint32_t vk, uint32_t character = 0) {
        platform::BackendEvent e;
        e.type = platform::BackendEvent::kKeyDown;
        e.window = view->GetViewWindow()->Handle();
        e.key.vk = vk;
        e.key.character = character;
        Server().Inject(e);
        e.type = platform::BackendEvent::kKeyUp;
        e.key.character = 0;
        Server().Inject(e);
        system->Pump();
    }
    void Type(const std::string& text) {
        for (char c : text) {
            const uint32_t vk = (c >= 'a' && c <= 'z') ? uint32_t(c - 'a' + 'A') : uint32_t(uint8_t(c));
            Key(vk, uint8_t(c));
        }
    }

    std::unique_ptr<platform::WindowSystem> system;
    std::unique_ptr<WidgetView> view;
};

}  // namespace kv::test
