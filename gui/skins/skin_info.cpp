/*
 * Finds pictures and fonts by name for one skin and copies the skin into its stored form. GetImage
 * searches the cache first and otherwise goes through LoadFromFolders, which builds file names
 * with PathIn and falls back to the default folder. The constructor reads the font categories from
 * disk; AddFontCategories and AddImage append to what is there, and lookups take the first match,
 * so order decides. GetImage and ToStored hold the list's lock while they work on the cache; a
 * skin without a list works unlocked.
 */
#include "gui/skins/skin_info.h"

#include <sys/stat.h>

#include <vector>

#include "document/file/stored_skin.h"
#include "gui/skins/anim_bitmap.h"
#include "gui/skins/font_cache.h"
#include "gui/skins/skin_list.h"
#include "platform/canvas/font.h"
#include "platform/files/file_bytes.h"

namespace kv {

namespace {

constexpr size_t kMaxGlobalTxtBytes = 1 << 20;

// Leaves the text alone on failure, so the constructor can try a second file with the same string.
bool ReadText(const std::string& path, std::string& text) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!platform::ReadFileBytes(path, kMaxGlobalTxtBytes, "skin file", bytes, error)) return false;
    text.assign(bytes.begin(), bytes.end());
    return true;
}

bool IsFolder(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

SkinInfo::SkinInfo(SkinList* list, std::string name, int32_t index)
    : m_list(list), m_name(std::move(name)), m_index(index) {
    const std::string& folder = list ? list->SkinsFolder() : std::string();
    if (folder.empty()) return;
    std::string text;
    // The folder name must end in a slash, since the skin name is appended directly: with /skins/
    // and blue this is /skins/blue/global.txt, with an empty name /skins/global.txt.
    const std::string own = folder + m_name + (m_name.empty() ? "" : "/") + "global.txt";
    if (ReadText(own, text) || ReadText(folder + "default/global.txt", text))
        m_font_categories = ReadGlobalTxt(text, platform::Font::InstalledFamilies());
}

SkinInfo::~SkinInfo() = default;

// With folder blue, the name knobs\big gives blue/knobs/big.bmp below the skins folder; the folder
// name global stands for the skins folder itself.
std::string SkinInfo::PathIn(const std::string& folder, const std::string& name) const {
    std::string file = name;
    // Comes before the test for a full path, so a leading backslash counts as one too.
    for (char& c : file)
        if (c == '\\') c = '/';
    std::string path;
    if (!file.empty() && file.front() == '/') {
        path = file;
    } else {
        path = m_list ? m_list->SkinsFolder() : std::string();
        if (folder != "global") path += folder + "/";
        path += file;
    }
    if (path.find(".bmp") == std::string::npos) path += ".bmp";
    return path;
}

bool SkinInfo::LoadFromFolders(CAnimBitmap& picture, bool keep_description) {
    // No skins folder on disk: no pictures from files, and no file to name
    // in a message (a plug-in installed without skins draws without them).
    const bool has_folder = m_list && !m_list->SkinsFolder().empty() && IsFolder(m_list->SkinsFolder());
    std::string folder = m_name;
    for (;;) {
        const std::string path = PathIn(folder, picture.Name());
        const bool full = !picture.Name().empty() && (picture.Name().front() == '/' || picture.Name().front() == '\\');
        if (has_folder || full) {
            bool failed;
            if (keep_description) {
                // A stored picture without pixels keeps the film strip the
                // document gave it; only its pixels come from the file.
                const AnimDescription kept = picture;
                failed = picture.LoadDescription(path);
                // Assigns through the base reference, which puts back the description fields and
                // leaves the newly loaded pixels in place.
                static_cast<AnimDescription&>(picture) = kept;
            } else {
                failed = picture.LoadDescription(path);
            }
            if (!failed) return true;
        }
        // Failure is reported after the last folder only. A skin itself named default gets a
        // single pass.
        if (folder == "default") {
            // Without a skins folder there is no file to name.
            if (m_list && (has_folder || full)) m_list->ReportMissingImage(path);
            return false;
        }
        folder = "default";
    }
}

std::shared_ptr<CAnimBitmap> SkinInfo::GetImage(const std::string& name, int load_mode) {
    std::unique_lock<std::recursive_mutex> lock;
    if (m_list) lock = std::unique_lock<std::recursive_mutex>(m_list->Lock());
    for (Entry& entry : m_images) {
        CAnimBitmap& picture = *entry.picture;
        if (picture.LoadMode() != load_mode || picture.Name() != name) continue;
        if (!picture.IsEmpty()) return entry.picture;
        if (entry.load_tried) return nullptr;
        // Set before loading, so a failure is remembered too and later calls return null without
        // touching the disk.
        entry.load_tried = true;
        return LoadFromFolders(picture, true) ? entry.picture : nullptr;
    }
    auto picture = std::make_shared<CAnimBitmap>(name, load_mode);
    // A failed picture is not cached, so the next request for it tries the files again.
    if (!LoadFromFolders(*picture, false)) return nullptr;
    m_images.push_back({picture, true});
    return picture;
}

// The reference points into the category vector, or to the static default, so it must not be kept
// across AddFontCategories.
const SkinFontInfo& SkinInfo::GetFontInfo(std::string_view category) const {
    for (const SkinFontInfo& info : m_font_categories)
        if (info.m_category == category) return info;
    return SkinFontInfo::Default();
}

std::shared_ptr<const FontCache> SkinInfo::GetFont(std::string_view category) {
    const SkinFontInfo& info = GetFontInfo(category);
    if (m_list) return m_list->GetFont(info);
    return std::make_shared<const FontCache>(info);
}

void SkinInfo::AddImage(std::shared_ptr<CAnimBitmap> picture) {
    // The false flag lets GetImage look once for the file of a picture stored without pixels.
    if (picture) m_images.push_back({std::move(picture), false});
}

void SkinInfo::AddFontCategories(const std::vector<SkinFontInfo>& categories) {
    m_font_categories.insert(m_font_categories.end(), categories.begin(), categories.end());
}

stored_skin SkinInfo::ToStored() const {
    std::unique_lock<std::recursive_mutex> lock;
    if (m_list) lock = std::unique_lock<std::recursive_mutex>(m_list->Lock());
    stored_skin skin;
    skin.m_name = m_name;
    for (const Entry& entry : m_images) {
        const CAnimBitmap& p = *entry.picture;
        auto s = std::make_shared<stored_picture>();
        s->m_name = p.Name();
        s->m_width = p.Width();
        s->m_height = p.Height();
        switch (p.GetForm()) {
            case CSkinBitmap::Form::Empty: break;
            case CSkinBitmap::Form::Pixels:
                s->m_pixels = p.PixelWords();
                s->m_had_pixels = true;
                break;
            case CSkinBitmap::Form::Image:
                s->m_pixels.reserve(p.ImageColours().size());
                for (uint32_t c : p.ImageColours()) {
                    const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
                    // Reorders 0xFFRRGGBB into a pixel word with transparency 0: 0xFF102030
                    // becomes 0x30201000.
                    s->m_pixels.push_back((r | g << 8 | b << 16) << 8);
                }
                break;
            case CSkinBitmap::Form::Coverage:
                s->m_pixels.reserve(p.Coverage().size());
                // Coverage 0x80 becomes the grey word 0x80808000.
                for (uint8_t u : p.Coverage()) s->m_pixels.push_back((uint32_t{u} | uint32_t{u} << 8 | uint32_t{u} << 16) << 8);
                break;
        }
        s->m_segment_count = p.m_segment_count;
        s->m_response = p.m_response;
        s->m_handle_end = p.m_handle_end;
        s->m_handle_start = p.m_handle_start;
        s->m_handle_rect = Rect{p.m_handle_rect[0], p.m_handle_rect[1], p.m_handle_rect[2], p.m_handle_rect[3]};
        s->m_frame_width = p.m_frame_width;
        s->m_frame_height = p.m_frame_height;
        s->m_last_frame = p.m_last_frame;
        s->m_kind = p.m_kind;
        skin.m_pictures.push_back(std::move(s));
    }
    // The values are matched by position, so their order must follow the stored category's fields.
    for (const SkinFontInfo& f : m_font_categories)
        skin.m_font_categories.push_back({f.m_category, f.m_face, f.m_size, f.m_colour});
    return skin;
}

}  // namespace kv
