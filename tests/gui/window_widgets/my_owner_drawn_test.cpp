// The owner-drawn window on a real panel view: painting, the mouse under
// capture, keys and context-menu items reach its owner, and NC_REDRAW
// repaints it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/notifier.h"
#include "document/modules/has_owner_drawn.h"
#include "gui/frames/ctl_wnd.h"
#include "gui/skins/skin_font_info.h"
#include "gui/window_widgets/my_owner_drawn.h"
#include "platform/canvas/canvas.h"
#include "platform/menus/menu.h"
#include "platform/x11/virtual_key.h"
#include "tests/gui/view/view_fixture.h"

namespace kv::test {
namespace {

using platform::BackendEvent;
using platform::Point;
using platform::Rect;

// An item of the range the view routes to the menu's target.
constexpr int kOwnerItem = 34916;
// The clipping test also expects this colour to be absent just outside the window, so it must
// differ from what the title and the panel draw there.
constexpr platform::COLORREF kOwnerColour = platform::Rgb(200, 30, 40);

// A module that draws itself: records every call it gets.
class DrawingModule : public CUG, public hasOwnerDrawn {
public:
    // Bases are constructed in the order they are listed, so the CUG part exists by the time
    // hasOwnerDrawn receives the module.
    explicit DrawingModule(Module_Info* type) : CUG(type), hasOwnerDrawn(this) {}

    // Keeps a plain pointer to the new window so that the tests can reach it; it is null until the
    // module's visuals have been built.
    void BuildVisual(CVisualOb* frame) override {
        CUG::BuildVisual(frame);
        window = MakeOwnerDrawnWnd(frame);
    }
    void Draw(OwnerDrawnWindow& w, platform::Canvas& dc) override {
        ++draws;
        size_seen = w.GetClientSize();
        // Far larger than the window: the window clips it.
        dc.FillSolidRect(Rect{-20, -20, 500, 500}, kOwnerColour);
    }
    // The capture is sampled inside the handler, so it tells the state before the window has
    // finished with the press.
    void OnLButtonDown(OwnerDrawnWindow& w, unsigned, int x, int y) override {
        events.push_back("down " + Xy(x, y));
        capture_after_down = w.HasCapture();
    }
    void OnLButtonUp(OwnerDrawnWindow&, unsigned, int x, int y) override { events.push_back("up " + Xy(x, y)); }
    void OnMouseMove(OwnerDrawnWindow&, unsigned, int x, int y) override { events.push_back("move " + Xy(x, y)); }
    void OnKeyDown(OwnerDrawnWindow&, int key, int, unsigned) override { events.push_back("keydown " + std::to_string(key)); }
    void OnKeyUp(OwnerDrawnWindow&, int key, int, unsigned) override { events.push_back("keyup " + std::to_string(key)); }
    void AddContextMenuItems(OwnerDrawnWindow&, platform::Menu& menu, int x, int y) override {
        events.push_back("menu " + Xy(x, y));
        menu.Append(kOwnerItem, "Owner Item");
    }
    // This becomes the client size of the window. WindowInView() repeats the 40 and 30, so change
    // them together.
    platform::Size GetSize() override { return {40, 30}; }
    // Takes its own item and hands other commands on to CUG, so the module's usual handling still
    // applies to them.
    void OnCommand(int unused, int command) override {
        if (command == kOwnerItem) {
            events.push_back("command");
            return;
        }
        CUG::OnCommand(unused, command);
    }

    static std::string Xy(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }

