#pragma once
// Builds RIFF images in memory for the readers' tests: chunks, LISTs and
// the RIFF form, with little-endian sizes and pad bytes as the format has
// them. Sizes can be overridden to make damaged files.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kv::test {

using RiffBytes = std::vector<uint8_t>;

inline void PutLe16(RiffBytes& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void PutLe32(RiffBytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void PutId(RiffBytes& out, const char* id) { out.insert(out.end(), id, id + 4); }

// A chunk with its pad byte; `size` overrides the stored size.
inline RiffBytes RiffChunk(const char* id, const RiffBytes& data, int64_t size = -1) {
    RiffBytes out;
    PutId(out, id);
    PutLe32(out, size >= 0 ? static_cast<uint32_t>(size) : static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() & 1) out.push_back(0);
    return out;
}

inline RiffBytes RiffCat(std::initializer_list<RiffBytes> parts) {
    RiffBytes out;
    for (const RiffBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// "LIST" or "RIFF" holding a type and the chunks.
inline RiffBytes RiffList(const char* type, const RiffBytes& chunks, const char* id = "LIST", int64_t size = -1) {
    RiffBytes data;
    PutId(data, type);
    data.insert(data.end(), chunks.begin(), chunks.end());
    return RiffChunk(id, data, size);
}

inline RiffBytes RiffForm(const char* form, const RiffBytes& chunks, int64_t size = -1) {
    return RiffList(form, chunks, "RIFF", size);
}

inline RiffBytes RiffText(const std::string& text) { return RiffBytes(text.begin(), text.end()); }

}  // namespace kv::test
