#include "plugin/kv_vst_editor.h"

#include <utility>

namespace kv {

kv_vst_editor::kv_vst_editor(int panel_width, int panel_height, std::function<void()> app_idle,
                             std::function<void()> on_open)
    : FixedColourEditor(panel_width, panel_height, kPanelColour),
      m_app_idle(std::move(app_idle)),
      m_on_open(std::move(on_open)) {}

bool kv_vst_editor::open(void* parent) {
    if (m_on_open) m_on_open();
    return FixedColourEditor::open(parent);
}

void kv_vst_editor::idle() {
    if (!isOpen()) return;
    FixedColourEditor::idle();
    if (m_app_idle) m_app_idle();
}

}  // namespace kv
