// The VST input and output units inside a real container engine, driven by
// a fake effect block by block: host audio through the patch, the copy or
// add choice, host MIDI to engine events at their offsets, the MIDI ring's
// limit, and the patch's MIDI back to the host with its offsets.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/core/engine_app.h"
#include "engine/registry/module_info.h"
#include "engine/registry/module_info_list.h"
#include "engine/vst_io/vst_io_host.h"
#include "tests/engine/support/test_engine_app.h"
#include "tests/engine/vst_io/vst_io_fixture.h"

namespace kv::test {
namespace {

// Host channels: one vector per channel, a pointer list over them.
struct HostChannels {
    HostChannels(int channels, int frames, float fill = 0.0f) :
        data(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames), fill)) {
        for (auto& c : data) pointers.push_back(c.data());
    }
    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};

std::vector<float> Noise(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> out(n);
    for (float& v : out) v = value(random);
    return out;
}

// ---- pins and types -----------------------------------------------------

TEST(VstIoPins, ListAsTheDocumentStoresThem) {
    struct Expected {
        const char* name;
        int32_t direction;
        int32_t datatype;
        const char* default_text;
        int32_t flags;
    };
    struct Case {
        const char* type;
        std::array<Expected, 2> pins;
    };
    const Case cases[] = {
        {"VST Input", {{{"MIDI Out", DR_OUT, DT_MIDI, "0", 0}, {"Audio", DR_OUT, DT_AUDIO, "", 0x8}}}},
        {"VST Output", {{{"MIDI In", DR_IN, DT_MIDI, "0", 0}, {"Audio", DR_IN, DT_AUDIO, "", 0x248}}}},
    };
    AttachModuleDatabase("/tmp/");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        std::unique_ptr<ug_base> unit(GetModuleDatabase()->CreateBuiltInUnit(c.type));
        ASSERT_NE(unit, nullptr) << "the built-in type makes no unit";
        std::vector<InterfaceObject> pins;
        unit->ListInterface(pins);
        ASSERT_EQ(pins.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(pins[i].GetName(), c.pins[i].name);
            EXPECT_EQ(pins[i].GetDirection(), c.pins[i].direction);
            EXPECT_EQ(pins[i].GetDatatype(), c.pins[i].datatype);
            EXPECT_EQ(pins[i].GetDefault(), c.pins[i].default_text);
            EXPECT_EQ(pins[i].GetFlags(), c.pins[i].flags);
            EXPECT_EQ(pins[i].GetEnumList(), "");
            EXPECT_EQ(pins[i].GetNotes(), "");
        }
        // The clone of a unit is of the same kind.
        std::unique_ptr<ug_base> made(unit->Create());
        EXPECT_EQ(typeid(*made), typeid(*unit));
    }
    std::unique_ptr<ug_base> out(GetModuleDatabase()->CreateBuiltInUnit("VST Output"));
    EXPECT_TRUE(out->m_flags & UGF_NO_PROPAGATE);
    ReleaseModuleDatabase();
}

// The application of the plug-in leads the units to the effect.
TEST(VstIoHostLookup, FindsTheEffectThroughTheApplication) {
    struct EffectApp : TestEngineApp, VstIoHostSource {
        VstIoHost* GetVstIoHost() override { return &effect; }
        FakeEffect effect;
    };
    EffectApp app;
    KvAudioMaster with_effect(&app);
    EXPECT_EQ(FindVstIoHost(&with_effect), &app.effect);
    TestEngineApp plain;
    KvAudioMaster without_effect(&plain);
    EXPECT_EQ(FindVstIoHost(&without_effect), nullptr);
    KvAudioMaster no_app(nullptr);
    EXPECT_EQ(FindVstIoHost(&no_app), nullptr);
    EXPECT_EQ(FindVstIoHost(nullptr), nullptr);
}

// ---- audio ----------------------------------------------------------------

