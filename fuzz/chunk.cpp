// The state chunk a host hands back (effSetChunk), as a bank and as one
// program, into an effect whose patch has host parameters of several kinds;
// then the chunk the effect gives back (effGetChunk) for both. An input
// that parses in either scope may change the effect: its own bank chunk is
// restored afterwards, so no input depends on the one before. (A chunk that
// does not parse changes nothing, so most inputs skip that costly step.)
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "document/programs/param_chunk.h"
#include "fuzz/support/fuzz_support.h"
#include "platform/vst2/vst2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kv::fuzz::ParameterEffect target("kv-fuzz-chunk", "Chunk");
    kv::fuzz::Effect& effect = *target.effect;
    bool parses = false;
    for (const kv::ChunkScope scope : {kv::ChunkScope::Bank, kv::ChunkScope::CurrentProgram}) {
        kv::ChunkContents contents;
        if (kv::ParseParamChunk(std::span<const uint8_t>(data, size), scope, contents) == kv::ChunkParseResult::Ok)
            parses = true;
    }
    // The host's buffer is its own: a copy, so a read past its end shows.
    for (const intptr_t bank_or_program : {0, 1}) {
        std::vector<uint8_t> bytes(data, data + size);
        effect.Dispatch(kv::vst2::effSetChunk, static_cast<int32_t>(bank_or_program),
                        static_cast<intptr_t>(bytes.size()), bytes.empty() ? nullptr : bytes.data());
        if (!parses) continue;
        void* chunk = nullptr;
        effect.Dispatch(kv::vst2::effGetChunk, static_cast<int32_t>(bank_or_program), 0, &chunk);
    }
    if (parses)
        target.RestoreInitialChunk();
    return 0;
}
