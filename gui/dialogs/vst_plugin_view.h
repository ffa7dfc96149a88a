#pragma once
// The view a hosted plug-in module builds of its own (Ctl_VST_Plugin::
// BuildView): its properties in a properties view; otherwise, unless its
// editor is open already ("Can't open VST Panel twice"), the plug-in's own
// editor in a scrolling frame of mode 3, or its parameter list when it has
// no editor.
//
// GUI thread only.
namespace kv {

class CDocOb;
class CVisualOb;

void BuildVstPluginView(CDocOb& object, CVisualOb* target);

}  // namespace kv
