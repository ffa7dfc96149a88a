#pragma once
// A drawing window for the editors' tests: a fixed client size, a mouse
// capture the test holds or not, the modifier keys the test presses, a
// monospaced "tty" font, and counts of what the module asked of it.
#include <string>
#include <vector>

#include "document/modules/owner_drawn_window.h"
#include "platform/canvas/canvas.h"
#include "platform/canvas/picture.h"
#include "platform/menus/menu.h"

namespace kv::test {

class TestWindow : public OwnerDrawnWindow {
public:
    TestWindow(int width, int height) : m_size{width, height} {}

    platform::Size GetClientSize() override { return m_size; }
    void Invalidate() override { ++m_invalidations; }
    void SetCapture() override { m_capture = true; }
    void ReleaseCapture() override { m_capture = false; }
    bool HasCapture() override { return m_capture; }
    void SetFocus() override {}
    platform::Point ClientToScreen(platform::Point client) override { return client; }
    int TrackPopupMenu(const platform::Menu&, platform::Point) override { return 0; }
    OwnerDrawnFont GetSkinFont(const std::string& category) override {
        m_font_categories += category + ";";
        return OwnerDrawnFont{"DejaVu Sans Mono", 10, 0x00C0C0};
    }
    void SetSelected(bool selected) override { m_selected = selected; }
    void BecomeKeySink() override {}
    uint32_t GetKeyModifiers() override { return m_modifiers; }

    // The owner's picture on a black background; the texts it drew are
    // kept in m_texts.
    template <class Owner>
    platform::Picture Render(Owner& owner) {
        platform::Picture picture(m_size.cx, m_size.cy);
        picture.Fill(0xFF000000);
        {
            platform::Canvas dc(picture);
            owner.Draw(*this, dc);
            m_texts.assign(dc.DrawnTexts().begin(), dc.DrawnTexts().end());
        }
        return picture;
    }
    // Whether a text that reads so was drawn with its top-left corner there.
    bool HasText(const std::string& text, platform::Point position) const {
        for (const platform::DrawnText& t : m_texts)
            if (t.text == text && t.position == position) return true;
        return false;
    }

    platform::Size m_size;
    bool m_capture = false;
    bool m_selected = false;
    uint32_t m_modifiers = 0;
    int m_invalidations = 0;
    std::string m_font_categories;
    std::vector<platform::DrawnText> m_texts;
};

}  // namespace kv::test
