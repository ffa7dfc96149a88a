#pragma once
// Numbers read from value texts the way the document has always stored
// them: the longest leading part of the text that forms a number, leading
// white space skipped, 0 when there is none. Independent of the process
// locale (a host's setlocale must not turn "2.5" into 2), and "nan", "inf"
// and hexadecimal forms are not numbers here.
#include <cstdint>
#include <string_view>

namespace kv {

// A decimal number with optional sign, fraction and exponent. Values beyond
// the double range are clamped to the largest finite double.
double ReadLeadingDecimal(std::string_view text);

// A base-10 integer with optional sign, clamped to the int32 range.
int32_t ReadLeadingInteger(std::string_view text);

// A double narrowed to float without leaving the float range (NaN gives 0).
float ClampToFloat(double value);

}  // namespace kv
