#pragma once
// The plug-in's state chunk, which the host stores and hands back: the
// program names and, for every host parameter, one value text per program.
// In the archive encoding (little-endian int32, length-prefixed strings):
//
//   int32 magic   0xD00BA: entries keyed by parameter id (the only form
//                 written); 0xD00FA: keyed by parameter name (read too)
//   int32 n       number of parameter entries
//   n keys        int32 ids, or strings (names)
//   int32 p       number of programs: 128 for a bank, 1 for a preset
//   p strings     the program names, in program order
//   n x p strings for each entry in key order, one value text per program
//
// Reading parses the whole chunk into ChunkContents before the caller
// applies anything, so a damaged chunk changes nothing. Every count is
// checked against the bytes that remain before anything is allocated.
//
// Host chunk thread (normally its GUI thread) or load thread; no state, so
// calls may run at once.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

inline constexpr std::int32_t kChunkMagicIds = 0xD00BA;    // 852154
inline constexpr std::int32_t kChunkMagicNames = 0xD00FA;  // 852218

// Programs a container keeps; a bank chunk's programs from this one on are
// read and dropped.
inline constexpr int kChunkBankPrograms = 128;

enum class ChunkKeyForm { Ids, Names };

// Which programs a read keeps: the host's preset flag.
enum class ChunkScope {
    // The first stored program only, for the current program. Whatever the
    // stored program count, all stored names and texts are consumed, so each
    // entry's texts stay its own; a count of 0 keeps no program.
    CurrentProgram,
    // Programs 0 to kChunkBankPrograms - 1.
    Bank,
};

struct ChunkParameter {
    std::int32_t id = 0;  // the key in the Ids form
    std::string name;     // the key in the Names form
    // One value text per kept program, in program order.
    std::vector<std::string> texts;
};

struct ChunkContents {
    ChunkKeyForm form = ChunkKeyForm::Ids;
    // One name per kept program, in program order. For a CurrentProgram read,
    // empty (nothing to apply) or one name.
    std::vector<std::string> program_names;
    // In stored order.
    std::vector<ChunkParameter> parameters;
};

enum class ChunkParseResult {
    Ok,
    UnknownMagic,  // not a parameter chunk: ignore it, without a message
    Damaged,       // ends inside an item, or a count that is negative or cannot fit in the bytes left
};

// Parses `bytes`; `out` is written only on Ok. Bytes after the last text are
// ignored. Throws nothing but std::bad_alloc.
ChunkParseResult ParseParamChunk(std::span<const std::uint8_t> bytes, ChunkScope scope, ChunkContents& out);

// The chunk's bytes, in the form `contents.form` names, with p =
// program_names.size(). Every entry gets exactly p texts, so the stream stays
// readable even from inconsistent contents: missing texts are written empty
// and extra ones left out.
std::vector<std::uint8_t> WriteParamChunk(const ChunkContents& contents);

// A host parameter as the matching sees it: `id` for the Ids form, `name`
// (exact, case-sensitive) for the Names form.
struct ChunkKey {
    std::int32_t id = 0;
    std::string_view name;
};

struct ChunkMatch {
    // Per stored entry, the index of its host parameter, or -1.
    std::vector<int> parameter_index;
    // Some entry has no parameter: the caller shows "Some parameters could not
    // be loaded" once, after applying the rest.
    bool some_not_loaded = false;
};

// Finds each stored entry's parameter in the host list (in host order).
// A cursor walks the list alongside the entries, so a chunk in the current
// order matches in one pass; an entry that is not at the cursor is searched
// from the head, and the first parameter with its key wins (two entries with
// one id both go to the first such parameter). Entries in any order are
// found.
ChunkMatch MatchParamChunkEntries(const ChunkContents& contents, std::span<const ChunkKey> host_parameters);

}  // namespace kv
