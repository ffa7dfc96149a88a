/*
 * Runs a tip through three states: idle, resting and shown. A move to a new point goes back to
 * idle, records owner, system and point, and starts the rest timer; when that fires, Show asks for
 * the text, measures it and opens a popup of that size. Hide leads back to idle from either state,
 * and the destructor calls it because the timer's callback holds this object.
 */
#include "platform/x11/tooltip.h"

#include "platform/canvas/system_metrics.h"
#include "platform/x11/dialog_font.h"
#include "platform/x11/window_system.h"

namespace kv::platform {

class Tooltip::TipWindow : public PlatformWindow {
public:
    std::string m_text;
    int m_max_width = kDefaultMaxWidth;

    void OnPaint(Canvas& canvas, const Rect&) override {
        const Rect r = ClientRect();
        canvas.FillSolidRect(r, GetSysColor(COLOR_INFOBK));
        canvas.FrameRect(r, Brush::Solid(GetSysColor(COLOR_WINDOWFRAME)));
        canvas.SelectFont(&DialogFont());
        canvas.SetBkMode(TRANSPARENT);
        canvas.SetTextColor(GetSysColor(COLOR_INFOTEXT));
        Rect text = r.Inflate(-(1 + kPadding), -(1 + kPadding));
        canvas.DrawText(m_text, text, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
    }
};

Tooltip::Tooltip() = default;
Tooltip::~Tooltip() { Hide(); }

bool Tooltip::IsShown() const { return m_window && m_window->IsCreated(); }

PlatformWindow* Tooltip::Window() const { return IsShown() ? m_window.get() : nullptr; }

// Uses the system that started the timer; an id of 0 means none is pending, so a second call does
// nothing.
void Tooltip::StopRest() {
    if (m_system && m_rest_timer) m_system->KillTimer(m_rest_timer);
    m_rest_timer = 0;
}

void Tooltip::Hide() {
    StopRest();
    m_window.reset();
    m_text.clear();
}

void Tooltip::RelayMove(PlatformWindow& owner, Point point) {
    // A window shown under a still pointer can make the server repeat the
    // pointer's place: only a real move counts.
    if (&owner == m_owner && point == m_point && (IsShown() || m_rest_timer)) return;
    // Must come before m_system changes, or the old timer would be killed in the wrong system.
    Hide();
    if (!owner.System()) return;
    m_owner = &owner;
    m_system = owner.System();
    m_point = point;
    m_rest_timer = m_system->StartTimer(kRestMs, [this] { Show(); });
}

void Tooltip::RelayButton() { Hide(); }

void Tooltip::Show() {
    // Clears the timer id, so a later move does not take this rest for one still pending.
    StopRest();
    // The owner may have gone since the move (its system with it).
    if (!m_owner || m_owner->System() != m_system || !m_need_text) return;
    std::string text = m_need_text(*m_owner, m_point);
    if (text.empty()) return;

    // One pixel is enough: DT_CALCRECT only measures, fitting r to the broken text.
    Canvas measure(1, 1);
    measure.SelectFont(&DialogFont());
    Rect r{0, 0, m_max_width, 0};
    measure.DrawText(text, r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    // A text of 100 x 13 gives a window of 106 x 19: frame 1 and padding 2 on each side, which
    // OnPaint takes off again.
    const int width = r.Width() + 2 * (1 + kPadding);
    const int height = r.Height() + 2 * (1 + kPadding);
    const Point host = m_owner->ToHost(m_point);
    const Point origin = m_system->HostOrigin();
    const int x = origin.x + host.x, y = origin.y + host.y + kOffsetY;

    auto window = std::make_unique<TipWindow>();
    window->m_text = text;
    window->m_max_width = m_max_width;
    if (!window->CreateTopLevel(*m_system, {x, y, x + width, y + height}, WindowBackend::TopLevel::Popup, ""))
        return;
    m_window = std::move(window);
    m_text = std::move(text);
}

}  // namespace kv::platform
