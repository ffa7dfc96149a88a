#include "engine/core/kv_audio_master.h"

#include <gtest/gtest.h>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/samp_block.h"
#include "engine/core/uplug.h"
#include "platform/vst2/vst_time_info.h"
#include "tests/engine/support/test_engine.h"
#include "tests/engine/support/test_units.h"

using namespace kv;
using namespace kv::test;

namespace {

struct Span {
    const ug_base* unit;
    uint32_t clock;
    int offset;
    int frames;
    bool operator==(const Span&) const = default;
};

// Logs every routine call and every GUI request it receives.
class Recorder : public TestUnit {
public:
    explicit Recorder(std::vector<Span>* log = nullptr, int32_t sort_order = 0) : m_log(log) {
        m_sort_order = sort_order;
    }
    void Open() override {
        SET_PROCESS(&Recorder::Record);
        ug_base::Open();
        if (m_on_open) m_on_open(this);
    }
    void Record(int offset, int n) {
        if (m_log) m_log->push_back({this, m_clock, offset, n});
        if (m_on_process) m_on_process(this);
        if (m_query_time) m_time = m_master->GetTimeInfo(m_query_flags);
    }
    void OnUiNotify(int32_t code, int32_t value) override {
        notes.push_back({code, value, m_clock, m_master->SampleClock()});
    }
    struct Note {
        int32_t code, value;
        uint32_t unit_clock, master_clock;
        bool operator==(const Note&) const = default;
    };
    std::vector<Span>* m_log;
    std::function<void(Recorder*)> m_on_process;
    std::function<void(Recorder*)> m_on_open;
    std::vector<Note> notes;
    bool m_query_time = false;
    int32_t m_query_flags = 0;
    vst2::VstTimeInfo* m_time = nullptr;
};

}  // namespace

TEST(KvAudioMaster, SubBlockSizeRule) {
    const std::pair<int, int> cases[] = {{1, 1},     {64, 64},     {95, 95},   {96, 96},     {97, 97},
                                         {100, 100}, {128, 128},   {256, 128}, {441, 63},    {480, 96},
                                         {512, 128}, {735, 105},   {882, 98},  {1000, 100},  {1021, 1021},
                                         {1031, 1031}, {4096, 128}};
    for (auto [n, expected] : cases) EXPECT_EQ(KvAudioMaster::SubBlockSizeFor(n, 512), expected) << n;
}

TEST(KvAudioMaster, HostBlockBelowOneKeepsThePreviousSubBlockSize) {
    KvAudioMaster master(nullptr);
    EXPECT_EQ(master.SubBlockSize(), 512);
    master.CalcSubBlockSize(0);
    EXPECT_EQ(master.SubBlockSize(), 512);
    master.CalcSubBlockSize(441);
    EXPECT_EQ(master.SubBlockSize(), 63);
    master.CalcSubBlockSize(-7);
    EXPECT_EQ(master.SubBlockSize(), 63);
}

TEST(KvAudioMaster, SpansEndOnSubBlockMultiplesOfTheClock) {
    for (int host_block : {1, 95, 96, 97, 512, 1021, 4096}) {
        for (int sub_block : {96, 128, KvAudioMaster::SubBlockSizeFor(host_block, 512)}) {
            TestEngine engine(sub_block);
            ASSERT_EQ(engine.master.SubBlockSize(), sub_block);
            std::vector<Span> log;
            engine.Add<Recorder>(&log);
            engine.Start();
            uint32_t clock = 0;
            const int blocks = host_block == 1 ? 300 : 7;
            for (int b = 0; b < blocks; ++b) {
                log.clear();
                engine.Run(host_block);
                int total = 0;
                for (const Span& s : log) {
                    SCOPED_TRACE("host " + std::to_string(host_block) + " sub " + std::to_string(sub_block));
                    ASSERT_EQ(s.clock, clock + static_cast<uint32_t>(total));
                    const uint32_t end = s.clock + static_cast<uint32_t>(s.frames);
                    ASSERT_GT(s.frames, 0);
                    // Inside one sub-block, at the index the clock gives.
                    ASSERT_EQ(s.offset, static_cast<int>(s.clock % static_cast<uint32_t>(sub_block)));
                    ASSERT_LE(s.offset + s.frames, sub_block);
                    total += s.frames;
                    // Ends on a multiple of the sub-block size or at the block's end.
                    ASSERT_TRUE(end % static_cast<uint32_t>(sub_block) == 0 || total == host_block);
                }
                ASSERT_EQ(total, host_block);
                clock += static_cast<uint32_t>(host_block);
                ASSERT_EQ(engine.master.SampleClock(), clock);
            }
        }
    }
}

