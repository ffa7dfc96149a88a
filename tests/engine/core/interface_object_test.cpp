/*
 * Checks how pins are described and how their values are stored. The numeric codes for directions,
 * datatypes, flags and event types are pinned to fixed values, since stored data depends on them.
 * An InterfaceObject adjusts its flags from direction and datatype when built, and its copies must
 * outlive the original. An sVariable allocates storage to suit a datatype, parses a text into it
 * and frees it again, so each reader of its untyped pointer has to cast to the type that datatype
 * uses.
 */
#include "engine/core/interface_object.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/samp_block.h"
#include "engine/core/ug_base.h"
#include "engine/core/ug_event.h"
#include "engine/core/uplug.h"

using namespace kv;

// Documents, engine plugs and module plug-ins store these numbers.
TEST(SharedCodes, NumberingIsFixed) {
    // Each pair holds a constant and the number it must keep. Numbers without a constant here,
    // such as event types 13, 16 and 17, are not checked.
    const std::pair<int32_t, int32_t> codes[] = {
        {DR_IN, 0},           {DR_OUT, 1},          {DR_CONTAINER_IO, 2},      {DR_PARAMETER, 3},
        {DT_ENUM, 0},         {DT_TEXT, 1},         {DT_MIDI, 2},              {DT_DOUBLE, 3},
        {DT_BOOL, 4},         {DT_AUDIO, 5},        {DT_FLOAT, 6},             {DT_NORMALISED, 7},
        {ST_STOP, 0},         {ST_ONE_OFF, 1},      {ST_RUN, 2},
        {IOF_IGNORE_PROGRAM_CHANGE, 0x2}, {IOF_RENAMEABLE, 0x4}, {IOF_AUTODUPLICATE, 0x8},
        {IOF_FILENAME, 0x10}, {IOF_VALUE_OUTPUT, 0x20}, {IOF_DYNAMIC, 0x40},   {IOF_MULTI_INPUT, 0x80},
        {IOF_HIDE_UNCONNECTED, 0x100}, {IOF_NO_POLY, 0x200},
        {PF_POLY_INPUT, 0x2}, {PF_WALKED, 0x4},     {PF_MULTI_INPUT, 0x10},    {PF_RESEND, 0x20},
        {PF_OWNS_BUFFER, 0x40},
        {UGF_IO_UNIT, 0x1},   {UGF_POLYPHONIC, 0x4}, {UGF_UPSTREAM_MARK, 0x8}, {UGF_DOWNSTREAM_MARK, 0x10},
        {UGF_VOICE_AWAKE, 0x20}, {UGF_NO_PROPAGATE, 0x40}, {UGF_SLEEPING, 0x80}, {UGF_OPEN, 0x100},
        {UGF_NEVER_SLEEP, 0x200}, {UGF_CLONE, 0x800}, {UGF_DEBUG, 0x1000},  {UGF_SORT_EARLY, 0x2000},
        {UET_STAT_CHANGE, 0}, {UET_SUSPEND, 1},     {UET_MIDI, 2},             {UET_RUN_FUNCTION, 3},
        {UET_IO_FUNC, 4},     {UET_UI_NOTIFY, 5},   {UET_PROG_CHANGE, 6},      {UET_NOTE_ON, 7},
        {UET_NOTE_OFF, 8},    {UET_NOTE_RETRIGGER, 9}, {UET_PITCH_BEND, 10},   {UET_CHANNEL_PRESSURE, 11},
        {UET_GLIDE_TARGET, 12}, {UET_DRUM_TRIGGER, 14}, {UET_MIDI_CONTROLLER, 15}, {UET_FEEDBACK_STATE, 18},
    };
    for (size_t i = 0; i < std::size(codes); ++i) EXPECT_EQ(codes[i].first, codes[i].second) << "entry " << i;
    // The mask combines IOF_AUTODUPLICATE (0x8) and IOF_DYNAMIC (0x40).
    EXPECT_EQ(IOF_DOCUMENT_MADE_MASK, 0x48);
}

TEST(InterfaceObject, AudioInputsGainFlagOneUnlessNoPoly) {
    struct Case {
        int32_t direction, type, flags, expected;
    };
    // Flag 0x1 is added to the flags given, not put in their place: 0x80 becomes 0x81 and 0x10000
    // becomes 0x10001. With IOF_NO_POLY (0x200) the flags stay as they are.
    const Case cases[] = {
        {DR_IN, DT_AUDIO, 0, 0x1},        {DR_IN, DT_AUDIO, 0x200, 0x200}, {DR_IN, DT_AUDIO, 0x1, 0x1},
        {DR_IN, DT_AUDIO, 0x80, 0x81},    {DR_OUT, DT_AUDIO, 0, 0},        {DR_IN, DT_FLOAT, 0, 0},
        {DR_PARAMETER, DT_AUDIO, 0, 0},   {DR_IN, DT_AUDIO, 0x10000, 0x10001},
    };
    for (const Case& c : cases) {
        InterfaceObject pin(nullptr, "P", c.direction, c.type, "0", "", c.flags, "");
        EXPECT_EQ(pin.GetFlags(), c.expected) << c.direction << "/" << c.type << "/" << c.flags;
        // Depends on IOF_NO_POLY alone, so it also holds for the output and DT_FLOAT cases, which
        // do not have flag 0x1.
        EXPECT_EQ(pin.IsPolyInput(), (c.expected & IOF_NO_POLY) == 0);
    }
}

