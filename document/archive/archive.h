#pragma once
// The byte encoding of documents, undo snapshots, the paste store and the
// parameter chunk: little-endian numbers, length-prefixed strings, counts,
// and object references that write each class once by name and each object
// once, later occurrences by index.
//
// An Archive either stores (bytes collect in memory) or loads (from bytes
// that the caller keeps alive). Every failure while loading is an
// ArchiveException; reading never goes past the end of the bytes and never
// allocates more than the bytes left can hold.
//
// Load, GUI thread (or the host thread that constructs the plug-in). An
// archive is used by one thread at a time; separate archives are independent,
// so several plug-in instances may read documents at once.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "document/archive/runtime_class.h"

namespace kv {

// The format version that this code writes, and the version that records are
// read as unless the document reader says otherwise.
inline constexpr int kCurrentFileVersion = 94810;

class ArchiveException : public std::runtime_error {
public:
    enum Cause {
        EndOfFile,  // the stream ends inside an item
        BadIndex,   // a reference to an index that was never assigned, or the index space is used up
        BadClass,   // an unknown class name, a name too long, or an object of the wrong class
        BadSchema,  // a stored schema that a non-versionable class does not have
        BadCount,   // a count or length that cannot fit in the bytes left
        TooDeep,    // objects nested deeper than any document needs
    };

    ArchiveException(Cause cause, const std::string& what);
    Cause GetCause() const { return m_cause; }
    // For BadClass raised by a class name that the archive's registry does
    // not hold: that name as stored; empty for every other failure.
    const std::string& GetUnknownClass() const { return m_unknown_class; }
    void SetUnknownClass(std::string_view name) { m_unknown_class = name; }

private:
    Cause m_cause;
    std::string m_unknown_class;
};

class Archive {
public:
    // Objects read inside objects' records deeper than this fail with
    // TooDeep, so a crafted stream cannot exhaust the host thread's stack.
    static constexpr int kMaxObjectNesting = 2000;
    // Classes and objects share indices 1..kMaxIndex; 0 stands for null.
    static constexpr std::uint32_t kMaxIndex = 0x3FFFFFFD;

    // A storing archive.
    Archive();
    // A loading archive over `bytes`, which must outlive it; the classes it
    // may create come from `classes`, which must outlive it too.
    Archive(std::span<const std::uint8_t> bytes, const ClassRegistry& classes);
    // The archive keeps only a view of the bytes: never a temporary.
    Archive(std::vector<std::uint8_t>&& bytes, const ClassRegistry& classes) = delete;
    Archive(std::span<const std::uint8_t> bytes, ClassRegistry&& classes) = delete;
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;
    // Deletes the objects given back with DeleteLoadedObject.
    ~Archive();

    bool IsStoring() const { return m_storing; }
    bool IsLoading() const { return !m_storing; }

    // The version of the document whose records pass through this archive;
    // records gate fields on it. kCurrentFileVersion unless the document
    // reader sets the version of the file it reads.
    int GetFileVersion() const { return m_file_version; }
    void SetFileVersion(int version) { m_file_version = version; }

    // Storing: the bytes written so far.
    const std::vector<std::uint8_t>& Bytes() const { return m_out; }
    std::vector<std::uint8_t> TakeBytes();

    // Bytes written (storing) or consumed (loading) so far.
    std::size_t Position() const;
    // Loading: bytes not yet read.
    std::size_t BytesLeft() const { return m_in.size() - m_pos; }

    // Fixed-size items, little-endian.
    void WriteByte(std::uint8_t v);
    void WriteInt16(std::int16_t v) { WriteUInt16(static_cast<std::uint16_t>(v)); }
    void WriteUInt16(std::uint16_t v);
    void WriteInt32(std::int32_t v) { WriteUInt32(static_cast<std::uint32_t>(v)); }
    void WriteUInt32(std::uint32_t v);
    void WriteDouble(double v);
    // A flag stored as an int32 (1 or 0).
    void WriteFlag(bool v) { WriteInt32(v ? 1 : 0); }
    // A raw block (rectangles, sizes): the bytes as they are.
    void WriteBytes(const void* data, std::size_t size);

