/*
 * Ties the plug-in editor's life to a native window. Open creates the window through the base
 * class and hands its handle to the wrapper; Close shuts the editor first, then the base class,
 * then forgets the window. m_editor_opened records that this panel opened the editor, which keeps
 * a second Open or Close harmless.
 */
#include "gui/dialogs/control_client_vst2.h"

#include <cstdint>

#include "modules/hosted/vst_wrapper.h"

namespace kv {

CControlClient_vst2::CControlClient_vst2(VST_Wrapper& wrapper) : m_wrapper(wrapper) {
    SetFlags(VOF_OWNED, true);
}

CControlClient_vst2::~CControlClient_vst2() { CControlClient_vst2::Close(); }

void CControlClient_vst2::Open() {
    CControlClient::Open();
    if (!IsOpen() || m_editor_opened || !m_wrapper.IsLoaded()) return;
    const unsigned long window = NativeWindow();
    if (window == 0) return;
    m_wrapper.OpenEditor(reinterpret_cast<void*>(static_cast<uintptr_t>(window)));
    // Asked of the wrapper rather than assumed, so a failed attempt leaves the flag false.
    m_editor_opened = m_wrapper.IsEditorOpen();
}

void CControlClient_vst2::CloseEditor() {
    if (!m_editor_opened) return;
    m_editor_opened = false;
    if (m_wrapper.IsEditorOpen()) m_wrapper.CloseEditor();
}

void CControlClient_vst2::Close() {
    CloseEditor();
    CControlClient::Close();
    ForgetWindow();
}

platform::Size CControlClient_vst2::GetMinSize() {
    if (!m_wrapper.IsLoaded()) return {20, 20};
    const VstEditorRect r = m_wrapper.GetEditorRect();
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 0 || height <= 0) return {20, 20};
    return {width, height};
}

}  // namespace kv