TEST(InterfaceObject, FieldsAndCopies) {
    float value = 0.0f;
    float* buffer = nullptr;
    auto source = std::make_unique<InterfaceObject>(&value, "Cutoff", DR_IN, DT_AUDIO, "5", "100,0,10,0", 0,
                                                    "Filter cutoff", &buffer);
    InterfaceObject copy;
    EXPECT_EQ(copy.GetDirection(), DR_IN);
    EXPECT_EQ(copy.GetDatatype(), DT_ENUM);
    EXPECT_EQ(copy.GetFlags(), 0);
    EXPECT_TRUE(copy.GetName().empty() && copy.GetDefault().empty() && copy.GetEnumList().empty() &&
                copy.GetNotes().empty());
    copy.CopyFrom(*source);
    std::vector<InterfaceObject> grown(3);
    grown[2] = *source;
    // The source is destroyed before the copies are read, so their texts must not refer to its
    // storage. The variable and buffer addresses are copied as plain pointers, and both copies
    // point at the same value and buffer.
    source.reset();
    for (const InterfaceObject* p : {&copy, &grown[2]}) {
        EXPECT_EQ(p->GetName(), "Cutoff");
        EXPECT_EQ(p->GetDefault(), "5");
        EXPECT_EQ(p->GetEnumList(), "100,0,10,0");
        EXPECT_EQ(p->GetNotes(), "Filter cutoff");
        EXPECT_EQ(p->GetVariable(), &value);
        EXPECT_EQ(p->m_buffer_address, &buffer);
        EXPECT_EQ(p->GetDatatype(), DT_AUDIO);
        EXPECT_EQ(p->GetFlags(), 0x1);
    }
}

TEST(SVariable, StorageAndValueTextsByDatatype) {
    struct Case {
        int32_t type;
        const char* text;
    };
    sVariable e, t, d, b, a, f, m;
    e.Allocate(DT_ENUM, 0);
    t.Allocate(DT_TEXT, 0);
    d.Allocate(DT_DOUBLE, 0);
    b.Allocate(DT_BOOL, 0);
    // The second argument is the block length in samples and matters for audio; the other
    // datatypes pass 0.
    a.Allocate(DT_AUDIO, 32);
    f.Allocate(DT_FLOAT, 0);
    m.Allocate(DT_MIDI, 0);
    // DT_MIDI gets no storage, so SetFromText() and Free() below must cope with a null pointer.
    EXPECT_EQ(m.m_variable, nullptr);
    EXPECT_EQ(*static_cast<int16_t*>(e.m_variable), 0);
    EXPECT_TRUE(static_cast<std::string*>(t.m_variable)->empty());
    // Leading blanks are skipped and parsing stops at the first character that is not part of the
    // number, which gives -12.
    e.SetFromText(" -12 items");
    t.SetFromText("a file.wav");
    d.SetFromText("3.75");
    b.SetFromText("0");
    a.SetFromText("2.5");
    f.SetFromText("-1e-2");
    m.SetFromText("5");
    EXPECT_EQ(*static_cast<int16_t*>(e.m_variable), -12);
    EXPECT_EQ(*static_cast<std::string*>(t.m_variable), "a file.wav");
    EXPECT_EQ(*static_cast<double*>(d.m_variable), 3.75);
    EXPECT_FALSE(*static_cast<bool*>(b.m_variable));
    // Any nonzero number is meant to read as true, not just 1; -1 stands for that case.
    b.SetFromText("-1");
    EXPECT_TRUE(*static_cast<bool*>(b.m_variable));
    auto* block = static_cast<USampBlock*>(a.m_variable);
    ASSERT_EQ(block->Size(), 32);
    // Audio texts are scaled by a tenth, so "2.5" fills all 32 samples with 0.25. The DT_FLOAT
    // text below is stored unscaled.
    for (int i = 0; i < 32; ++i) EXPECT_EQ(block->GetValue(i), 0.25f);
    EXPECT_EQ(*static_cast<float*>(f.m_variable), -0.01f);
    for (sVariable* v : {&e, &t, &d, &b, &a, &f, &m}) {
        // Free() also resets the pointer to null, so a freed variable cannot be mistaken for one
        // that still has storage.
        v->Free();
        EXPECT_EQ(v->m_variable, nullptr);
    }
}
