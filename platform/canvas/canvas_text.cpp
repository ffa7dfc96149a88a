// The canvas's text: TextOut, GetTextExtent and DrawText.
#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/canvas/canvas.h"
#include "platform/canvas/font.h"
#include "platform/canvas/windows_1252.h"

namespace kv::platform {

namespace {

std::string_view CutAtNul(std::string_view s) {
    const size_t nul = s.find('\0');
    return nul == std::string_view::npos ? s : s.substr(0, nul);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A line of DrawText: its text and the byte of its underlined character
// (-1: none).
struct TextLine {
    std::string text;
    int underline = -1;
};

// Removes the "&" marks: "&&" stays one "&", "&x" underlines x.
std::string StripPrefixes(std::string_view in, int& underline) {
    std::string out;
    underline = -1;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '&' && i + 1 < in.size()) {
            ++i;
            if (in[i] != '&') underline = static_cast<int>(out.size());
        }
        out.push_back(in[i]);
    }
    return out;
}

}  // namespace

Size Canvas::GetTextExtent(std::string_view bytes) const {
    if (m_state.font == nullptr) return Size{};
    return m_state.font->GetTextExtent(bytes);
}

void Canvas::TextOut(int x, int y, std::string_view bytes) { TextOutUtf8(x, y, Windows1252ToUtf8(CutAtNul(bytes))); }

void Canvas::TextOutUtf8(int x, int y, std::string_view utf8) {
    const Font* font = m_state.font;
    if (font == nullptr) return;
    const std::string text(CutAtNul(utf8));
    // Left-aligned text needs no measuring here.
    switch (m_state.text_align & TA_CENTER) {
        case TA_CENTER: x -= font->GetTextExtentUtf8(text).cx / 2; break;
        case TA_RIGHT: x -= font->GetTextExtentUtf8(text).cx; break;
        default: break;
    }
    switch (m_state.text_align & TA_BASELINE) {
        case TA_BASELINE: y -= font->Ascent(); break;
        case TA_BOTTOM: y -= font->Height(); break;
        default: break;
    }
    DrawLineUtf8(x, y, text, -1);
}

// One line with its top-left corner at logical (x, y): the background in
// OPAQUE mode, the glyphs, the underline of one character, and the record.
void Canvas::DrawLineUtf8(int x, int y, const std::string& utf8, int underline_byte) {
    const Font* font = m_state.font;
    const Point d = LogicalToDevice(Point{x, y});
    if (m_state.bk_mode == OPAQUE) {
        FillSolidRect(Rect{x, y, x + font->GetTextExtentUtf8(utf8).cx, y + font->Height()}, m_state.bk_colour);
    }
    if (utf8.empty()) return;
    PrepareCairo();
    cairo_set_scaled_font(m_cr, font->ScaledFont());
    const COLORREF c = m_state.text_colour;
    cairo_set_source_rgb(m_cr, RedOf(c) / 255.0, GreenOf(c) / 255.0, BlueOf(c) / 255.0);
    cairo_move_to(m_cr, d.x, d.y + font->Ascent());
    cairo_show_text(m_cr, utf8.c_str());
    cairo_new_path(m_cr);
    if (underline_byte >= 0 && static_cast<size_t>(underline_byte) < utf8.size()) {
        // The marked character: one UTF-8 sequence.
        size_t end = static_cast<size_t>(underline_byte) + 1;
        while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) ++end;
        const int from = font->GetTextExtentUtf8(utf8.substr(0, static_cast<size_t>(underline_byte))).cx;
        const int to = font->GetTextExtentUtf8(utf8.substr(0, end)).cx;
        const int under = y + font->Ascent() + 1;
        FillSolidRect(Rect{x + from, under, x + std::max(to, from + 1), under + 1}, c);
    }
    DrawnText record;
    record.text = utf8;
    record.position = d;
    record.face = font->Face();
    record.family = font->Family();
    record.pixel_size = font->PixelSize();
    record.colour = c;
    if (m_drawn.size() >= kMaxDrawnTexts) m_drawn.pop_front();
    m_drawn.push_back(std::move(record));
}

int Canvas::DrawText(std::string_view bytes, Rect& r, unsigned format) {
    return DrawTextLines(Windows1252ToUtf8(CutAtNul(bytes)), r, format);
}

