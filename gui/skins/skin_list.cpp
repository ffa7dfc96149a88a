/*
 * Makes stored skins drawable, answers lookups by name or position and keeps a small cache of
 * fonts. Each skin lookup takes the lock and calls Sync, which in the library's list compares
 * stamps and, on a change, fetches the stored skins and passes them to AddStoredSkins; a list made
 * over a folder skips this. Sync, Fallback and Clear take no lock themselves and count on the
 * caller holding it. The lock must be recursive because these paths nest: GetSkin calls FindSkin,
 * and Sync calls AddStoredSkins.
 */
#include "gui/skins/skin_list.h"

#include <unordered_map>

#include "document/app/korvane_app_base.h"
#include "document/file/stored_skin.h"
#include "gui/skins/anim_bitmap.h"
#include "gui/skins/font_cache.h"
#include "gui/skins/skin_font_info.h"
#include "gui/skins/skin_info.h"
#include "platform/messages/message_sink.h"

namespace kv {

namespace {

// A drawable picture from its stored record.
std::shared_ptr<CAnimBitmap> FromStored(const stored_picture& s) {
    auto p = std::make_shared<CAnimBitmap>(s.m_name, 0);
    if (s.HasPixels()) {
        p->SetPixelWords(s.m_width, s.m_height, s.m_pixels);
        // Words read back from an image carry no transparency: opaque.
        if (!s.m_had_pixels) p->BuildFromPixels();
    }
    p->m_segment_count = s.m_segment_count;
    p->m_response = s.m_response;
    p->m_handle_end = s.m_handle_end;
    p->m_handle_start = s.m_handle_start;
    p->m_handle_rect[0] = s.m_handle_rect.left;
    p->m_handle_rect[1] = s.m_handle_rect.top;
    p->m_handle_rect[2] = s.m_handle_rect.right;
    p->m_handle_rect[3] = s.m_handle_rect.bottom;
    p->m_frame_width = s.m_frame_width;
    p->m_frame_height = s.m_frame_height;
    p->m_last_frame = s.m_last_frame;
    p->m_kind = s.m_kind;
    return p;
}

}  // namespace

SkinList::SkinList(std::string skins_folder) : m_skins_folder(std::move(skins_folder)) {}

// The folder stays empty and the stamp 0 until a Sync sees a stamp other than 0.
SkinList::SkinList(LibraryTag) : m_follows_library(true) {}

// Defaulted here because the header only declares SkinInfo, and destroying the unique_ptrs needs
// the complete type.
SkinList::~SkinList() = default;

SkinList& SkinList::Library() {
    // Never destroyed: containers and widgets of instances still being torn
    // down at unload may hold skins; the library's memory goes with it.
    static SkinList* list = new SkinList(LibraryTag{});
    return *list;
}

// Destroys the SkinInfo objects, so pointers from earlier lookups end here. m_added must be
// emptied too: it holds bare addresses, and a new stored skin at a reused address would be
// skipped. Fonts and reported paths stay.
void SkinList::Clear() {
    m_skins.clear();
    m_fallback.reset();
    m_added.clear();
}

void SkinList::Sync() {
    if (!m_follows_library) return;
    // Read before the skins are fetched: if the stamp moves on in between, the next lookup sees a
    // difference and fetches again, and m_added skips what is already there.
    const uint64_t stamp = LibrarySkinsStamp();
    if (stamp == m_library_stamp) return;
    // The upper 32 bits tell one application list from another. From 0x100000002 to 0x100000003
    // skins are only appended; from there to 0x200000001 the list starts again. The first stamp
    // with a non-zero upper half counts as new too, which is how the folder gets set.
    const bool new_list = (stamp >> 32) != (m_library_stamp >> 32);
    std::string install_folder;
    const std::vector<std::shared_ptr<const stored_skin>> skins = LibrarySkins(install_folder);
    if (new_list) {
        // The applications that used the old skins are gone, with their
        // documents: start again with the new list and its folder.
        Clear();
        // "skins/" is appended as it stands, so the install folder must end with a separator. This
        // has to come before AddStoredSkins, whose skins read global.txt from the folder.
        m_skins_folder = install_folder.empty() ? std::string() : install_folder + "skins/";
    }
    m_library_stamp = stamp;
    AddStoredSkins(skins);
}

// Made on first need and kept outside m_skins, so the count stays 0 and GetSkinIndex answers -1
// for it. It lives until Clear, even when real skins arrive later.
SkinInfo* SkinList::Fallback() {
    if (!m_fallback) m_fallback = std::make_unique<SkinInfo>(this, "default", 0);
    return m_fallback.get();
}

SkinInfo* SkinList::FindSkin(std::string_view name) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    Sync();
    for (const auto& skin : m_skins)
        if (SameSkinName(skin->GetName(), name)) return skin.get();
    for (auto it = m_skins.rbegin(); it != m_skins.rend(); ++it)
        if (SameSkinName((*it)->GetName(), "default")) return it->get();
    if (!m_skins.empty()) return m_skins.front().get();
    return Fallback();
}

