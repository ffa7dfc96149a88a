#pragma once
// The panel sides of this folder's document classes.
namespace kv {

class PanelSideRegistry;

// Adds the panel side of every document class whose visuals this folder
// builds. The framework shows no document class of its own, so it adds
// none; it is called with every other folder's so that one appears here
// when it does.
void RegisterVisualsPanelSides(PanelSideRegistry& sides);

}  // namespace kv
