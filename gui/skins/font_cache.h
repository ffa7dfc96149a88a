#pragma once
// One created font of the skin list's cache: the face and size a category
// named (the key), the platform font and its typical character size.
// Shared (std::shared_ptr): a font stays alive while anything that took it
// holds it, whatever the cache evicts.
#include <string>

#include "platform/canvas/font.h"

namespace kv {

struct SkinFontInfo;

class FontCache {
public:
    // The generic names "serif", "sans-serif", "cursive", "fantasy" and
    // "monospace" become "Times New Roman", "Arial", "Zapf-Chancery",
    // "Western" and "Courier New"; any other face is used as given, cut to
    // 31 characters. The size is the character height in pixels (at least
    // 1). The character size is the mean of the "8" and "M" extents.
    explicit FontCache(const SkinFontInfo& info);

    const std::string& Face() const { return m_face; }  // as the category gave it
    int Size() const { return m_size; }
    const platform::Font& Font() const { return m_font; }
    int CharWidth() const { return m_char_width; }
    int CharHeight() const { return m_char_height; }

private:
    std::string m_face;
    int m_size;
    platform::Font m_font;
    int m_char_width = 0;
    int m_char_height = 0;
};

}  // namespace kv
