#include "tests/document/support/old_records.h"

namespace kv::test {

void WriteNewClassTag(Archive& ar, std::string_view class_name, std::uint16_t schema) {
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
    if (version < 29) ar.WriteString(name);
    ar.WriteUInt16(0);  // no partner
}

void WriteLineRecordStart(Archive& ar, int version, std::int32_t type_index, std::string_view type_id) {
    if (version > 36) WriteDocObRecord(ar, version, type_index, type_id);
}

void WriteClassReference(Archive& ar, std::uint16_t index) { ar.WriteUInt16(static_cast<std::uint16_t>(0x8000 | index)); }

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