    std::uint8_t ReadByte();
    std::int16_t ReadInt16() { return static_cast<std::int16_t>(ReadUInt16()); }
    std::uint16_t ReadUInt16();
    std::int32_t ReadInt32() { return static_cast<std::int32_t>(ReadUInt32()); }
    std::uint32_t ReadUInt32();
    double ReadDouble();
    // Any non-zero int32 is true.
    bool ReadFlag() { return ReadInt32() != 0; }
    void ReadBytes(void* data, std::size_t size);
    // A raw block of `size` bytes; EndOfFile when fewer are left, checked
    // before anything is allocated.
    std::vector<std::uint8_t> ReadBlock(std::size_t size);

    // Counts of string arrays and object lists: an int16, or 0xFFFF and an
    // int32 when the count is 0xFFFF or more.
    void WriteCount(std::uint32_t count);
    // Reads a count of items that each take at least `min_item_bytes` (1 or
    // more) in the stream; BadCount when that many cannot fit in the bytes left.
    std::uint32_t ReadCount(std::size_t min_item_bytes);
    // BadCount unless `count` items of at least `min_item_bytes` each fit in
    // the bytes left (a negative count never fits). For counts and sizes that
    // records store as plain integers.
    void CheckFits(std::int64_t count, std::size_t min_item_bytes) const;

    // Text as stored bytes (Windows-1252 in practice), no terminator.
    void WriteString(std::string_view text);
    // Also reads the UTF-16 form that other writers produce (converted to
    // Windows-1252, '?' for what it cannot hold). The text ends at its first
    // zero byte.
    std::string ReadString();
    void WriteStringArray(const std::vector<std::string>& texts);
    std::vector<std::string> ReadStringArray();

    // Writes a reference to `object` (null allowed): the object's class and
    // record the first time, its index afterwards.
    void WriteObject(Serializable* object);
    // Reads a reference: null, an object read earlier, or a new object of a
    // registered class, created and read here. With `expected`, an object not
    // of that class (or derived from it) fails with BadClass.
    //
    // Ownership. A read that is not nested in another object's record (a
    // top-level read) hands the object it returns to the caller, who owns it
    // and, through its links, every object the read created. When a top-level
    // read fails, every object it created is deleted (after OnLoadAborted on
    // each) before the error propagates; objects returned by earlier reads
    // stay the caller's. Inside a record, a field that owns what it points at
    // reads with ReadOwnedObject: each object can be owned once (the object a
    // top-level read returns counts as owned by the caller); a second owner,
    // or an object claiming one whose record is still being read (its own
    // owner), fails with BadIndex. Owned references thus form trees, and a
    // damaged stream cannot make owners delete an object twice. A top-level
    // read that leaves an object it created with no owner (one that a
    // damaged stream brings in through a non-owning field only) fails with
    // BadIndex, so nothing it read is lost.
    Serializable* ReadObject(const RuntimeClass* expected = nullptr);
    Serializable* ReadOwnedObject(const RuntimeClass* expected = nullptr);
    // For records that several entries share (a stored skin's pictures): as
    // ReadObject, but even a top-level read claims no owner, so a later
    // reference to the same object returns it again instead of failing.
    // The caller keeps such objects apart and frees each once, with
    // DeleteLoadedObject; when the read fails, what it created is deleted.
    Serializable* ReadSharedObject(const RuntimeClass* expected = nullptr);
    template <class T>
    T* ReadObject() {
        return static_cast<T*>(ReadObject(&T::s_class));
    }
    template <class T>
    T* ReadOwnedObject() {
        return static_cast<T*>(ReadOwnedObject(&T::s_class));
    }

