#pragma once
// Skins stored inside a patch document: the block that follows the document
// header's skins flag, read into plain data (each skin's name, every picture
// of its cache with its film-strip description, and its font categories),
// so that a panel can be drawn without any skin folder. The drawable skins
// are made from this data; this file does not draw.
//
// The block, little-endian, strings, object references and counts in the
// archive encoding (document/archive.h):
//   int32 skin count N (0 or less: no skins), then N skin bodies:
//     string name;
//     references of class "CAnimBitmap" (schema 1), ended by a null
//     reference; each picture record:
//       int32 height, int32 width, string name, int32 pixel count (0 or
//       less: no words follow), int32 had-pixels (0 or 1), pixel count x
//       uint32 pixel words, then int32 segment count, int32 response,
//       int32 handle end, int32 handle start, handle rect (int32 left, top,
//       right, bottom), frame size (int32 width, height), int32 last frame,
//       int32 kind;
//     an object list of class "SkinFontInfo" (schema 1): a count, then a
//     reference per category; each record: string category, string face,
//     int32 size in pixels, int32 colour (COLORREF, red in the low byte).
//
// Every picture and font record takes its archive index as it is read, so
// the references that the document's object graph makes after the block
// still name the right objects. The records live until the block ends:
// a picture named twice (in one cache or in two skins) is one shared
// picture, a font category named twice is copied, and a reference to one
// of the block's records after the block is a damaged document (BadIndex).
//
// The editing application writes the block (StoredSkinBlockWriter); the
// plug-in only reads it.
//
// Threads: reading and writing on the thread that uses the archive (an
// archive is used by one thread at a time); StoredSkinList on any thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "document/archive/rect.h"

namespace kv {

class Archive;
class ClassRegistry;
class Serializable;

// One picture of a skin's cache as the document stores it.
struct stored_picture {
    int32_t m_height = 0;
    int32_t m_width = 0;
    std::string m_name;  // its key in the skin's cache
    // Pixel words, rows from the top, each row from the left: colour in bits
    // 8..31 (red 8..15, green 16..23, blue 24..31), premultiplied, and
    // transparency in bits 0..7. Either empty (no picture data) or exactly
    // width x height words with width and height above 0.
    std::vector<uint32_t> m_pixels;
    // True: the words are the picture's own pixel form and carry its
    // transparency. False: they were read back from an image (transparency
    // 0 everywhere), and the drawable picture is rebuilt in mask form.
    bool m_had_pixels = false;
    // The film-strip description, as stored; nothing here is checked
    // against the picture's size, so whoever draws clips every source
    // rectangle to the picture.
    int32_t m_segment_count = 0;
    int32_t m_response = 0;  // mouse_response
    int32_t m_handle_end = 0;
    int32_t m_handle_start = 0;
    Rect m_handle_rect;
    int32_t m_frame_width = 0;
    int32_t m_frame_height = 0;
    int32_t m_last_frame = 0;
    int32_t m_kind = 0;  // anim_kind

    bool HasPixels() const { return !m_pixels.empty(); }
    bool operator==(const stored_picture&) const = default;
};

// One font category of a skin.
struct stored_font_category {
    std::string m_category;  // lower-case name, such as "control_label"
    std::string m_face;
    int32_t m_size = 0;      // pixels
    uint32_t m_colour = 0;   // COLORREF
    bool operator==(const stored_font_category&) const = default;
};

struct stored_skin {
    std::string m_name;
    std::vector<std::shared_ptr<const stored_picture>> m_pictures;  // cache order
    // The document's categories; a skin's own global.txt categories, when it
    // has any, come before them (lookups find the first of a name).
    std::vector<stored_font_category> m_font_categories;
};

// The stored class names, for the document reader's class registry.
void RegisterStoredSkinClasses(ClassRegistry& registry);

// Reads a skin block at the archive's position (a loading archive whose
// classes include RegisterStoredSkinClasses'). A skin whose name repeats an
// earlier skin of the block (ignoring case) is read and dropped. A picture
// whose pixel count is not its width x height (both above 0) is read past
// and dropped from its skin, which keeps the rest; `messages` (when given)
// gets one text per such picture, naming the skin and the picture:
//   Skin "NAME": picture "NAME" dropped (COUNT pixels stored for a size of W x H).
// Damaged or truncated data throws ArchiveException: every count and size
// is checked against the bytes left before anything is allocated, and every
// record read so far is deleted.
std::vector<stored_skin> ReadStoredSkinBlock(Archive& ar, std::vector<std::string>* messages = nullptr);

// Writes skin blocks in the layout ReadStoredSkinBlock reads: each picture
// in pixel form when it has pixels (count width x height), else with a
// count of 0. A picture that several entries share is written once and
// named again by reference. The storing archive tells objects apart by
// address: keep the writer alive as long as the archive.
class StoredSkinBlockWriter {
public:
    StoredSkinBlockWriter();
    ~StoredSkinBlockWriter();
    StoredSkinBlockWriter(const StoredSkinBlockWriter&) = delete;
    StoredSkinBlockWriter& operator=(const StoredSkinBlockWriter&) = delete;

    void Write(Archive& ar, const std::vector<stored_skin>& skins);

private:
    std::vector<std::unique_ptr<Serializable>> m_records;
    std::unordered_map<const stored_picture*, Serializable*> m_pictures;
};

// Skin names match ignoring case, as the document's system compares them:
// ASCII letters and the Windows-1252 letters of the upper half.
bool SameSkinName(std::string_view a, std::string_view b);

// The skins read from documents in this process: a skin whose name is
// already in the list is dropped, so the first document to bring a name
// wins, also when the same document is read again.
class StoredSkinList {
public:
    // Appends the skins whose names are new, in order; returns how many.
    size_t Merge(std::vector<stored_skin>&& skins);
    // Reads a skin block and merges it; when the read fails it throws and
    // the list is unchanged. A dropped picture's text is shown as a warning.
    void Serialize(Archive& ar);

    // The skin of that name (ignoring case), or null.
    std::shared_ptr<const stored_skin> Find(std::string_view name) const;
    // The skins in list order.
    std::vector<std::shared_ptr<const stored_skin>> Skins() const;
    size_t Size() const;

private:
    mutable std::mutex m_lock;
    std::vector<std::shared_ptr<const stored_skin>> m_skins;
    std::unordered_set<std::string> m_names;  // the skins' names, case folded
};

}  // namespace kv
