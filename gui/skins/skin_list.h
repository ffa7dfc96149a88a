#pragma once
// The drawable skins of one copy of the plug-in library, shared by all its
// instances: the skins its documents store (the application's
// StoredSkinList, first document to bring a name wins) made drawable, the
// skins folder beside the library ("<install folder>skins/") for pictures
// and global.txt files the documents do not carry, and the cache of created
// fonts.
//
// Library() is that list: made on first use and brought up to date with the
// application's stored skins at every lookup (a document read later adds
// its new skins). While no document brought a skin, lookups answer a skin
// "default" of the skins folder (its global.txt and pictures; without a
// skins folder no pictures and the default category). Tests make lists of
// their own.
//
// Threads: one recursive lock guards the list, its skins' caches and the
// font cache; any thread. Pictures and fonts handed out are shared and
// stay valid while held.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kv {

class FontCache;
class SkinInfo;
struct SkinFontInfo;
struct stored_skin;

class SkinList {
public:
    // A list over a skins folder ("" for none; a folder ends with '/').
    explicit SkinList(std::string skins_folder = {});
    ~SkinList();
    SkinList(const SkinList&) = delete;
    SkinList& operator=(const SkinList&) = delete;

    // This library copy's list.
    static SkinList& Library();

    // The skin of that name (case ignored); else the last skin named
    // "default", else the first skin; with no skins the skins folder's
    // "default". Silent: a document naming a skin nobody has still draws.
    SkinInfo* FindSkin(std::string_view name);
    // The skin at position n; outside the list FindSkin("default").
    SkinInfo* GetSkin(int n);
    int GetSkinCount();
    // Null outside 0 .. GetSkinCount() - 1.
    SkinInfo* GetSkinAt(int n);
    // The skin's position; -1 when it is not in the list.
    int GetSkinIndex(const SkinInfo* skin);

    // The created font of a category: from the cache when a font of the
    // same face (case-sensitive) and size is there (nothing moves), else
    // made and put first, the oldest dropped when 11 are cached.
    std::shared_ptr<const FontCache> GetFont(const SkinFontInfo& info);
    static constexpr size_t kFontCacheSize = 11;
    // Tests: the cached fonts newest first, and how many were ever made.
    std::vector<std::shared_ptr<const FontCache>> CachedFonts();
    int FontsCreated();

    // Appends drawable skins for stored skins whose names (case ignored)
    // are new to the list, in order. A picture several stored skins share
    // becomes one shared picture.
    void AddStoredSkins(const std::vector<std::shared_ptr<const stored_skin>>& skins);
    // Appends a skin of the skins folder (its global.txt and pictures);
    // null when the name is taken.
    SkinInfo* AddSkin(const std::string& name);

    const std::string& SkinsFolder() const { return m_skins_folder; }
    std::recursive_mutex& Lock() const { return m_lock; }
    // Shows "Error Loading Image.  Check this file exists: <path>", once
    // per path.
    void ReportMissingImage(const std::string& path);

private:
    struct LibraryTag {};
    explicit SkinList(LibraryTag);
    // The library list follows the application's stored skins.
    void Sync();
    SkinInfo* Fallback();
    void Clear();

    mutable std::recursive_mutex m_lock;
    bool m_follows_library = false;
    uint64_t m_library_stamp = 0;
    std::unordered_set<const stored_skin*> m_added;  // stored skins already made drawable
    std::string m_skins_folder;
    std::vector<std::unique_ptr<SkinInfo>> m_skins;
    std::unique_ptr<SkinInfo> m_fallback;
    std::vector<std::shared_ptr<const FontCache>> m_fonts;  // newest first
    int m_fonts_created = 0;
    std::unordered_set<std::string> m_reported;
};

}  // namespace kv
