#pragma once
// VST 2 program ("fxp") and bank ("fxb") files of plug-ins whose programs
// are parameter lists (not chunks): big-endian 32-bit words and floats.
//
// Bank header, 156 bytes: 'CcnK', byte size 0, 'FxBk', version 1, fx id,
// fx version, number of programs, 128 zero bytes. Then (and alone in a
// program file) one record per program, 56 bytes and the values: 'CcnK',
// 0, 'FxCk', 1, fx id, fx version, number of values p, the program name
// (28 bytes), p floats.
//
// Parsing checks everything before the caller applies anything: the magics,
// the fx id, and that each record the caller expects is there whole.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kv {

inline constexpr int32_t kFxNativeBankMagic = 0x4678426B;     // "FxBk"
inline constexpr int32_t kFxNativeProgramMagic = 0x4678436B;  // "FxCk"
inline constexpr std::size_t kFxNativeBankHeaderSize = 156;
inline constexpr std::size_t kFxNativeRecordHeaderSize = 56;
inline constexpr std::size_t kFxNativeNameSize = 28;
// More values than any plug-in has: a larger count marks a damaged record.
inline constexpr int32_t kFxNativeMaxValues = 1 << 20;

struct FxNativeProgram {
    std::string name;  // up to the first zero byte, at most 28 characters
    std::vector<float> values;
};

struct FxNativeFile {
    int32_t fx_id = 0;
    int32_t fx_version = 0;
    int32_t header_programs = 0;  // banks: the header's count (not used for loading)
    std::vector<FxNativeProgram> programs;
};

// Appends one record.
void AppendFxNativeProgram(std::vector<uint8_t>& out, int32_t fx_id, int32_t fx_version, const FxNativeProgram& program);
// A bank header with `programs` programs.
void AppendFxNativeBankHeader(std::vector<uint8_t>& out, int32_t fx_id, int32_t fx_version, int32_t programs);

// Parses a program file (is_bank false: one record) or a bank (the header,
// then `records` records). False when a magic or an fx id differs from
// `fx_id`, or a record is cut short: `out` is then unspecified and nothing
// should be applied.
bool ParseFxNativeFile(std::span<const uint8_t> bytes, bool is_bank, int32_t fx_id, int32_t records, FxNativeFile& out);

}  // namespace kv
