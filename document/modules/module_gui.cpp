/*
 * Keeps one process-wide GUI pointer in an atomic, null until a GUI is installed.
 */
#include "document/modules/module_gui.h"

#include <atomic>

namespace kv {

namespace {
std::atomic<ModuleGui*> g_module_gui{nullptr};
}  // namespace

void SetModuleGui(ModuleGui* gui) { g_module_gui.store(gui); }

ModuleGui* GetModuleGui() { return g_module_gui.load(); }

}  // namespace kv
