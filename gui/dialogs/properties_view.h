#pragma once
// The properties view of a document object (DocumentGui::
// BuildPropertiesView): its properties panel in a scrolling frame of mode
// 3, added to the view as an owned child.
//
// GUI thread only.
namespace kv {

class CDocOb;
class CVisualOb;

// Nothing without a target or an object.
void BuildPropertiesPanel(CVisualOb* target, CDocOb* object);

}  // namespace kv
