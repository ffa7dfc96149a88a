#include "plugin/kv_vst_editor.h"

#include <algorithm>
#include <utility>

#include "document/containers/container.h"
#include "gui/view/korvane_view_vst.h"
#include "platform/dialogs/file_dialog.h"
#include "platform/dialogs/zenity_file_dialog.h"
#include "platform/vst2/vst_key.h"
#include "platform/x11/headless_backend.h"
#include "platform/x11/modal_dialog.h"
#include "platform/x11/window_message_presenter.h"
#include "platform/x11/window_system.h"

namespace kv {

namespace {
int Side(int pixels, int fallback) { return pixels < 1 ? fallback : std::min(pixels, kv_vst_editor::kMaxSide); }
}  // namespace

kv_vst_editor::kv_vst_editor(int panel_width, int panel_height, std::function<void()> app_idle,
                             std::function<void()> on_open)
    : m_width(Side(panel_width, kDefaultWidth)),
      m_height(Side(panel_height, kDefaultHeight)),
      m_app_idle(std::move(app_idle)),
      m_on_open(std::move(on_open)),
      m_view(std::make_unique<CKorvaneViewVST>()) {
    m_view->SetRect(platform::Rect{0, 0, m_width, m_height});
    UpdateRect();
}

kv_vst_editor::~kv_vst_editor() { close(); }

void kv_vst_editor::UpdateRect() {
    m_rect.top = 0;
    m_rect.left = 0;
    m_rect.bottom = static_cast<int16_t>(std::min(m_height * m_scale, kMaxSide));
    m_rect.right = static_cast<int16_t>(std::min(m_width * m_scale, kMaxSide));
}

bool kv_vst_editor::getRect(vst2::ERect** rect) {
    if (rect == nullptr) return false;
    *rect = &m_rect;
    return true;
}

bool kv_vst_editor::SetScale(int scale) {
    if (isOpen() || scale < 1 || scale > kMaxScale) return false;
    m_scale = scale;
    UpdateRect();
    return true;
}

bool kv_vst_editor::open(void* parent) {
    if (m_on_open) m_on_open();
    close();
    std::string error;
    m_system = platform::WindowSystem::OpenX11(reinterpret_cast<uintptr_t>(parent), error);
    if (!m_system) return false;
    // The application's idle runs in every pump, also in the nested loops
    // of message boxes and menus, so the panel keeps running meanwhile.
    m_system->SetIdleHook([this] {
        if (m_app_idle) m_app_idle();
    });
    m_view->SetDocObject(m_document_object);
    if (!m_view->Open(*m_system, m_scale)) {
        m_system.reset();
        return false;
    }
    m_presenter = std::make_unique<platform::WindowMessagePresenter>(*m_system);
    m_presenter->Install();
    // Modal dialogs (program and pattern copy) open beside this editor.
    platform::InstallDialogSystem(m_system.get());
    // The file dialog is a program of its own: while it runs, this
    // system's nested loop keeps the panel painting and the idle running.
    platform::WindowSystem* system = m_system.get();
    m_file_dialog = std::make_unique<platform::ScreenFileDialogUse>([system](const platform::FileDialogRequest& r) {
        return platform::ZenityFileDialogIn(r, [system](const std::function<bool()>& done) { system->RunModal(done); });
    });
    m_system->Pump();
    return true;
}

void kv_vst_editor::close() {
    m_file_dialog.reset();
    platform::RemoveDialogSystem(m_system.get());
    m_presenter.reset();
    if (m_view) m_view->Close();
    m_system.reset();
    m_panel_dropped = false;
}

bool kv_vst_editor::isOpen() const { return m_system != nullptr; }

void kv_vst_editor::idle() {
    if (!isOpen()) return;
    if (m_panel_dropped) ReopenPanel();
    m_system->Pump();
}

void kv_vst_editor::DropPanel() {
    if (!isOpen() || m_panel_dropped) return;
    m_view->Close();
    m_panel_dropped = true;
}

bool kv_vst_editor::ReopenPanel() {
    m_panel_dropped = false;
    m_view->SetDocObject(m_document_object);
    return m_view->Open(*m_system, m_scale);
}

bool kv_vst_editor::onKeyDown(vst2::VstKeyCode& key) {
    return isOpen() && m_system->DeliverKey(vst2::KeyFromVst(key, true));
}

bool kv_vst_editor::onKeyUp(vst2::VstKeyCode& key) {
    return isOpen() && m_system->DeliverKey(vst2::KeyFromVst(key, false));
}

void kv_vst_editor::SetDocumentObject(CContainer* container) {
    m_document_object = container;
    if (!isOpen()) {
        m_view->SetDocObject(container);
        return;
    }
    // The old tree shows objects of the replaced root: build it again.
    m_view->Close();
    ReopenPanel();
}

bool kv_vst_editor::RenderPanelPng(const std::string& path, int scale, std::string& error) {
    if (scale < 1 || scale > kMaxScale) {
        error = "the scale must be 1 to " + std::to_string(kMaxScale);
        return false;
    }
    std::unique_ptr<platform::WindowSystem> system = platform::WindowSystem::OpenHeadless();
    CKorvaneViewVST view;
    view.SetRect(platform::Rect{0, 0, m_width, m_height});
    view.SetDocObject(m_document_object);
    if (!view.Open(*system, scale)) {
        error = "the panel's window cannot be made";
        return false;
    }
    // Idle: queued refreshes land (their invalidations), then the pump paints.
    if (m_app_idle) m_app_idle();
    system->Pump();
    // What the screen shows: the view's window with its child windows
    // (scrolling frames, window widgets) over it in their stacking order.
    const platform::Picture shown = view.GetViewWindow() && system->Headless()
                                        ? system->Headless()->Composite(view.GetViewWindow()->Handle())
                                        : platform::Picture();
    const bool written = !shown.IsNull() && shown.WritePng(path, &error);
    if (shown.IsNull()) error = "the panel painted nothing";
    view.Close();
    return written;
}

}  // namespace kv
