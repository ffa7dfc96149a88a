/*
 * Connects the pattern copy dialog and the properties panel to their callers through function
 * pointers; each copy run gets a fresh dialog on the stack.
 */
#include "gui/dialogs/dialog_seams.h"

#include "gui/dialogs/dlg_pattern_copy.h"
#include "gui/dialogs/properties_view.h"
#include "gui/panel_sides/panel_document_gui.h"
#include "modules/sequencers/patt_seq.h"

namespace kv {

void RunPatternCopyDialog(CPattSeq& sequencer) {
    dlg_pattern_copy dialog;
    dialog.SetSource(sequencer);
    dialog.DoModal();
}

void InstallDialogSeams() {
    SetPatternCopyDialog(&RunPatternCopyDialog);
    GetPanelDocumentGui().SetPropertiesBuilder(&BuildPropertiesPanel);
}

}  // namespace kv
