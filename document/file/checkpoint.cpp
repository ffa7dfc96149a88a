/*
 * Construction and Retake share one path to the document's snapshot, so a checkpoint has its bytes
 * from the start and a retake replaces them.
 */
#include "document/file/checkpoint.h"

#include <utility>

#include "document/file/korvane_doc_base.h"

namespace kv {

Checkpoint::Checkpoint(CKorvaneDocBase* document, std::string description)
    : m_description(std::move(description)), m_document(document) {
    Retake();
}

void Checkpoint::Restore() { m_document->ReadSnapshot(m_file); }

void Checkpoint::Retake() { m_file = m_document->WriteSnapshot(); }

}  // namespace kv
