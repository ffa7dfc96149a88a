#pragma once
// The small button beside a file-name box: a press asks for a file with
// the open dialog (the parameter's extension, the current value as the
// start) and writes the chosen path to the parameter; a cancelled dialog
// changes nothing. It shows the compiled-in picture "IDB_BROWSE_BTNU"
// (20 x 20) in every state.
//
// GUI thread only.
#include <string>

#include "gui/visuals/wnd_ob.h"
#include "parameters/param_watcher.h"

namespace kv {

class generic_parameter;

namespace platform {
class Picture;
class PlatformWindow;
}  // namespace platform

class CMyBrowseButton : public CWndOb, public ParamWatcher {
public:
    static constexpr int kControlId = 1;

    CMyBrowseButton() = default;
    ~CMyBrowseButton() override;

    // The picture every state shows, 20 x 20.
    static const platform::Picture& BrowsePicture();

    const std::string& GetFileExtension() const { return m_file_extension; }
    const std::string& GetFilePath() const { return m_file_path; }
    // The platform window while open, else null.
    platform::PlatformWindow* GetButtonWindow() const;

    // Selects the visual, then asks for a file and writes the answer.
    void Browse();

    // ---- visual ----
    void Open() override;
    void Close() override;
    platform::Size GetMinSize() override { return {20, 20}; }

    // ---- parameter ----
    // Takes the parameter's file extension.
    void SetParameter(Notifier* parameter) override;
    // The value text becomes the current path.
    void OnValueChanged() override;

private:
    class Window;
    friend class Window;
    generic_parameter* Parameter() const;
    // The open dialog through the application, or the platform's own
    // without a document; false when cancelled.
    bool AskFile(std::string& path);

    std::string m_file_extension = "wav";
    std::string m_file_path;
    Window* m_button = nullptr;  // owned by the window-object part
};

}  // namespace kv
