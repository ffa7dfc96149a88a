#include "gui/skins/stored_skin.h"

#include <unordered_set>
#include <utility>

#include "document/archive.h"
#include "document/runtime_class.h"

namespace kv {

namespace {

// Bytes a skin body takes at least: a one-byte name length, the null
// reference that ends its pictures (2) and an empty font list's count (2).
constexpr size_t kMinSkinBodyBytes = 5;
// An object reference takes at least its two-byte tag.
constexpr size_t kMinReferenceBytes = 2;

// The block read in progress on this thread. A record remembers the block
// that read it, so a reference that names a record read elsewhere (before
// the block) is told apart from the block's own records.
thread_local const void* t_current_block = nullptr;

class ScopedBlock {
public:
    explicit ScopedBlock(const void* block) : m_saved(t_current_block) { t_current_block = block; }
    ~ScopedBlock() { t_current_block = m_saved; }
    ScopedBlock(const ScopedBlock&) = delete;
    ScopedBlock& operator=(const ScopedBlock&) = delete;

private:
    const void* m_saved;
};

class StoredPictureRecord : public Serializable {
public:
    static const RuntimeClass s_class;
    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    void Serialize(Archive& ar) override;

    stored_picture m_data;
    const void* m_block = nullptr;
};

class StoredFontRecord : public Serializable {
public:
    static const RuntimeClass s_class;
    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    void Serialize(Archive& ar) override;

    stored_font_category m_data;
    const void* m_block = nullptr;
};

const RuntimeClass StoredPictureRecord::s_class{"CAnimBitmap", 1, false, &CreateSerializable<StoredPictureRecord>,
                                                &Serializable::s_class};
const RuntimeClass StoredFontRecord::s_class{"SkinFontInfo", 1, false, &CreateSerializable<StoredFontRecord>,
                                             &Serializable::s_class};

// The records are only read (see the header): storing writes nothing.
void StoredPictureRecord::Serialize(Archive& ar) {
    if (ar.IsStoring()) return;
    stored_picture& p = m_data;
    m_block = t_current_block;
    p.m_height = ar.ReadInt32();
    p.m_width = ar.ReadInt32();
    p.m_name = ar.ReadString();
    const int32_t count = ar.ReadInt32();
    p.m_had_pixels = ar.ReadFlag();
    if (count > 0) {
        // Whoever draws indexes the words by width and height: a count
        // that is not their product is a damaged document.
        if (p.m_width <= 0 || p.m_height <= 0 ||
            static_cast<int64_t>(p.m_width) * p.m_height != static_cast<int64_t>(count))
            throw ArchiveException(ArchiveException::BadCount,
                                   "skin picture \"" + p.m_name + "\": " + std::to_string(count) +
                                       " pixels stored for a size of " + std::to_string(p.m_width) + " x " +
                                       std::to_string(p.m_height));
        ar.CheckFits(count, sizeof(uint32_t));
        p.m_pixels.resize(static_cast<size_t>(count));
        for (uint32_t& word : p.m_pixels) word = ar.ReadUInt32();
    }
    p.m_segment_count = ar.ReadInt32();
    p.m_response = ar.ReadInt32();
    p.m_handle_end = ar.ReadInt32();
    p.m_handle_start = ar.ReadInt32();
    p.m_handle_rect = ReadRect(ar);
    p.m_frame_width = ar.ReadInt32();
    p.m_frame_height = ar.ReadInt32();
    p.m_last_frame = ar.ReadInt32();
    p.m_kind = ar.ReadInt32();
}

void StoredFontRecord::Serialize(Archive& ar) {
    if (ar.IsStoring()) return;
    stored_font_category& f = m_data;
    m_block = t_current_block;
    f.m_category = ar.ReadString();
    f.m_face = ar.ReadString();
    f.m_size = ar.ReadInt32();
    f.m_colour = ar.ReadUInt32();
}

// Takes the data of a record that a reference of the block returned and
// deletes the record through the archive: its index stays taken, and a
// later reference to it fails (BadIndex). A reference to a record that the
// block did not read itself (an object read before the block) fails the
// same way and leaves that object to its owner.
template <class Record>
auto TakeRecord(Archive& ar, Serializable* object, const void* block) {
    auto* record = static_cast<Record*>(object);
    if (record->m_block != block)
        throw ArchiveException(ArchiveException::BadIndex,
                               std::string("a skin block refers to a ") + std::string(Record::s_class.m_name) +
                                   " that it did not read");
    auto data = std::move(record->m_data);
    ar.DeleteLoadedObject(record);
    return data;
}

// Windows-1252 case folding: ASCII, the Latin-1 letters 0xC0..0xDE (not
// 0xD7) and the four pairs among 0x80..0x9F.
unsigned char FoldCase(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
    switch (c) {
        case 0x8A: return 0x9A;  // S caron
        case 0x8C: return 0x9C;  // OE
        case 0x8E: return 0x9E;  // Z caron
        case 0x9F: return 0xFF;  // Y diaeresis
        default: return c;
    }
}

std::string FoldName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) c = static_cast<char>(FoldCase(static_cast<unsigned char>(c)));
    return folded;
}

}  // namespace

