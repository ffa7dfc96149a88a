#pragma once
// The dialogs' seams below the panel: the pattern sequencers' copy dialog
// and the properties views.
namespace kv {

class CPattSeq;

// Runs the "Pattern Copy" dialog on the sequencer modally.
void RunPatternCopyDialog(CPattSeq& sequencer);

// Installs RunPatternCopyDialog as the sequencers' pattern copy dialog and
// the properties panel as the builder of properties views.
// GUI thread, before any view is built.
void InstallDialogSeams();

}  // namespace kv
