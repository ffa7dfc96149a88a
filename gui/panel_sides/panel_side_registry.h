#pragma once
// The panel sides of single document classes: how an object of a class
// appears in a view. Document classes live below the GUI and cannot build
// visuals themselves; the GUI registers, per class, the functions that make
// and fill an object's visual, and answers the document objects' calls
// (DocumentGui::CreateFrame, BuildVisual, BuildView) from here.
//
// A side is found by the object's exact stored class name (its
// RuntimeClass name): a subclass without a side of its own gets none, even
// when its base class has one.
//
// Filled once at start-up (InstallPanelGui), read on the GUI thread after.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace kv {

class CDocOb;
class CVisualOb;

struct PanelSide {
    // Makes the object's visual for a view kind (128 panel, 256
    // structure); null when the object does not appear in that view. Null
    // function: the class makes no visual.
    CVisualOb* (*create_frame)(CDocOb& object, int view_kind) = nullptr;
    // Fills a frame made for the object with its widgets. Null function:
    // nothing is added.
    void (*build_visual)(CDocOb& object, CVisualOb* frame) = nullptr;
    // Fills a view of the object's own (CDocOb::BuildView overrides). Null
    // function: nothing is built.
    void (*build_view)(CDocOb& object, CVisualOb* target) = nullptr;
};

class PanelSideRegistry {
public:
    // Adds the side of the class with this stored name; a second side for
    // the same name replaces the first.
    void Add(std::string_view class_name, const PanelSide& side);
    // The side of exactly this class name, or null.
    const PanelSide* Find(std::string_view class_name) const;
    // The side of the object's own class, or null.
    const PanelSide* FindFor(const CDocOb& object) const;
    std::size_t Size() const { return m_sides.size(); }

private:
    std::map<std::string, PanelSide, std::less<>> m_sides;
};

// The registry of this library copy, which the installed DocumentGui reads.
PanelSideRegistry& GetPanelSides();

}  // namespace kv
