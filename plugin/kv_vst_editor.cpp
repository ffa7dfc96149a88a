#include "plugin/kv_vst_editor.h"

#include <string>
#include <utility>

#include "platform/x11/window_message_presenter.h"
#include "platform/x11/window_system.h"

namespace kv {

kv_vst_editor::kv_vst_editor(int panel_width, int panel_height, std::function<void()> app_idle,
                             std::function<void()> on_open)
    : FixedColourEditor(panel_width, panel_height, kPanelColour),
      m_app_idle(std::move(app_idle)),
      m_on_open(std::move(on_open)) {}

kv_vst_editor::~kv_vst_editor() { close(); }

bool kv_vst_editor::open(void* parent) {
    if (m_on_open) m_on_open();
    if (!FixedColourEditor::open(parent)) return false;
    std::string error;
    m_boxes = platform::WindowSystem::OpenX11(reinterpret_cast<uintptr_t>(parent), error);
    if (m_boxes) {
        // A modal box's nested loop keeps the panel and the application running.
        m_boxes->SetIdleHook([this] {
            FixedColourEditor::idle();
            if (m_app_idle) m_app_idle();
        });
        m_presenter = std::make_unique<platform::WindowMessagePresenter>(*m_boxes);
        m_presenter->Install();
    }
    return true;
}

void kv_vst_editor::close() {
    m_presenter.reset();
    m_boxes.reset();
    FixedColourEditor::close();
}

void kv_vst_editor::idle() {
    if (!isOpen()) return;
    if (m_boxes) {
        m_boxes->Pump();
        return;
    }
    FixedColourEditor::idle();
    if (m_app_idle) m_app_idle();
}

}  // namespace kv
