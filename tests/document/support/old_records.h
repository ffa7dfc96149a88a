#pragma once
// Writes records the way documents of older file versions stored them, for
// tests of the version gates. Each writer emits one record's fields only;
// WriteNewClassTag puts the class header of a first-seen class in front, so
// a record can be read through Archive::ReadObject. A stream built with
// WriteNewClassTag must not also use Archive::WriteObject (their object
// numbering would differ).
#include <cstdint>
#include <string_view>

#include "document/archive.h"
#include "document/rect.h"

namespace kv::test {

// The tag of an object whose class has not appeared yet: 0xFFFF, the
// schema, the name's length and the name.
void WriteNewClassTag(Archive& ar, std::string_view class_name, std::uint16_t schema);

// The CDocOb record: up to version 7 nothing; 8..78 the int32 type index;
// from 79 the type identifier; below 59 a null reference (the old parent)
// after it.
void WriteDocObRecord(Archive& ar, int version, std::int32_t type_index, std::string_view type_id);

// The CGraphicObject record: from version 8 the int32 identifier, then a
// null reference (the old parent) and the rectangle.
void WriteGraphicObjectRecord(Archive& ar, int version, std::int32_t id, const Rect& rect);

}  // namespace kv::test
