#pragma once
// An editor whose view is an X11 child window of the host's window, painted
// in one fixed colour: the stand-in for a panel until panels are drawn. A
// size of 0 (a document without a panel size) gives the default 400 x 300.
//
// Threads: the host's GUI thread, as every editor call.
#include <cstdint>

#include "platform/vst2/vst_editor.h"
#include "platform/x11/editor_window.h"

namespace kv::vst2 {

class FixedColourEditor : public VstEditor {
public:
    static constexpr int kDefaultWidth = 400;
    static constexpr int kDefaultHeight = 300;
    // Editor rectangles are 16-bit; larger sizes are cut to this.
    static constexpr int kMaxSide = 32767;

    // width, height in pixels (below 1: the default); rgb 0xRRGGBB.
    FixedColourEditor(int width, int height, uint32_t rgb);
    ~FixedColourEditor() override;

    bool getRect(ERect** rect) override;
    // False (and nothing open) when the parent is not a window or there is
    // no X display; the reason is in Window().Error().
    bool open(void* parent) override;
    void close() override;
    void idle() override;
    bool isOpen() const override { return m_window.IsOpen(); }

    int Width() const { return m_rect.right; }
    int Height() const { return m_rect.bottom; }
    platform::EditorWindow& Window() { return m_window; }
    const platform::EditorWindow& Window() const { return m_window; }

private:
    ERect m_rect{};
    platform::EditorWindow m_window;
};

}  // namespace kv::vst2
