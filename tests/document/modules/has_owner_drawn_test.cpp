// The owner-drawn mix-in: the defaults, the request for the window that the
// panel GUI makes, and a module drawing and handling clicks through the
// window interface and the platform canvas alone.
#include "document/modules/has_owner_drawn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/notifier.h"
#include "document/modules/module_gui.h"
#include "platform/canvas/canvas.h"
#include "platform/canvas/font.h"
#include "platform/menus/menu.h"

namespace kv {
namespace {

// The window as a test sees it: what the owner asked of it.
class FakeWindow : public OwnerDrawnWindow {
public:
    platform::Size GetClientSize() override { return {120, 40}; }
    void Invalidate() override { m_calls.push_back("invalidate"); }
    void SetCapture() override { m_capture = true; }
    void ReleaseCapture() override { m_capture = false; }
    bool HasCapture() override { return m_capture; }
    void SetFocus() override { m_calls.push_back("focus"); }
    platform::Point ClientToScreen(platform::Point client) override { return {client.x + 1000, client.y + 500}; }
    int TrackPopupMenu(const platform::Menu& menu, platform::Point client) override {
        m_calls.push_back("menu at " + std::to_string(client.x) + "," + std::to_string(client.y));
        m_menus.push_back(menu.Describe());
        return m_choose;
    }
    OwnerDrawnFont GetSkinFont(const std::string& category) override {
        m_calls.push_back("font " + category);
        return {"DejaVu Sans Mono", 12, 0x00FF00};
    }
    void SetSelected(bool selected) override { m_calls.push_back(selected ? "selected" : "unselected"); }
    void BecomeKeySink() override { m_calls.push_back("key sink"); }

    bool m_capture = false;
    int m_choose = 0;
    std::vector<std::string> m_calls;
    std::vector<std::string> m_menus;
};

// A module that draws a line of text in the "tty" font and a lamp, lights
// the lamp on a click, and offers a menu item.
class LampModule : public Notifier, public hasOwnerDrawn {
public:
    LampModule() : hasOwnerDrawn(this) {}

    void Draw(OwnerDrawnWindow& window, platform::Canvas& dc) override {
        const OwnerDrawnFont skin_font = window.GetSkinFont("tty");
        platform::Font font(skin_font.face, skin_font.size);
        dc.SelectFont(&font);
        dc.SetTextColor(skin_font.colour);
        dc.SetBkMode(platform::TRANSPARENT);
        dc.TextOut(0, 0, m_lit ? "ON" : "OFF");
        dc.FillSolidRect({100, 0, 110, 10}, m_lit ? 0x0000FF : 0x000000);
        dc.SelectFont(nullptr);
    }
    void OnLButtonDown(OwnerDrawnWindow& window, unsigned, int x, int y) override {
        window.SetSelected(true);
        if (platform::Rect{100, 0, 110, 10}.Contains({x, y})) {
            m_lit = !m_lit;
            Notify(NC_REDRAW, 0);
        }
    }
    void AddContextMenuItems(OwnerDrawnWindow&, platform::Menu& menu, int, int) override {
        menu.Append(40001, "Reset Lamp");
    }
    platform::Size GetSize() override { return {120, 40}; }

    bool m_lit = false;
};

class RedrawCounter : public Notifiable {
public:
    void OnNotify(Notifier*, int code, intptr_t) override {
        if (code == NC_REDRAW) ++m_redraws;
    }
    int m_redraws = 0;
};

// The panel GUI as the mix-in sees it.
class WindowMakingGui : public ModuleGui {
public:
    CVisualOb* CreateModuleFrame(CUG&, int) override { return nullptr; }
    int GetViewKind(CVisualOb*) override { return 0; }
    void AddModuleTitle(CVisualOb*, CUG&, const ModuleTitle&) override {}
    CVisualOb* CreatePlugVisual(CPlug2&) override { return nullptr; }
    CVisualOb* CreateWireVisual(CLine2&) override { return nullptr; }
    void AddOwnedChild(CVisualOb*, CVisualOb*) override {}
    CVisualOb* CreateOwnerDrawnWindow(CVisualOb* frame, hasOwnerDrawn& owner) override {
        m_frames.push_back(frame);
        m_owners.push_back(&owner);
        return Window();
    }
    static CVisualOb* Window() { return reinterpret_cast<CVisualOb*>(intptr_t{0x40}); }
    static CVisualOb* Frame() { return reinterpret_cast<CVisualOb*>(intptr_t{0x80}); }

