#pragma once
// The owner-drawn window as the MIDI panel's controls see it: a client
// size, the skin's "tty" font, the modifier keys, and a log of what the
// control asked of it.
#include <string>
#include <vector>

#include "document/modules/owner_drawn_window.h"
#include "platform/canvas/colour.h"

namespace kv::test {

class PanelWindowFake : public OwnerDrawnWindow {
public:
    explicit PanelWindowFake(platform::Size size) : m_size(size) {}
    platform::Size GetClientSize() override { return m_size; }
    void Invalidate() override {}
    void SetCapture() override {}
    void ReleaseCapture() override {}
    bool HasCapture() override { return false; }
    void SetFocus() override {}
    platform::Point ClientToScreen(platform::Point client) override { return client; }
    int TrackPopupMenu(const platform::Menu&, platform::Point) override { return 0; }
    OwnerDrawnFont GetSkinFont(const std::string& category) override {
        m_fonts.push_back(category);
        return {"DejaVu Sans Mono", 11, platform::Rgb(0, 255, 0)};
    }
    void SetSelected(bool) override {}
    void BecomeKeySink() override { ++m_key_sink_calls; }
    unsigned GetKeyModifiers() override { return m_modifiers; }

    platform::Size m_size;
    unsigned m_modifiers = 0;
    int m_key_sink_calls = 0;
    std::vector<std::string> m_fonts;
};

}  // namespace kv::test
