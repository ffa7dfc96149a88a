/*
 * Turns the text of a skin's global.txt into font categories. ReadGlobalTxt walks the text line by
 * line, has GlobalTokens cut each line into views of the text, and takes the first token as the
 * key that says what the others mean. Settings go to the category opened last. Numbers pass
 * through Digits, which stops at the first character that is no digit instead of failing, so a
 * malformed value still gives a number.
 */
#include "gui/skins/skin_font_info.h"

#include <algorithm>
#include <cctype>

namespace kv {

namespace {

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool IsQuote(char c) { return c == '"' || c == '\''; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsWhite(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsWhite(s.back())) s.remove_suffix(1);
    return s;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return Lower(x) == Lower(y);
           });
}

std::vector<std::string_view> GlobalTokens(std::string_view line) {
    std::vector<std::string_view> tokens;
    for (;;) {
        while (!line.empty() && IsWhite(line.front())) line.remove_prefix(1);
        if (line.empty()) break;
        size_t from = 0;
        if (IsQuote(line.front())) {
            const size_t close = line.find(line.front(), 1);
            // An unclosed quote takes the rest of the line as one token.
            from = close == std::string_view::npos ? line.size() : close;
        }
        // Searching from the closing quote keeps separators inside the quotes: "Open Sans", Arial
        // gives Open Sans and then Arial.
        size_t end = from;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != ',') ++end;
        // A carriage return is no separator and is trimmed here, before the closing quote is
        // looked for at the token's end.
        std::string_view token = Trim(line.substr(0, end));
        if (!token.empty() && token.front() == ';') break;
        line.remove_prefix(end < line.size() ? end + 1 : end);
        if (token.empty()) continue;
        if (IsQuote(token.front())) {
            token.remove_prefix(1);
            if (!token.empty() && IsQuote(token.back())) token.remove_suffix(1);
        }
        tokens.push_back(token);
    }
    return tokens;
}

uint32_t Digits(std::string_view s, int base) {
    uint64_t v = 0;
    for (char c : s) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else break;
        // 12px gives 12 and px gives 0. The value is held at 0xFFFFFFFF, so the 64-bit product
        // cannot overflow however long the number is.
        v = std::min<uint64_t>(v * base + digit, 0xFFFFFFFFu);
    }
    return static_cast<uint32_t>(v);
}

}  // namespace

const SkinFontInfo& SkinFontInfo::Default() {
    static const SkinFontInfo info{"", "System", 12, 0xFFFFFF};
    return info;
}

std::vector<SkinFontInfo> ReadGlobalTxt(std::string_view text, const std::vector<std::string>& installed_families) {
    std::vector<SkinFontInfo> categories;
    SkinFontInfo scratch;  // what lines before the first category set
    bool have_category = false;
    // Looks the category up at each use, as push_back may move the vector's elements and leave a
    // stored reference dangling.
    auto current = [&]() -> SkinFontInfo& { return have_category ? categories.back() : scratch; };
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        const std::vector<std::string_view> t = GlobalTokens(line);
        if (t.size() < 2) continue;
        if (t[0] == "FONT_CATEGORY") {
            SkinFontInfo info;
            info.m_category.assign(t[1]);
            for (char& c : info.m_category) c = Lower(c);
            categories.push_back(std::move(info));
            have_category = true;
        } else if (t[0] == "font-family") {
            for (size_t i = 1; i < t.size(); ++i) {
                // Searches backwards, so of installed names differing only in case the last one is
                // taken; with no match the face stays as it was.
                const auto found = std::find_if(installed_families.rbegin(), installed_families.rend(),
                                                [&](const std::string& f) { return SameIgnoringCase(f, t[i]); });
                if (found != installed_families.rend()) {
                    current().m_face = *found;
                    break;
                }
            }
        } else if (t[0] == "font-size") {
            // Capped before the cast, so that a huge size stays positive.
            current().m_size = static_cast<int32_t>(std::min<uint32_t>(Digits(t[1], 10), 0x7FFFFFFF));
        } else if (t[0] == "font-color") {
            current().m_colour = t[1].front() == '#' ? Digits(t[1].substr(1), 16) : Digits(t[1], 10);
        }
    }
    return categories;
}

}  // namespace kv
