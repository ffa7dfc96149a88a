// vst_event_list: the x86-64 VstEvents layout it hands over, its fixed
// capacity with the drop-newest rule, and reuse without allocation.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <new>

#include "platform/vst2/vst_event_list.h"

// Counts allocations made on this thread while a test window is open.
namespace {
// Per thread, so allocations by other threads of the test program do not disturb the count.
thread_local bool t_counting = false;
thread_local long t_allocations = 0;
}  // namespace

// Replaces the global operator for the whole program this file is linked into. Size 0 is raised to
// 1 because malloc(0) may return null, while operator new must give a valid pointer or throw.
void* operator new(size_t size) {
    if (t_counting) ++t_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Forwards to the single form, so an array allocation is counted once.
void* operator new[](size_t size) { return operator new(size); }
// The delete forms must be replaced together with new, since the memory comes from malloc and has
// to go back through free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace kv::vst2 {
namespace {

// Counts from construction to the end of the scope. The counter is shared and starts again at 0,
// so windows must not be nested.
struct AllocationWindow {
    AllocationWindow() {
        t_allocations = 0;
        t_counting = true;
    }
    ~AllocationWindow() { t_counting = false; }
    long Count() const { return t_allocations; }
};

// The i-th pointer of a record, read past the two declared slots the way a
// receiver reads it.
const VstEvent* Slot(const VstEvents* record, int i) {
    const VstEvent* p = nullptr;
    // The pointer is copied out by its byte offset, because indexing past the two declared slots
    // would be undefined. Slot 2, for example, lies at 16 + 2 * 8 = 32.
    std::memcpy(&p, reinterpret_cast<const unsigned char*>(record) + offsetof(VstEvents, events) + i * sizeof p,
                sizeof p);
    return p;
}

VstMidiEvent Note(int32_t delta, uint8_t key) {
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.byteSize = 24;
    e.deltaFrames = delta;
    e.midiData[0] = char(0x90);
    e.midiData[1] = char(key);
    e.midiData[2] = 100;
    return e;
}

TEST(VstEventList, HandsOverTheX86_64Layout) {
    // Read at fixed byte offsets and not through the struct, so a changed declaration cannot hide
    // a changed layout: the count at 0, four bytes of padding, the reserved field at 8, the
    // pointers from 16 on.
    vst_event_list list(8);
    list.Add(Note(3, 60));
    list.Add(Note(17, 64));
    const auto* bytes = reinterpret_cast<const unsigned char*>(list.Events());
    int32_t num = 0;
    // Starts at -1 so that the expected 0 must have been read from the record.
    int64_t reserved = -1;
    const VstEvent* p0 = nullptr;
    const VstEvent* p1 = nullptr;
    std::memcpy(&num, bytes + 0, 4);
    std::memcpy(&reserved, bytes + 8, 8);
    std::memcpy(&p0, bytes + 16, 8);
    std::memcpy(&p1, bytes + 24, 8);
    EXPECT_EQ(num, 2);
    EXPECT_EQ(reserved, 0);
    ASSERT_NE(p0, nullptr);
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(p0->type, kVstMidiType);
    EXPECT_EQ(p0->deltaFrames, 3);
    EXPECT_EQ(p1->deltaFrames, 17);
    EXPECT_EQ(uint8_t(reinterpret_cast<const VstMidiEvent*>(p1)->midiData[1]), 64);
}

TEST(VstEventList, AddMidiFillsTheRecord) {
    vst_event_list list(2);
    // Bytes with the high bit set show that data is stored as given, without masking to 7 bits.
    ASSERT_TRUE(list.AddMidi(12, 0xC3, 0x0C, 0xFF));
    VstMidiEvent e = list.MidiAt(0);
    EXPECT_EQ(e.type, kVstMidiType);
    EXPECT_EQ(e.byteSize, 24);
    EXPECT_EQ(e.deltaFrames, 12);
    EXPECT_EQ(e.flags, 0);
    EXPECT_EQ(e.noteLength, 0);
    EXPECT_EQ(e.noteOffset, 0);
    EXPECT_EQ(uint8_t(e.midiData[0]), 0xC3);
    EXPECT_EQ(uint8_t(e.midiData[1]), 0x0C);
    EXPECT_EQ(uint8_t(e.midiData[2]), 0xFF);
    EXPECT_EQ(e.midiData[3], 0);
    EXPECT_EQ(e.detune, 0);
    EXPECT_EQ(e.noteOffVelocity, 0);
}

TEST(VstEventList, FullListDropsTheNewestAndCountsThem) {
    vst_event_list list(4);
    // Events 0 to 3 are taken, 4 and 5 are refused with false.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(list.Add(Note(i, uint8_t(60 + i))), i < 4);
    ASSERT_EQ(list.Size(), 4);
    EXPECT_EQ(list.Events()->numEvents, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Slot(list.Events(), i)->deltaFrames, i);
    EXPECT_EQ(list.Dropped(), 2u);
    // Answers the count and sets it back to 0, whereas Dropped() just reads it.
    EXPECT_EQ(list.TakeDropped(), 2u);
    EXPECT_EQ(list.Dropped(), 0u);
}

TEST(VstEventList, SteadyStateBlocksNeverAllocate) {
    vst_event_list list(64);
    const VstEvents* record = list.Events();
    AllocationWindow window;
    for (int block = 0; block < 1000; ++block) {
        list.Clear();
        // Six more than fit, so the path that drops events must not allocate either.
        for (int i = 0; i < 70; ++i) list.AddMidi(i, 0x90, uint8_t(i), 1);
        ASSERT_EQ(list.Events()->numEvents, 64);
    }
    EXPECT_EQ(window.Count(), 0);
    EXPECT_EQ(list.Events(), record);
    // 6 dropped in each of 1000 blocks. Clear empties the list but leaves this count running.
    EXPECT_EQ(list.TakeDropped(), 6000u);
}

TEST(VstEventList, ClearEmptiesAndKeepsTheSlots) {
    vst_event_list list(3);
    list.Add(Note(1, 60));
    const VstEvent* slot0 = list.Events()->events[0];
    list.Clear();
    EXPECT_TRUE(list.Empty());
    EXPECT_EQ(list.Events()->numEvents, 0);
    list.Add(Note(9, 61));
    EXPECT_EQ(list.Events()->events[0], slot0);
    // Read through the pointer taken before Clear: the slot was filled again in place.
    EXPECT_EQ(slot0->deltaFrames, 9);
}

TEST(VstEventList, ReserveGrowsAndKeepsEventsInOrder) {
    vst_event_list list(2);
    list.Add(Note(5, 60));
    list.Add(Note(6, 61));
    EXPECT_FALSE(list.Add(Note(7, 62)));
    // Growing keeps the two stored events, but the one refused before is lost.
    list.Reserve(100);
    EXPECT_EQ(list.Capacity(), 100);
    ASSERT_EQ(list.Size(), 2);
    EXPECT_EQ(list.Events()->numEvents, 2);
    EXPECT_EQ(list.Events()->events[0]->deltaFrames, 5);
    EXPECT_EQ(list.Events()->events[1]->deltaFrames, 6);
    for (int i = 0; i < 98; ++i) EXPECT_TRUE(list.Add(Note(i, 1)));
    // 2 old events and 98 new ones fill slots 0 to 99, so the last slot holds the event with delta
    // 97.
    EXPECT_EQ(Slot(list.Events(), 99)->deltaFrames, 97);
    // A smaller request does not shrink the list, and one above the maximum is cut to it.
    list.Reserve(10);
    EXPECT_EQ(list.Capacity(), 100);
    list.Reserve(vst_event_list::kMaxCapacity + 5);
    EXPECT_EQ(list.Capacity(), vst_event_list::kMaxCapacity);
}

TEST(VstEventList, NonPositiveCapacityStillHoldsOneEvent) {
    vst_event_list list(0);
    EXPECT_EQ(list.Capacity(), 1);
    EXPECT_TRUE(list.Add(Note(0, 60)));
    EXPECT_FALSE(list.Add(Note(0, 61)));
}

}  // namespace
}  // namespace kv::vst2
