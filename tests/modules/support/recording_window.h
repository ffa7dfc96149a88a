#pragma once
// An owner-drawn window without a window system, for the modules that draw
// themselves: a client size and a skin font of the test's choosing (one
// font for every category), the modifier keys the test holds down, and a
// record of what the module asked of it (font categories, selection,
// capture, the menus it tracked and where, redraws, key-sink requests).
// TrackPopupMenu answers the command the test set in `choose` (0: nothing
// chosen).
#include <string>
#include <utility>
#include <vector>

#include "document/modules/owner_drawn_window.h"
#include "platform/canvas/colour.h"
#include "platform/menus/menu.h"

namespace kv::test {

class RecordingWindow : public OwnerDrawnWindow {
public:
    explicit RecordingWindow(platform::Size size = {128, 50}) : size(size) {}
    RecordingWindow(platform::Size size, OwnerDrawnFont font) : size(size), font(std::move(font)) {}

    platform::Size GetClientSize() override { return size; }
    void Invalidate() override { ++invalidations; }
    void SetCapture() override { capture = true; }
    void ReleaseCapture() override { capture = false; }
    bool HasCapture() override { return capture; }
    void SetFocus() override {}
    platform::Point ClientToScreen(platform::Point p) override { return p; }
    int TrackPopupMenu(const platform::Menu& menu, platform::Point client) override {
        menus.push_back(menu);
        menu_points.push_back(client);
        return choose;
    }
    OwnerDrawnFont GetSkinFont(const std::string& category) override {
        font_categories.push_back(category);
        return font;
    }
    void SetSelected(bool on) override { selections.push_back(on); }
    void BecomeKeySink() override { ++key_sink_calls; }
    unsigned GetKeyModifiers() override { return modifiers; }
    platform::COLORREF GetBackgroundColour() override { return background; }

    platform::Size size;
    OwnerDrawnFont font{"DejaVu Sans Mono", 10, platform::Rgb(0, 220, 0)};
    platform::COLORREF background = 0;
    int choose = 0;
    unsigned modifiers = 0;
    bool capture = false;
    int invalidations = 0;
    int key_sink_calls = 0;
    std::vector<platform::Menu> menus;
    std::vector<platform::Point> menu_points;
    std::vector<std::string> font_categories;
    std::vector<bool> selections;
};

}  // namespace kv::test
