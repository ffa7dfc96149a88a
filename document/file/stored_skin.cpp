#include "document/file/stored_skin.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "document/archive/archive.h"
#include "document/archive/runtime_class.h"
#include "platform/messages/message_sink.h"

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
    const void* m_block = nullptr;  // the block that read it
    // Why the picture cannot be used ("" when it can): it was read whole, so
    // the block goes on, but it is left out of its skin.
    std::string m_refusal;

private:
    void Store(Archive& ar) const;
    void Load(Archive& ar);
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

void StoredPictureRecord::Serialize(Archive& ar) {
    if (ar.IsStoring())
        Store(ar);
    else
        Load(ar);
}

// The words as they are, their count and flag 1 when the picture has its
// own pixels; count 0 and the stored flag when it has none.
void StoredPictureRecord::Store(Archive& ar) const {
    const stored_picture& p = m_data;
    ar.WriteInt32(p.m_height);
    ar.WriteInt32(p.m_width);
    ar.WriteString(p.m_name);
    ar.WriteInt32(static_cast<int32_t>(p.m_pixels.size()));
    ar.WriteFlag(p.m_had_pixels);
    for (uint32_t word : p.m_pixels) ar.WriteUInt32(word);
    ar.WriteInt32(p.m_segment_count);
    ar.WriteInt32(p.m_response);
    ar.WriteInt32(p.m_handle_end);
    ar.WriteInt32(p.m_handle_start);
    WriteRect(ar, p.m_handle_rect);
    ar.WriteInt32(p.m_frame_width);
    ar.WriteInt32(p.m_frame_height);
    ar.WriteInt32(p.m_last_frame);
    ar.WriteInt32(p.m_kind);
}

