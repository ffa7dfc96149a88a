// VST program ("fxp") and bank ("fxb") files: parsed from memory as either
// kind, then loaded from a file into the plug-in container of an effect
// whose patch has host parameters (the file command's path: header, fx id,
// the chunk check, the program name, the chunk), as a program and as a
// bank. After a file that loads, the effect's own bank chunk is restored,
// so no input depends on the one before.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "document/containers/container.h"
#include "document/programs/program_file.h"
#include "fuzz/support/fuzz_support.h"
#include "platform/vst2/vst2.h"
#include "plugin/kv_vst.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kv::fuzz::ParameterEffect target("kv-fuzz-fx", "Fx");
    const std::span<const uint8_t> bytes(data, size);
    for (const kv::FxFileKind kind : {kv::FxFileKind::Program, kv::FxFileKind::Bank}) {
        kv::FxFile file;
        kv::ParseFxFile(bytes, kind, file);
    }
    const std::string path = target.folder.File("input.fxb");
    if (!kv::fuzz::WriteFile(path, bytes)) return 0;
    kv::CContainer* container = target.effect->Get().GetPluginContainer();
    const bool program_loaded = container->LoadFxChunk(true, path);
    const bool bank_loaded = container->LoadFxChunk(false, path);
    if (program_loaded || bank_loaded)
        target.RestoreInitialChunk();
    return 0;
}
