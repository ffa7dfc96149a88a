#pragma once
// One skin: a name, a cache of pictures (CAnimBitmap, shared with the
// controls that show them) and font categories. Skins are owned by their
// skin list and live as long as it does; containers keep plain pointers.
//
// Pictures are looked up by name and load mode (a tint-coverage picture
// and the ordinary one of the same name hold different pixels). A picture
// not in the cache is loaded from the skins folder: "<skins>/<skin>/<name>",
// then "<skins>/default/<name>" (".bmp" appended when the name lacks it; a
// name starting with '/' is a full path; '\' separators become '/'). When
// neither loads, "Error Loading Image.  Check this file exists: <path>"
// names the second path, once per path in the skin list. Without a skins
// folder on disk pictures come only from the document, silently.
//
// Threads: every call takes the skin list's lock (a document may be read on
// a host's worker thread while the GUI thread draws).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gui/skins/skin_font_info.h"

namespace kv {

class CAnimBitmap;
class FontCache;
class SkinList;
struct stored_skin;

class SkinInfo {
public:
    // A skin of the list; reads the global.txt of its folder in the skins
    // folder ("<skins>/<name>/global.txt", else "<skins>/default/global.txt";
    // for an empty name "<skins>/global.txt" first). No skins folder: no
    // categories from a file.
    SkinInfo(SkinList* list, std::string name, int32_t index = 0);
    ~SkinInfo();
    SkinInfo(const SkinInfo&) = delete;
    SkinInfo& operator=(const SkinInfo&) = delete;

    const std::string& GetName() const { return m_name; }
    int32_t GetIndex() const { return m_index; }
    SkinList* GetList() const { return m_list; }

    // The picture of that name in the load mode (0 ordinary, 2 tint
    // coverage), or null when it cannot be had (see above).
    std::shared_ptr<CAnimBitmap> GetImage(const std::string& name, int load_mode = 0);
    // The first category of that name (case-sensitive), else the default.
    const SkinFontInfo& GetFontInfo(std::string_view category) const;
    // The category's created font, shared through the list's cache.
    std::shared_ptr<const FontCache> GetFont(std::string_view category);
    // Nothing: a container calls it on the skin it stops using.
    void Update() {}

    // The skin as a document stores it: its name, its pictures in cache
    // order (pixel form as words with flag 1; image form as colour words
    // with flag 0; tint coverage as grey words with flag 0; an empty picture
    // without words) and its categories.
    stored_skin ToStored() const;

    // For the list: the name a stored skin brings, its pictures (a picture
    // several holders share arrives as one) and its categories after the
    // file's.
    void SetName(std::string name) { m_name = std::move(name); }
    void AddImage(std::shared_ptr<CAnimBitmap> picture);
    void AddFontCategories(const std::vector<SkinFontInfo>& categories);
    const std::vector<SkinFontInfo>& FontCategories() const { return m_font_categories; }
    size_t ImageCount() const { return m_images.size(); }

private:
    // Loads a picture from this skin's folder, then "default"; null when
    // neither has it. `picture` is the empty picture to fill.
    bool LoadFromFolders(CAnimBitmap& picture, bool keep_description);
    std::string PathIn(const std::string& folder, const std::string& name) const;

    SkinList* m_list;
    std::string m_name;
    int32_t m_index;
    struct Entry {
        std::shared_ptr<CAnimBitmap> picture;
        bool load_tried = false;  // an empty stored picture is looked for once
    };
    std::vector<Entry> m_images;
    std::vector<SkinFontInfo> m_font_categories;
};

}  // namespace kv
