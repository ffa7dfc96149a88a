#pragma once
// A drop-down list of a parameter's choices: one item per choice of its
// choice list, in list order, each carrying the choice's number. Picking an
// item writes that number as decimal text; the list shows the item whose
// number the value text holds, or the first item. When the choices change
// the list is refilled and keeps the chosen number when it is still there.
//
// The list opens as the platform layer's popup under the box, 100 pixels
// high, scrolling. A range list fills at most kMaxChoiceItems items.
//
// GUI thread only.
#include <memory>
#include <string>

#include "gui/visuals/wnd_ob.h"
#include "parameters/param_watcher.h"

namespace kv {

class FontCache;
class generic_parameter;

namespace platform {
class DropDownList;
}

class CMyCombobox : public CWndOb, public ParamWatcher {
public:
    static constexpr int kControlId = 33;

    explicit CMyCombobox(const platform::Rect& rect);
    ~CMyCombobox() override;

    // The visible width in characters (builders pass the longest item's
    // length, at most 12).
    void SetWidthChars(int chars) { m_width_chars = chars; }
    int GetWidthChars() const { return m_width_chars; }
    // The platform control while open, else null.
    platform::DropDownList* GetList() const;

    // ---- visual ----
    void Open() override;
    void Close() override;
    platform::Size GetMinSize() override;
    // The parameter's hint.
    std::string GetTooltipText() override;

    // ---- parameter ----
    void OnValueChanged() override;
    void OnChoicesChanged() override;

private:
    class Window;
    friend class Window;
    generic_parameter* Parameter() const;
    void Fill();
    // Selects the item of a number, or the first item.
    void SelectNumber(long number);
    void Picked(int index);

    int m_width_chars = 3;
    Window* m_list = nullptr;  // owned by the window-object part
    std::shared_ptr<const FontCache> m_font;
};

}  // namespace kv
