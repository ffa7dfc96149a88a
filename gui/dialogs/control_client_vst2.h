#pragma once
// The panel that shows a hosted plug-in's own editor: the editor opens into
// this visual's child window and stays open for as long as the window
// does. Without an X11 window (headless) the editor is not opened: it
// would have nowhere to show.
//
// GUI thread only.
#include "gui/dialogs/control_client.h"

namespace kv {

class VST_Wrapper;

class CControlClient_vst2 : public CControlClient {
public:
    // The wrapper is not owned; it outlives the panel (unloading closes the
    // editor first).
    explicit CControlClient_vst2(VST_Wrapper& wrapper);
    ~CControlClient_vst2() override;

    // The window, then the plug-in's editor in it.
    void Open() override;
    // The editor closes before its window goes.
    void Close() override;
    // The editor's rectangle (20 x 20 when the plug-in gives none).
    platform::Size GetMinSize() override;
    bool EditorOpened() const { return m_editor_opened; }

private:
    void CloseEditor();

    VST_Wrapper& m_wrapper;
    bool m_editor_opened = false;
};

}  // namespace kv