    CVisualOb* window = nullptr;
    int draws = 0;
    platform::Size size_seen{};
    bool capture_after_down = false;
    // Calls in the order they came. The tests compare the whole list, so an extra call fails them
    // just as a lost one does.
    std::vector<std::string> events;
};

class OwnerDrawn : public ViewFixture {
protected:
    DrawingModule* AddDrawingModule(const Rect& r) {
        auto* m = new DrawingModule(types.source);
        m->SetName("Scope");
        m->SetRect(VIEW_STRUCTURE, kv::Rect{r.left, r.top, r.right, r.bottom});
        root->AddChild(m);
        return m;
    }
    // The window's rect in the view's client coordinates.
    Rect WindowInView(DrawingModule& m) {
        Point origin{0, 0};
        // Converts the point in place, from the window's own origin to the view's coordinates.
        m.window->PointToLocal(view.get(), origin);
        return Rect{origin.x, origin.y, origin.x + 40, origin.y + 30};
    }
    // The mask drops the top byte, so that the result compares with what Argb() returns.
    uint32_t Shown(int x, int y) { return Server().Pixel(ViewHandle(), x, y) & 0xFFFFFF; }
    static uint32_t Argb(platform::COLORREF c) {
        // A COLORREF holds red in its low byte and a server pixel holds blue there, so the outer
        // two bytes change places: Rgb(200, 30, 40) is 0x281EC8 and becomes 0xC81E28.
        return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    }
};

TEST_F(OwnerDrawn, TheFramedWindowShowsTheOwnersPictureClippedToItsSize) {
    DrawingModule* m = AddDrawingModule({20, 10, 30, 20});
    OpenView(200, 120);
    ASSERT_NE(m->window, nullptr);
    EXPECT_NE(dynamic_cast<CMyOwnerDrawn*>(m->window), nullptr);
    // In the module's frame, below its title.
    CVisualOb* frame = Content()->FindChildOf(m);
    ASSERT_NE(dynamic_cast<Ctl_Wnd*>(frame), nullptr);
    EXPECT_GT(m->draws, 0);
    // The size comes from the owner's GetSize(), not from the module's rect, which is just 10 by
    // 10.
    EXPECT_EQ(m->size_seen, (platform::Size{40, 30}));
    const Rect w = WindowInView(*m);
    EXPECT_EQ(w.left, 20);
    EXPECT_GT(w.top, 10);  // the title is above it
    EXPECT_EQ(Shown(w.left, w.top), Argb(kOwnerColour));
    // Right and bottom are exclusive, so the last pixel inside is one less: with left at 20, right
    // is 60 and column 59 is still the owner's.
    EXPECT_EQ(Shown(w.right - 1, w.bottom - 1), Argb(kOwnerColour));
    // Draw() fills from -20 to 500, so without clipping this pixel and the two below would have
    // the owner's colour.
    EXPECT_NE(Shown(w.right + 2, w.top), Argb(kOwnerColour));
    EXPECT_NE(Shown(w.left, w.bottom + 2), Argb(kOwnerColour));
    EXPECT_NE(Shown(w.left, w.top - 2), Argb(kOwnerColour));
}

TEST_F(OwnerDrawn, ReleaseAndMovesReachTheOwnerOnlyWhileTheWindowHoldsTheCapture) {
    DrawingModule* m = AddDrawingModule({20, 10, 30, 20});
    OpenView(200, 120);
    const Rect w = WindowInView(*m);
    // Moves with no press are not the owner's.
    Inject(BackendEvent::kMotion, {w.left + 5, w.top + 5}, 0);
    system->Pump();
    Inject(BackendEvent::kButtonDown, {w.left + 3, w.top + 4});
    system->Pump();
    EXPECT_TRUE(m->capture_after_down == false);  // the capture is taken after the owner's press
    // Captured: a move far outside still reaches the owner, in window pixels.
    Inject(BackendEvent::kMotion, {w.left + 100, w.top + 50}, 0);
    // This is 60 pixels beyond the right edge of the 40 wide window. The owner gets the point less
    // the window's origin, hence "100,50".
    Inject(BackendEvent::kButtonUp, {w.left + 100, w.top + 50});
    system->Pump();
    // Inside the window again, but after the release has ended the capture, so the owner must not
    // hear of it.
    Inject(BackendEvent::kMotion, {w.left + 6, w.top + 6}, 0);
    system->Pump();
    // The moves at 5,5 and 6,6, before the press and after the release, are missing from the list.
    EXPECT_EQ(m->events, (std::vector<std::string>{"down 3,4", "move 100,50", "up 100,50"}));
    EXPECT_EQ(view->GetCaptureVisual(), nullptr);
}

TEST_F(OwnerDrawn, KeysReachTheOwnerWhenTheWindowHasTheFocus) {
    DrawingModule* m = AddDrawingModule({20, 10, 30, 20});
    OpenView(200, 120);
    const Rect w = WindowInView(*m);
    Click({w.left + 2, w.top + 2});
    // The click that gave the window the focus has logged its own press and release.
    m->events.clear();
    Key(platform::VK_LEFT, 0);
    // The list below expects a single key-up, the one injected here by hand.
    BackendEvent up;
    up.type = BackendEvent::kKeyUp;
    up.window = ViewHandle();
    up.key.vk = platform::VK_LEFT;
    Server().Inject(up);
    system->Pump();
    EXPECT_EQ(m->events, (std::vector<std::string>{"keydown " + std::to_string(platform::VK_LEFT),
                                                   "keyup " + std::to_string(platform::VK_LEFT)}));
}

TEST_F(OwnerDrawn, TheOwnersMenuItemsComeFirstAndTheirCommandReachesIt) {
    DrawingModule* m = AddDrawingModule({20, 10, 30, 20});
    OpenView(200, 120);
    const Rect w = WindowInView(*m);
    // The choice is set before the click, because the menu is shown and answered while the events
    // are being pumped.
    PickMenuItem(kOwnerItem);
    Inject(BackendEvent::kButtonDown, {w.left + 7, w.top + 8}, 3);
    Inject(BackendEvent::kButtonUp, {w.left + 7, w.top + 8}, 3);
    system->Pump();
    ASSERT_FALSE(shown_menu.Empty());
    EXPECT_EQ(shown_menu.Items().front().id, kOwnerItem);
    // The right button brings up the menu and nothing else: no "down" or "up" is logged for it,
    // and the menu position is in window pixels.
    EXPECT_EQ(m->events, (std::vector<std::string>{"menu 7,8", "command"}));
}

TEST_F(OwnerDrawn, RedrawFromTheOwnerRepaintsTheWindowAlone) {
    DrawingModule* m = AddDrawingModule({20, 10, 30, 20});
    CUG* other = AddPanelModule("Other", {120, 10, 150, 30});
    OpenView(200, 120);
    // Opening the view has already painted the window, so the test counts from here.
    const int before = m->draws;
    m->Notify(NC_REDRAW, 0);
    system->Pump();
    // One notification gives exactly one more Draw() once the queue has been pumped.
    EXPECT_EQ(m->draws, before + 1);
    // Another code is no repaint request.
    other->Notify(NC_REDRAW, 0);
    m->Notify(NC_VALUE_CHANGED, 0);
    system->Pump();
    EXPECT_EQ(m->draws, before + 1);
}

TEST_F(OwnerDrawn, TheWindowForgetsAnOwnerThatIsDeleted) {
    DrawingModule* m = AddDrawingModule({20, 10, 30, 20});
    OpenView(200, 120);
    CMyOwnerDrawn* window = dynamic_cast<CMyOwnerDrawn*>(m->window);
    ASSERT_NE(window, nullptr);
    // Sends the notice without deleting the module, so m stays valid and the window can be seen to
    // let go of it.
    m->Notify(NC_OBJECT_DELETED, 0);
    EXPECT_EQ(window->GetOwner(), nullptr);
    window->Invalidate();
    system->Pump();  // draws nothing of the owner, and does not crash
}

TEST_F(OwnerDrawn, TheWindowAnswersSkinFontKeySinkAndSelection) {
    DrawingModule* m = AddDrawingModule({20, 10, 30, 20});
    OpenView(200, 120);
    auto* window = dynamic_cast<CMyOwnerDrawn*>(m->window);
    ASSERT_NE(window, nullptr);
    // No skin: the default category.
    const OwnerDrawnFont font = window->GetSkinFont("tty");
    EXPECT_EQ(font.size, SkinFontInfo::Default().m_size);
    // Nothing has been clicked, so the key passed to the view below reaches the owner through the
    // sink and not through a focus set by the mouse.
    window->BecomeKeySink();
    // A key on another visual goes to the sink's owner.
    view->OnKeyDown(platform::VK_DOWN, 1, 0);
    EXPECT_EQ(m->events.back(), "keydown " + std::to_string(platform::VK_DOWN));
    window->SetSelected(true);
    EXPECT_TRUE(window->IsSelected());
    EXPECT_FALSE(m->IsSelected());  // the window's own mark, not the module's
    // The client area starts at the visual's own origin, so both conversions agree.
    EXPECT_EQ(window->ClientToScreen({0, 0}), window->LocalToScreen(0, 0));
}

}  // namespace
}  // namespace kv::test
