#pragma once
// CRiffFile reads the wanted chunks of a RIFF file (SoundFont banks, WAV
// files) in one walk of its chunk tree. The caller lists the chunks it wants
// (AddMatch), opens a file or a stream, checks the form type and calls
// ReadChunks, which fills the destinations of every matched chunk.
//
// The file is outside input: every chunk size is clamped to the bytes its
// parent holds before anything is allocated or read, and a short or damaged
// file is reported by ReadChunks (what was found before the damage stays
// filled in). Any thread; one reader per thread.
#include <cstdint>
#include <fstream>
#include <istream>
#include <string>
#include <vector>

namespace kv {

// A four-character code as stored in the file (first character lowest).
constexpr uint32_t FourCC(const char* code) {
    return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[3])) << 24;
}

// One wanted chunk: the chunk `chunk_id` directly inside the RIFF form or
// LIST of type `parent_type`. Destinations that are null are not filled;
// destinations of a chunk that is not found are left as they were.
struct riff_match {
    riff_match(std::string description, const char* parent_type, const char* chunk_id,
               std::vector<uint8_t>* data, int32_t* count, uint32_t element_size, int64_t* offset = nullptr)
        : m_description(std::move(description)),
          m_parent_type(FourCC(parent_type)),
          m_chunk_id(FourCC(chunk_id)),
          m_data(data),
          m_count(count),
          m_element_size(element_size ? element_size : 1),
          m_offset(offset) {}

    std::string m_description;  // a name for messages ("Sample Data")
    uint32_t m_parent_type;
    uint32_t m_chunk_id;
    std::vector<uint8_t>* m_data;  // receives a copy of the chunk's bytes
    int32_t* m_count;              // receives size / element size (rounded down)
    uint32_t m_element_size;
    int64_t* m_offset;             // receives the data's position in the stream
};

class CRiffFile {
public:
    // The RIFF chunk and at most this many nested LISTs; deeper LISTs are
    // skipped and reported as damage.
    static constexpr int kMaxDepth = 30;

    CRiffFile() = default;
    CRiffFile(const CRiffFile&) = delete;
    CRiffFile& operator=(const CRiffFile&) = delete;

    // Appends a copy; a chunk matched by several entries fills only the
    // destinations of the last one added.
    void AddMatch(const riff_match& match) { m_matches.push_back(match); }

    // The stream must stay open and unused by others until ReadChunks
    // returns. 0 when it starts with a RIFF chunk (form type := its type),
    // 1 otherwise (form type := 0).
    uint8_t OpenStream(std::istream& stream, uint32_t& form_type);
    // The same on a file opened read-only by path.
    uint8_t OpenFile(const std::string& path, uint32_t& form_type);

    // Walks every chunk and fills the matched destinations. 0 when the walk
    // reached the end of a sound file; 1 when the file is short, a chunk
    // claims more bytes than its parent holds, a read failed or LISTs nest
    // deeper than kMaxDepth (Error() then says what). Ends the use of the
    // stream (a file opened by path is closed).
    uint8_t ReadChunks();

    // What ReadChunks or the open found wrong; empty when nothing.
    const std::string& Error() const { return m_error; }

private:
    void Walk(int64_t begin, int64_t end, uint32_t parent_type, int depth);
    void Damage(const std::string& text);
    const riff_match* FindMatch(uint32_t parent_type, uint32_t id) const;

    std::vector<riff_match> m_matches;
    std::ifstream m_own_file;
    std::istream* m_stream = nullptr;
    int64_t m_riff_begin = 0;  // first byte after the form type
    int64_t m_riff_end = 0;    // end of the RIFF chunk, clamped to the stream
    uint32_t m_form_type = 0;
    std::string m_error;
};

}  // namespace kv
