#pragma once
// What modules, plugs and wires ask of the panel GUI to appear in a view:
// a module's frame and title, a plug's label and a wire's cable. The
// document side decides what is shown and how it is styled; the GUI makes
// the visuals. While no GUI is installed nothing is made.
//
// GUI thread.
#include <cstdint>
#include <string>

namespace kv {

class CLine2;
class CPlug2;
class CUG;
class CVisualOb;
class hasOwnerDrawn;
class OwnerDrawnWindow;

// The title label of a module's frame.
struct ModuleTitle {
    // A hidden title is a plain label holding "   " (three blanks) that
    // observes nothing; a shown one observes its module (name, selection,
    // disabled state).
    bool shown = true;
    std::string text;
    bool disabled_style = false;  // drawn as disabled
    bool selected = false;
    std::string font_category;    // "control_label" (panel) or "module_title" (structure)
    int icon = 0;                 // icon resource drawn at the right end; 0 none
    bool transparent_centred = false;  // panel view: transparent and centred
};

class ModuleGui {
public:
    virtual ~ModuleGui() = default;

    // The bordered frame of a module in a view (128 panel, 256 structure);
    // in the structure view it carries visual flag 0x2.
    virtual CVisualOb* CreateModuleFrame(CUG& module, int view_kind) = 0;
    // The kind of the view a visual is in (128 panel, 256 structure).
    virtual int GetViewKind(CVisualOb* visual) = 0;
    // Adds the title label to the frame as an owned child.
    virtual void AddModuleTitle(CVisualOb* frame, CUG& module, const ModuleTitle& title) = 0;
    // A plug's label in the structure view.
    virtual CVisualOb* CreatePlugVisual(CPlug2& plug) = 0;
    // A wire's cable in the structure view; it observes the wire and draws
    // the feedback colour once the wire is marked.
    virtual CVisualOb* CreateWireVisual(CLine2& wire) = 0;
    // Adds a child that the parent deletes when it closes.
    virtual void AddOwnedChild(CVisualOb* parent, CVisualOb* child) = 0;
    // The window an owner-drawn module paints into (sized by the owner's
    // GetSize), added to the frame as an owned child and registered with
    // the owner's notifier; it passes painting, mouse, keys and menus to
    // the owner and repaints on NC_REDRAW. Null here: a GUI without such
    // windows shows nothing for the module.
    virtual CVisualOb* CreateOwnerDrawnWindow(CVisualOb* /*frame*/, hasOwnerDrawn& /*owner*/) { return nullptr; }
    // The window interface of a visual CreateOwnerDrawnWindow made (for the
    // calls a module makes outside the window's own callbacks, such as
    // becoming the key sink); null for any other visual, and here.
    virtual OwnerDrawnWindow* OwnerDrawnWindowOf(CVisualOb* /*window*/) { return nullptr; }
    // Adds visual flags (VOF_RESIZABLE, ...) to a visual the GUI made.
    virtual void AddVisualFlags(CVisualOb* /*visual*/, uint32_t /*flags*/) {}
};

// Installed by the GUI at start-up, before any view is built; null removes
// it. The object must outlive its installation.
void SetModuleGui(ModuleGui* gui);
ModuleGui* GetModuleGui();

}  // namespace kv
