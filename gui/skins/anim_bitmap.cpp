/*
 * Turns a description text into film-strip geometry and mouse behaviour, then loads the picture it
 * belongs to. LoadDescription parses the text first, because a transparent pixel named there helps
 * decide which loader of the base class runs, and calls FitFrames last, because that needs the
 * loaded size. Unknown keys and keys short of values are passed over. FromPixels needs no files
 * and goes straight from colours to FitFrames.
 */
#include "gui/skins/anim_bitmap.h"

#include <sys/stat.h>

#include <charconv>
#include <climits>
#include <vector>

#include "platform/files/file_bytes.h"

namespace kv {

namespace {

constexpr size_t kMaxDescriptionBytes = 1 << 20;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The tokens of one description line (see ParseAnimDescription).
std::vector<std::string_view> DescriptionTokens(std::string_view line) {
    // "frame_size 32, 48" gives "frame_size", "32" and "48": the comma ends the second token and
    // the space after it is skipped. In "a,,b" the text left after "a" is ",b", which starts with
    // a separator and so becomes one token.
    std::vector<std::string_view> tokens;
    while (!line.empty()) {
        size_t end = 0;
        while (end < line.size() && !IsBlank(line[end]) && line[end] != ',') ++end;
        if (end == line.size() || end == 0) {  // the rest is one token
            tokens.push_back(line);
            break;
        }
        const std::string_view token = line.substr(0, end);
        // The token has at least one character here, since an end of 0 was handled above. A line
        // that is just ";note" is not caught here but becomes a key that matches nothing.
        if (token.front() == ';') break;  // a comment ends the line
        tokens.push_back(token);
        line.remove_prefix(end + 1);
        while (!line.empty() && IsSpace(line.front())) line.remove_prefix(1);
    }
    return tokens;
}

// Leading decimal digits (an optional sign first); none give 0. Values
// beyond 32 bits are held at the nearest end.
int32_t Number(std::string_view s) {
    bool negative = false;
    size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    int64_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        // Holding the value inside the loop keeps a long row of digits from overflowing 64 bits.
        // The limit is one above INT32_MAX so that -2147483648 can still be reached; the positive
        // case is cut back below.
        if (v > int64_t{INT32_MAX} + 1) v = int64_t{INT32_MAX} + 1;
    }
    if (negative) v = -v;
    if (v > INT32_MAX) v = INT32_MAX;
    return static_cast<int32_t>(v);
}

bool FileExists(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// Each line: the first blank or comma ends a token (a line with none, or
// starting with one, is a single token); white space after it is skipped;
// a token other than the line's last that begins with ";" drops the rest.
// The first token is the key; a key takes effect only with all its values.
void ParseAnimDescription(std::string_view text, AnimDescription& d) {
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        // Without a newline find gives npos, and substr then takes all that is left, so a last
        // line needs no line end.
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        while (!line.empty() && (line.back() == '\r')) line.remove_suffix(1);
        const std::vector<std::string_view> t = DescriptionTokens(line);
        if (t.empty()) continue;
        const std::string_view key = t[0];
        const size_t values = t.size() - 1;
        if (key == "type" && values >= 1) {
            // An unknown type name leaves the kind as it was.
            if (t[1] == "slider") d.m_kind = ANIM_SLIDER;
            else if (t[1] == "knob" || t[1] == "animated") d.m_kind = ANIM_KNOB;
            else if (t[1] == "button") d.m_kind = ANIM_BUTTON;
            else if (t[1] == "bargraph") d.m_kind = ANIM_BARGRAPH;
        } else if (key == "frame_size" && values >= 2) {
            d.m_frame_width = Number(t[1]);
            d.m_frame_height = Number(t[2]);
            d.m_frame_size_given = true;
        } else if (key == "handle_rect" && values >= 4) {
            for (int i = 0; i < 4; ++i) d.m_handle_rect[i] = Number(t[1 + i]);
        } else if ((key == "handle_range" || key == "segment") && values >= 2) {
            d.m_handle_start = Number(t[1]);
            d.m_handle_end = Number(t[2]);
        } else if ((key == "orientation" || key == "tiled" || key == "mouse_response") && values >= 1 &&
                   !t[1].empty()) {
            // Only the first letter counts, so "h" and "horizontal" do the same, and an unknown
            // letter keeps the earlier response.
            switch (t[1].front()) {
                case 'f':
                case 'h': d.m_response = MR_HORIZONTAL; break;
                case 't': d.m_response = MR_VERTICAL; break;
                case 'c': d.m_response = MR_CLICK; break;
                case 's': d.m_response = MR_STEP; break;
                case 'r': d.m_response = MR_ROTARY; break;
                default: break;
            }
        } else if ((key == "line_end_length" || key == "segment_count") && values >= 1) {
            d.m_segment_count = Number(t[1]);
        } else if (key == "transparent_pixel" && values >= 2) {
            d.m_transparent_x = Number(t[1]);
            d.m_transparent_y = Number(t[2]);
        }
    }
}

bool CAnimBitmap::LoadDescription(const std::string& path) {
    // The subtraction below needs at least three characters; a shorter path simply has no
    // description.
    if (path.size() >= 3) {
        const std::string description = path.substr(0, path.size() - 3) + "txt";
        std::vector<uint8_t> bytes;
        std::string error;
        // A failed read is not reported: the picture loads with the fields it already has.
        if (platform::ReadFileBytes(description, kMaxDescriptionBytes, "description file", bytes, error))
            ParseAnimDescription(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), *this);
    }
    const size_t slash = path.rfind('/');
    // A dot left of the last slash belongs to a folder name. "set.a/knob" therefore has no
    // extension and its mask is "set.a/knob_mask.bmp".
    const size_t dot = path.rfind('.');
    const std::string mask = ((dot == std::string::npos || (slash != std::string::npos && dot < slash))
                                  ? path
                                  : path.substr(0, dot)) +
                             "_mask.bmp";
    // Both loaders return true on failure. The existence test only chooses the loader;
    // LoadWithMask reads the mask itself.
    const bool failed = (LoadMode() == 2 || m_transparent_x >= 0 || FileExists(mask))
                            ? LoadWithMask(path, m_transparent_x, m_transparent_y)
                            : LoadPlain(path);
    if (failed) return true;
    FitFrames();
    return false;
}

