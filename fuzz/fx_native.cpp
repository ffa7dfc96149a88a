// VST program ("fxp") and bank ("fxb") files of plug-ins whose programs are
// parameter lists, as the hosted plug-in module reads them: parsed as a
// program and as a bank of 1 to 3 records, with the file's own fx id (so
// the records are reached) and a foreign one. A file that parses is written
// again from what was read and must parse to the same programs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "modules/hosted/fx_native.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    const int32_t own_id = size >= 20 ? int32_t(uint32_t(data[16]) << 24 | uint32_t(data[17]) << 16 |
                                                uint32_t(data[18]) << 8 | data[19])
                                      : 0;
    for (const bool is_bank : {false, true}) {
        for (const int32_t records : {1, 2, 3}) {
            for (const int32_t id : {own_id, int32_t(0x336F6251)}) {
                kv::FxNativeFile file;
                if (!kv::ParseFxNativeFile(bytes, is_bank, id, records, file)) continue;
                std::vector<uint8_t> again;
                if (is_bank) kv::AppendFxNativeBankHeader(again, id, file.fx_version, file.header_programs);
                for (const kv::FxNativeProgram& p : file.programs)
                    kv::AppendFxNativeProgram(again, id, file.fx_version, p);
                kv::FxNativeFile back;
                if (!kv::ParseFxNativeFile(again, is_bank, id, records, back) || back.programs.size() != file.programs.size())
                    std::abort();
                for (size_t i = 0; i < file.programs.size(); ++i)
                    if (back.programs[i].values.size() != file.programs[i].values.size()) std::abort();
            }
        }
    }
    return 0;
}
