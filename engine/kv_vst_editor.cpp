/*
 * Forwards the editor calls to m_view and, while the view is open, runs the application's idle
 * callback after the view's own; the destructor closes the view.
 */
#include "engine/kv_vst_editor.h"

#include <utility>

namespace kv {

kv_vst_editor::kv_vst_editor(int panel_width, int panel_height, std::function<void()> app_idle)
    : m_view(panel_width, panel_height, kPanelColour), m_app_idle(std::move(app_idle)) {}

kv_vst_editor::~kv_vst_editor() { m_view.close(); }

bool kv_vst_editor::getRect(vst2::ERect** rect) { return m_view.getRect(rect); }

bool kv_vst_editor::open(void* parent) { return m_view.open(parent); }

void kv_vst_editor::close() { m_view.close(); }

void kv_vst_editor::idle() {
    if (!m_view.isOpen()) return;
    m_view.idle();
    if (m_app_idle) m_app_idle();
}

}  // namespace kv
