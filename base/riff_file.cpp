/*
 * Reads RIFF data from a stream by walking its chunk tree and copying out the chunks the caller
 * asked for. An open call checks the twelve-byte header and sets the byte range and form type that
 * ReadChunks hands to Walk, which recurses into LIST chunks. Matches must be added before
 * ReadChunks, and each open serves one ReadChunks call. Open and walk share m_error, so damage
 * noticed while opening still makes ReadChunks return 1.
 */
#include "base/riff_file.h"

namespace kv {

namespace {

// Built byte by byte, lowest first, so host byte order and the alignment of p don't matter: hex 24
// 00 00 00 gives 36.
uint32_t RiffLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Unprintable bytes become '?', so a damaged id can still be quoted in a message.
std::string FourCCText(uint32_t code) {
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((code >> (8 * i)) & 0xFF);
        text[static_cast<size_t>(i)] = c >= 32 && c < 127 ? c : '?';
    }
    return text;
}

}  // namespace

uint8_t CRiffFile::OpenStream(std::istream& stream, uint32_t& form_type) {
    form_type = 0;
    m_form_type = 0;
    m_error.clear();
    m_stream = &stream;
    stream.clear();
    stream.seekg(0, std::ios::end);
    const std::streamoff length = stream.tellg();
    stream.seekg(0, std::ios::beg);
    uint8_t header[12];
    if (length < 12 || !stream.read(reinterpret_cast<char*>(header), 12)) {
        m_stream = nullptr;
        m_error = "not a RIFF file";
        return 1;
    }
    if (RiffLe32(header) != FourCC("RIFF")) {
        m_stream = nullptr;
        m_error = "not a RIFF file";
        return 1;
    }
    const int64_t size = RiffLe32(header + 4);
    m_riff_begin = 12;
    // The size field counts the bytes after itself, form type included: a size of 36 ends at byte
    // 44. In 64 bits the sum can't wrap, even for the largest 32-bit size.
    m_riff_end = 8 + size;
    // Begin and end then meet at 12, so the walk visits nothing; the open still returns 0.
    if (size < 4) {
        m_riff_end = 12;
        Damage("the RIFF chunk is too small");
    }
    if (m_riff_end > length) {
        m_riff_end = length;
        Damage("the file is shorter than its RIFF chunk says");
    }
    m_form_type = RiffLe32(header + 8);
    form_type = m_form_type;
    return 0;
}

uint8_t CRiffFile::OpenFile(const std::string& path, uint32_t& form_type) {
    form_type = 0;
    m_own_file.close();
    m_own_file.clear();
    m_own_file.open(path, std::ios::in | std::ios::binary);
    if (!m_own_file.is_open()) {
        m_error = "can't open the file";
        return 1;
    }
    const uint8_t result = OpenStream(m_own_file, form_type);
    if (result != 0) m_own_file.close();
    return result;
}

uint8_t CRiffFile::ReadChunks() {
    if (!m_stream) {
        if (m_error.empty()) m_error = "no file is open";
        return 1;
    }
    Walk(m_riff_begin, m_riff_end, m_form_type, 0);
    m_stream = nullptr;
    if (m_own_file.is_open()) m_own_file.close();
    return m_error.empty() ? 0 : 1;
}

void CRiffFile::Damage(const std::string& text) {
    // The first problem wins; later ones in the same walk don't overwrite it.
    if (m_error.empty()) m_error = text;
}

const riff_match* CRiffFile::FindMatch(uint32_t parent_type, uint32_t id) const {
    for (auto it = m_matches.rbegin(); it != m_matches.rend(); ++it)
        if (it->m_parent_type == parent_type && it->m_chunk_id == id) return &*it;
    return nullptr;
}

// Walks the chunks in [begin, end), the data of a RIFF form or LIST of type
// parent_type at nesting depth `depth` (0: the RIFF chunk itself). Sizes are
// clamped to end, so nothing beyond the parent is read or allocated.
void CRiffFile::Walk(int64_t begin, int64_t end, uint32_t parent_type, int depth) {
    std::istream& in = *m_stream;
    int64_t pos = begin;
    while (pos < end) {
        if (end - pos < 8) {
            Damage("a chunk header is cut short");
            return;
        }
        uint8_t header[8];
        // A nested walk or a skipped chunk leaves the stream elsewhere, so each header is reached
        // by an absolute seek; clear drops an error state left by an earlier read.
        in.clear();
        in.seekg(pos);
        if (!in.read(reinterpret_cast<char*>(header), 8)) {
            Damage("the file can't be read");
            return;
        }
        const uint32_t id = RiffLe32(header);
        int64_t size = RiffLe32(header + 4);
        const int64_t data = pos + 8;
        if (size > end - data) {
            Damage("chunk \"" + FourCCText(id) + "\" claims more bytes than the file holds");
            size = end - data;
        }
        if (id == FourCC("LIST")) {
            if (size < 4) {
                Damage("a LIST chunk has no type");
            } else if (depth + 1 >= kMaxDepth) {
                Damage("LIST chunks nest too deep");
            } else {
                uint8_t type[4];
                if (!in.read(reinterpret_cast<char*>(type), 4)) {
                    Damage("the file can't be read");
                    return;
                }
                // The type's four bytes count towards the LIST's size, so a LIST of 20 bytes holds
                // 16 bytes of chunks.
                Walk(data + 4, data + size, RiffLe32(type), depth + 1);
            }
        } else if (const riff_match* match = FindMatch(parent_type, id)) {
            // Uses the clamped size, so a cut-short chunk counts only the elements present: 100
            // bytes of 46-byte elements give 2.
            if (match->m_count) *match->m_count = static_cast<int32_t>(static_cast<uint64_t>(size) / match->m_element_size);
            if (match->m_offset) *match->m_offset = data;
            if (match->m_data) {
                match->m_data->assign(static_cast<size_t>(size), 0);
                in.clear();
                in.seekg(data);
                if (size > 0 && !in.read(reinterpret_cast<char*>(match->m_data->data()), size)) {
                    Damage("chunk \"" + FourCCText(id) + "\" can't be read whole");
                    return;
                }
            }
        }
        // The pad byte after an odd size; a missing pad at the parent's end
        // is no damage.
        pos = data + size + (size & 1);
    }
}

}  // namespace kv