// Host blocks of 100 in sub-blocks of 128 run spans 100 | 28 72 | 56 44 ...:
// each span moves the host pointers on, so the whole block arrives in order.
// Channel 0 goes straight across, channel 1 through a unit of the patch,
// channel 2 crosses over to output 3 and output 2 has no source.
TEST(VstIoAudio, PassesHostInputThroughThePatchSampleExactly) {
    FakeEffect effect;
    ContainerEngine engine(512);
    ASSERT_EQ(engine.master.SubBlockSize(), 128);
    auto* in = AddVstIo<ug_vst_in>(engine, &effect, 4);
    auto* out = AddVstIo<ug_vst_out>(engine, &effect, 4);
    auto* relay = engine.Add<Relay>(IOF_NO_POLY);
    ug_base::Connect(in->GetPlug(1), out->GetPlug(1));
    ug_base::Connect(in->GetPlug(2), relay->GetPlug(Relay::PN_IN));
    ug_base::Connect(relay->GetPlug(Relay::PN_OUT), out->GetPlug(2));
    ug_base::Connect(in->GetPlug(3), out->GetPlug(4));
    engine.Build();
    engine.Start();
    ASSERT_EQ(effect.m_in, in);
    ASSERT_EQ(effect.m_out, out);
    EXPECT_EQ(in->ChannelCount(), 4);
    EXPECT_EQ(out->ChannelCount(), 4);

    constexpr int kFrames = 100;
    for (int block = 0; block < 7; ++block) {
        SCOPED_TRACE("block " + std::to_string(block));
        HostChannels host_in(4, kFrames);
        for (size_t c = 0; c < 4; ++c) {
            host_in.data[c] = Noise(kFrames, static_cast<uint32_t>(10 * block) + static_cast<uint32_t>(c));
            host_in.pointers[c] = host_in.data[c].data();
        }
        HostChannels host_out(4, kFrames, 7.0f);  // stale contents the block must replace
        effect.Block(engine.master, host_in.pointers, host_out.pointers, kFrames);
        EXPECT_EQ(host_out.data[0], host_in.data[0]);
        EXPECT_EQ(host_out.data[1], host_in.data[1]);
        EXPECT_EQ(host_out.data[2], std::vector<float>(kFrames, 0.0f)) << "an output without source is silent";
        EXPECT_EQ(host_out.data[3], host_in.data[2]);
    }
}

// A host with fewer channels than the units have plugs, or null channel
// pointers: missing inputs read as silence, missing outputs are not written.
TEST(VstIoAudio, ChannelsTheHostLacksAreSilentOrLeftAlone) {
    FakeEffect effect;
    ContainerEngine engine(64);
    auto* in = AddVstIo<ug_vst_in>(engine, &effect, 3);
    auto* out = AddVstIo<ug_vst_out>(engine, &effect, 3);
    for (int k = 1; k <= 3; ++k) ug_base::Connect(in->GetPlug(k), out->GetPlug(k));
    engine.Build();
    engine.Start();
    HostChannels host_in(2, 64, 0.5f);
    host_in.pointers[1] = nullptr;
    HostChannels host_out(2, 64, 3.0f);
    effect.Block(engine.master, host_in.pointers, host_out.pointers, 64);
    EXPECT_EQ(host_out.data[0], std::vector<float>(64, 0.5f));
    EXPECT_EQ(host_out.data[1], std::vector<float>(64, 0.0f)) << "a null host input reads as silence";
    // No host buffers at all: nothing is read or written, nothing breaks.
    effect.Block(engine.master, {}, {}, 64);
    HostChannels one_out(1, 64, 2.0f);
    one_out.pointers.push_back(nullptr);
    effect.Block(engine.master, host_in.pointers, one_out.pointers, 64);
    EXPECT_EQ(one_out.data[0], std::vector<float>(64, 0.5f));
}

