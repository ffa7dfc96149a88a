#pragma once
// The widgets of free panel controls, by the "Object Type" index:
// 0 "Bitmap", 1 "Button", 2 "Bitmap (Tinted)"; and the binding of a free
// control's stored binding records to the widget's properties.
//
// GUI thread only.
namespace kv {

class CVisualOb;
class control_ob;

// A new widget for the type, null for a type outside 0..2. Owned by the
// caller.
CVisualOb* CreateBitmapControlVisual(int type);

// Fills a free control's frame: its widget as an owned child, then each
// stored binding in record order, joining the linked object's feature to
// the widget's property through the record's mapper kind. A record whose
// feature or property does not exist, or that does not fit, binds nothing
// and stays stored.
void BuildControlObVisual(control_ob& object, CVisualOb* frame);

}  // namespace kv
