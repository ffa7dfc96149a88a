#pragma once
// A file carried inside the document: module files, plug-in libraries and
// data files that the patch needs. The document reader hands the files it
// reads to the module database, which extracts module files next to the
// plug-in on demand and serves data files from memory.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "document/archive/archive.h"
#include "document/archive/runtime_class.h"
#include "engine/registry/module_info_list.h"

namespace kv {

class imbedded_file : public Serializable, public EmbeddedFile {
public:
    // "imbedded_file", schema 1, made empty by the archive.
    static const RuntimeClass s_class;

    imbedded_file() = default;
    // Embeds the file at the path: the name is the path, the bytes the
    // file's. A file that cannot be read shows "Can't find/open imbeded
    // file: <path>" and leaves the entry empty (no bytes). An empty path
    // reads nothing.
    explicit imbedded_file(const std::string& path);

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // The record: the name as a string, the size as an int32, then exactly
    // that many bytes. A size that is negative or larger than the bytes left
    // is a format error (BadCount), found before anything is allocated.
    void Serialize(Archive& ar) override;

    // The name as embedded; it may hold a folder ('/' or '\' separated).
    const std::string& GetName() const override { return m_name; }
    std::span<const uint8_t> GetBytes() const override { return m_data; }
    int32_t GetSize() const { return static_cast<int32_t>(m_data.size()); }

    // Writes the file into the folder and answers its path: folder + the
    // part of the name after its last '/' or '\'. That part must be a plain
    // file name: empty, ".", ".." and names with control characters are
    // refused (answer ""). A regular file already there whose last write is
    // at or after the reference time is left as it is and used. Otherwise
    // the bytes go to a new temporary file in the folder, every write
    // checked, which then replaces whatever is at the path (a symbolic link
    // there is replaced, not followed). Any failure answers "" and leaves
    // what was at the path untouched. GUI or load thread; blocking I/O.
    std::string Extract(const std::string& folder,
                        std::filesystem::file_time_type reference_time) override;

    // True for a name that may become a file in a folder: not empty, not
    // "." or "..", no '/' or '\', no control character.
    static bool IsPlainFileName(const std::string& name);

private:
    std::string m_name;
    std::vector<uint8_t> m_data;  // the size is the vector's
};

}  // namespace kv
