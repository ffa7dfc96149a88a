/*
 * Connects modules that have programs to the GUI and the document. The program box comes from an
 * object the GUI installs at run time, so building a module's frame here needs no knowledge of how
 * the box is drawn.
 */
#include "document/cug_with_patches.h"

#include <atomic>

#include "document/document_seam.h"
#include "parameters/notifier.h"

namespace kv {

namespace {

std::atomic<ProgramBoxGui*> g_program_box_gui{nullptr};

}  // namespace

void SetProgramBoxGui(ProgramBoxGui* gui) { g_program_box_gui.store(gui); }
ProgramBoxGui* GetProgramBoxGui() { return g_program_box_gui.load(); }

const RuntimeClass CUG_with_patches::s_class{"CUG_with_patches", 1, false,
                                             &CreateSerializable<CUG_with_patches>, &CUG::s_class};

void CUG_with_patches::BuildVisual(CVisualOb* frame) {
    CUG::BuildVisual(frame);
    // The pointer is loaded once and that copy is both tested and used, so a removal in between
    // cannot turn it null.
    if (ProgramBoxGui* gui = GetProgramBoxGui(); gui && frame) gui->AddProgramBox(frame, *this);
}

void CUG_with_patches::OpenPanel() {
    if (DocumentContext* document = GetDocument()) document->OpenView(this, VIEW_PANEL, GetName(), -1);
}

void CUG_with_patches::NotifyProgramsChanged() { Notify(NC_REDRAW, 0); }

}  // namespace kv
