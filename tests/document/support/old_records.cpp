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

}  // namespace kv::test
