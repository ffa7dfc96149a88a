/*
 * Writes and reads program and bank files as runs of four-byte words, high byte first. The append
 * functions only add to the end of the buffer, so a bank is built by one header call followed by
 * one program call per program. The parser walks the same layout with a single moving offset,
 * `at`, and returns false at the first check that fails, with the records read so far still in
 * `out`.
 */
#include "modules/hosted/fx_native.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kv {

namespace {

void PutWord(std::vector<uint8_t>& out, uint32_t w) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(w >> shift));
}

// The caller must have checked that four bytes exist at `at`. The cast precedes the shift because
// a byte of 0x80 or more, promoted to int, would run into the sign bit.
uint32_t GetWord(std::span<const uint8_t> bytes, size_t at) {
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

constexpr int32_t kCcnK = 0x43636E4B;

}  // namespace

void AppendFxNativeBankHeader(std::vector<uint8_t>& out, int32_t fx_id, int32_t fx_version, int32_t programs) {
    for (int32_t w : {kCcnK, 0, kFxNativeBankMagic, 1, fx_id, fx_version, programs}) PutWord(out, uint32_t(w));
    out.insert(out.end(), 128, 0);
}

void AppendFxNativeProgram(std::vector<uint8_t>& out, int32_t fx_id, int32_t fx_version, const FxNativeProgram& program) {
    for (int32_t w : {kCcnK, 0, kFxNativeProgramMagic, 1, fx_id, fx_version, int32_t(program.values.size())})
        PutWord(out, uint32_t(w));
    uint8_t name[kFxNativeNameSize] = {};
    // At most 27 bytes go into the zeroed field, so the stored name always ends in a zero.
    std::memcpy(name, program.name.data(), std::min(program.name.size(), kFxNativeNameSize - 1));
    out.insert(out.end(), name, name + kFxNativeNameSize);
    for (float v : program.values) PutWord(out, std::bit_cast<uint32_t>(v));
}

bool ParseFxNativeFile(std::span<const uint8_t> bytes, bool is_bank, int32_t fx_id, int32_t records, FxNativeFile& out) {
    out = FxNativeFile{};
    size_t at = 0;
    if (is_bank) {
        if (bytes.size() < kFxNativeBankHeaderSize) return false;
        if (int32_t(GetWord(bytes, 0)) != kCcnK || int32_t(GetWord(bytes, 8)) != kFxNativeBankMagic) return false;
        out.fx_id = int32_t(GetWord(bytes, 16));
        out.fx_version = int32_t(GetWord(bytes, 20));
        out.header_programs = int32_t(GetWord(bytes, 24));
        if (out.fx_id != fx_id) return false;
        at = kFxNativeBankHeaderSize;
    } else {
        records = 1;
    }
    if (records < 0) return false;
    for (int32_t r = 0; r < records; ++r) {
        // `at` only advances after a size check, so this unsigned subtraction can't wrap.
        if (bytes.size() - at < kFxNativeRecordHeaderSize) return false;
        if (int32_t(GetWord(bytes, at)) != kCcnK || int32_t(GetWord(bytes, at + 8)) != kFxNativeProgramMagic) return false;
        if (int32_t(GetWord(bytes, at + 16)) != fx_id) return false;
        if (!is_bank) {
            out.fx_id = fx_id;
            out.fx_version = int32_t(GetWord(bytes, at + 20));
        }
        const int32_t count = int32_t(GetWord(bytes, at + 24));
        if (count < 0 || count > kFxNativeMaxValues) return false;
        const uint8_t* name = bytes.data() + at + 28;
        const size_t name_len = size_t(std::find(name, name + kFxNativeNameSize, uint8_t(0)) - name);
        at += kFxNativeRecordHeaderSize;
        // Dividing the remainder avoids multiplying the count: 3 values need 12 bytes, and 11 left
        // give 11 / 4 = 2, too few.
        if ((bytes.size() - at) / 4 < size_t(count)) return false;
        FxNativeProgram program;
        program.name.assign(reinterpret_cast<const char*>(name), name_len);
        program.values.resize(size_t(count));
        for (int32_t i = 0; i < count; ++i, at += 4) program.values[size_t(i)] = std::bit_cast<float>(GetWord(bytes, at));
        out.programs.push_back(std::move(program));
    }
    return true;
}

}  // namespace kv
