#pragma once
// The one list of every built-in module family.
namespace kv {

// Binds every family's unit and document classes to the built-in type
// table's rows and fills the document's class registry. Runs once per
// library copy (later calls return at once); call it before the module
// database is set up or a document is read: the plug-in's effect does, and
// so do the tools, tests and benchmarks that use the engine directly.
void RegisterBuiltinModules();

class CKorvaneDocBase;
// Installs what the built-in families need of a document the plug-in
// plays: the file-update visitor, which reloads a hosted VST plug-in whose
// library changed on disk.
void InstallDocumentHooks(CKorvaneDocBase& document);

}  // namespace kv
