#pragma once
// The dialogs' seams below the panel: the pattern sequencers' copy dialog.
namespace kv {

class CPattSeq;

// Runs the "Pattern Copy" dialog on the sequencer modally.
void RunPatternCopyDialog(CPattSeq& sequencer);

// Installs RunPatternCopyDialog as the sequencers' pattern copy dialog.
// GUI thread, before any view is built.
void InstallDialogSeams();

}  // namespace kv