TEST(KvAudioMaster, HostBlocksOf100WithSubBlocksOf128) {
    TestEngine engine(128);
    std::vector<Span> log;
    engine.Add<Recorder>(&log);
    engine.Start();
    std::vector<std::vector<int>> spans;
    for (int b = 0; b < 3; ++b) {
        log.clear();
        engine.Run(100);
        spans.emplace_back();
        for (const Span& s : log) spans.back().push_back(s.frames);
    }
    EXPECT_EQ(spans, (std::vector<std::vector<int>>{{100}, {28, 72}, {56, 44}}));
}

TEST(KvAudioMaster, EmptyHostBlockRunsNothing) {
    TestEngine engine(64);
    std::vector<Span> log;
    engine.Add<Recorder>(&log);
    engine.Start();
    engine.Run(0);
    engine.Run(-3);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(engine.master.SampleClock(), 0u);
}

TEST(KvAudioMaster, UnitsRunInDescendingSortOrderAndEqualOrdersInListingOrder) {
    TestEngine engine(64);
    std::vector<Span> log;
    auto* low = engine.Add<Recorder>(&log, 0);
    auto* mid_a = engine.Add<Recorder>(&log, 4);
    auto* high = engine.Add<Recorder>(&log, 8);
    auto* mid_b = engine.Add<Recorder>(&log, 4);
    engine.Start();
    engine.Run(64);
    std::vector<const ug_base*> order;
    for (const Span& s : log) order.push_back(s.unit);
    EXPECT_EQ(order, (std::vector<const ug_base*>{high, mid_a, mid_b, low}));
}

// Opening lists every unit in the order of the active list: descending sort
// order, equal orders in the order they were (last) listed, also when units
// opened earlier are taken off the list and listed again meanwhile.
TEST(KvAudioMaster, StartListsUnitsAsIfInsertedOneByOne) {
    TestEngine engine(64);
    std::vector<Span> log;
    std::vector<Recorder*> units;
    std::vector<Recorder*> listing;  // the model: units in the order they were last listed
    uint32_t seed = 12345;
    for (int i = 0; i < 400; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const int32_t order = static_cast<int32_t>((seed >> 16) % 8) * 4 - 1;  // -1 (unset), 3, 7, ..., 27
        units.push_back(engine.Add<Recorder>(&log, order));
    }
    for (size_t i = 0; i < units.size(); ++i) {
        units[i]->m_on_open = [&, i](Recorder* self) {
            listing.push_back(self);
            if (i % 40 != 39) return;
            // Lists an earlier unit again: it goes after its equals.
            Recorder* again = units[i - 30];
            self->m_master->Deactivate(again);
            self->m_master->Activate(again);
            std::erase(listing, again);
            listing.push_back(again);
        };
    }
    units[5]->m_suspended = true;  // not listed
    engine.Start();
    engine.Run(64);
    std::erase(listing, units[5]);
    std::stable_sort(listing.begin(), listing.end(),
                     [](const Recorder* a, const Recorder* b) { return a->m_sort_order > b->m_sort_order; });
    std::vector<const ug_base*> ran;
    for (const Span& s : log) ran.push_back(s.unit);
    EXPECT_EQ(ran, std::vector<const ug_base*>(listing.begin(), listing.end()));
    for (const Span& s : log) EXPECT_EQ(s.clock, 0u);

    // After the start, units are placed one by one again.
    log.clear();
    units[5]->Resume();
    engine.Run(64);
    ASSERT_EQ(log.size(), listing.size() + 1);
    const auto placed = std::find_if(log.begin(), log.end(), [&](const Span& s) { return s.unit == units[5]; });
    ASSERT_NE(placed, log.end());
    const auto index = static_cast<size_t>(placed - log.begin());
    ASSERT_GT(index, 0u);
    EXPECT_GE(log[index - 1].unit->m_sort_order, units[5]->m_sort_order);
    if (index + 1 < log.size()) {
        EXPECT_LT(log[index + 1].unit->m_sort_order, units[5]->m_sort_order);
    }
}

