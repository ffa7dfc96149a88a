#include "base/conversions.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace kv {

namespace {

// The "C" locale's white space, whatever locale the host has set.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// 0..35 for '0'..'9', 'a'..'z', 'A'..'Z'; 99 for anything else.
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

int ClampToInt(int64_t v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// The "C" locale, made once per process and never freed: strtod_l reads
// numbers with it regardless of what setlocale/uselocale the host applied.
locale_t CLocale() {
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c_locale;
}

size_t LastSeparator(std::string_view path) { return path.find_last_of("/\\"); }

// The '.' that starts the extension, or npos: only a '.' after the last
// separator counts.
size_t ExtensionDot(std::string_view path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) return dot;
    const size_t sep = LastSeparator(path);
    if (sep != std::string_view::npos && dot < sep) return std::string_view::npos;
    return dot;
}

}  // namespace

int StringToLong(std::string_view text, int radix, std::size_t* used) {
    if (used) *used = 0;
    if (radix < 0 || radix == 1 || radix > 36) return 0;
    const size_t n = text.size();
    size_t i = 0;
    while (i < n && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // "0x" counts as a prefix only when a hex digit follows; otherwise the
    // "0" is the number and reading stops at the 'x'.
    if ((radix == 0 || radix == 16) && i + 2 < n && text[i] == '0' &&
        (text[i + 1] == 'x' || text[i + 1] == 'X') && DigitValue(text[i + 2]) < 16) {
        i += 2;
        radix = 16;
    } else if (radix == 0) {
        radix = (i < n && text[i] == '0') ? 8 : 10;
    }
    const size_t first_digit = i;
    const int64_t limit = negative ? -int64_t(INT_MIN) : int64_t(INT_MAX);
    int64_t magnitude = 0;
    bool overflow = false;
    for (; i < n; ++i) {
        const int d = DigitValue(text[i]);
        if (d >= radix) break;
        if (!overflow) {
            magnitude = magnitude * radix + d;
            overflow = magnitude > limit;
        }
    }
    if (i == first_digit) return 0;
    if (used) *used = i;
    if (overflow) return negative ? INT_MIN : INT_MAX;
    return static_cast<int>(negative ? -magnitude : magnitude);
}

double StringToDouble(std::string_view text) {
    // strtod_l needs a terminated string; texts are short.
    const std::string s(text);
    const int saved_errno = errno;
    errno = 0;
    char* end = nullptr;
    const double v = strtod_l(s.c_str(), &end, CLocale());
    const bool out_of_range = errno == ERANGE;
    errno = saved_errno;
    if (std::isnan(v)) return 0.0;
    if (std::isinf(v)) {
        // An overflowing number keeps its sign at the largest finite value;
        // the words "inf"/"infinity" are not numbers.
        if (!out_of_range) return 0.0;
        return v > 0 ? std::numeric_limits<double>::max() : -std::numeric_limits<double>::max();
    }
    return v;
}

std::string IntToString(int value) {
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string DoubleToString(double value) { return FormatDecimals(value, 6); }

std::string FormatDecimals(double value, int decimals) {
    // The widest fixed form of a double: 309 digits, sign, point, decimals.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return "0";
    return std::string(buffer, result.ptr);
}

std::string FormatRoundTrip(double value) {
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc()) return "0";
    return std::string(buffer, result.ptr);
}

int32_t FourCharToLong(std::string_view text) {
    // Computed wide and wrapped to 32 bits: with bytes at or above 0x80 the
    // signed sum can pass the int32 range.
    int64_t packed = 0;
    for (size_t i = 0; i < 4; ++i) {
        const int8_t c = i < text.size() ? static_cast<int8_t>(text[i]) : int8_t(' ');
        packed = packed * 256 + c;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(packed));
}

void SwapBigEndianLongs(void* words, int count) {
    if (!words) return;
    auto* bytes = static_cast<unsigned char*>(words);
    for (int i = 0; i < count; ++i) {
        uint32_t w;
        std::memcpy(&w, bytes + 4 * size_t(i), 4);
        w = __builtin_bswap32(w);
        std::memcpy(bytes + 4 * size_t(i), &w, 4);
    }
}

bool IsDenormal(float value) {
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    return (bits & 0x7F800000u) == 0 && (bits & 0x007FFFFFu) != 0;
}

int SamplesToMilliseconds(int64_t samples, int sample_rate) {
    if (sample_rate <= 0) return 0;
    // samples = q * rate + r with q and r of the same sign, so the truncated
    // quotient is q * 1000 + trunc(r * 1000 / rate); r * 1000 fits easily.
    const int64_t q = samples / sample_rate;
    const int64_t r = samples % sample_rate;
    constexpr int64_t kMax = INT_MAX, kMin = INT_MIN;
    if (q > kMax / 1000 + 1) return INT_MAX;
    if (q < kMin / 1000 - 1) return INT_MIN;
    return ClampToInt(q * 1000 + r * 1000 / sample_rate);
}

int MillisecondsToSamples(int64_t milliseconds, int sample_rate) {
    if (sample_rate <= 0) return 0;
    const int64_t q = milliseconds / 1000;
    const int64_t r = milliseconds % 1000;
    // Beyond these bounds rate * q alone leaves the int range; within them
    // it fits comfortably in 64 bits.
    constexpr int64_t kMax = INT_MAX, kMin = INT_MIN;
    if (q > kMax / sample_rate + 1) return INT_MAX;
    if (q < kMin / sample_rate - 1) return INT_MIN;
    return ClampToInt(sample_rate * q + sample_rate * r / 1000);
}

const char* EventTypeName(int event_type) {
    switch (event_type) {
        case 0: return "UET_STAT_CHANGE";
        case 1: return "UET_SUSPEND";
        case 2: return "UET_MIDI";
        case 3: return "UET_RUN_FUNCTION";
        case 4: return "UET_IO_FUNC";
        case 5: return "UET_UI_NOTIFY";
        case 6: return "UET_PROG_CHANGE";
        default: return "UnKnowen";
    }
}

bool FileExists(const std::string& file_name) {
    if (file_name.empty()) return false;
    // Non-blocking so that a named pipe cannot stall the caller; a folder
    // opens for reading on Linux but is not a file.
    const int fd = ::open(file_name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    const bool is_file = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return is_file;
}

void CopyStringToBuffer(std::string_view text, char* buffer, int size) {
    if (!buffer || size <= 0) return;
    const size_t n = std::min(text.size(), size_t(size) - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

std::string UnderscoresToSpaces(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c == '_') c = ' ';
    return s;
}

std::string CapitaliseFirstLetter(std::string_view text) {
    std::string s(text);
    for (size_t i = 0; i < s.size(); ++i) s[i] = i == 0 ? ToUpperAscii(s[i]) : ToLowerAscii(s[i]);
    return s;
}

std::string StripFolder(std::string_view path) {
    const size_t sep = LastSeparator(path);
    return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

std::string StripExtension(std::string_view path) {
    const size_t dot = ExtensionDot(path);
    return std::string(dot == std::string_view::npos ? path : path.substr(0, dot));
}

std::string GetExtensionLower(std::string_view path) {
    const size_t dot = ExtensionDot(path);
    if (dot == std::string_view::npos) return {};
    std::string ext(path.substr(dot + 1));
    for (char& c : ext) c = ToLowerAscii(c);
    return ext;
}

void SplitPath(std::string_view path, std::string& name, std::string& folder,
               std::string& extension) {
    extension = GetExtensionLower(path);
    const std::string stem = StripExtension(path);
    name = StripFolder(stem);
    folder = stem.substr(0, stem.size() - name.size());
}

}  // namespace kv
