/*
 * Gives a visual its own child window inside the host's window and reports that window's native
 * id. The window is made on the first successful Open and kept for later ones.
 */
#include "gui/dialogs/control_client.h"

#include <memory>

#include "platform/x11/window_system.h"

namespace kv {

void CControlClient::Open() {
    CWndOb* host = GetHostWndOb();
    auto* host_window = host ? dynamic_cast<ViewWindow*>(host->GetWindow()) : nullptr;
    if (!host_window || !host_window->System()) return;
    if (!Window()) {
        auto window = std::make_unique<ViewWindow>(*this, host_window->Scale());
        // On failure the unique_ptr destroys the new window and nothing is recorded, so a later
        // Open can try again.
        if (!window->CreateView(*host_window->System(), host_window, GetRectInHost(), kWindowId)) return;
        // Taken before the move, which empties the unique_ptr.
        m_client_window = window.get();
        SetWindowObject(std::move(window));
    }
    CWndOb::Open();
}

unsigned long CControlClient::NativeWindow() const {
    if (!m_client_window || !m_client_window->IsCreated()) return 0;
    platform::WindowSystem* system = m_client_window->System();
    if (!system || system->Headless()) return 0;
    return m_client_window->NativeId();
}

void CControlClient::OnViewPaint(platform::Canvas& canvas, const platform::Rect& clip) { PaintWindow(canvas, {clip}); }

}  // namespace kv
