#pragma once
// The panel sides of this folder's document classes.
namespace kv {

class PanelSideRegistry;

// Adds the panel side of every document class whose visuals this folder
// builds. The container's view reaches this folder through ContainerGui
// (InstallViewSeams), so it adds none today; it is called with every other
// folder's so that one appears here when it does.
void RegisterViewPanelSides(PanelSideRegistry& sides);

}  // namespace kv
