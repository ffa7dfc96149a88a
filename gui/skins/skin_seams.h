#pragma once
// Hands the document side the skins it asks for: installs this library
// copy's skin list (SkinList::Library) as the containers' SkinProvider and
// its "tabbox" fonts as the tab boxes' TabTextMeasure. GUI thread, at
// start-up, before any document is read; calling it again changes nothing.
namespace kv {

void InstallSkinSeams();

}  // namespace kv
