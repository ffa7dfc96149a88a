#include "modules/midi_panel/ctl_tty.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "document/modules/owner_drawn_window.h"
#include "platform/canvas/canvas.h"
#include "platform/canvas/font.h"

namespace kv {

const RuntimeClass Ctl_tty::s_class{"Ctl_tty", 1, false, &CreateSerializable<Ctl_tty>, &Ctl_SelfDrawing::s_class};

Ctl_tty::Ctl_tty(Module_Info* type) : Ctl_SelfDrawing(type) { SetDatatype(DT_ENUM); }

Ctl_tty::~Ctl_tty() = default;

CDocOb* Ctl_tty::CreateForModuleType(Module_Info* type) { return new (std::nothrow) Ctl_tty(type); }

void Ctl_tty::AddLine(std::string_view text) {
    // Strip and cut outside the lock: the lock covers one copy.
    std::array<char, kLineBytes> line;
    size_t length = 0;
    for (const char c : text) {
        if (c == '\n') continue;
        if (length == line.size()) break;
        line[length++] = c;
    }
    const std::string_view stripped(line.data(), length);
    const bool clear = stripped == "<CLS>";
    if (!clear && length > 0 && line[0] == '<') return;  // an unknown command shows nothing

    std::lock_guard<SpinLock> hold(m_lock);
    if (clear) {
        m_pending_clear = true;
        m_pending_count = 0;
        return;
    }
    if (m_pending_count == kShownLines) {
        // The oldest waiting line can no longer show: its slot takes the new one.
        m_pending_first = (m_pending_first + 1) % kShownLines;
        --m_pending_count;
    }
    PendingLine& slot = m_pending[static_cast<size_t>((m_pending_first + m_pending_count) % kShownLines)];
    std::copy_n(line.begin(), length, slot.text.begin());
    slot.length = static_cast<uint16_t>(length);
    ++m_pending_count;
}

void Ctl_tty::ShowLine(const std::string& text) {
    if (!text.empty() && text[0] == '<') {
        if (text == "<CLS>") m_shown.clear();
        return;
    }
    m_shown.push_back(text);
    if (m_shown.size() > static_cast<size_t>(kShownLines)) m_shown.pop_front();
}

void Ctl_tty::Refresh() {
    // Copied out under the lock, shown after it: the audio thread never
    // waits for the shown list's allocations.
    std::array<PendingLine, kShownLines> taken;
    int count = 0;
    bool clear = false;
    {
        std::lock_guard<SpinLock> hold(m_lock);
        for (; count < m_pending_count; ++count)
            taken[static_cast<size_t>(count)] = m_pending[static_cast<size_t>((m_pending_first + count) % kShownLines)];
        clear = m_pending_clear;
        m_pending_first = 0;
        m_pending_count = 0;
        m_pending_clear = false;
    }
    if (clear) m_shown.clear();
    for (int i = 0; i < count; ++i) {
        const PendingLine& line = taken[static_cast<size_t>(i)];
        ShowLine(std::string(line.text.data(), line.length));
    }
    Redraw();
}

void Ctl_tty::Draw(OwnerDrawnWindow& window, platform::Canvas& dc) {
    const OwnerDrawnFont skin_font = window.GetSkinFont("tty");
    if (!m_font || m_font_face != skin_font.face || m_font_size != skin_font.size) {
        m_font = std::make_unique<platform::Font>(skin_font.face, skin_font.size);
        // Seven new lines at every idle while a unit prints fast: drawn
        // from kept glyph images.
        m_font->CacheGlyphs();
        m_font_face = skin_font.face;
        m_font_size = skin_font.size;
    }
    const int saved = dc.SaveDC();
    dc.SelectFont(m_font.get());
    dc.SetTextAlign(platform::TA_LEFT | platform::TA_TOP);
    dc.SetTextColor(skin_font.colour);
    dc.SetBkMode(platform::TRANSPARENT);
    int y = 0;
    for (const std::string& line : m_shown) {
        dc.TextOut(0, y, line);
        y += kLineHeight;
    }
    dc.RestoreDC(saved);
}

}  // namespace kv