void StoredPictureRecord::Load(Archive& ar) {
    stored_picture& p = m_data;
    m_block = t_current_block;
    p.m_height = ar.ReadInt32();
    p.m_width = ar.ReadInt32();
    p.m_name = ar.ReadString();
    const int32_t count = ar.ReadInt32();
    p.m_had_pixels = ar.ReadFlag();
    if (count > 0) {
        ar.CheckFits(count, sizeof(uint32_t));
        // Whoever draws indexes the words by width and height: a count that
        // is not their product makes the picture unusable. Its words are
        // passed over so that the rest of the block still reads.
        if (p.m_width <= 0 || p.m_height <= 0 ||
            static_cast<int64_t>(p.m_width) * p.m_height != static_cast<int64_t>(count)) {
            m_refusal = std::to_string(count) + " pixels stored for a size of " + std::to_string(p.m_width) +
                        " x " + std::to_string(p.m_height);
            for (int32_t i = 0; i < count; ++i) (void)ar.ReadUInt32();
        } else {
            p.m_pixels.resize(static_cast<size_t>(count));
            for (uint32_t& word : p.m_pixels) word = ar.ReadUInt32();
        }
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
    stored_font_category& f = m_data;
    if (ar.IsStoring()) {
        ar.WriteString(f.m_category);
        ar.WriteString(f.m_face);
        ar.WriteInt32(f.m_size);
        ar.WriteUInt32(f.m_colour);
        return;
    }
    m_block = t_current_block;
    f.m_category = ar.ReadString();
    f.m_face = ar.ReadString();
    f.m_size = ar.ReadInt32();
    f.m_colour = ar.ReadUInt32();
}

// The records a block read, held until the block ends and then deleted
// through the archive (also when the read fails half-way): a record named
// again inside the block is still there to be shared, and a reference to
// one after the block fails (BadIndex).
class BlockRecords {
public:
    BlockRecords(Archive& ar, const void* block) : m_ar(ar), m_block(block) {}
    ~BlockRecords() {
        for (Serializable* record : m_records) m_ar.DeleteLoadedObject(record);
    }
    BlockRecords(const BlockRecords&) = delete;
    BlockRecords& operator=(const BlockRecords&) = delete;

    // The picture a reference of the block names: the same shared data each
    // time the record is named; null for a picture left out (its message is
    // added the first time).
    std::shared_ptr<const stored_picture> Picture(Serializable* object, const std::string& skin_name,
                                                  std::vector<std::string>& messages) {
        auto* record = Own<StoredPictureRecord>(object);
        auto [at, first] = m_pictures.try_emplace(record);
        if (first) {
            if (record->m_refusal.empty()) {
                at->second = std::make_shared<const stored_picture>(std::move(record->m_data));
            } else {
                messages.push_back("Skin \"" + skin_name + "\": picture \"" + record->m_data.m_name +
                                   "\" dropped (" + record->m_refusal + ").");
            }
        }
        return at->second;
    }

    // A font category: plain data, copied each time the record is named.
    stored_font_category Font(Serializable* object) { return Own<StoredFontRecord>(object)->m_data; }

private:
    // A reference to a record that the block did not read itself (an object
    // read before the block) fails and leaves that object to its owner.
    template <class Record>
    Record* Own(Serializable* object) {
        auto* record = static_cast<Record*>(object);
        if (record->m_block != m_block)
            throw ArchiveException(ArchiveException::BadIndex,
                                   std::string("a skin block refers to a ") + std::string(Record::s_class.m_name) +
                                       " that it did not read");
        if (m_seen.insert(record).second) m_records.push_back(record);
        return record;
    }

    Archive& m_ar;
    const void* m_block;
    std::vector<Serializable*> m_records;  // in reading order
    std::unordered_set<const Serializable*> m_seen;
    std::unordered_map<const StoredPictureRecord*, std::shared_ptr<const stored_picture>> m_pictures;
};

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

std::vector<stored_skin> ReadStoredSkinBlock(Archive& ar, std::vector<std::string>* messages) {
    const int32_t count = ar.ReadInt32();
    if (count <= 0) return {};
    ar.CheckFits(count, kMinSkinBodyBytes);
    const char block_token = 0;
    ScopedBlock scope(&block_token);
    BlockRecords records(ar, &block_token);
    std::vector<std::string> dropped;
    std::vector<stored_skin> skins;
    std::unordered_set<std::string> names;  // folded
    for (int32_t i = 0; i < count; ++i) {
        stored_skin skin;
        skin.m_name = ar.ReadString();
        while (Serializable* object = ar.ReadSharedObject(&StoredPictureRecord::s_class)) {
            if (auto picture = records.Picture(object, skin.m_name, dropped))
                skin.m_pictures.push_back(std::move(picture));
        }
        const uint32_t fonts = ar.ReadCount(kMinReferenceBytes);
        for (uint32_t f = 0; f < fonts; ++f) {
            if (Serializable* object = ar.ReadSharedObject(&StoredFontRecord::s_class))
                skin.m_font_categories.push_back(records.Font(object));
        }
        if (names.insert(FoldName(skin.m_name)).second) skins.push_back(std::move(skin));
    }
    if (messages) messages->insert(messages->end(), dropped.begin(), dropped.end());
    return skins;
}

void StoredSkinBlockWriter::Write(Archive& ar, const std::vector<stored_skin>& skins) {
    ar.WriteInt32(static_cast<int32_t>(skins.size()));
    for (const stored_skin& skin : skins) {
        ar.WriteString(skin.m_name);
        for (const auto& picture : skin.m_pictures) {
            if (!picture) continue;
            // One record per picture, so that a picture shared by several
            // entries is stored once and named again by reference.
            auto [at, made] = m_pictures.try_emplace(picture.get());
            if (made) {
                auto record = std::make_unique<StoredPictureRecord>();
                record->m_data = *picture;
                at->second = record.get();
                m_records.push_back(std::move(record));
            }
            ar.WriteObject(at->second);
        }
        ar.WriteObject(nullptr);
        ar.WriteCount(static_cast<uint32_t>(skin.m_font_categories.size()));
        for (const stored_font_category& font : skin.m_font_categories) {
            auto record = std::make_unique<StoredFontRecord>();
            record->m_data = font;
            ar.WriteObject(record.get());
            m_records.push_back(std::move(record));
        }
    }
}

StoredSkinBlockWriter::StoredSkinBlockWriter() = default;
StoredSkinBlockWriter::~StoredSkinBlockWriter() = default;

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

void StoredSkinList::Serialize(Archive& ar) {
    std::vector<std::string> messages;
    Merge(ReadStoredSkinBlock(ar, &messages));
    for (const std::string& text : messages)
        platform::MessageBox(text, "Korvane", platform::MsgButtons::Ok, platform::MsgIcon::Warning);
}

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