int Canvas::DrawTextUtf8(std::string_view utf8, Rect& r, unsigned format) {
    return DrawTextLines(CutAtNul(utf8), r, format);
}

int Canvas::DrawTextLines(std::string_view utf8, Rect& r, unsigned format) {
    const Font* font = m_state.font;
    if (font == nullptr) return 0;
    // Far-out edges are pulled in, so that the arithmetic below cannot
    // overflow (no image is that large).
    constexpr int kFar = 1 << 30;
    Rect rc{std::clamp(r.left, -kFar, kFar), std::clamp(r.top, -kFar, kFar), std::clamp(r.right, -kFar, kFar),
            std::clamp(r.bottom, -kFar, kFar)};
    const bool single = (format & DT_SINGLELINE) != 0;

    // Paragraphs: the text between line feeds (a carriage return before a
    // line feed belongs to the break); one paragraph on a single line.
    std::vector<std::string> paragraphs;
    if (single) {
        std::string one;
        for (char c : utf8) {
            if (c == '\n') {
                one.push_back(' ');
            } else if (c != '\r') {
                one.push_back(c);
            }
        }
        paragraphs.push_back(std::move(one));
    } else {
        size_t start = 0;
        while (true) {
            const size_t nl = utf8.find('\n', start);
            std::string_view p = utf8.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
            if (!p.empty() && p.back() == '\r') p.remove_suffix(1);
            paragraphs.emplace_back(p);
            if (nl == std::string_view::npos) break;
            start = nl + 1;
        }
    }

    const int limit = rc.Width();
    auto measure = [&](std::string_view s) { return font->GetTextExtentUtf8(s).cx; };
    std::vector<TextLine> lines;
    for (const std::string& raw : paragraphs) {
        int underline = -1;
        const std::string text = (format & DT_NOPREFIX) ? raw : StripPrefixes(raw, underline);
        if (!(format & DT_WORDBREAK) || single) {
            lines.push_back(TextLine{text, underline});
            continue;
        }
        // Greedy breaking at blanks: a line takes words while they fit; a
        // word wider than the rectangle keeps a line of its own. The blanks
        // at a break are dropped.
        size_t pos = 0;
        bool first_line = true;
        while (first_line || pos < text.size()) {
            size_t line_end = pos;
            size_t i = pos;
            bool any = false;
            while (i < text.size()) {
                size_t word_start = i;
                while (word_start < text.size() && IsBlank(text[word_start])) ++word_start;
                size_t word_end = word_start;
                while (word_end < text.size() && !IsBlank(text[word_end])) ++word_end;
                if (word_end == word_start) break;  // only blanks are left
                if (any && measure(std::string_view(text).substr(pos, word_end - pos)) > limit) break;
                line_end = word_end;
                any = true;
                i = word_end;
            }
            if (!any) line_end = text.size();  // an empty or blank paragraph
            TextLine line{text.substr(pos, line_end - pos), -1};
            if (underline >= static_cast<int>(pos) && underline < static_cast<int>(line_end)) {
                line.underline = underline - static_cast<int>(pos);
            }
            lines.push_back(std::move(line));
            pos = line_end;
            while (pos < text.size() && IsBlank(text[pos])) ++pos;
            first_line = false;
        }
    }

    const int line_height = font->Height();
    const int total = line_height * static_cast<int>(lines.size());
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const TextLine& l : lines) widest = std::max(widest, measure(l.text));
        rc.right = rc.left + widest;
        rc.bottom = rc.top + total;
        r = rc;
        return total;
    }

    int y = rc.top;
    if (single && (format & DT_VCENTER)) {
        y = rc.top + (rc.Height() - line_height) / 2;
    } else if (single && (format & DT_BOTTOM)) {
        y = rc.bottom - line_height;
    }
    const int top = y;
    int saved = 0;
    if (!(format & DT_NOCLIP)) {
        saved = SaveDC();
        IntersectClipRect(rc);
    }
    for (const TextLine& l : lines) {
        const int w = measure(l.text);
        int x = rc.left;
        if (format & DT_CENTER) {
            x = rc.left + (limit - w) / 2;
        } else if (format & DT_RIGHT) {
            x = rc.right - w;
        }
        DrawLineUtf8(x, y, l.text, l.underline);
        y += line_height;
    }
    if (saved != 0) RestoreDC(saved);
    return top - rc.top + total;
}

}  // namespace kv::platform