// The mode is latched by the first audio call after each resume: replacing
// copies, accumulating adds, and a later call of the other kind in the same
// run does not change it.
TEST(VstIoAudio, CopyOrAddIsChosenOnTheFirstCallAfterEachResume) {
    struct Case {
        bool first_accumulates;
        bool later_accumulates;
        bool adds;
    };
    const Case cases[] = {
        {false, false, false},
        {false, true, false},
        {true, true, true},
        {true, false, true},
    };
    FakeEffect effect;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "first " << (c.first_accumulates ? "process" : "processReplacing")
                                        << ", later " << (c.later_accumulates ? "process" : "processReplacing"));
        effect.Resume();
        ContainerEngine engine(32);
        auto* in = AddVstIo<ug_vst_in>(engine, &effect, 1);
        auto* out = AddVstIo<ug_vst_out>(engine, &effect, 1);
        ug_base::Connect(in->GetPlug(1), out->GetPlug(1));
        engine.Build();
        engine.Start();
        for (int block = 0; block < 3; ++block) {
            const bool accumulate = block == 0 ? c.first_accumulates : c.later_accumulates;
            const std::vector<float> input = Noise(40, static_cast<uint32_t>(block + 1));
            std::vector<float*> ins{const_cast<float*>(input.data())};
            HostChannels host_out(1, 40, 0.25f);
            effect.Block(engine.master, ins, host_out.pointers, 40, {}, accumulate);
            for (size_t i = 0; i < input.size(); ++i)
                ASSERT_EQ(host_out.data[0][i], c.adds ? 0.25f + input[i] : input[i])
                    << "block " << block << " at " << i;
        }
    }
}

// Open registers the units with the effect, close unregisters them; a unit
// deleted without closing does not leave the effect pointing at it.
TEST(VstIoUnits, RegisterWhileOpen) {
    FakeEffect effect;
    {
        ContainerEngine engine(64);
        auto* in = AddVstIo<ug_vst_in>(engine, &effect, 1);
        auto* out = AddVstIo<ug_vst_out>(engine, &effect, 1);
        EXPECT_EQ(effect.m_in, nullptr);
        engine.Build();
        engine.Start();
        EXPECT_EQ(effect.m_in, in);
        EXPECT_EQ(effect.m_out, out);
        in->Close();
        out->Close();
        EXPECT_EQ(effect.m_in, nullptr);
        EXPECT_EQ(effect.m_out, nullptr);
        in->Open();
        out->Open();
        EXPECT_EQ(effect.m_in, in);
    }
    EXPECT_EQ(effect.m_in, nullptr);
    EXPECT_EQ(effect.m_out, nullptr);
}

// ---- MIDI from the host ------------------------------------------------

