#pragma once
// The panel sides of this folder's document classes.
namespace kv {

class PanelSideRegistry;

// Adds the panel side of every document class whose visuals this folder
// builds. The bitmap controls are built by mappers and free controls, not
// for a document class of their own, so it adds none yet; it is called
// with every other folder's so that one appears here when it does.
void RegisterWidgetsPanelSides(PanelSideRegistry& sides);

}  // namespace kv
