#pragma once
// The title label of a module's frame: the module's name in a skin font
// category, with a small icon at its right for a container (133) or a
// disabled module (139, which wins). On the panel it is transparent and
// centred and ignores selection; in the structure view it fills with the
// caption colours, active while the module is selected.
//
// A hidden title ("Show Title On Panel" off) is a blank label that
// observes nothing.
//
// GUI thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "document/modules/module_gui.h"
#include "gui/visuals/paint_object.h"

namespace kv {

class CUG;
class FontCache;

class CUGWndTitle : public CPaintObject {
public:
    static constexpr unsigned kStyleDisabled = 0x2;

    // A label showing `title`; a shown title observes the module.
    CUGWndTitle(CUG& module, const ModuleTitle& title);
    ~CUGWndTitle() override;

    // Sets or clears the disabled style bit and repaints.
    void SetDisabled(bool disabled);
    bool IsDisabledStyle() const { return (m_style & kStyleDisabled) != 0; }
    void SetIcon(int icon) { m_icon = icon; }
    int GetIcon() const { return m_icon; }
    // The icon drawn now: 139 while disabled, else the title's own (0 none).
    int ShownIcon() const;
    const std::string& GetText() const { return m_text; }
    platform::COLORREF GetTextColour() const { return m_text_colour; }
    platform::COLORREF GetBackColour() const { return m_back_colour; }

    // NC_HIGHLIGHT_CHANGED (structure view only): caption colours by the
    // module's selection. NC_DISABLED_CHANGED: the style bit from the
    // data. NC_NAME_CHANGED: the new name.
    void OnNotify(Notifier* source, int code, intptr_t data) override;
    // Observes the module (a shown title) and takes the caption colours.
    void Open() override;
    void Close() override;
    // The text's extent in the category's font, at least 6 wide, plus the
    // small-icon width with an icon or the disabled bit.
    platform::Size GetMinSize() override;
    void Paint(platform::Canvas& dc) override;

private:
    std::shared_ptr<const FontCache> GetFont();
    void TakeCaptionColours();

    CUG& m_module;
    bool m_observes;
    std::string m_text;
    std::string m_category;
    bool m_transparent_centred;
    int m_icon;
    unsigned m_style = 0;
    bool m_own_colours = false;  // caption colours replace the category's
    platform::COLORREF m_text_colour = 0;
    platform::COLORREF m_back_colour = 0;
    bool m_registered = false;
};

}  // namespace kv