// Host events become entries at the block's start plus their offsets; a
// negative offset counts as 0 and one past the block's end as its last
// sample. The receiving unit handles each as an engine event exactly at its
// time, spans (28 | 72 of a 100-frame block) notwithstanding.
TEST(VstIoMidi, HostEventsLandAtTheirOffsets) {
    FakeEffect effect;
    ContainerEngine engine(512);
    auto* in = AddVstIo<ug_vst_in>(engine, &effect, 0);
    auto* log = engine.Add<MidiEventLog>();
    ug_base::Connect(in->GetPlug(ug_vst_in::PN_MIDI_OUT), log->GetPlug(0));
    engine.Build();
    engine.Start();
    const std::vector<HostMidiEvent> first = {
        {0, MidiWord(0x90, 60, 100)}, {27, MidiWord(0x90, 61, 100)}, {28, MidiWord(0x80, 60, 0)},
        {28, MidiWord(0x80, 61, 0)},  {99, MidiWord(0xB0, 7, 64)},   {-5, MidiWord(0xC0, 3, 0)},
        {150, MidiWord(0xE0, 0, 64)},
    };
    effect.Block(engine.master, {}, {}, 100, first);
    effect.Block(engine.master, {}, {}, 100, first);  // spans 28 and 72
    const uint32_t expected_offsets[] = {0, 27, 28, 28, 99, 0, 99};
    ASSERT_EQ(log->m_seen.size(), 14u);
    for (size_t block = 0; block < 2; ++block) {
        // Entries of equal time keep their host order; the engine's events
        // come out in time order.
        std::vector<MidiEventLog::Seen> seen(log->m_seen.begin() + static_cast<long>(7 * block),
                                             log->m_seen.begin() + static_cast<long>(7 * block + 7));
        std::vector<std::pair<uint32_t, int32_t>> want;
        for (size_t i = 0; i < 7; ++i) want.emplace_back(100 * block + expected_offsets[i], first[i].message);
        std::stable_sort(want.begin(), want.end(), [](auto& a, auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < 7; ++i) {
            EXPECT_EQ(seen[i].time, want[i].first) << "block " << block << " event " << i;
            EXPECT_EQ(seen[i].handled_at, want[i].first) << "handled off its time";
            EXPECT_EQ(seen[i].message, want[i].second);
        }
    }
    EXPECT_EQ(in->DroppedMidiCount(), 0u);
}

// One block may bring at most 4,096 entries: the newest beyond them are
// dropped and counted, the kept ones all arrive unchanged (none written
// over), and the next block starts afresh.
TEST(VstIoMidi, RingHoldsFourThousandNinetySixEntriesPerBlockAndDropsTheNewest) {
    FakeEffect effect;
    ContainerEngine engine(512);
    auto* in = AddVstIo<ug_vst_in>(engine, &effect, 0);
    auto* log = engine.Add<MidiEventLog>(8192u);
    ug_base::Connect(in->GetPlug(ug_vst_in::PN_MIDI_OUT), log->GetPlug(0));
    engine.Build();
    engine.Start();
    ASSERT_EQ(ug_vst_in::kMidiCapacity, 4096);
    std::vector<HostMidiEvent> flood;
    for (int i = 0; i < 5000; ++i) flood.push_back({i % 256, 0xB0 | (i << 8)});
    effect.Block(engine.master, {}, {}, 256, flood);
    EXPECT_EQ(in->DroppedMidiCount(), 5000u - 4096u);
    ASSERT_EQ(log->m_seen.size(), 4096u);
    std::vector<int32_t> kept;
    for (const auto& s : log->m_seen) kept.push_back(s.message);
    std::sort(kept.begin(), kept.end());
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(kept[static_cast<size_t>(i)], 0xB0 | (i << 8)) << "entry " << i;

    log->m_seen.clear();
    const std::vector<HostMidiEvent> next = {{5, MidiWord(0x90, 1, 1)}, {6, MidiWord(0x90, 2, 2)}};
    effect.Block(engine.master, {}, {}, 256, next);
    ASSERT_EQ(log->m_seen.size(), 2u);
    EXPECT_EQ(log->m_seen[0].time, 256u + 5u);
    EXPECT_EQ(log->m_seen[1].message, MidiWord(0x90, 2, 2));
    EXPECT_EQ(in->DroppedMidiCount(), 5000u - 4096u);
}

// ---- MIDI to the host ----------------------------------------------------

// The patch's entries of a block reach the host after it with their offsets
// inside the block; one stamped at the block's end or later (written ahead
// of time) waits for its own block; program change and channel pressure
// carry 0xFF as data 2.
TEST(VstIoMidi, PatchMidiReachesTheHostWithItsOffsets) {
    FakeEffect effect;
    ContainerEngine engine(512);
    auto* out = AddVstIo<ug_vst_out>(engine, &effect, 0);
    auto* script = engine.Add<MidiScript>();
    script->m_lookahead = 1000;
    ug_base::Connect(script->GetPlug(0), out->GetPlug(ug_vst_out::PN_MIDI_IN));
    script->Send(0, MidiWord(0x90, 60, 100));
    script->Send(10, MidiWord(0x91, 61, 101));
    script->Send(99, MidiWord(0xC2, 5, 0x33));
    script->Send(100, MidiWord(0xD3, 77, 0x44));  // the next block's first sample
    script->Send(228, MidiWord(0x80, 60, 0));
    engine.Build();
    engine.Start();
    effect.Block(engine.master, {}, {}, 100);
    effect.Block(engine.master, {}, {}, 100);
    effect.Block(engine.master, {}, {}, 100);
    struct Want {
        int block;
        int32_t delta;
        std::array<uint8_t, 4> data;
    };
    const Want want[] = {
        {0, 0, {0x90, 60, 100, 0}}, {0, 10, {0x91, 61, 101, 0}}, {0, 99, {0xC2, 5, 0xFF, 0}},
        {1, 0, {0xD3, 77, 0xFF, 0}}, {2, 28, {0x80, 60, 0, 0}},
    };
    ASSERT_EQ(effect.m_sent.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        const auto& sent = effect.m_sent[i];
        EXPECT_EQ(sent.block, want[i].block) << i;
        EXPECT_EQ(sent.message.m_delta_frames, want[i].delta) << i;
        for (size_t b = 0; b < 4; ++b) EXPECT_EQ(sent.message.m_data[b], want[i].data[b]) << i << " byte " << b;
    }
}

// Host MIDI passed straight through the patch comes back in the same block
// at the same offsets, all 4,096 of a full block.
TEST(VstIoMidi, HostMidiThroughThePatchKeepsItsOffsets) {
    FakeEffect effect;
    ContainerEngine engine(512);
    auto* in = AddVstIo<ug_vst_in>(engine, &effect, 0);
    auto* out = AddVstIo<ug_vst_out>(engine, &effect, 0);
    ug_base::Connect(in->GetPlug(ug_vst_in::PN_MIDI_OUT), out->GetPlug(ug_vst_out::PN_MIDI_IN));
    engine.Build();
    engine.Start();
    const std::vector<HostMidiEvent> events = {{-3, MidiWord(0x90, 1, 2)}, {17, MidiWord(0x80, 1, 0)}};
    effect.Block(engine.master, {}, {}, 64, events);
    ASSERT_EQ(effect.m_sent.size(), 2u);
    EXPECT_EQ(effect.m_sent[0].message.m_delta_frames, 0);
    EXPECT_EQ(effect.m_sent[1].message.m_delta_frames, 17);
    EXPECT_EQ(effect.m_sent[1].message.m_data[0], 0x80);

    effect.m_sent.clear();
    std::vector<HostMidiEvent> full;
    for (int i = 0; i < ug_vst_in::kMidiCapacity; ++i) full.push_back({i / 64, MidiWord(0xB0, i % 128, i / 128)});
    effect.Block(engine.master, {}, {}, 64, full);
    ASSERT_EQ(effect.m_sent.size(), full.size());
    for (size_t i = 0; i < full.size(); ++i) {
        const auto& sent = effect.m_sent[i];
        ASSERT_EQ(sent.block, 1);
        ASSERT_EQ(sent.message.m_delta_frames, full[i].delta_frames) << i;
        ASSERT_EQ(sent.message.m_data[1], full[i].message >> 8 & 0xFF) << i;
        ASSERT_EQ(sent.message.m_data[2], full[i].message >> 16 & 0xFF) << i;
    }
}

// Without an effect (an engine of another application) the units stream
// silence and write nowhere.
TEST(VstIoUnits, WithoutAnEffectTheyRunQuietly) {
    ContainerEngine engine(64);
    auto* in = AddVstIo<ug_vst_in>(engine, nullptr, 1);
    auto* out = AddVstIo<ug_vst_out>(engine, nullptr, 1);
    auto* relay = engine.Add<Relay>(IOF_NO_POLY);
    ug_base::Connect(in->GetPlug(1), relay->GetPlug(Relay::PN_IN));
    ug_base::Connect(relay->GetPlug(Relay::PN_OUT), out->GetPlug(1));
    engine.Build();
    engine.Start();
    EXPECT_EQ(in->GetHost(), nullptr);
    engine.Run(200);
    EXPECT_EQ(out->CollectMidiForHost(200), 0);
    EXPECT_EQ(relay->GetPlug(Relay::PN_OUT)->GetSamplePtr()[5], 0.0f);
}

}  // namespace
}  // namespace kv::test
