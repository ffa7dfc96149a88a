#pragma once
// The plug-in's editor as the host sees it: it sizes, opens, closes and
// idles the panel view (CKorvaneViewVST) inside the window the host gives;
// everything drawn and every mouse or key action belongs to the view. The
// editor's size is fixed when it is made (the document's panel size, or
// 400 x 300 without one, times the display scale): a later change of the
// document's panel size is not reported to the host.
//
// The editor's idle pumps the view's windows and runs the application's
// idle (refresh queue, queued messages, idle-polled document objects) while
// the view is open; while it is closed the effect's fxIdle does that
// instead, so the work runs from exactly one of the host's two idle calls.
// While open, messages raised on its thread show in windows beside the
// host's, and a file asked for (a SoundFont's "[LOAD]", a browse button)
// is chosen in the system's file dialog (zenity) while the panel keeps
// running in a nested loop.
//
// Threads: every call comes on the host's GUI thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/vst2/vst_editor.h"

namespace kv::platform {
class ScreenFileDialogUse;
class WindowMessagePresenter;
class WindowSystem;
}  // namespace kv::platform

namespace kv {

class CContainer;
class CKorvaneViewVST;

class kv_vst_editor : public vst2::VstEditor {
public:
    static constexpr int kDefaultWidth = 400;
    static constexpr int kDefaultHeight = 300;
    // Editor rectangles are 16-bit; larger sizes are cut to this.
    static constexpr int kMaxSide = 32767;
    static constexpr int kMaxScale = 8;

    // panel_width, panel_height: the document's panel size; a document
    // without one passes 0 and gets the default size. app_idle: the
    // application's idle. on_open: runs on the thread that opens the
    // editor, before the window is made (the application records its GUI
    // thread there).
    kv_vst_editor(int panel_width, int panel_height, std::function<void()> app_idle,
                  std::function<void()> on_open = nullptr);
    ~kv_vst_editor() override;

    bool getRect(vst2::ERect** rect) override;
    // False (nothing open) when the parent is not a window or there is no
    // X display.
    bool open(void* parent) override;
    void close() override;
    void idle() override;
    bool isOpen() const override;
    bool onKeyDown(vst2::VstKeyCode& key) override;
    bool onKeyUp(vst2::VstKeyCode& key) override;

    // The view's document object: the plug-in container whose panel it
    // shows. The effect sets it at construction and again after an undo
    // replaced the document's root: an open view is rebuilt from it.
    // Null while there is none. Not owned.
    void SetDocumentObject(CContainer* container);
    CContainer* GetDocumentObject() const { return m_document_object; }

    // Before the document's root is replaced: an open panel closes its
    // tree (which shows objects about to be deleted); it is built again
    // from SetDocumentObject's container, or at the next idle when the
    // root stayed.
    void DropPanel();

    // The display scale (1..kMaxScale): every pixel of the panel shows as
    // scale x scale pixels. Taken only while the editor is closed; false
    // otherwise or out of range.
    bool SetScale(int scale);
    int Scale() const { return m_scale; }

    // Writes what the panel shows to a PNG at a scale, without a display:
    // the panel is built in a window of its own on a headless window
    // system, the application's idle runs so queued refreshes land, and the
    // painted picture is written. False with the reason in error.
    bool RenderPanelPng(const std::string& path, int scale, std::string& error);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    CKorvaneViewVST* View() const { return m_view.get(); }
    platform::WindowSystem* Windows() const { return m_system.get(); }

private:
    void UpdateRect();
    bool ReopenPanel();

    int m_width;
    int m_height;
    int m_scale = 1;
    vst2::ERect m_rect{};
    std::function<void()> m_app_idle;
    std::function<void()> m_on_open;
    CContainer* m_document_object = nullptr;
    std::unique_ptr<platform::WindowSystem> m_system;
    std::unique_ptr<platform::WindowMessagePresenter> m_presenter;
    std::unique_ptr<platform::ScreenFileDialogUse> m_file_dialog;
    std::unique_ptr<CKorvaneViewVST> m_view;
    bool m_panel_dropped = false;
};

}  // namespace kv