SkinInfo* SkinList::GetSkin(int n) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    Sync();
    if (n >= 0 && static_cast<size_t>(n) < m_skins.size()) return m_skins[static_cast<size_t>(n)].get();
    // FindSkin always has an answer, so unlike GetSkinAt this never returns null.
    return FindSkin("default");
}

int SkinList::GetSkinCount() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    Sync();
    // The lock ends with the call. A caller that needs the count and GetSkinAt to agree must hold
    // Lock() around both, as another thread's lookup may change the list in between.
    return static_cast<int>(m_skins.size());
}

SkinInfo* SkinList::GetSkinAt(int n) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    Sync();
    if (n < 0 || static_cast<size_t>(n) >= m_skins.size()) return nullptr;
    return m_skins[static_cast<size_t>(n)].get();
}

// Compares addresses without reading the skin, so null or the fallback skin simply gives -1.
int SkinList::GetSkinIndex(const SkinInfo* skin) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    Sync();
    for (size_t i = 0; i < m_skins.size(); ++i)
        if (m_skins[i].get() == skin) return static_cast<int>(i);
    return -1;
}

std::shared_ptr<const FontCache> SkinList::GetFont(const SkinFontInfo& info) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Category and colour play no part in the match: two categories with the same face and size
    // share one font.
    for (const auto& font : m_fonts)
        if (font->Size() == info.m_size && font->Face() == info.m_face) return font;
    // Age counts from creation, not last use: with 11 cached, a new face drops the last entry even
    // if it was just asked for. Holders of the dropped font keep it alive through their
    // shared_ptr.
    if (m_fonts.size() >= kFontCacheSize) m_fonts.pop_back();
    auto font = std::make_shared<const FontCache>(info);
    ++m_fonts_created;
    m_fonts.insert(m_fonts.begin(), font);
    return font;
}

std::vector<std::shared_ptr<const FontCache>> SkinList::CachedFonts() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_fonts;
}

int SkinList::FontsCreated() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_fonts_created;
}

void SkinList::AddStoredSkins(const std::vector<std::shared_ptr<const stored_skin>>& skins) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Keyed by the stored picture's address and local to this call, so skins added by separate
    // calls do not share drawables.
    std::unordered_map<const stored_picture*, std::shared_ptr<CAnimBitmap>> shared;
    for (const auto& stored : skins) {
        // The null test comes first so that null never enters m_added. A skin refused below for
        // its name stays marked and is not looked at again.
        if (!stored || !m_added.insert(stored.get()).second) continue;
        bool taken = false;
        for (const auto& skin : m_skins) taken = taken || SameSkinName(skin->GetName(), stored->m_name);
        if (taken) continue;
        // A stored skin reads the skins folder's global.txt for an empty
        // name first: those categories come before the document's.
        auto skin = std::make_unique<SkinInfo>(this, std::string(), 0);
        skin->SetName(stored->m_name);
        for (const auto& picture : stored->m_pictures) {
            if (!picture) continue;
            // The reference is to the map's own slot, empty at first sight of a picture; filling
            // it lets later skins find the same drawable.
            std::shared_ptr<CAnimBitmap>& drawable = shared[picture.get()];
            if (!drawable) drawable = FromStored(*picture);
            skin->AddImage(drawable);
        }
        std::vector<SkinFontInfo> categories;
        for (const stored_font_category& f : stored->m_font_categories)
            categories.push_back(SkinFontInfo{f.m_category, f.m_face, f.m_size, f.m_colour});
        skin->AddFontCategories(categories);
        // Appended only once pictures and fonts are in, so the list never holds a half-filled
        // skin.
        m_skins.push_back(std::move(skin));
    }
}

// Does not call Sync, so the name is checked against the list as it stands. The list owns the
// returned skin.
SkinInfo* SkinList::AddSkin(const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (const auto& skin : m_skins)
        if (SameSkinName(skin->GetName(), name)) return nullptr;
    m_skins.push_back(std::make_unique<SkinInfo>(this, name, 0));
    return m_skins.back().get();
}

void SkinList::ReportMissingImage(const std::string& path) {
    {
        // The inner block releases this lock before the message box opens, so that an open box
        // does not by itself hold up other threads' lookups.
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (!m_reported.insert(path).second) return;
    }
    platform::MessageBox("Error Loading Image.  Check this file exists: " + path);
}

}  // namespace kv
