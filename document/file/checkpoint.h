#pragma once
// One undo state: a snapshot of the document's whole object graph (the root
// container with everything under it, in the archive encoding), taken when
// the checkpoint is made. The document header, its embedded files and skins
// are not part of it; containers refer to their skin by name.
//
// GUI thread.
#include <cstdint>
#include <string>
#include <vector>

namespace kv {

class CKorvaneDocBase;

class Checkpoint {
public:
    // Takes the snapshot of the document's root at once (empty without a
    // root). The document must outlive the checkpoint.
    Checkpoint(CKorvaneDocBase* document, std::string description);
    virtual ~Checkpoint() = default;
    Checkpoint(const Checkpoint&) = delete;
    Checkpoint& operator=(const Checkpoint&) = delete;

    // Reads the snapshot back as the document's root; the old root is
    // deleted and the open views are reopened. Throws ArchiveException,
    // keeping the old root, when the snapshot cannot be read.
    void Restore();
    // Takes the document's snapshot again.
    void Retake();

    const std::string& GetDescription() const { return m_description; }
    const std::vector<uint8_t>& GetBytes() const { return m_file; }

private:
    std::vector<uint8_t> m_file;
    std::string m_description;
    CKorvaneDocBase* m_document;  // not owned
};

}  // namespace kv