TEST(KvAudioMaster, UnitListedDuringASpanRunsInItOnlyWhenPlacedAfterTheRunningUnit) {
    TestEngine engine(64);
    std::vector<Span> log;
    auto* later = engine.Add<Recorder>(&log, 5);
    auto* earlier = engine.Add<Recorder>(&log, 20);
    auto* trigger = engine.Add<Recorder>(&log, 10);
    later->m_suspended = true;
    earlier->m_suspended = true;
    engine.Start();
    engine.Run(64);
    ASSERT_EQ(log.size(), 1u);
    bool fire = true;
    trigger->m_on_process = [&](Recorder*) {
        if (!fire) return;
        fire = false;
        later->Resume();
        earlier->Resume();
    };
    log.clear();
    engine.Run(64);
    // The unit placed after the trigger ran in the same span from its start;
    // the one placed before starts with the next span.
    EXPECT_EQ(log, (std::vector<Span>{{trigger, 64, 0, 64}, {later, 64, 0, 64}}));
    EXPECT_EQ(earlier->SampleClock(), 128u);
    log.clear();
    engine.Run(64);
    EXPECT_EQ(log, (std::vector<Span>{{earlier, 128, 0, 64}, {trigger, 128, 0, 64}, {later, 128, 0, 64}}));
}

TEST(KvAudioMaster, DeactivatingAnUnlistedUnitChangesNothing) {
    TestEngine engine(64);
    std::vector<Span> log;
    auto* a = engine.Add<Recorder>(&log, 3);
    auto* b = engine.Add<Recorder>(&log, 2);
    engine.Start();
    engine.master.Deactivate(a);
    engine.master.Deactivate(a);
    engine.master.Activate(b);  // already listed: not listed twice
    engine.Run(64);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].unit, b);
}

TEST(KvAudioMaster, RequestBeforeTheFirstBlockIsDeliveredAtOnce) {
    TestEngine engine(64);
    auto* unit = engine.Add<Recorder>();
    engine.master.Start(engine.root.get());  // built, not yet running
    engine.master.PostUiNotify(unit, 2, 7);
    EXPECT_EQ(unit->notes, (std::vector<Recorder::Note>{{2, 7, 0, 0}}));
    engine.master.SetRunning(true);
}

TEST(KvAudioMaster, RequestsArriveAtTheFirstSampleOfTheNextBlock) {
    TestEngine engine(128);
    std::vector<Span> log;
    auto* unit = engine.Add<Recorder>(&log);
    engine.Start();
    engine.Run(100);
    unit->SendUiNotify(1, 5);
    unit->SendUiNotify(8, 9);
    EXPECT_TRUE(unit->notes.empty());
    log.clear();
    engine.Run(100);
    // Handled at clock 100 (inside a sub-block), before any sample of the block.
    EXPECT_EQ(unit->notes, (std::vector<Recorder::Note>{{1, 5, 100, 100}, {8, 9, 100, 100}}));
    EXPECT_EQ(log.front().clock, 100u);
}

