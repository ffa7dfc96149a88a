/*
 * Keeps one process-wide, non-owning pointer to the panel GUI, atomic so threads can read it.
 */
#include "document/model/document_seam.h"

#include <atomic>

namespace kv {

namespace {

std::atomic<DocumentGui*> g_document_gui{nullptr};

}  // namespace

void SetDocumentGui(DocumentGui* gui) { g_document_gui.store(gui); }

DocumentGui* GetDocumentGui() { return g_document_gui.load(); }

}  // namespace kv
