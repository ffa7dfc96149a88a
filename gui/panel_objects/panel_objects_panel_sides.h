#pragma once
// The panel sides of this folder's document classes.
namespace kv {

class PanelSideRegistry;

// Adds the panel side of every document class whose visuals this folder
// builds.
void RegisterPanelObjectPanelSides(PanelSideRegistry& sides);

}  // namespace kv
