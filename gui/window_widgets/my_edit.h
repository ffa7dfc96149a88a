#pragma once
// An edit box bound to a parameter: it shows the parameter's value text
// and writes the user's text back once, when the focus leaves after a
// change (Tab, Enter, a click elsewhere), or at once when its spin button
// steps. The whole text is written, however long.
//
// The window (a platform edit box in the host's window) exists while the
// visual is open. A parameter that is not editable makes the box read-only
// (VOF_NO_MOUSE).
//
// GUI thread only.
#include <memory>
#include <string>

#include "gui/visuals/wnd_ob.h"
#include "parameters/param_watcher.h"

namespace kv {

class CMySpinButtonCtrl;
class FontCache;
class generic_parameter;

namespace platform {
class EditBox;
}

class CMyEdit : public CWndOb, public ParamWatcher {
public:
    static constexpr int kControlId = 1;

    // rect null: (0, 0, 2, 2) until the builder places it. DT_TEXT boxes
    // stretch in grid groups, the others centre.
    CMyEdit(const platform::Rect* rect, int datatype);
    ~CMyEdit() override;

    // Characters shown at the minimum width; -1: 6 for text, else 4.
    void SetWidthChars(int chars) { m_width_chars = chars; }
    int GetWidthChars() const { return m_width_chars; }
    int GetDatatype() const { return m_datatype; }
    bool IsModified() const { return m_modified; }
    // The spin button that steps this box (not owned; it tells the box
    // when it goes), or null.
    void SetSpin(CMySpinButtonCtrl* spin) { m_spin = spin; }
    // The window's text ("" without a window).
    std::string GetWindowText() const;
    // The platform edit box while open, else null.
    platform::EditBox* GetEditBox() const;

    // Writes the window's text to the parameter when it was changed (or
    // always, with `always`), then clears the modified flag.
    void CommitText(bool always);

    // ---- visual ----
    void Open() override;
    void Close() override;
    platform::Size GetMinSize() override;
    // The parameter's hint.
    std::string GetTooltipText() override;
    void OnKillFocus() override;
    void SetFocus() override;
    void OnChar(int character, int repeat, unsigned flags) override;

    // ---- parameter ----
    // Sets VOF_TOOLTIP and takes the parameter's datatype.
    void SetParameter(Notifier* parameter) override;
    void OnValueChanged() override;
    void OnEnableChanged() override;

private:
    class Window;
    friend class Window;
    generic_parameter* Parameter() const;

    int m_width_chars = -1;
    int m_datatype;
    bool m_modified = false;
    Window* m_edit = nullptr;  // owned by the window-object part
    CMySpinButtonCtrl* m_spin = nullptr;
    std::shared_ptr<const FontCache> m_font;
};

}  // namespace kv
