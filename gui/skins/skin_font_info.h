#pragma once
// One font category of a skin ("control_label", "tabbox" ...): the face,
// the size in pixels and the text colour (COLORREF, red in the low byte).
// A skin reads its categories from its global.txt (ReadGlobalTxt) and from
// the document that stores it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/canvas/colour.h"

namespace kv {

struct SkinFontInfo {
    std::string m_category;  // lower case
    std::string m_face = "Arial";
    int32_t m_size = 12;
    platform::COLORREF m_colour = 0x7070FF;

    // The category every lookup falls back to: no name, "System", 12,
    // white.
    static const SkinFontInfo& Default();

    bool operator==(const SkinFontInfo&) const = default;
};

// The categories of a global.txt text, in file order. Each line is cut
// into tokens (blanks and commas separate them; a token in double or single
// quotes may hold both; a token beginning with ";" starts a comment; empty
// tokens are skipped), and the first token is the key:
//   FONT_CATEGORY name   a new category (name in lower case, "Arial", 12,
//                        0x7070FF) that the lines below set;
//   font-family a b ...  the first name found among `installed_families`
//                        (case ignored; the installed spelling is kept);
//   font-size n          decimal pixels;
//   font-color v         "#" and hexadecimal, or decimal, taken as a
//                        COLORREF ("#0000FF" is red).
// Keys without a value, other keys, and settings before the first category
// change nothing. A category named twice stays twice (lookups find the
// first).
std::vector<SkinFontInfo> ReadGlobalTxt(std::string_view text, const std::vector<std::string>& installed_families);

}  // namespace kv
