#include "document/archive/archive.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace kv {

namespace {

constexpr std::uint16_t kNullTag = 0;
constexpr std::uint16_t kBigTag = 0x7FFF;       // an int32 tag follows
constexpr std::uint16_t kNewClassTag = 0xFFFF;  // a class record follows
constexpr std::uint16_t kClassTagBit = 0x8000;
constexpr std::uint32_t kBigClassTagBit = 0x80000000u;
constexpr std::uint32_t kMaxSmallIndex = 0x7FFE;
constexpr std::size_t kMaxClassNameLength = 63;
constexpr std::uint16_t kWideStringMarker = 0xFFFE;

// Windows-1252 bytes 0x80..0x9F and the characters they stand for. The five
// holes of the code page map the C1 controls of the same value to themselves,
// as the system's own conversion does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char CodePointToCp1252(std::uint32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
        return static_cast<char>(cp);
    }
    for (int i = 0; i < 32; ++i) {
        if (kCp1252High[i] == cp) {
            return static_cast<char>(0x80 + i);
        }
    }
    return '?';
}

// UTF-16 units (little-endian bytes) to Windows-1252; a surrogate pair is one
// character, a lone surrogate one '?'. Stops at the first zero unit.
std::string Utf16ToCp1252(const std::uint8_t* bytes, std::size_t units) {
    std::string text;
    text.reserve(units);
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t unit = bytes[2 * i] | (bytes[2 * i + 1] << 8);
        if (unit == 0) {
            break;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
            std::uint32_t next = bytes[2 * i + 2] | (bytes[2 * i + 3] << 8);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                ++i;
                text.push_back('?');
                continue;
            }
        }
        text.push_back(CodePointToCp1252(unit));
    }
    return text;
}

const char* CauseName(ArchiveException::Cause cause) {
    switch (cause) {
        case ArchiveException::EndOfFile: return "end of file";
        case ArchiveException::BadIndex: return "bad index";
        case ArchiveException::BadClass: return "bad class";
        case ArchiveException::BadSchema: return "bad schema";
        case ArchiveException::BadCount: return "bad count";
        case ArchiveException::TooDeep: return "objects nested too deep";
    }
    return "error";
}

// Restores a value when the scope ends, also when a read throws.
template <class T>
class Restore {
public:
    explicit Restore(T& ref) : m_ref(ref), m_saved(ref) {}
    ~Restore() { m_ref = m_saved; }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

private:
    T& m_ref;
    T m_saved;
};

}  // namespace

ArchiveException::ArchiveException(Cause cause, const std::string& what)
    : std::runtime_error(std::string("archive: ") + CauseName(cause) + ": " + what), m_cause(cause) {}

Archive::Archive() : m_storing(true) {
    m_out.reserve(4096);
}

Archive::Archive(std::span<const std::uint8_t> bytes, const ClassRegistry& classes)
    : m_storing(false), m_in(bytes), m_classes(&classes) {
    m_loaded.push_back(LoadEntry{EntryKind::Deleted, 0, nullptr, nullptr, false, false});
}

Archive::~Archive() {
    // Each forgets the others first: they may point at objects that their
    // owners deleted meanwhile.
    for (Serializable* object : m_given_back) object->OnLoadAborted();
    for (auto it = m_given_back.rbegin(); it != m_given_back.rend(); ++it) delete *it;
}

std::vector<std::uint8_t> Archive::TakeBytes() {
    std::vector<std::uint8_t> bytes;
    bytes.swap(m_out);
    return bytes;
}

std::size_t Archive::Position() const {
    return m_storing ? m_out.size() : m_pos;
}

// Out of line and cold, and given no temporaries to build, so that the
// frames of the recursive reads stay small.
void Archive::Fail(ArchiveException::Cause cause, std::string_view what, std::string_view subject,
                   std::int64_t number) const {
    std::string text(what);
    if (!subject.empty()) {
        text += " \"";
        text += subject;
        text += '"';
    }
    if (number >= 0) {
        text += ' ';
        text += std::to_string(number);
    }
    text += " (at byte " + std::to_string(Position()) + ")";
    throw ArchiveException(cause, text);
}

