/*
 * Builds streams in old formats field by field, with version gates choosing which fields go out
 * and in what order. A test chains the record writers: class tag, record start, its own lists,
 * record end. WriteEmptyContainer is such a chain for a root, to go between WriteDocumentHeader
 * and WriteDocumentTrailer, all given the same version.
 */
#include "tests/document/support/old_records.h"

namespace kv::test {

void WriteNewClassTag(Archive& ar, std::string_view class_name, std::uint16_t schema) {
    // For "CContainer" with schema 95 this gives the words 0xFFFF, 95 and 10, then ten characters
    // with no terminator. The name's length must fit 16 bits.
    ar.WriteUInt16(0xFFFF);
    ar.WriteUInt16(schema);
    ar.WriteUInt16(static_cast<std::uint16_t>(class_name.size()));
    ar.WriteBytes(class_name.data(), class_name.size());
}

void WriteDocObRecord(Archive& ar, int version, std::int32_t type_index, std::string_view type_id) {
    if (version <= 7) return;
    if (version <= 78) {
        ar.WriteInt32(type_index);
    } else {
        ar.WriteString(type_id);
    }
    // So version 58 stores the index and the null parent, 60 the index alone and 80 the identifier
    // alone.
    if (version < 59) ar.WriteUInt16(0);
}

void WriteGraphicObjectRecord(Archive& ar, int version, std::int32_t id, const Rect& rect) {
    if (version >= 8) ar.WriteInt32(id);
    ar.WriteUInt16(0);
    WriteRect(ar, rect);
}

void WriteCugRecordStart(Archive& ar, int version, std::int32_t type_index, std::string_view type_id) {
    if (version > 36) WriteDocObRecord(ar, version, type_index, type_id);
}

void WriteCugRecordEnd(Archive& ar, int version, std::string_view name, std::int32_t type_index,
                       bool disabled, const Rect& rect) {
    ar.WriteString(name);
    if (version <= 7) ar.WriteInt32(type_index);
    ar.WriteUInt16(disabled ? 1 : 0);
    if (version > 36) WriteRect(ar, rect);
}

void WritePlugRecord(Archive& ar, std::uint16_t pin_index, std::string_view value_text) {
    ar.WriteUInt16(pin_index);
    ar.WriteString(value_text);
}

void WritePlugIORecord(Archive& ar, int version, std::uint16_t pin_index, std::string_view value_text,
                       std::uint16_t direction, std::string_view name) {
    WritePlugRecord(ar, pin_index, value_text);
    if (version > 35) ar.WriteCount(0);
    if (version > 28) ar.WriteString(name);
    ar.WriteUInt16(direction);
    // The exact opposite of the gate above, so the name goes out once, on one side of the
    // direction or the other.
    if (version < 29) ar.WriteString(name);
    ar.WriteUInt16(0);  // no partner
}

void WriteLineRecordStart(Archive& ar, int version, std::int32_t type_index, std::string_view type_id) {
    if (version > 36) WriteDocObRecord(ar, version, type_index, type_id);
}

void WriteClassReference(Archive& ar, std::uint16_t index) { ar.WriteUInt16(static_cast<std::uint16_t>(0x8000 | index)); }

// The index must not be 0, which is the word the writers here use for a null reference.
void WriteObjectReference(Archive& ar, std::uint16_t index) { ar.WriteUInt16(index); }

void WriteContainerRecordEnd(Archive& ar, int version, const OldContainerFields& fields) {
    WriteRect(ar, fields.panel_rect);
    WriteRect(ar, fields.structure_rect);
    if (version > 27) {
        WritePoint(ar, fields.panel_scroll);
        WritePoint(ar, fields.structure_scroll);
    }
    if (version > 8) ar.WriteInt32(fields.open_views);
    if (version >= 48) ar.WriteString(fields.skin_name);
    if (version >= 50) {
        ar.WriteStringArray(fields.program_names);
        ar.WriteInt32(fields.current_program);
    }
}

}  // namespace kv::test

namespace kv::test {

void WriteDocumentHeader(Archive& ar, int v, const OldDocumentHeader& h) {
    ar.WriteInt32(v);
    if (v > 82) ar.WriteObjectList(h.embedded_files);
    if (v > 15 && v < 49) ar.WriteString(h.dropped_text_3);
    if (v > 20 && v < 48) {
        for (int block = 0; block < 3; ++block) {
            std::uint8_t bytes[60];
            // The blocks start at 0xA0, 0xA7 and 0xAE and end no higher than 0xE9, so no byte
            // wraps or is zero.
            for (int i = 0; i < 60; ++i) bytes[i] = static_cast<std::uint8_t>(0xA0 + block * 7 + i);
            ar.WriteBytes(bytes, sizeof bytes);
        }
    }
    ar.WriteString(h.description);
    if (v >= 9) ar.WriteFlag(h.header_flag);
    if (v > 19) ar.WriteFlag(h.edit_allowed);
    if (v > 44) ar.WriteFlag(h.private_copy);
    // Up to version 55 the header ends here, without even the has-skins value.
    if (v <= 55) return;
    ar.WriteString(h.plugin_id);
    if (v > 61) ar.WriteString(h.text2);
    // The gates follow the stored order, not rising versions: version 60 skips text 2 but still
    // writes flag 3, text 3 and the panel size.
    if (v > 57) {
        ar.WriteFlag(h.flag3);
        ar.WriteString(h.text3);
    }
    if (v > 63) ar.WriteFlag(h.can_mono);
    if (v > 56) {
        ar.WriteInt32(h.panel_width);
        ar.WriteInt32(h.panel_height);
    }
    if (v > 68) {
        ar.WriteInt32(h.plugin_flags);
        ar.WriteInt32(h.program_count);
    }
    if (v > 70) ar.WriteString(h.text4);
    if (v > 85) ar.WriteString(h.text5);
    if (v > 68 && v < 94400) ar.WriteString(h.dropped_text_17);
    if (v > 68) ar.WriteString(h.product);
    ar.WriteInt32(h.has_skins);
    // Calling an empty std::function throws, so without a skin block only the non-zero value is
    // written.
    if (h.has_skins != 0 && h.skin_block) h.skin_block(ar);
}

void WriteDocumentTrailer(Archive& ar, int version) {
    if (version > 10 && version < 16) ar.WriteString("dropped item 21");
}

void WriteEmptyContainer(Archive& ar, int version, std::string_view name) {
    WriteNewClassTag(ar, "CContainer", 95);
    WriteCugRecordStart(ar, version, 3, "BI3");
    // The empty plug list, which belongs between the two halves of the module record.
    ar.WriteCount(0);
    WriteCugRecordEnd(ar, version, name, 3, false, Rect{0, 0, 20, 20});
    if (version < 10)
        ar.WriteCount(0);
    else
        ar.WriteInt32(0);
    WriteContainerRecordEnd(ar, version, OldContainerFields{});
}

}  // namespace kv::test