// A stop request is recorded for the application and nothing more: the
// panel's requests still reach their units while the sound goes on. Only an
// engine that stopped running drops them.
TEST(KvAudioMaster, RequestsGoOnWhileStoppingAndAreDroppedAfterTheEngineStopped) {
    TestEngine engine(64);
    auto* unit = engine.Add<Recorder>();
    engine.Start();
    engine.Run(64);
    engine.master.RequestStop();
    EXPECT_TRUE(engine.master.IsStopping());
    unit->SendUiNotify(3, 0);
    engine.Run(64);
    EXPECT_EQ(unit->notes.size(), 1u);
    EXPECT_TRUE(engine.master.IsRunning());

    TestEngine second(64);
    auto* other = second.Add<Recorder>();
    second.Start();
    second.Run(64);
    second.master.SetRunning(false);
    other->SendUiNotify(3, 0);
    second.master.SetRunning(true);
    second.Run(64);
    EXPECT_TRUE(other->notes.empty());
}

// A unit that refuses the graph while it is built asks for a stop before
// the engine starts: starting keeps it recorded.
TEST(KvAudioMaster, StopRequestedBeforeStartStaysRecorded) {
    TestEngine engine(64);
    engine.Add<Recorder>();
    engine.master.RequestStop();
    engine.Start();
    EXPECT_TRUE(engine.master.IsStopping());

    // A fresh master has no stop to keep.
    TestEngine second(64);
    second.Add<Recorder>();
    second.Start();
    EXPECT_FALSE(second.master.IsStopping());
}