// ---- fixed-size items ----

void Archive::WriteByte(std::uint8_t v) {
    m_out.push_back(v);
}

void Archive::WriteUInt16(std::uint16_t v) {
    m_out.push_back(static_cast<std::uint8_t>(v));
    m_out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Archive::WriteUInt32(std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) {
        m_out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

void Archive::WriteDouble(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int shift = 0; shift < 64; shift += 8) {
        m_out.push_back(static_cast<std::uint8_t>(bits >> shift));
    }
}

void Archive::WriteBytes(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    m_out.insert(m_out.end(), bytes, bytes + size);
}

const std::uint8_t* Archive::Take(std::size_t size) {
    if (size > BytesLeft()) {
        Fail(ArchiveException::EndOfFile, "the stream ends inside an item of bytes:", {},
             static_cast<std::int64_t>(size));
    }
    const std::uint8_t* p = m_in.data() + m_pos;
    m_pos += size;
    return p;
}

std::uint8_t Archive::ReadByte() {
    return *Take(1);
}

std::uint16_t Archive::ReadUInt16() {
    const std::uint8_t* p = Take(2);
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t Archive::ReadUInt32() {
    const std::uint8_t* p = Take(4);
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

double Archive::ReadDouble() {
    const std::uint8_t* p = Take(8);
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) {
        bits = bits << 8 | p[i];
    }
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void Archive::ReadBytes(void* data, std::size_t size) {
    const std::uint8_t* p = Take(size);
    if (size != 0) {
        std::memcpy(data, p, size);
    }
}

std::vector<std::uint8_t> Archive::ReadBlock(std::size_t size) {
    const std::uint8_t* p = Take(size);
    return std::vector<std::uint8_t>(p, p + size);
}

// ---- counts ----

std::uint32_t Archive::CountOf(std::size_t size) {
    if (size > 0xFFFFFFFFu) {
        throw ArchiveException(ArchiveException::BadCount, "more than 2^32-1 items to write");
    }
    return static_cast<std::uint32_t>(size);
}

void Archive::WriteCount(std::uint32_t count) {
    if (count < 0xFFFF) {
        WriteUInt16(static_cast<std::uint16_t>(count));
    } else {
        WriteUInt16(0xFFFF);
        WriteUInt32(count);
    }
}

void Archive::CheckFits(std::int64_t count, std::size_t min_item_bytes) const {
    std::size_t per_item = std::max<std::size_t>(min_item_bytes, 1);
    if (count < 0 || static_cast<std::uint64_t>(count) > BytesLeft() / per_item) {
        Fail(ArchiveException::BadCount, "more items than the bytes left can hold:", {}, count);
    }
}

std::uint32_t Archive::ReadCount(std::size_t min_item_bytes) {
    std::uint32_t count = ReadUInt16();
    if (count == 0xFFFF) {
        count = ReadUInt32();
    }
    CheckFits(count, min_item_bytes);
    return count;
}

// ---- strings ----

void Archive::WriteString(std::string_view text) {
    std::uint32_t size = CountOf(text.size());
    if (size < 0xFF) {
        WriteByte(static_cast<std::uint8_t>(size));
    } else {
        WriteByte(0xFF);
        if (size < 0xFFFE) {
            WriteUInt16(static_cast<std::uint16_t>(size));
        } else {
            WriteUInt16(0xFFFF);
            WriteUInt32(size);
        }
    }
    WriteBytes(text.data(), text.size());
}

// The length prefix without the wide marker (which may only come first).
std::uint32_t Archive::ReadPlainStringLength() {
    std::uint32_t length = ReadByte();
    if (length < 0xFF) {
        return length;
    }
    length = ReadUInt16();
    if (length < 0xFFFF) {
        return length;
    }
    return ReadUInt32();
}

std::string Archive::ReadString() {
    bool wide = false;
    std::uint32_t length = ReadByte();
    if (length == 0xFF) {
        length = ReadUInt16();
        if (length == kWideStringMarker) {
            wide = true;
            length = ReadPlainStringLength();
        } else if (length == 0xFFFF) {
            length = ReadUInt32();
        }
    }
    if (wide) {
        CheckFits(length, 2);
        return Utf16ToCp1252(Take(std::size_t(length) * 2), length);
    }
    CheckFits(length, 1);
    const std::uint8_t* p = Take(length);
    const std::uint8_t* end = std::find(p, p + length, std::uint8_t{0});
    return std::string(p, end);
}

void Archive::WriteStringArray(const std::vector<std::string>& texts) {
    WriteCount(CountOf(texts.size()));
    for (const std::string& text : texts) {
        WriteString(text);
    }
}

std::vector<std::string> Archive::ReadStringArray() {
    std::uint32_t count = ReadCount(1);  // each string has at least its one-byte prefix
    std::vector<std::string> texts;
    texts.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        texts.push_back(ReadString());
    }
    return texts;
}

// ---- object references: storing ----

std::uint32_t Archive::NextStoreIndex() {
    if (m_next_store_index > kMaxIndex) {
        throw ArchiveException(ArchiveException::BadIndex, "more classes and objects than an archive can number");
    }
    return m_next_store_index++;
}

void Archive::WriteClass(const RuntimeClass* cls) {
    auto it = m_stored_classes.find(cls);
    if (it != m_stored_classes.end()) {
        std::uint32_t index = it->second;
        if (index <= kMaxSmallIndex) {
            WriteUInt16(static_cast<std::uint16_t>(kClassTagBit | index));
        } else {
            WriteUInt16(kBigTag);
            WriteUInt32(kBigClassTagBit | index);
        }
        return;
    }
    if (cls->m_name.size() > kMaxClassNameLength) {
        // A reader would refuse it; never write what cannot be read back.
        throw ArchiveException(ArchiveException::BadClass,
                               "class name longer than 63 bytes: " + std::string(cls->m_name));
    }
    std::uint32_t index = NextStoreIndex();
    WriteUInt16(kNewClassTag);
    WriteUInt16(cls->m_schema);
    WriteUInt16(static_cast<std::uint16_t>(cls->m_name.size()));
    WriteBytes(cls->m_name.data(), cls->m_name.size());
    m_stored_classes.emplace(cls, index);
}

void Archive::WriteObject(Serializable* object) {
    if (object == nullptr) {
        WriteUInt16(kNullTag);
        return;
    }
    auto it = m_stored_objects.find(object);
    if (it != m_stored_objects.end()) {
        std::uint32_t index = it->second;
        if (index <= kMaxSmallIndex) {
            WriteUInt16(static_cast<std::uint16_t>(index));
        } else {
            WriteUInt16(kBigTag);
            WriteUInt32(index);
        }
        return;
    }
    const RuntimeClass* cls = object->GetRuntimeClass();
    WriteClass(cls);
    // The object is numbered before its record, so records that refer back
    // to it (a wire to its plug) write its index.
    m_stored_objects.emplace(object, NextStoreIndex());
    Restore<int> schema(m_object_schema);
    m_object_schema = cls->m_schema;
    object->Serialize(*this);
}

// ---- object references: loading ----

void Archive::CheckLoadIndexAvailable() const {
    if (m_loaded.size() > kMaxIndex) {
        Fail(ArchiveException::BadIndex, "more classes and objects than an archive can number");
    }
}

template <class Fn>
auto Archive::TopLevel(Fn read, bool shared) {
    std::size_t first_entry = m_loaded.size();
    m_in_top_level_read = true;
    try {
        auto result = read();
        m_in_top_level_read = false;
        const Serializable* kept_apart = nullptr;
        if constexpr (std::is_same_v<decltype(result), Serializable*>) {
            if (shared) kept_apart = result;
        }
        CheckAllOwned(first_entry, kept_apart);
        return result;
    } catch (...) {
        m_in_top_level_read = false;
        DiscardObjectsFrom(first_entry);
        throw;
    }
}

// The caller of a top-level read owns what it returns, so those reads claim
// their objects as an owning field does.
Serializable* Archive::ReadObject(const RuntimeClass* expected) {
    if (m_in_top_level_read) {
        return ReadReference(expected, false);
    }
    return TopLevel([&] { return ReadReference(expected, true); }, false);
}

Serializable* Archive::ReadSharedObject(const RuntimeClass* expected) {
    if (m_in_top_level_read) {
        return ReadReference(expected, false);
    }
    return TopLevel([&] { return ReadReference(expected, false); }, true);
}

Serializable* Archive::ReadOwnedObject(const RuntimeClass* expected) {
    if (m_in_top_level_read) {
        return ReadReference(expected, true);
    }
    return TopLevel([&] { return ReadReference(expected, true); }, false);
}

std::vector<Serializable*> Archive::ReadObjectList(const RuntimeClass* expected) {
    if (m_in_top_level_read) {
        return ReadList(expected, false);
    }
    return TopLevel([&] { return ReadList(expected, true); }, false);
}

void Archive::ReadAsOne(const std::function<void()>& read) {
    if (m_in_top_level_read) {
        read();
        return;
    }
    TopLevel(
        [&] {
            read();
            return 0;
        },
        false);
}

std::vector<Serializable*> Archive::ReadOwnedObjectList(const RuntimeClass* expected) {
    if (m_in_top_level_read) {
        return ReadList(expected, true);
    }
    return TopLevel([&] { return ReadList(expected, true); }, false);
}

std::vector<Serializable*> Archive::ReadList(const RuntimeClass* expected, bool claim) {
    std::uint32_t count = ReadCount(2);  // each reference has at least its int16 tag
    std::vector<Serializable*> objects;
    objects.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        objects.push_back(ReadReference(expected, claim));
    }
    return objects;
}

// One owner per object, and never an object whose record is still being
// read (one of the claiming record's own owners): owned references then form
// trees, which their owners can delete without deleting anything twice.
void Archive::Claim(std::size_t index) {
    if (m_loaded[index].owned) {
        Fail(ArchiveException::BadIndex, "a second owner for the object with index", {},
             static_cast<std::int64_t>(index));
    }
    if (m_loaded[index].reading) {
        Fail(ArchiveException::BadIndex, "an object would own its own owner, index", {},
             static_cast<std::int64_t>(index));
    }
    m_loaded[index].owned = true;
}

Serializable* Archive::ReadReference(const RuntimeClass* expected, bool claim) {
    std::uint16_t small_tag = ReadUInt16();
    std::uint32_t tag;
    if (small_tag == kBigTag) {
        tag = ReadUInt32();
    } else {
        tag = std::uint32_t(small_tag & kClassTagBit) << 16 | (small_tag & 0x7FFF);
    }

    if ((tag & kBigClassTagBit) == 0) {
        // A reference to an object read before (or null).
        if (tag == 0) {
            return nullptr;
        }
        if (tag >= m_loaded.size() || m_loaded[tag].kind != EntryKind::Object) {
            Fail(ArchiveException::BadIndex, "no object with index", {}, tag);
        }
        Serializable* object = m_loaded[tag].object;
        if (expected != nullptr && !object->IsKindOf(expected)) {
            Fail(ArchiveException::BadClass, "an object of the wrong class", object->GetRuntimeClass()->m_name);
        }
        if (claim) {
            Claim(tag);
        }
        return object;
    }

    const RuntimeClass* cls;
    std::uint16_t schema;
    if (small_tag == kNewClassTag) {
        schema = ReadUInt16();
        std::uint16_t name_length = ReadUInt16();
        if (name_length > kMaxClassNameLength) {
            Fail(ArchiveException::BadClass, "class name too long:", {}, name_length);
        }
        const std::uint8_t* name_bytes = Take(name_length);
        std::string_view name(reinterpret_cast<const char*>(name_bytes), name_length);
        cls = m_classes->Find(name);
        if (cls == nullptr) {
            // The name goes with the failure, so a reader can tell a class
            // this build lacks from damage.
            try {
                Fail(ArchiveException::BadClass, "unknown class", name);
            } catch (ArchiveException& e) {
                e.SetUnknownClass(name);
                throw;
            }
        }
        if (schema != cls->m_schema && !cls->m_versionable) {
            Fail(ArchiveException::BadSchema, "a schema the class does not have:", name, schema);
        }
        CheckLoadIndexAvailable();
        m_loaded.push_back(LoadEntry{EntryKind::Class, schema, cls, nullptr, false, false});
    } else {
        std::uint32_t index = tag & ~kBigClassTagBit;
        if (index == 0 || index >= m_loaded.size() || m_loaded[index].kind != EntryKind::Class) {
            Fail(ArchiveException::BadIndex, "no class with index", {}, index);
        }
        cls = m_loaded[index].cls;
        schema = m_loaded[index].schema;
    }

    // Checked before the object is made, so no record of the wrong class is read.
    if (expected != nullptr && !cls->IsDerivedFrom(expected)) {
        Fail(ArchiveException::BadClass, "an object of the wrong class", cls->m_name);
    }
    if (cls->m_create == nullptr) {
        Fail(ArchiveException::BadClass, "a class that cannot be created", cls->m_name);
    }
    if (m_depth >= kMaxObjectNesting) {
        Fail(ArchiveException::TooDeep, "nested objects more than", {}, kMaxObjectNesting);
    }
    CheckLoadIndexAvailable();

    Serializable* object = cls->m_create();
    // Numbered before its record is read, so the record can refer back to it.
    m_loaded.push_back(LoadEntry{EntryKind::Object, schema, cls, object, claim, true});

    Restore<int> depth(m_depth);
    Restore<int> object_schema(m_object_schema);
    ++m_depth;
    m_object_schema = schema;
    std::size_t index = m_loaded.size() - 1;
    object->Serialize(*this);
    m_loaded[index].reading = false;
    return object;
}

// A top-level read hands its caller only the objects it returns and what
// they own; an object that no owning field claimed (a plug that a damaged
// stream brings in as some plug's partner only, say) would belong to no one.
// Such a stream is refused, so its objects are deleted with the rest of the
// read instead of being lost. A shared read's caller keeps the object it
// returns apart, so that one needs no owner.
void Archive::CheckAllOwned(std::size_t first_entry, const Serializable* kept_apart) const {
    for (std::size_t i = first_entry; i < m_loaded.size(); ++i) {
        const LoadEntry& entry = m_loaded[i];
        if (entry.kind != EntryKind::Object || entry.owned || entry.object == kept_apart) {
            continue;
        }
        Fail(ArchiveException::BadIndex, "an object that nothing owns, index", {}, static_cast<std::int64_t>(i));
    }
}

void Archive::DiscardObjectsFrom(std::size_t first_entry) {
    // First every object forgets the others, then each is deleted, so no
    // destructor reaches an object already gone.
    for (std::size_t i = first_entry; i < m_loaded.size(); ++i) {
        if (m_loaded[i].kind == EntryKind::Object) {
            m_loaded[i].object->OnLoadAborted();
        }
    }
    for (std::size_t i = m_loaded.size(); i-- > first_entry;) {
        if (m_loaded[i].kind == EntryKind::Object) {
            Serializable* object = m_loaded[i].object;
            m_loaded[i] = LoadEntry{EntryKind::Deleted, 0, nullptr, nullptr, false, false};
            delete object;
        }
    }
}

void Archive::DeleteLoadedObject(Serializable* object) {
    if (object == nullptr) return;
    for (std::size_t i = m_loaded.size(); i-- > 1;) {
        if (m_loaded[i].kind == EntryKind::Object && m_loaded[i].object == object) {
            m_loaded[i] = LoadEntry{EntryKind::Deleted, 0, nullptr, nullptr, false, false};
            break;
        }
    }
    // Records read before may still hold it (a field read earlier, a
    // caller's list): it is deleted only once the archive is done.
    m_given_back.push_back(object);
}

}  // namespace kv
