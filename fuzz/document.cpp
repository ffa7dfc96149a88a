// The plug-in's load path on one document: the effect reads it as the
// ".dat" beside its library, builds the engine, starts the sound, plays a
// note for a few blocks, writes its chunk and is torn down. Files the
// document brings (embedded module files) are cleared after each input, so
// no input depends on the one before.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/support/fuzz_support.h"
#include "platform/vst2/vst2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kv::fuzz;
    static ScratchFolder folder("kv-fuzz-document");
    static const bool silent = (SilenceMessages(), true);
    (void)silent;
    {
        std::unique_ptr<Effect> effect = Effect::Open(folder, "Fuzz", std::span<const uint8_t>(data, size));
        if (effect) {
            effect->Play(2);
            void* chunk = nullptr;
            effect->Dispatch(kv::vst2::effGetChunk, 0, 0, &chunk);
        }
    }
    folder.Empty();
    return 0;
}
