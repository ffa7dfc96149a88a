/*
 * Reads and writes a parameter chunk, and pairs its entries with a host's parameters. The byte
 * order is a magic number that selects id or name keys, the entry count and keys, the program
 * count and names, then the value texts, entry by entry with one text per program. Parsing and
 * writing must keep this same order, since nothing in the stream marks where a section starts.
 * Matching works on parsed contents and yields one host index per entry.
 */
#include "document/programs/param_chunk.h"

#include <algorithm>

#include "document/archive/archive.h"

namespace kv {

namespace {

// The smallest stored size of an item, for checking counts against the bytes
// left: an int32 id, or a string's one-byte length prefix.
constexpr std::size_t kIdBytes = 4;
constexpr std::size_t kMinStringBytes = 1;

// Caps the programs kept, not those read: with 5 stored, CurrentProgram keeps 1; with 0 stored,
// either scope keeps 0.
std::size_t KeptPrograms(ChunkScope scope, std::int32_t stored) {
    const int limit = scope == ChunkScope::CurrentProgram ? 1 : kChunkBankPrograms;
    return static_cast<std::size_t>(std::min(stored, limit));
}

}  // namespace

ChunkParseResult ParseParamChunk(std::span<const std::uint8_t> bytes, ChunkScope scope, ChunkContents& out) {
    // The chunk holds no objects, so no class may be created.
    static const ClassRegistry no_classes;
    // Filled locally and moved to the caller only at the end, so an unknown magic or a damaged
    // chunk leaves `out` untouched.
    ChunkContents contents;
    try {
        Archive ar(bytes, no_classes);
        const std::int32_t magic = ar.ReadInt32();
        if (magic == kChunkMagicIds) {
            contents.form = ChunkKeyForm::Ids;
        } else if (magic == kChunkMagicNames) {
            contents.form = ChunkKeyForm::Names;
        } else {
            return ChunkParseResult::UnknownMagic;
        }

        const std::int32_t entries = ar.ReadInt32();
        // Checked before the resize, so a damaged count cannot ask for memory far beyond what the
        // bytes could hold.
        ar.CheckFits(entries, contents.form == ChunkKeyForm::Ids ? kIdBytes : kMinStringBytes);
        contents.parameters.resize(static_cast<std::size_t>(entries));
        for (ChunkParameter& parameter : contents.parameters) {
            if (contents.form == ChunkKeyForm::Ids) {
                parameter.id = ar.ReadInt32();
            } else {
                parameter.name = ar.ReadString();
            }
        }

        const std::int32_t programs = ar.ReadInt32();
        ar.CheckFits(programs, kMinStringBytes);
        const std::size_t kept = KeptPrograms(scope, programs);
        contents.program_names.reserve(kept);
        for (std::int32_t i = 0; i < programs; ++i) {
            // Names past the kept ones are still read, because the archive has to advance to the
            // value texts behind them.
            std::string name = ar.ReadString();
            if (static_cast<std::size_t>(i) < kept) contents.program_names.push_back(std::move(name));
        }

        // Widened to 64 bits before multiplying: 70000 entries by 70000 programs would overflow an
        // int32.
        ar.CheckFits(static_cast<std::int64_t>(entries) * programs, kMinStringBytes);
        for (ChunkParameter& parameter : contents.parameters) {
            parameter.texts.reserve(kept);
            for (std::int32_t i = 0; i < programs; ++i) {
                std::string text = ar.ReadString();
                if (static_cast<std::size_t>(i) < kept) parameter.texts.push_back(std::move(text));
            }
        }
    } catch (const ArchiveException&) {
        return ChunkParseResult::Damaged;
    }
    out = std::move(contents);
    return ChunkParseResult::Ok;
}

std::vector<std::uint8_t> WriteParamChunk(const ChunkContents& contents) {
    Archive ar;
    const bool ids = contents.form == ChunkKeyForm::Ids;
    ar.WriteInt32(ids ? kChunkMagicIds : kChunkMagicNames);
    ar.WriteInt32(static_cast<std::int32_t>(contents.parameters.size()));
    for (const ChunkParameter& parameter : contents.parameters) {
        if (ids) {
            ar.WriteInt32(parameter.id);
        } else {
            ar.WriteString(parameter.name);
        }
    }
    const std::size_t programs = contents.program_names.size();
    ar.WriteInt32(static_cast<std::int32_t>(programs));
    for (const std::string& name : contents.program_names) {
        ar.WriteString(name);
    }
    for (const ChunkParameter& parameter : contents.parameters) {
        for (std::size_t i = 0; i < programs; ++i) {
            // The reader expects exactly one text per program for each entry. With 3 program
            // names, an entry holding 1 text is padded with two empty strings, and texts beyond
            // the third are dropped.
            ar.WriteString(i < parameter.texts.size() ? std::string_view(parameter.texts[i]) : std::string_view());
        }
    }
    return ar.TakeBytes();
}

// Tries the host parameter after the last match first, and searches from the start only when that
// one differs. Entries in host order thus match in one step, and repeated names pair up in turn:
// host A, B, A with entries A, B, A gives 0, 1, 2, where a plain search would give 0, 1, 0. An
// entry without a match keeps -1.
ChunkMatch MatchParamChunkEntries(const ChunkContents& contents, std::span<const ChunkKey> host_parameters) {
    ChunkMatch match;
    match.parameter_index.assign(contents.parameters.size(), -1);
    const bool ids = contents.form == ChunkKeyForm::Ids;
    auto same = [&](const ChunkKey& key, const ChunkParameter& entry) {
        return ids ? key.id == entry.id : key.name == entry.name;
    };

    std::size_t cursor = 0;
    for (std::size_t j = 0; j < contents.parameters.size(); ++j) {
        const ChunkParameter& entry = contents.parameters[j];
        if (host_parameters.empty()) {
            match.some_not_loaded = true;
            continue;
        }
        if (cursor >= host_parameters.size()) cursor = 0;
        if (same(host_parameters[cursor], entry)) {
            match.parameter_index[j] = static_cast<int>(cursor);
            ++cursor;
            continue;
        }
        const auto found = std::find_if(host_parameters.begin(), host_parameters.end(),
                                        [&](const ChunkKey& key) { return same(key, entry); });
        if (found != host_parameters.end()) {
            const auto index = static_cast<std::size_t>(found - host_parameters.begin());
            match.parameter_index[j] = static_cast<int>(index);
            cursor = index + 1;
        } else {
            match.some_not_loaded = true;
            // Steps past the host parameter in the unmatched entry's place, so the two lists stay
            // aligned: host A, B, C with entries A, X, C gives 0, -1, 2 without a search for C.
            ++cursor;
        }
    }
    return match;
}

}  // namespace kv
