/*
 * Checks the two kinds of buffer that units exchange data through: a block of float samples and a
 * ring of timed MIDI entries. A writer adds entries to the ring, and each reader walks it with an
 * index of its own, so several readers can share one ring without taking entries from each other.
 * How much the ring accepts is bounded either by a span clock it is given or, without one, by how
 * far it has been read. The last test runs a writer and a reader unit inside an engine, where
 * entries become events that are handled at their own sample times.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/core/midi_buffer.h"
#include "engine/core/samp_block.h"
#include "engine/core/uplug.h"
#include "tests/engine/support/test_engine.h"

using namespace kv;
using namespace kv::test;

TEST(USampBlock, NewBlocksAreZeroedAndSixteenByteAligned) {
    for (int size : {1, 3, 63, 64, 96, 100, 128, 1021}) {
        USampBlock block(size);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block.GetSamples()) % 16, 0u) << size;
        EXPECT_EQ(block.Size(), size);
        // The slack after the sub-block is there and zeroed as well.
        for (int i = 0; i < size + USampBlock::kSlackFloats; ++i) ASSERT_EQ(block.GetSamples()[i], 0.0f);
    }
}

TEST(USampBlock, FillSetAllAndSamples) {
    USampBlock block(16);
    // The arguments are start, count and value, so a count of 0 writes nothing, whatever the
    // value.
    block.Fill(10, 0, 3.0f);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(block.GetValue(i), 0.0f);
    // Covers indexes 2, 3 and 4; the neighbours 1 and 5 are checked to stay 0.
    block.Fill(2, 3, 0.5f);
    EXPECT_EQ(block.GetValue(1), 0.0f);
    EXPECT_EQ(block.GetValue(2), 0.5f);
    EXPECT_EQ(block.GetValue(4), 0.5f);
    EXPECT_EQ(block.GetValue(5), 0.0f);
    block.SetAll(-1.0f);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(block.GetValue(i), -1.0f);
    EXPECT_EQ(block.GetSamples()[16], 0.0f);  // slack untouched
    block.SetSample(7, 2.0f);
    EXPECT_EQ(block.GetValue(7), 2.0f);
}

TEST(UMidiBuffer, EveryReaderSeesTheEntriesWrittenSinceItStarted) {
    UMidiBuffer ring;
    midi_input first(&ring), second(&ring);
    EXPECT_TRUE(first.IsEmpty());
    ring.Add(1, 0x403C90);
    ring.Add(2, 0x003C80);
    ring.Add(3, 0x7F07B0);
    // The first reader drains the ring completely before the second starts, which still finds all
    // three entries.
    for (midi_input* r : {&first, &second}) {
        EXPECT_EQ(r->Peek().m_message, 0x403C90);
        std::vector<int32_t> got;
        while (!r->IsEmpty()) got.push_back(r->Next().m_message);
        EXPECT_EQ(got, (std::vector<int32_t>{0x403C90, 0x003C80, 0x7F07B0}));
        // Reading past the end is allowed and gives an entry with time 0 and message 0, so callers
        // need IsEmpty() to tell this from a real entry.
        const midi_buffer_entry none = r->Next();
        EXPECT_EQ(none.m_time, 0u);
        EXPECT_EQ(none.m_message, 0);
        EXPECT_EQ(r->Peek().m_message, 0);
    }
    // A reader given the ring now starts at its write index: nothing old is replayed.
    midi_input late(&ring);
    EXPECT_TRUE(late.IsEmpty());
    // A reader without a ring counts as empty. SetSource() places it at the write index, so it
    // skips the three entries already there and first sees the one with time 4.
    midi_input moved;
    EXPECT_TRUE(moved.IsEmpty());
    moved.SetSource(&ring);
    EXPECT_TRUE(moved.IsEmpty());
    ring.Add(4, 0x90);
    EXPECT_EQ(moved.Next().m_time, 4u);
}

TEST(UMidiBuffer, WriteIndexWrapsAtTheEnd) {
    UMidiBuffer ring;
    uint32_t span_clock = 0;
    ring.SetSpanClock(&span_clock);
    // The clock moves on after entries 99, 199 and 299, which spreads the 399 adds over four clock
    // values.
    for (int i = 0; i < 399; ++i) {
        ASSERT_TRUE(ring.Add(static_cast<uint32_t>(i), i));
        if (i % 100 == 99) span_clock += 100;
    }
    ASSERT_EQ(ring.WriteIndex(), 399);
    midi_input reader(&ring);
    EXPECT_EQ(reader.Index(), 399);
    span_clock += 100;
    ring.Add(1000, 0x90);
    // The entry went into slot 399, the last of 400, so the write index goes from 399 to 0. The
    // reader has to wrap the same way, or it would not find itself level with the writer again.
    EXPECT_EQ(ring.WriteIndex(), 0);
    EXPECT_EQ(reader.Next().m_time, 1000u);
    EXPECT_EQ(reader.Index(), 0);
    EXPECT_EQ(ring.ReadIndex(), 0);
    EXPECT_TRUE(reader.IsEmpty());
}

TEST(UMidiBuffer, AFullSpanDropsTheSurplusInsteadOfReadingAsEmpty) {
    UMidiBuffer ring;
    uint32_t span_clock = 0;
    ring.SetSpanClock(&span_clock);
    midi_input reader(&ring);
    int taken = 0;
    // The span clock stays at 0 throughout; the entry times, which run up to 449, do not open a
    // new span. One slot of the 400 has to stay free, because a full lap would bring the write
    // index back to the reader's index and look empty.
    for (int i = 0; i < 450; ++i) taken += ring.Add(static_cast<uint32_t>(i), i) ? 1 : 0;
    EXPECT_EQ(taken, 399);
    int read = 0;
    while (!reader.IsEmpty()) {
        // Messages 0 to 398 come back in order, so what is dropped is the newest surplus, not the
        // oldest entries.
        EXPECT_EQ(reader.Next().m_message, read);
        ++read;
    }
    EXPECT_EQ(read, 399);
    // The next span takes entries again.
    span_clock = 96;
    EXPECT_TRUE(ring.Add(500, 1));
    EXPECT_EQ(reader.Next().m_time, 500u);
}

TEST(UMidiBuffer, ARingOutsideAnEngineNeverOverwritesItsReadPosition) {
    UMidiBuffer ring;
    midi_input reader(&ring);
    int taken = 0;
    // No span clock is set here, so the limit comes from the read position alone.
    for (int i = 0; i < 450; ++i) taken += ring.Add(static_cast<uint32_t>(i), i) ? 1 : 0;
    EXPECT_EQ(taken, 399);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(reader.Next().m_message, i);
    taken = 0;
    for (int i = 0; i < 450; ++i) taken += ring.Add(static_cast<uint32_t>(i), 1000 + i) ? 1 : 0;
    // Reading 100 entries freed exactly 100 slots. The ring then holds 299 old entries and 100 new
    // ones, the 399 counted below.
    EXPECT_EQ(taken, 100);
    int read = 0;
    while (!reader.IsEmpty()) {
        reader.Next();
        ++read;
    }
    EXPECT_EQ(read, 399);
}

TEST(UMidiBuffer, SharedEmptyBufferStaysEmpty) {
    UMidiBuffer& empty = UMidiBuffer::SharedEmpty();
    midi_input reader(&empty);
    // The shared buffer refuses the entry and its write index stays at 0, so nothing can show up
    // for others that read it.
    EXPECT_FALSE(empty.Add(1, 0x90));
    EXPECT_TRUE(reader.IsEmpty());
    EXPECT_EQ(reader.Next().m_message, 0);
    EXPECT_EQ(empty.WriteIndex(), 0);
    midi_input none;
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(none.Next().m_message, 0);
}

namespace {

// Writes MIDI entries at given offsets of each span and wakes its receivers.
class MidiWriter : public TestUnit {
public:
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(nullptr, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0, "");
    }
    void Open() override {
        SET_PROCESS(&MidiWriter::Write);
        ug_base::Open();
    }
    void Write(int, int n) {
        // Returns before WakeReceivers(), so a silent writer leaves an idle reader asleep.
        if (m_count == 0) return;
        UMidiBuffer* ring = GetPlug(0)->GetMidiBuffer();
        // Multiplying before dividing keeps the integer offsets spread over the span: 4 entries in
        // 64 samples land at 0, 16, 32 and 48.
        for (int i = 0; i < m_count; ++i) ring->Add(m_clock + static_cast<uint32_t>(i * n / m_count), 0x403C90 + i);
        GetPlug(0)->WakeReceivers();
    }
    int m_count = 0;
};

class MidiReader : public TestUnit {
public:
    MidiReader() { UseOwnProcessBlock(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(nullptr, "MIDI In", DR_IN, DT_MIDI, "", "", 0, "");
    }
    void Open() override {
        SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
        ug_base::Open();
    }
    // The entries written this span become events first, so each is acted
    // on at its own time; with nothing to do the unit leaves the list.
    void ProcessBlock(int sample_frames) override {
        // Has to come before the base call, which works through the queued events; entries queued
        // after it would miss their time in this span.
        QueueMidiEvents(GetPlug(0)->GetMidiReader(), -1, 0);
        ug_base::ProcessBlock(sample_frames);
    }
    void HandleEvent(ug_event* e) override {
        if (e->m_type == UET_MIDI) got.push_back({e->m_time, m_clock});
        ug_base::HandleEvent(e);
    }
    std::vector<std::pair<uint32_t, uint32_t>> got;  // entry time, clock when handled
};

}  // namespace

TEST(UMidiBuffer, ReadersActOnEntriesAtTheirTimeThroughTheEngine) {
    TestEngine engine(64);
    auto* writer = engine.Add<MidiWriter>();
    auto* reader = engine.Add<MidiReader>();
    // Higher sort orders run first, so the writer fills the ring before the reader looks at it in
    // the same span.
    writer->m_sort_order = 10;
    writer->GetPlug(0)->CreateBuffer();
    reader->GetPlug(0)->CreateBuffer();
    ug_base::Connect(writer->GetPlug(0), reader->GetPlug(0));
    engine.Start();
    engine.Run(64);
    EXPECT_FALSE(engine.master.IsListed(reader));  // nothing to read: idle
    writer->m_count = 4;
    engine.Run(64);
    writer->m_count = 0;
    engine.Run(64);
    ASSERT_EQ(reader->got.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        // The second span starts at clock 64, which gives 64, 80, 96 and 112. Both halves of the
        // pair must match: the entry's time and the unit's clock on handling it.
        const uint32_t t = 64 + static_cast<uint32_t>(i * 16);
        EXPECT_EQ(reader->got[static_cast<size_t>(i)], std::make_pair(t, t));
    }
    // A connection made later starts at the writer's current position.
    auto* late = engine.Add<MidiReader>();
    late->GetPlug(0)->CreateBuffer();
    ug_base::Connect(writer->GetPlug(0), late->GetPlug(0));
    EXPECT_TRUE(late->GetPlug(0)->GetMidiReader()->IsEmpty());
}