    std::vector<CVisualOb*> m_frames;
    std::vector<hasOwnerDrawn*> m_owners;
};

TEST(HasOwnerDrawn, TheMixInsDefaultsDoNothing) {
    Notifier owner;
    hasOwnerDrawn plain(&owner);
    EXPECT_EQ(plain.GetSize(), (platform::Size{100, 100}));
    EXPECT_EQ(plain.GetOwnerNotifier(), &owner);
    FakeWindow window;
    platform::Canvas dc(20, 20);
    platform::Menu menu;
    plain.OnLButtonDown(window, 0, 1, 1);
    plain.OnMouseMove(window, 0, 2, 2);
    plain.OnLButtonUp(window, 0, 2, 2);
    plain.OnKeyDown(window, 'A', 1, 0);
    plain.OnKeyUp(window, 'A', 1, 0);
    plain.Draw(window, dc);
    plain.AddContextMenuItems(window, menu, 0, 0);
    EXPECT_TRUE(window.m_calls.empty());
    EXPECT_TRUE(menu.Empty());
    EXPECT_EQ(dc.GetPixel(10, 10), 0xFFFFFFu);
    EXPECT_TRUE(dc.DrawnTexts().empty());
}

TEST(HasOwnerDrawn, TheWindowComesFromTheInstalledGuiOnly) {
    LampModule module;
    EXPECT_EQ(module.MakeOwnerDrawnWnd(WindowMakingGui::Frame()), nullptr);  // no GUI
    WindowMakingGui gui;
    SetModuleGui(&gui);
    EXPECT_EQ(module.MakeOwnerDrawnWnd(nullptr), nullptr);  // no frame: nothing asked
    EXPECT_EQ(module.MakeOwnerDrawnWnd(WindowMakingGui::Frame()), WindowMakingGui::Window());
    SetModuleGui(nullptr);
    EXPECT_EQ(gui.m_frames, std::vector<CVisualOb*>{WindowMakingGui::Frame()});
    EXPECT_EQ(gui.m_owners, std::vector<hasOwnerDrawn*>{&module});
}

// What a window does with its owner (paint, press under capture, menu),
// played by hand: the module draws with the canvas and the skin font the
// window names, and a click that changes the picture asks for a repaint on
// the notifier the window observes.
TEST(HasOwnerDrawn, AModuleDrawsAndAnswersThroughTheWindowAlone) {
    LampModule module;
    FakeWindow window;
    RedrawCounter observer;
    module.GetOwnerNotifier()->AddNotifiable(&observer);

    platform::Canvas dc(module.GetSize().cx, module.GetSize().cy);
    module.Draw(window, dc);
    ASSERT_EQ(dc.DrawnTexts().size(), 1u);
    EXPECT_EQ(dc.DrawnTexts()[0].text, "OFF");
    EXPECT_EQ(dc.DrawnTexts()[0].face, "DejaVu Sans Mono");
    EXPECT_EQ(dc.DrawnTexts()[0].colour, 0x00FF00u);
    EXPECT_EQ(dc.GetPixel(105, 5), 0x000000u);

    window.SetCapture();
    module.OnLButtonDown(window, 0, 105, 5);
    EXPECT_EQ(observer.m_redraws, 1);
    module.OnLButtonDown(window, 0, 50, 30);  // off the lamp: no change
    EXPECT_EQ(observer.m_redraws, 1);
    dc.ClearDrawnTexts();
    module.Draw(window, dc);
    EXPECT_EQ(dc.DrawnTexts()[0].text, "ON");
    EXPECT_EQ(dc.GetPixel(105, 5), 0x0000FFu);
    EXPECT_EQ(window.m_calls,
              (std::vector<std::string>{"font tty", "selected", "selected", "font tty"}));

    platform::Menu menu;
    module.AddContextMenuItems(window, menu, 3, 4);
    EXPECT_EQ(menu.Describe(), "Reset Lamp = 40001\n");
    module.GetOwnerNotifier()->RemoveNotifiable(&observer);
}

}  // namespace
}  // namespace kv