bool SameSkinName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldCase(static_cast<unsigned char>(a[i])) != FoldCase(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

void RegisterStoredSkinClasses(ClassRegistry& registry) {
    registry.Add(&StoredPictureRecord::s_class);
    registry.Add(&StoredFontRecord::s_class);
}

std::vector<stored_skin> ReadStoredSkinBlock(Archive& ar) {
    const int32_t count = ar.ReadInt32();
    if (count <= 0) return {};
    ar.CheckFits(count, kMinSkinBodyBytes);
    const char block_token = 0;
    ScopedBlock scope(&block_token);
    std::vector<stored_skin> skins;
    std::unordered_set<std::string> names;  // folded
    for (int32_t i = 0; i < count; ++i) {
        stored_skin skin;
        skin.m_name = ar.ReadString();
        while (Serializable* object = ar.ReadObject(&StoredPictureRecord::s_class)) {
            skin.m_pictures.push_back(
                std::make_shared<const stored_picture>(TakeRecord<StoredPictureRecord>(ar, object, &block_token)));
        }
        const uint32_t fonts = ar.ReadCount(kMinReferenceBytes);
        for (uint32_t f = 0; f < fonts; ++f) {
            if (Serializable* object = ar.ReadObject(&StoredFontRecord::s_class))
                skin.m_font_categories.push_back(TakeRecord<StoredFontRecord>(ar, object, &block_token));
        }
        if (names.insert(FoldName(skin.m_name)).second) skins.push_back(std::move(skin));
    }
    return skins;
}

size_t StoredSkinList::Merge(std::vector<stored_skin>&& skins) {
    // Made before the lock is taken: only the list's own vector grows under it.
    std::vector<std::pair<std::string, std::shared_ptr<const stored_skin>>> made;
    made.reserve(skins.size());
    for (stored_skin& s : skins) {
        std::string folded = FoldName(s.m_name);
        made.emplace_back(std::move(folded), std::make_shared<const stored_skin>(std::move(s)));
    }
    std::lock_guard<std::mutex> lock(m_lock);
    m_skins.reserve(m_skins.size() + made.size());
    size_t added = 0;
    for (auto& [folded, skin] : made) {
        if (!m_names.insert(std::move(folded)).second) continue;
        m_skins.push_back(std::move(skin));
        ++added;
    }
    return added;
}

void StoredSkinList::Serialize(Archive& ar) { Merge(ReadStoredSkinBlock(ar)); }

std::shared_ptr<const stored_skin> StoredSkinList::Find(std::string_view name) const {
    std::lock_guard<std::mutex> lock(m_lock);
    for (const auto& s : m_skins)
        if (SameSkinName(s->m_name, name)) return s;
    return nullptr;
}

std::vector<std::shared_ptr<const stored_skin>> StoredSkinList::Skins() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_skins;
}

size_t StoredSkinList::Size() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_skins.size();
}

}  // namespace kv
