#pragma once
// The plug-in's editor as the host sees it: it sizes, opens, closes and
// idles the panel view inside the window the host gives. Until panels are
// drawn, the view is an X11 child window of the host's window painted in
// one fixed colour (FixedColourEditor, whose rectangle, open and close the
// editor keeps as they are), sized to the document's panel.
//
// The editor's idle also runs the application's idle (refresh queue,
// queued messages, idle-polled document objects) while the view is open;
// while it is closed the effect's fxIdle does that instead, so the work
// runs from exactly one of the host's two idle calls.
//
// Threads: every call comes on the host's GUI thread.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/vst2/fixed_colour_editor.h"

namespace kv::platform {
class WindowMessagePresenter;
class WindowSystem;
}  // namespace kv::platform

namespace kv {

class CContainer;

class kv_vst_editor : public vst2::FixedColourEditor {
public:
    // The colour of the panel stand-in.
    static constexpr uint32_t kPanelColour = 0x3C4656;

    // panel_width, panel_height: the document's panel size; a document
    // without one passes 0 and gets the view's default size. The size is
    // fixed here: a later change of the document's panel size is not
    // reported to the host. app_idle: the application's idle.
    // on_open: runs on the thread that opens the editor, before the window
    // is made (the application records its GUI thread there).
    kv_vst_editor(int panel_width, int panel_height, std::function<void()> app_idle,
                  std::function<void()> on_open = nullptr);
    ~kv_vst_editor() override;

    // Also opens the windows of message boxes: while the editor is open,
    // messages raised on its thread show in windows beside the host's
    // (messages kept from before come up at once). Without them (no window
    // system for boxes) messages keep the plain sink.
    bool open(void* parent) override;
    void close() override;

    // While open: pumps the window's events (expose, resize, its
    // destruction by the host), then runs the application's idle. While
    // closed: nothing.
    void idle() override;

    // The view's document object: the plug-in container whose panel it
    // shows. The effect sets it at construction and again after an undo
    // replaced the document's root; null while there is none. Not owned.
    void SetDocumentObject(CContainer* container) { m_document_object = container; }
    CContainer* GetDocumentObject() const { return m_document_object; }

private:
    std::function<void()> m_app_idle;
    std::function<void()> m_on_open;
    CContainer* m_document_object = nullptr;
    std::unique_ptr<platform::WindowSystem> m_boxes;
    std::unique_ptr<platform::WindowMessagePresenter> m_presenter;
};

}  // namespace kv
