#pragma once
// Writes records the way documents of older file versions stored them, for
// tests of the version gates. Each writer emits one record's fields only;
// WriteNewClassTag puts the class header of a first-seen class in front, so
// a record can be read through Archive::ReadObject. A stream built with
// WriteNewClassTag must not also use Archive::WriteObject (their object
// numbering would differ).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "document/archive/archive.h"
#include "document/archive/rect.h"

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

// The module (CUG) record in two halves, for the caller to write the plug
// list between them (a count, then the plugs). The start: from version 37
// the CDocOb record. The end: the name; up to version 7 the int32 type
// index; the disabled flag as a 16-bit word; from version 37 the rectangle.
void WriteCugRecordStart(Archive& ar, int version, std::int32_t type_index, std::string_view type_id);
void WriteCugRecordEnd(Archive& ar, int version, std::string_view name, std::int32_t type_index,
                       bool disabled, const Rect& rect);

// The plug (CPlug2) record without its wire list: the uint16 pin index and
// the value text. From version 36 the caller writes the wire list after it
// (WriteCount(0) for none).
void WritePlugRecord(Archive& ar, std::uint16_t pin_index, std::string_view value_text);

// The IO plug (CPlugIO2) record of an unwired, unpaired plug: up to
// version 28 the plug record, the direction and then the name; from 29
// the plug record, the name and then the direction; a null partner last.
// Wire lists (empty) from version 36.
void WritePlugIORecord(Archive& ar, int version, std::uint16_t pin_index, std::string_view value_text,
                       std::uint16_t direction, std::string_view name);

// The wire (CLine2) record without its two plug references: from version
// 37 the CDocOb record.
void WriteLineRecordStart(Archive& ar, int version, std::int32_t type_index, std::string_view type_id);

// References to a class or an object that the stream holds already, by its
// archive index (classes and objects count together from 1): an int16
// (0x8000 | index for a class) for indices up to 0x7FFE.
void WriteClassReference(Archive& ar, std::uint16_t index);
void WriteObjectReference(Archive& ar, std::uint16_t index);

// The fields of a container (CContainer) record after its children.
struct OldContainerFields {
    Rect panel_rect;
    Rect structure_rect;
    Point panel_scroll;
    Point structure_scroll;
    std::int32_t open_views = 0;
    std::string skin_name;
    std::vector<std::string> program_names;
    std::int32_t current_program = 0;
};

// The container record after its children: the panel and structure
// rectangles; from version 28 the two scroll positions; from 9 the open
// views; from 48 the skin's name; from 50 the program names (a string
// array) and the current program.
void WriteContainerRecordEnd(Archive& ar, int version, const OldContainerFields& fields);

}  // namespace kv::test

namespace kv::test {

// The document file's header fields (the items between the version and the
// root) with values that differ from the document's defaults, and the
// dropped items filled with texts of their own, so a reader that takes one
// for another reads a wrong value or fails.
struct OldDocumentHeader {
    std::vector<Serializable*> embedded_files;  // written from version 83 (an object list)
    std::string dropped_text_3 = "dropped item 3";
    std::string description = "Description";
    bool header_flag = true;
    bool edit_allowed = false;
    bool private_copy = true;
    std::string plugin_id = "AbCd";
    std::string text2 = "Text 2";
    bool flag3 = true;
    std::string text3 = "Text 3";
    bool can_mono = false;
    std::int32_t panel_width = 300;
    std::int32_t panel_height = 200;
    std::int32_t plugin_flags = 3;
    std::int32_t program_count = 77;
    std::string text4 = "Text 4";
    std::string text5 = "Text 5";
    std::string dropped_text_17 = "dropped item 17";
    std::string product = "Product";
    // Non-zero: the has-skins value; the writer then writes the skin block.
    std::int32_t has_skins = 0;
    std::function<void(Archive&)> skin_block;
};

// The document file up to the root: the int32 version and every header
// item its version stores (embedded files from 83; the dropped string for
// 15 < v < 49 and the three dropped 60-byte blocks for 20 < v < 48; the
// description; the header flag from 9, edit-allowed above 19, private-copy
// above 44; above 55 the identity block in stored order: id, text 2 above
// 61, flag 3 and text 3 above 57, can-mono above 63, the panel size above
// 56, flags and program count above 68, text 4 above 70, text 5 above 85,
// a dropped string for 68 < v < 94400, the product above 68, then
// has-skins and the skin block).
void WriteDocumentHeader(Archive& ar, int version, const OldDocumentHeader& header);
// What follows the root: a dropped string for 10 < v < 16.
void WriteDocumentTrailer(Archive& ar, int version);
// A root container record of that version with no plugs, no children and
// default container fields, its class written by name (class tag "CContainer"
// with schema 95): it must be the first class the stream names by tag
// after the header's objects, since no reference points back into it.
void WriteEmptyContainer(Archive& ar, int version, std::string_view name);

}  // namespace kv::test
