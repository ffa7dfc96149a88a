/*
 * Scans a text by hand for the extent of its leading number and then converts only that stretch.
 * Both readers skip blanks and take at most one sign, which is applied at the end. The decimal
 * reader passes the unsigned stretch to std::from_chars, while the integer reader adds up digits
 * itself. Neither reports failure, so a caller can't tell a text without a number from "0".
 */
#include "base/leading_number.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace kv {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

size_t SkipBlanks(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    return i;
}

}  // namespace

double ReadLeadingDecimal(std::string_view s) {
    size_t i = SkipBlanks(s);
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    // The stretch starts after the sign because std::from_chars rejects a leading '+'.
    const size_t start = i;
    size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return 0.0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        // The exponent counts only if a digit follows: "2e+" reads as 2, "2e+3" as 2000.
        if (j < s.size() && IsDigit(s[j])) {
            while (j < s.size() && IsDigit(s[j])) ++j;
            i = j;
        }
    }
    double value = 0.0;
    auto [ptr, ec] = std::from_chars(s.data() + start, s.data() + i, value, std::chars_format::general);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small in magnitude: tell the two apart by the exponent's sign.
        const std::string_view t = s.substr(start, i - start);
        // "1e-400" gives 0, "1e400" the largest double.
        const size_t e = t.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < t.size() && t[e + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::max();
    } else if (ec != std::errc()) {
        value = 0.0;
    }
    return negative ? -value : value;
}

int32_t ReadLeadingInteger(std::string_view s) {
    size_t i = SkipBlanks(s);
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int64_t value = 0;
    bool any = false;
    while (i < s.size() && IsDigit(s[i])) {
        any = true;
        // Growth stops once the value reaches 2^40, so int64 can't overflow however many digits
        // follow; by then it is already past the int32 range and gets clamped below.
        if (value < (int64_t{1} << 40)) value = value * 10 + (s[i] - '0');
        ++i;
    }
    if (!any) return 0;
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

float ClampToFloat(double value) {
    // NaN fails both comparisons below, so it must be caught first.
    if (std::isnan(value)) return 0.0f;
    constexpr double kMax = std::numeric_limits<float>::max();
    if (value > kMax) return std::numeric_limits<float>::max();
    if (value < -kMax) return -std::numeric_limits<float>::max();
    return static_cast<float>(value);
}

}  // namespace kv
