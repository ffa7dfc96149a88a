#include "gui/dialogs/dialog_seams.h"

#include "gui/dialogs/dlg_pattern_copy.h"
#include "modules/sequencers/patt_seq.h"

namespace kv {

void RunPatternCopyDialog(CPattSeq& sequencer) {
    dlg_pattern_copy dialog;
    dialog.SetSource(sequencer);
    dialog.DoModal();
}

void InstallDialogSeams() { SetPatternCopyDialog(&RunPatternCopyDialog); }

}  // namespace kv