    // An object list: a count, then a reference per element.
    template <class List>
    void WriteObjectList(const List& objects) {
        WriteCount(CountOf(objects.size()));
        for (auto* object : objects) {
            WriteObject(object);
        }
    }
    // Null references stay in the list as null. A top-level list is one
    // top-level read: the caller owns its elements, and when it fails every
    // object it created is deleted. ReadOwnedObjectList claims each element
    // as ReadOwnedObject does.
    std::vector<Serializable*> ReadObjectList(const RuntimeClass* expected = nullptr);
    std::vector<Serializable*> ReadOwnedObjectList(const RuntimeClass* expected = nullptr);
    template <class T>
    std::vector<T*> ReadObjectList() {
        return Typed<T>(ReadObjectList(&T::s_class));
    }
    template <class T>
    std::vector<T*> ReadOwnedObjectList() {
        return Typed<T>(ReadOwnedObjectList(&T::s_class));
    }

    // Runs several reads as one top-level read, for a stream that holds a
    // group of objects referring to each other (a copied selection: a wire
    // met first inside a module's plug and listed on its own later). The
    // references read inside claim ownership only through ReadOwnedObject;
    // at the end every object created must be owned, and when anything
    // fails every object created is deleted before the error propagates.
    void ReadAsOne(const std::function<void()>& read);

    // Inside a record being read: the schema stored for the object's class
    // (for a versionable class it may differ from the class's own); inside a
    // record being written: the class's own schema; elsewhere -1.
    int GetObjectSchema() const { return m_object_schema; }

    // Gives an object that this archive read back to it, for a record or a
    // reader that replaces or drops an object while loading: the archive
    // owns it from then on. A later reference to it fails with BadIndex and
    // a failed read does not delete it again; the object itself stays alive
    // until the archive is destroyed (after OnLoadAborted, then deleted), so
    // no pointer handed out while reading ever points at freed memory.
    void DeleteLoadedObject(Serializable* object);

private:
    enum class EntryKind : std::uint8_t { Class, Object, Deleted };
    struct LoadEntry {
        EntryKind kind;
        std::uint16_t schema;
        const RuntimeClass* cls;
        Serializable* object;
        bool owned;    // claimed by an owning field or a top-level read
        bool reading;  // its record is being read
    };

    template <class T>
    static std::vector<T*> Typed(const std::vector<Serializable*>& objects) {
        std::vector<T*> typed;
        typed.reserve(objects.size());
        for (Serializable* object : objects) {
            typed.push_back(static_cast<T*>(object));
        }
        return typed;
    }

    static std::uint32_t CountOf(std::size_t size);
    [[noreturn, gnu::noinline, gnu::cold]] void Fail(ArchiveException::Cause cause, std::string_view what,
                                                     std::string_view subject = {},
                                                     std::int64_t number = -1) const;
    const std::uint8_t* Take(std::size_t size);
    std::uint32_t ReadPlainStringLength();
    void WriteClass(const RuntimeClass* cls);
    std::uint32_t NextStoreIndex();
    void CheckLoadIndexAvailable() const;
    Serializable* ReadReference(const RuntimeClass* expected, bool claim);
    std::vector<Serializable*> ReadList(const RuntimeClass* expected, bool claim);
    template <class Fn>
    auto TopLevel(Fn read, bool shared);
    void CheckAllOwned(std::size_t first_entry, const Serializable* kept_apart) const;
    void Claim(std::size_t index);
    void DiscardObjectsFrom(std::size_t first_entry);

    bool m_storing;
    int m_file_version = kCurrentFileVersion;
    int m_object_schema = -1;

    // Storing.
    std::vector<std::uint8_t> m_out;
    std::uint32_t m_next_store_index = 1;
    std::unordered_map<const Serializable*, std::uint32_t> m_stored_objects;
    std::unordered_map<const RuntimeClass*, std::uint32_t> m_stored_classes;

    // Loading.
    std::span<const std::uint8_t> m_in;
    std::size_t m_pos = 0;
    const ClassRegistry* m_classes = nullptr;
    // Indexed by archive index; entry 0 stands for null.
    std::vector<LoadEntry> m_loaded;
    // Given back by DeleteLoadedObject; deleted with the archive.
    std::vector<Serializable*> m_given_back;
    int m_depth = 0;
    bool m_in_top_level_read = false;
};

}  // namespace kv
