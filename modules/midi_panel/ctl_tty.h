#pragma once
// The document object of "Monitor" and "MIDI Monitor": a small text
// terminal on the panel that shows the last lines its unit printed. Lines
// arrive on the audio thread (AddLine) and wait in fixed storage under the
// terminal's lock; the GUI thread moves them into the shown lines when the
// refresh queue reaches the terminal (Refresh). The lock is a spin lock that
// either side holds for one fixed-size copy only: no allocation and no call
// into the system on the audio thread. The text "<CLS>" clears the
// terminal; any other text that starts with "<" is a command this terminal
// does not know and is dropped. Lines are never saved.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "modules/controls/ctl_self_drawing.h"

namespace kv {

namespace platform {
class Font;
}

class Ctl_tty : public Ctl_SelfDrawing {
public:
    // "Ctl_tty", schema 1; the archive creates it without a type.
    static const RuntimeClass s_class;

    static constexpr int kShownLines = 7;
    // A line keeps at most this many bytes; the rest is cut.
    static constexpr int kLineBytes = 255;
    static constexpr int kLineHeight = 12;
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 100;

    // The int value form (the terminal has no value of its own to show).
    explicit Ctl_tty(Module_Info* type = nullptr);
    ~Ctl_tty() override;
    // The module-type table's document creator for "Monitor" and "MIDI
    // Monitor"; null when allocation fails.
    static CDocOb* CreateForModuleType(Module_Info* type);

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // The terminal never sends a value to its unit.
    void SendValueToUnit() override {}

    // Any thread; the units call it on the audio thread. Line feeds are
    // removed and the text cut at kLineBytes; the lock is held for one copy
    // into preallocated storage, so it never allocates. Only what can still
    // show is kept: the lines after the last "<CLS>", at most kShownLines,
    // and a mark that the terminal was cleared. The caller then asks for a
    // refresh (ug_base::QueueGuiUpdate).
    void AddLine(std::string_view text);
    // GUI thread, from the refresh queue: the waiting lines move to the
    // shown lines (after a clear when "<CLS>" came), then a redraw.
    void Refresh() override;
    // GUI thread: one line as the terminal takes it ("<CLS>", another
    // command, or a text for the shown lines).
    void ShowLine(const std::string& text);
    // GUI thread: oldest first, at most kShownLines.
    const std::deque<std::string>& ShownLines() const { return m_shown; }

    // The lines, oldest first, at x 0 and y 0, 12, 24, ... in the skin's
    // "tty" font.
    void Draw(OwnerDrawnWindow& window, platform::Canvas& dc) override;
    platform::Size GetSize() override { return {kWidth, kHeight}; }

private:
    struct PendingLine {
        std::array<char, kLineBytes> text;
        uint16_t length;
    };

    // Held for one copy of at most kShownLines lines, so a waiter spins for
    // about a microsecond at worst.
    class SpinLock {
    public:
        void lock() {
            while (m_held.test_and_set(std::memory_order_acquire)) __builtin_ia32_pause();
        }
        void unlock() { m_held.clear(std::memory_order_release); }

    private:
        std::atomic_flag m_held = ATOMIC_FLAG_INIT;
    };

    SpinLock m_lock;
    // Guarded by m_lock: a ring of the lines waiting for the GUI.
    std::array<PendingLine, kShownLines> m_pending{};
    int m_pending_first = 0;
    int m_pending_count = 0;
    bool m_pending_clear = false;
    // GUI thread only.
    std::deque<std::string> m_shown;
    // The "tty" font, made again only when the skin's face or size changes:
    // finding a face is far dearer than drawing seven lines.
    std::unique_ptr<platform::Font> m_font;
    std::string m_font_face;
    int m_font_size = 0;
};

}  // namespace kv