TEST(KvAudioMaster, RingHoldsSevenRequestsAndDropsWhatFindsItFull) {
    TestEngine engine(64);
    auto* unit = engine.Add<Recorder>();
    engine.Start();
    engine.Run(64);
    // The audio thread is stalled: nothing drains the ring.
    for (int i = 0; i < 9; ++i) unit->SendUiNotify(20, i);
    // The eighth and ninth each waited 50 x 1 ms for a slot, then gave up.
    EXPECT_EQ(engine.master.RingWaitCount(), 100u);
    engine.Run(64);
    std::vector<int32_t> values;
    for (const auto& n : unit->notes) values.push_back(n.value);
    EXPECT_EQ(values, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
    // The ring works on: the next request goes through.
    unit->SendUiNotify(20, 99);
    engine.Run(64);
    EXPECT_EQ(unit->notes.back().value, 99);
}

TEST(KvAudioMaster, HostParameterHookRunsOnceAtTheNextBlock) {
    TestEngine engine(64);
    engine.Start();
    engine.Run(64);
    engine.master.RequestHostParameterHook();
    engine.master.RequestHostParameterHook();
    EXPECT_EQ(engine.app.m_hook_calls.load(), 0);
    engine.Run(64);
    EXPECT_EQ(engine.app.m_hook_calls.load(), 1);
    engine.Run(64);
    EXPECT_EQ(engine.app.m_hook_calls.load(), 1);
}

TEST(KvAudioMaster, TimeInfoIsRebasedToTheSubBlockStart) {
    TestEngine engine(128);
    auto* unit = engine.Add<Recorder>();
    engine.app.m_sample_rate = 49152.0f;
    engine.app.m_has_time = true;
    engine.app.m_time = {};
    engine.app.m_time.samplePos = 1000.0;
    engine.app.m_time.ppqPos = 2.5;
    engine.app.m_time.tempo = 120.0;  // 1/1024 MIDI clock per sample
    engine.app.m_time.barStartPos = 1.0;
    engine.app.m_time.flags = vst2::kVstTempoValid;
    engine.Start();
    engine.Run(64);
    unit->m_query_time = true;
    unit->m_query_flags = vst2::kVstPpqPosValid | vst2::kVstBarsValid;
    engine.Run(64);  // this block began 64 samples into its sub-block
    ASSERT_NE(unit->m_time, nullptr);
    EXPECT_EQ(engine.app.m_last_time_flags & 0xa00, 0xa00);
    const vst2::VstTimeInfo& t = *unit->m_time;
    EXPECT_DOUBLE_EQ(t.samplePos, 936.0);
    EXPECT_DOUBLE_EQ(t.ppqPos, 59.9375 / 24.0);
    EXPECT_DOUBLE_EQ(t.barStartPos, 2.0);
    EXPECT_EQ(t.samplesToNextClock, -960);
    EXPECT_TRUE(t.flags & vst2::kVstPpqPosValid);
    // The host's own record is not changed.
    EXPECT_DOUBLE_EQ(engine.app.m_time.ppqPos, 2.5);
}

TEST(KvAudioMaster, TimeInfoWithoutAUsableClockDistancePassesPositionsThrough) {
    struct Case {
        double tempo;
        float sample_rate;
    };
    for (const Case c : {Case{0.0, 48000.0f}, Case{120.0, 0.0f}, Case{-5.0, 48000.0f}, Case{NAN, 48000.0f},
                         Case{INFINITY, 48000.0f}}) {
        TestEngine engine(128);
        auto* unit = engine.Add<Recorder>();
        engine.app.m_sample_rate = c.sample_rate;
        engine.app.m_has_time = true;
        engine.app.m_time = {};
        engine.app.m_time.samplePos = 500.0;
        engine.app.m_time.ppqPos = 3.25;
        engine.app.m_time.tempo = c.tempo;
        engine.app.m_time.barStartPos = 3.0;
        engine.app.m_time.samplesToNextClock = 11;
        engine.Start();
        engine.Run(64);
        unit->m_query_time = true;
        unit->m_query_flags = vst2::kVstPpqPosValid | vst2::kVstBarsValid;
        engine.Run(64);
        ASSERT_NE(unit->m_time, nullptr);
        EXPECT_DOUBLE_EQ(unit->m_time->samplePos, 436.0);
        EXPECT_DOUBLE_EQ(unit->m_time->ppqPos, 3.25);
        EXPECT_DOUBLE_EQ(unit->m_time->barStartPos, 3.0);
        EXPECT_EQ(unit->m_time->samplesToNextClock, 11);
        EXPECT_EQ(unit->m_time->flags, 0);
    }
}

TEST(KvAudioMaster, NoHostTimeGivesNone) {
    TestEngine engine(64);
    auto* unit = engine.Add<Recorder>();
    engine.Start();
    unit->m_query_time = true;
    unit->m_time = reinterpret_cast<vst2::VstTimeInfo*>(1);
    engine.Run(64);
    EXPECT_EQ(unit->m_time, nullptr);
    KvAudioMaster without_app(nullptr);
    EXPECT_EQ(without_app.GetTimeInfo(0), nullptr);
}

TEST(KvAudioMaster, MessagesAreShownOnTheGuiThreadInOrder) {
    TestEngine engine(64);
    engine.Start();
    engine.master.SendMessageToGui("first");
    engine.master.SendMessageToGui("second");
    EXPECT_TRUE(engine.app.Shown().empty());
    engine.app.Idle();
    EXPECT_EQ(engine.app.Shown(), (std::vector<std::string>{"first", "second"}));
}

TEST(KvAudioMaster, IoFunctionEventRunsOnItsUnitAtTheMasterClock) {
    struct Target : TestUnit {
        uint32_t seen = 0;
        void Fn() { seen = m_clock; }
    };
    TestEngine engine(64);
    auto* unit = engine.Add<Target>();
    engine.Start();
    engine.Run(64);
    ug_event* e = NewCallEvent(&engine.master.Events(), 64, UET_IO_FUNC, unit, static_cast<ug_func>(&Target::Fn));
    engine.master.HandleEvent(e);
    EXPECT_EQ(unit->seen, 64u);
    EXPECT_EQ(e->m_word, 0);
    DeleteEvent(e);
}

TEST(KvAudioMaster, EachEngineSizesItsBuffersByItsOwnSubBlock) {
    // Two instances with different host block sizes run side by side.
    TestEngine small(64), large(1000);
    ASSERT_EQ(small.master.SubBlockSize(), 64);
    ASSERT_EQ(large.master.SubBlockSize(), 100);
    auto* gen_s = small.Add<Generator>();
    auto* pass_s = small.Add<PassThrough>();
    auto* gen_l = large.Add<Generator>();
    auto* pass_l = large.Add<PassThrough>();
    ug_base::Connect(gen_s->GetPlug(0), pass_s->GetPlug(0));
    ug_base::Connect(gen_l->GetPlug(0), pass_l->GetPlug(0));
    EXPECT_EQ(pass_s->GetPlug(PassThrough::PN_OUT)->GetSampleBlock()->Size(), 64);
    EXPECT_EQ(pass_l->GetPlug(PassThrough::PN_OUT)->GetSampleBlock()->Size(), 100);
    small.Start();
    large.Start();
    for (int i = 0; i < 20; ++i) {
        large.Run(1000);
        small.Run(64);
    }
    // Each engine's last span filled its own block completely and correctly.
    const float* out_s = pass_s->GetPlug(PassThrough::PN_OUT)->GetSamplePtr();
    const float* out_l = pass_l->GetPlug(PassThrough::PN_OUT)->GetSamplePtr();
    for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(out_s[i], Generator::RampAt(small.master.m_block_start + i));
    for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(out_l[i], Generator::RampAt(large.master.m_block_start + i));
}

namespace {

class TimedEvents : public TestUnit {
public:
    void Open() override {
        SET_PROCESS(&TimedEvents::Record);
        ug_base::Open();
    }
    void Record(int offset, int n) { spans.push_back({this, m_clock, offset, n}); }
    void HandleEvent(ug_event* e) override {
        handled.emplace_back(e->m_value1, m_clock);
        ug_base::HandleEvent(e);
    }
    std::vector<Span> spans;
    std::vector<std::pair<int32_t, uint32_t>> handled;
};

}  // namespace

TEST(KvAudioMaster, OrderAndSpansHoldAcrossTheClockWrap) {
    TestEngine engine(64);
    auto* unit = engine.Add<TimedEvents>();
    engine.Start();
    // Move the whole engine to 4 sub-blocks before the 2^32 wrap.
    const uint32_t start = 0u - 256u;
    engine.master.m_clock = start;
    engine.master.m_block_start = start;
    for (const auto& u : engine.root->Units()) u->m_clock = start;
    engine.root->m_clock = start;
    unit->AddEvent(unit->NewEvent(0x10u, UET_MIDI, 3));
    unit->AddEvent(unit->NewEvent(0u - 16u, UET_MIDI, 2));
    unit->AddEvent(unit->NewEvent(0u - 200u, UET_MIDI, 1));
    for (int b = 0; b < 5; ++b) engine.Run(100);
    EXPECT_EQ(unit->handled,
              (std::vector<std::pair<int32_t, uint32_t>>{{1, 0u - 200u}, {2, 0u - 16u}, {3, 0x10u}}));
    // Spans still end on multiples of 64 and index their sub-block correctly.
    int total = 0;
    for (const Span& s : unit->spans) {
        EXPECT_EQ(s.offset, static_cast<int>(s.clock % 64u));
        EXPECT_LE(s.offset + s.frames, 64);
        total += s.frames;
    }
    EXPECT_EQ(total, 500);
    EXPECT_EQ(engine.master.SampleClock(), start + 500u);
}

namespace {

// Records the rounding mode and the denormal flags it runs under; its
// routine is installed with the given mode (-1: none), and a UET_MIDI event
// installs it again with the event's value as its mode.
class ModeProbe : public kv::test::TestUnit {
public:
    explicit ModeProbe(int mode) : m_mode(mode) {}
    void Open() override {
        Install(m_mode);
        ug_base::Open();
    }
    void HandleEvent(kv::ug_event* e) override {
        if (e->m_type == kv::UET_MIDI)
            Install(e->m_value1);
        else
            ug_base::HandleEvent(e);
    }
    void Run(int, int) {
        m_seen.push_back(std::fegetround());
#if defined(__SSE__) || defined(_M_X64)
        m_flush_bits.push_back(_mm_getcsr() & 0x8040u);
#endif
    }
    int m_mode;
    std::vector<int> m_seen;
    std::vector<unsigned> m_flush_bits;

private:
    void Install(int mode) {
        if (mode < 0)
            SET_PROCESS(&ModeProbe::Run);
        else
            SET_PROCESS_ROUNDED(&ModeProbe::Run, mode);
    }
};

}  // namespace

// Every unit runs with denormals flushed and in its routine's mode
// (round-to-nearest unless the routine was installed with another), never
// in the mode the unit before it left, whatever the host's mode and flags;
// after the block the host has its own mode and flags back.
TEST(KvAudioMaster, UnitsRunInTheirRoutinesModeAndTheHostsModeAndFlagsComeBack) {
    for (const int host_mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        for (const bool host_flushes : {false, true}) {
            SCOPED_TRACE(testing::Message() << "host mode " << host_mode << ", flushes " << host_flushes);
            kv::test::TestEngine engine(384);  // four sub-blocks of 96 per host block
            auto* early = engine.Add<ModeProbe>(-1);
            early->m_sort_order = 30;
            auto* rounds_down = engine.Add<ModeProbe>(FE_DOWNWARD);
            rounds_down->m_sort_order = 20;
            auto* late = engine.Add<ModeProbe>(-1);
            late->m_sort_order = 10;
            for (ModeProbe* p : {early, rounds_down, late}) p->m_flags |= kv::UGF_NEVER_SLEEP;
            engine.Start();
#if defined(__SSE__) || defined(_M_X64)
            const unsigned saved_csr = _mm_getcsr();
            _mm_setcsr(host_flushes ? saved_csr | 0x8040u : saved_csr & ~0x8040u);
#endif
            ASSERT_EQ(std::fesetround(host_mode), 0);
#if defined(__SSE__) || defined(_M_X64)
            const unsigned host_csr = _mm_getcsr();  // the mode's bits included
#endif
            engine.Run(384);
            const int mode_after = std::fegetround();
#if defined(__SSE__) || defined(_M_X64)
            const unsigned csr_after = _mm_getcsr();
            _mm_setcsr(saved_csr);
#endif
            std::fesetround(FE_TONEAREST);
            EXPECT_EQ(mode_after, host_mode);
            EXPECT_EQ(early->m_seen, std::vector<int>(4, FE_TONEAREST));
            EXPECT_EQ(rounds_down->m_seen, std::vector<int>(4, FE_DOWNWARD));
            EXPECT_EQ(late->m_seen, std::vector<int>(4, FE_TONEAREST));
#if defined(__SSE__) || defined(_M_X64)
            // The control bits as they were (bits 0-5 record exceptions raised).
            EXPECT_EQ(csr_after & ~0x3Fu, host_csr & ~0x3Fu);
            for (ModeProbe* p : {early, rounds_down, late}) EXPECT_EQ(p->m_flush_bits, std::vector<unsigned>(4, 0x8040u));
#endif
        }
    }
}

// A routine installed by an event within a span runs the rest of that span
// in its own mode, and the next unit in its own again.
TEST(KvAudioMaster, ARoutineInstalledByAnEventRunsInItsModeAtOnce) {
    kv::test::TestEngine engine(96);
    auto* switches = engine.Add<ModeProbe>(-1);
    switches->m_sort_order = 20;
    auto* next = engine.Add<ModeProbe>(-1);
    next->m_sort_order = 10;
    switches->m_flags |= kv::UGF_NEVER_SLEEP;
    next->m_flags |= kv::UGF_NEVER_SLEEP;
    engine.Start();
    const uint32_t start = engine.master.SampleClock();
    switches->AddEvent(switches->NewEvent(start + 40u, kv::UET_MIDI, FE_UPWARD));
    engine.Run(192);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    EXPECT_EQ(switches->m_seen, (std::vector<int>{FE_TONEAREST, FE_UPWARD, FE_UPWARD}));
    EXPECT_EQ(next->m_seen, std::vector<int>(2, FE_TONEAREST));
}
