#include "platform/x11/window_system.h"

#include <cairo.h>

#include <algorithm>

#include "platform/x11/headless_backend.h"
#include "platform/x11/platform_window.h"

namespace kv::platform {
namespace {

uint32_t ButtonBit(int button) {
    switch (button) {
        case 1: return MK_LBUTTON;
        case 2: return MK_MBUTTON;
        case 3: return MK_RBUTTON;
        default: return 0;
    }
}

}  // namespace

std::unique_ptr<WindowSystem> WindowSystem::OpenHeadless() {
    return std::make_unique<WindowSystem>(std::make_unique<HeadlessBackend>());
}

WindowSystem::WindowSystem(std::unique_ptr<WindowBackend> backend)
    : m_backend(std::move(backend)), m_headless(dynamic_cast<HeadlessBackend*>(m_backend.get())) {}

WindowSystem::~WindowSystem() {
    // Windows that outlive the system lose their server; their own
    // destructors then have nothing left to do.
    while (!m_windows.empty()) {
        PlatformWindow* w = m_windows.begin()->second;
        while (w->m_parent) w = w->m_parent;
        m_backend->DestroyWindow(w->m_handle);
        w->Forget();
    }
    m_backend->Flush();
}

void WindowSystem::Register(PlatformWindow* window) { m_windows[window->m_handle] = window; }

void WindowSystem::Unregister(PlatformWindow* window) {
    m_windows.erase(window->m_handle);
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        if (it->first.window == window)
            it = m_timers.erase(it);
        else
            ++it;
    }
    if (m_focus == window) m_focus = nullptr;
    if (m_capture == window) m_capture = nullptr;
}

PlatformWindow* WindowSystem::Find(WindowHandle handle) const {
    auto it = m_windows.find(handle);
    return it == m_windows.end() ? nullptr : it->second;
}

void WindowSystem::Pump() {
    // A nested loop started by an event handler pumps again: each round
    // takes its own list.
    std::vector<BackendEvent> events;
    events.swap(m_events);
    events.clear();
    m_backend->Poll(events);
    for (const BackendEvent& e : events) Dispatch(e);
    events.clear();
    if (m_events.capacity() < events.capacity()) m_events.swap(events);
    FireTimers();
    if (m_idle_hook) m_idle_hook();
    // A paint may destroy windows: walk a copy and look each one up again.
    std::vector<WindowHandle> handles;
    handles.reserve(m_windows.size());
    for (const auto& [handle, window] : m_windows)
        if (!window->m_damage.empty()) handles.push_back(handle);
    for (WindowHandle h : handles)
        if (PlatformWindow* w = Find(h)) w->PaintDamage();
    m_backend->Flush();
}

bool WindowSystem::RunModal(const std::function<bool()>& done) {
    ++m_modal_depth;
    bool finished = done();
    while (!finished) {
        if (m_headless) {
            if (!m_modal_step) break;
            m_modal_step();
        }
        Pump();
        finished = done();
        if (!finished && !m_headless) m_backend->WaitForEvents(10);
    }
    --m_modal_depth;
    return finished;
}

void WindowSystem::FireTimers() {
    const Clock::time_point now = Now();
    std::vector<TimerKey> due;
    for (auto& [key, timer] : m_timers) {
        if (now < timer.due) continue;
        due.push_back(key);
        // Missed periods are not made up: one call, then the next period from now.
        timer.due = now + timer.interval;
    }
    for (const TimerKey& key : due) {
        // An earlier timer's handler may have killed this one or its window.
        if (!m_timers.count(key)) continue;
        if (key.window) {
            key.window->OnTimer(key.id);
        } else {
            // The function may kill its own timer: call a copy.
            std::function<void()> fn = m_timer_functions[key.id];
            if (fn) fn();
        }
    }
}

int WindowSystem::StartTimer(int ms, std::function<void()> fn) {
    const int id = m_next_timer++;
    const auto interval = std::chrono::milliseconds(std::max(1, ms));
    m_timers[{nullptr, id}] = {interval, Now() + interval};
    m_timer_functions[id] = std::move(fn);
    return id;
}

void WindowSystem::KillTimer(int id) {
    m_timers.erase({nullptr, id});
    m_timer_functions.erase(id);
}

void WindowSystem::SetFocusWindow(PlatformWindow* window) {
    if (m_focus == window) return;
    PlatformWindow* old = m_focus;
    m_focus = window;
    if (window) m_backend->SetFocus(window->m_handle);
    if (old) old->OnFocus(false);
    if (window && m_focus == window) window->OnFocus(true);
}

void WindowSystem::TrackKey(const KeyEvent& key) {
    m_modifiers = key.modifiers;
    if (key.vk == 0) return;
    if (key.down)
        m_keys_down.insert(key.vk);
    else
        m_keys_down.erase(key.vk);
}