void CAnimBitmap::FitFrames() {
    // A given frame size with a height of 0 or less keeps its width but takes the picture's full
    // height, which also keeps the division below from dividing by zero.
    if (!m_frame_size_given || m_frame_height <= 0) {
        if (!m_frame_size_given) m_frame_width = Width();
        m_frame_height = Height();
        m_last_frame = 0;
        return;
    }
    // A picture 480 high with frames of 48 gives 480 / 48 - 1 = 9. At a height of 100 the 4 rows
    // left over are ignored and the result is 1; at 30 the quotient is 0, and max lifts -1 to 0.
    m_last_frame = std::max(0, Height() / m_frame_height - 1);
}

std::shared_ptr<CAnimBitmap> CAnimBitmap::FromPixels(std::string name, int width, int height, const uint32_t* rgb,
                                                     bool transparent_corner) {
    auto picture = std::make_shared<CAnimBitmap>(std::move(name), 0);
    // Unusable input gives an empty picture, not a null pointer.
    if (width <= 0 || height <= 0 || rgb == nullptr) return picture;
    const size_t count = static_cast<size_t>(width) * height;
    if (transparent_corner) {
        std::vector<uint32_t> words(count);
        const uint32_t key = rgb[0] & 0xFFFFFF;
        for (size_t i = 0; i < count; ++i) {
            const uint32_t c = rgb[i] & 0xFFFFFF;
            // Transparency 255 leaves the destination as it is when drawn, 0 covers it. The top
            // byte was masked off both colours, so it cannot spoil the comparison.
            words[i] = SkinPixelWord(c, c == key ? 255 : 0);
        }
        picture->SetPixelWords(width, height, std::move(words));
    } else {
        std::vector<uint32_t> colours(rgb, rgb + count);
        for (uint32_t& c : colours) c &= 0xFFFFFF;
        picture->SetImage(width, height, std::move(colours));
    }
    // The new object has no given frame size, so this makes one frame of the whole picture.
    picture->FitFrames();
    return picture;
}

}  // namespace kv
