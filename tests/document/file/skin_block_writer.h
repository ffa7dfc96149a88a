#pragma once
// Test support: writes skin blocks as the editing application does, field
// by field in the block's layout, through the archive's own object
// references. Independent of the reader: its records are classes of their
// own that only write. Fields can be given values the editor never writes
// (a pixel count that is not width x height, another schema, another class
// name), and the same record can be written twice (a back-reference).
//
// The writer owns every record it made; keep it alive as long as the
// storing archive, which tells objects apart by address.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/archive/archive.h"
#include "document/archive/runtime_class.h"

namespace kv::test {

struct PictureSpec {
    int32_t height = 0;
    int32_t width = 0;
    std::string name;
    std::optional<int32_t> pixel_count;  // default: the number of words
    int32_t had_pixels = 1;
    std::vector<uint32_t> words;
    int32_t segment_count = 0;
    int32_t response = 0;
    int32_t handle_end = 0;
    int32_t handle_start = 0;
    int32_t handle_rect[4] = {0, 0, 0, 0};  // left, top, right, bottom
    int32_t frame_size[2] = {0, 0};         // width, height
    int32_t last_frame = 0;
    int32_t kind = 0;
};

struct FontSpec {
    std::string category;
    std::string face;
    int32_t size = 0;
    uint32_t colour = 0;
};

// The stored class names with schema 1, and variants for damaged blocks.
inline const RuntimeClass kPictureClass{"CAnimBitmap", 1, false, nullptr, &Serializable::s_class};
inline const RuntimeClass kFontClass{"SkinFontInfo", 1, false, nullptr, &Serializable::s_class};
inline const RuntimeClass kPictureSchema2Class{"CAnimBitmap", 2, false, nullptr, &Serializable::s_class};
inline const RuntimeClass kSkinBitmapClass{"CSkinBitmap", 1, false, nullptr, &Serializable::s_class};

class PictureWriter : public Serializable {
public:
    PictureWriter(PictureSpec spec, const RuntimeClass* cls) : m_spec(std::move(spec)), m_class(cls) {}
    const RuntimeClass* GetRuntimeClass() const override { return m_class; }
    void Serialize(Archive& ar) override {
        const PictureSpec& p = m_spec;
        ar.WriteInt32(p.height);
        ar.WriteInt32(p.width);
        ar.WriteString(p.name);
        const int32_t count = p.pixel_count.value_or(static_cast<int32_t>(p.words.size()));
        ar.WriteInt32(count);
        ar.WriteInt32(p.had_pixels);
        for (uint32_t w : p.words) ar.WriteUInt32(w);
        ar.WriteInt32(p.segment_count);
        ar.WriteInt32(p.response);
        ar.WriteInt32(p.handle_end);
        ar.WriteInt32(p.handle_start);
        for (int32_t v : p.handle_rect) ar.WriteInt32(v);
        for (int32_t v : p.frame_size) ar.WriteInt32(v);
        ar.WriteInt32(p.last_frame);
        ar.WriteInt32(p.kind);
    }
    PictureSpec m_spec;
    const RuntimeClass* m_class;
};

class FontWriter : public Serializable {
public:
    explicit FontWriter(FontSpec spec) : m_spec(std::move(spec)) {}
    const RuntimeClass* GetRuntimeClass() const override { return &kFontClass; }
    void Serialize(Archive& ar) override {
        ar.WriteString(m_spec.category);
        ar.WriteString(m_spec.face);
        ar.WriteInt32(m_spec.size);
        ar.WriteUInt32(m_spec.colour);
    }
    FontSpec m_spec;
};

// One skin body: its pictures' references (null entries are written as
// null references inside the sequence, which ends it early) and its font
// list.
struct SkinSpec {
    std::string name;
    std::vector<Serializable*> pictures;
    std::vector<Serializable*> fonts;
    std::optional<uint32_t> font_count;  // default: the number of fonts
};

class SkinBlockWriter {
public:
    PictureWriter* Picture(PictureSpec spec, const RuntimeClass* cls = &kPictureClass) {
        m_records.push_back(std::make_unique<PictureWriter>(std::move(spec), cls));
        return static_cast<PictureWriter*>(m_records.back().get());
    }
    FontWriter* Font(FontSpec spec) {
        m_records.push_back(std::make_unique<FontWriter>(std::move(spec)));
        return static_cast<FontWriter*>(m_records.back().get());
    }

    // int32 skin count (by default the number of skins), then each body.
    void Write(Archive& ar, const std::vector<SkinSpec>& skins, std::optional<int32_t> count = std::nullopt) {
        ar.WriteInt32(count.value_or(static_cast<int32_t>(skins.size())));
        for (const SkinSpec& skin : skins) {
            ar.WriteString(skin.name);
            for (Serializable* picture : skin.pictures) ar.WriteObject(picture);
            ar.WriteObject(nullptr);
            ar.WriteCount(skin.font_count.value_or(static_cast<uint32_t>(skin.fonts.size())));
            for (Serializable* font : skin.fonts) ar.WriteObject(font);
        }
    }

private:
    std::vector<std::unique_ptr<Serializable>> m_records;
};

}  // namespace kv::test