bool WindowSystem::DeliverKey(const KeyEvent& in) {
    KeyEvent key = in;
    if (key.down && key.vk != 0 && IsKeyDown(key.vk)) key.flags |= kKeyFlagRepeat;
    TrackKey(key);
    return SendKey(m_focus, key);
}

bool WindowSystem::SendKey(PlatformWindow* target, const KeyEvent& key) {
    // Up the parents until a window uses the key (a dialog's Enter and
    // Escape, typed while one of its controls has the focus).
    for (PlatformWindow* w = target; w; w = w->m_parent) {
        const WindowHandle handle = w->m_handle;
        bool used = key.down ? w->OnKeyDown(key) : w->OnKeyUp(key);
        if (Find(handle) != w) return true;  // the key closed the window
        if (key.down && key.character != 0) used = w->OnChar(key) || used;
        if (used) return true;
        if (Find(handle) != w) return true;
    }
    return false;
}

void WindowSystem::Dispatch(const BackendEvent& e) {
    PlatformWindow* window = Find(e.window);
    switch (e.type) {
        case BackendEvent::kExpose:
            if (!window) break;
            // The back buffer holds the picture: copy it again, unless it
            // still waits for its first paint.
            if (window->m_damage.empty()) {
                const Rect r = e.rect.Intersect(window->ClientRect());
                if (!r.IsEmpty()) {
                    m_backend->Present(window->m_handle, window->m_back.Surface(), r);
                    m_copied_area += AreaOf(r);
                }
            }
            break;
        case BackendEvent::kButtonDown: {
            if (!window) break;
            m_modifiers = e.modifiers & (MK_SHIFT | MK_CONTROL | MK_ALT);
            m_buttons |= ButtonBit(e.button);
            // The pressed window takes the mouse until every button is up.
            if (!m_capture) {
                m_capture = window;
                m_implicit_capture = true;
            }
            window->OnButtonDown(e.button, e.point, m_modifiers | m_buttons);
            break;
        }
        case BackendEvent::kButtonUp:
        case BackendEvent::kMotion: {
            m_modifiers = e.modifiers & (MK_SHIFT | MK_CONTROL | MK_ALT);
            PlatformWindow* target = m_capture ? m_capture : window;
            if (e.type == BackendEvent::kButtonUp) m_buttons &= ~ButtonBit(e.button);
            if (!target) break;
            Point p = e.point;
            if (window && target != window) p = target->FromHost(window->ToHost(p));
            if (e.type == BackendEvent::kMotion) {
                target->OnMouseMove(p, m_modifiers | m_buttons);
            } else {
                if (m_implicit_capture && m_buttons == 0) {
                    m_capture = nullptr;
                    m_implicit_capture = false;
                }
                target->OnButtonUp(e.button, p, m_modifiers | m_buttons);
            }
            break;
        }
        case BackendEvent::kWheel:
            if (window) window->OnWheel(e.delta, e.point, (e.modifiers & (MK_SHIFT | MK_CONTROL | MK_ALT)) | m_buttons);
            break;
        case BackendEvent::kKeyDown:
        case BackendEvent::kKeyUp: {
            KeyEvent key = e.key;
            key.down = e.type == BackendEvent::kKeyDown;
            if (!key.down) key.flags |= kKeyFlagRelease;
            if (!m_focus && window) {
                // Keys typed into a window nobody focused go to that window.
                KeyEvent k = key;
                if (k.down && k.vk != 0 && IsKeyDown(k.vk)) k.flags |= kKeyFlagRepeat;
                TrackKey(k);
                SendKey(window, k);
            } else {
                DeliverKey(key);
            }
            break;
        }
        case BackendEvent::kClose:
            if (window) window->OnClose();
            break;
        case BackendEvent::kFocusIn:
            if (window && m_focus != window) SetFocusWindow(window);
            break;
        case BackendEvent::kFocusOut:
            // The server moved the keyboard elsewhere (the host's window):
            // keys held now will never be seen released.
            if (window && m_focus == window) {
                m_focus = nullptr;
                m_keys_down.clear();
                window->OnFocus(false);
            }
            break;
        case BackendEvent::kResized:
            if (window && (e.rect.Width() != window->m_rect.Width() || e.rect.Height() != window->m_rect.Height()) &&
                !e.rect.IsEmpty()) {
                window->m_rect.right = window->m_rect.left + e.rect.Width();
                window->m_rect.bottom = window->m_rect.top + e.rect.Height();
                window->MakeBackBuffer();
                window->OnSize(e.rect.Width(), e.rect.Height());
            }
            break;
        case BackendEvent::kDestroyed:
            if (window) {
                window->Forget();
                window->OnDestroyed();
            }
            break;
    }
}

}  // namespace kv::platform
