#pragma once
// The graphics start-up of the plug-in: the panel GUI's seams installed
// below gui/.
namespace kv {

// Calls every gui/ folder's panel-side registration and installs every
// seam through which classes below gui/ reach the GUI. Runs once per
// library copy (later calls return at once). The plug-in's effect calls it
// right after RegisterBuiltinModules(), as do the GUI tests' main.
void InstallPanelGui();

}  // namespace kv
