/*
 * Drives units through a small test engine and checks what ug_base does with time, events and
 * plugs. A test adds units, connects and starts them where it needs to, queues events or states,
 * advances the clock with Run(n) and compares the logs the units kept. Expected clocks follow from
 * the frames run so far: the engine cuts each run at its sub-block size, and a unit's routine is
 * cut again at event times. GUI messages and refreshes wait in the application's queue until
 * Idle() is called. Units made with Add are reached by plain pointers, so they must not be used
 * once the engine is gone.
 */
#include "engine/core/ug_base.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/midi_buffer.h"
#include "engine/core/uplug.h"
#include "engine/graph/ug_adder.h"
#include "engine/graph/ug_adder_midi.h"
#include "engine/module_host/ug_plugin.h"
#include "engine/registry/module_creators.h"
#include "engine/registry/module_type_table.h"
#include "engine/voices/ug_notesource.h"
#include "engine/voices/ug_voice_monitor.h"
#include "tests/engine/support/test_engine.h"
#include "tests/engine/support/test_units.h"

using namespace kv;
using namespace kv::test;

namespace {

// One call of the routine: the unit's clock at its first sample, that sample's place in the
// sub-block, and the length. Clock and offset part ways after the first sub-block: with 16-frame
// sub-blocks, clock 16 has offset 0.
struct Call {
    uint32_t clock;
    int offset;
    int frames;
    bool operator==(const Call&) const = default;
};
// The stamped time and the handling clock are kept apart because a late event differs in them:
// stamped 5 but handled at 64 gives {5, UET_MIDI, 64, 1}.
struct Handled {
    uint32_t time;
    int32_t type;
    uint32_t clock;  // the unit's clock when it handled the event
    int32_t value1;
    bool operator==(const Handled&) const = default;
};
// Taken inside the state callback, because the plug's own state can change once the callback
// returns: after a one-off it reads ST_STOP.
struct SeenState {
    state_type event_state;
    state_type plug_state_during;
    float value;
};

// Records its routine calls, events and input state changes.
class Probe : public TestUnit {
public:
    // The values follow the order of ListInterface, as tests pass them to GetPlug. PN_SPARE has no
    // plug behind it in a unit built from its pin list, which has plugs 0 to 2.
    enum { PN_IN, PN_OUT, PN_MIDI_IN, PN_SPARE };
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(&m_in_value, "In", DR_IN, DT_FLOAT, "0", "", 0, "");
        pins.emplace_back(&m_out_value, "Out", DR_OUT, DT_FLOAT, "0", "", 0, "");
        pins.emplace_back(&m_midi_in, "MIDI In", DR_IN, DT_MIDI, "", "", 0, "");
        // The null variable and the two flags mark a pin whose plugs come from the document, so
        // this entry adds nothing to PlugCount().
        pins.emplace_back(nullptr, "Spare", DR_IN, DT_AUDIO, "0", "", IOF_AUTODUPLICATE | IOF_DYNAMIC, "");
    }
    void Open() override {
        SET_PROCESS(&Probe::Record);
        ug_base::Open();
    }
    // m_clock has already been moved to the start of the piece when the routine runs, so a span
    // split at 10 logs clocks 0 and 10.
    void Record(int offset, int n) { calls.push_back({m_clock, offset, n}); }
    void HandleEvent(ug_event* e) override {
        // Logged before the base class acts on the event, so the fields are read while the event
        // is certainly still alive.
        handled.push_back({e->m_time, e->m_type, m_clock, e->m_value1});
        ug_base::HandleEvent(e);
    }
    void InputStateChanged(uint32_t, plug_connection* c, state_type s) override {
        // The new value is already in m_in_value at this point, so the log pairs each state with
        // the value it announced.
        seen.push_back({s, c->m_target->m_state, m_in_value});
    }
    // With m_busy set the unit reports pending work even when its queue is empty, which keeps
    // ProcessSleepWhenIdle from taking it off the active list.
    bool NoEventsPending() override { return !m_busy && ug_base::NoEventsPending(); }
    // Target for QueueFunctionCall; the logged clock shows at which sample the deferred call ran.
    void Called() { called_at.push_back(m_clock); }

    float m_in_value = 0.0f;
    float m_out_value = 0.0f;
    // Points at the shared empty buffer so that the input has a valid source before a test gives
    // it one with SetSource.
    midi_input m_midi_in{&UMidiBuffer::SharedEmpty()};
    bool m_busy = false;
    std::vector<Call> calls;
    std::vector<Handled> handled;
    std::vector<SeenState> seen;
    std::vector<uint32_t> called_at;
};

// Takes the document module's place and counts how many refreshes get through the GUI queue.
class CountingRefresh : public Refreshable {
public:
    void Refresh() override { ++count; }
    int count = 0;
};

// Asks for a GUI refresh in each routine call that has samples, and sends one message per setting
// of complain.
class GuiUpdater : public TestUnit {
public:
    void Open() override {
        SET_PROCESS(&GuiUpdater::Work);
        ug_base::Open();
    }
    void Work(int, int n) {
        if (n > 0) QueueGuiUpdate();
        if (complain) {
            Message("file not found");
            // Cleared at once, so a run of several spans still yields a single message.
            complain = false;
        }
    }
    bool complain = false;
};

}  // namespace

// Events are queued out of order at 10, 0 and 10. The one at 0 is handled before the first sample
// and causes no empty call, the two at 10 cut the span into 10 and 54 frames, and value 2 stays
// ahead of 3 because it was queued first.
TEST(UgBase, SpanIsSplitAtEventTimesAndEqualTimesKeepQueueOrder) {
    TestEngine engine(64);
    auto* probe = engine.Add<Probe>();
    engine.Start();
    probe->AddEvent(probe->NewEvent(10, UET_MIDI, 2));
    probe->AddEvent(probe->NewEvent(0, UET_MIDI, 1));
    probe->AddEvent(probe->NewEvent(10, UET_MIDI, 3));
    engine.Run(64);
    EXPECT_EQ(probe->calls, (std::vector<Call>{{0, 0, 10}, {10, 10, 54}}));
    EXPECT_EQ(probe->handled, (std::vector<Handled>{{0, UET_MIDI, 0, 1}, {10, UET_MIDI, 10, 2}, {10, UET_MIDI, 10, 3}}));
    EXPECT_EQ(probe->SampleClock(), 64u);
}

// A span of 64 frames from clock 0 covers clocks 0 to 63, so an event stamped 64 belongs to the
// next one and must not cut this one or be handled at its end.
TEST(UgBase, EventAtTheSpanEndWaitsForTheNextSpan) {
    TestEngine engine(64);
    auto* probe = engine.Add<Probe>();
    engine.Start();
    probe->AddEvent(probe->NewEvent(64, UET_MIDI, 1));
    engine.Run(64);
    EXPECT_EQ(probe->calls, (std::vector<Call>{{0, 0, 64}}));
    EXPECT_TRUE(probe->handled.empty());
    EXPECT_TRUE(probe->EventsQueued());
    engine.Run(64);
    // Handled before any sample of the next span.
    EXPECT_EQ(probe->handled, (std::vector<Handled>{{64, UET_MIDI, 64, 1}}));
    EXPECT_EQ(probe->calls.back(), (Call{64, 0, 64}));
}

// The unit's clock is already 64 when an event stamped 5 arrives. The event keeps its stamp and is
// handled at the start of the next span instead of being dropped.
TEST(UgBase, LateEventIsHandledAtOnce) {
    TestEngine engine(64);
    auto* probe = engine.Add<Probe>();
    engine.Start();
    engine.Run(64);
    probe->AddEvent(probe->NewEvent(5, UET_MIDI, 1));
    engine.Run(64);
    EXPECT_EQ(probe->handled, (std::vector<Handled>{{5, UET_MIDI, 64, 1}}));
}

// A one-off says that a value changed once: the input shows ST_ONE_OFF during the callback and
// ST_STOP afterwards, while ST_RUN stays until another state arrives.
TEST(UgBase, OneOffStateIsSeenOnceThenReadsStop) {
    TestEngine engine(64);
    auto* source = engine.Add<Probe>();
    auto* probe = engine.Add<Probe>();
    ug_base::Connect(source->GetPlug(Probe::PN_OUT), probe->GetPlug(Probe::PN_IN));
    engine.Start();
    engine.Run(64);
    // The first run delivered the state that came with the connection; clearing the log leaves the
    // two changes sent below.
    probe->seen.clear();
    source->m_out_value = 0.75f;
    // The next span covers clocks 64 to 127, so the changes at 70 and 80 are both delivered in it,
    // in that order.
    source->GetPlug(Probe::PN_OUT)->TransmitState(70, ST_ONE_OFF);
    source->GetPlug(Probe::PN_OUT)->TransmitState(80, ST_RUN);
    engine.Run(64);
    ASSERT_EQ(probe->seen.size(), 2u);
    EXPECT_EQ(probe->seen[0].event_state, ST_ONE_OFF);
    EXPECT_EQ(probe->seen[0].plug_state_during, ST_ONE_OFF);
    EXPECT_FLOAT_EQ(probe->seen[0].value, 0.75f);
    EXPECT_EQ(probe->seen[1].plug_state_during, ST_RUN);
    // Sent while the input is in ST_RUN and due in the span from 128: the one-off ends the running
    // state, so the input reads ST_STOP afterwards.
    source->GetPlug(Probe::PN_OUT)->TransmitState(130, ST_ONE_OFF);
    engine.Run(64);
    EXPECT_EQ(probe->GetPlug(Probe::PN_IN)->m_state, ST_STOP);
}

// A sleeping unit does not handle its queue, so repeated changes from a source could pile up
// without limit. Old changes are pruned as new ones arrive, and what is left must still bring the
// input to its latest value on waking.
TEST(UgBase, SleepingUnitPrunesStaleChangesAndCatchesUpOnWake) {
    TestEngine engine(64);
    auto* source = engine.Add<Probe>();
    auto* probe = engine.Add<Probe>();
    ug_base::Connect(source->GetPlug(Probe::PN_OUT), probe->GetPlug(Probe::PN_IN));
    engine.Start();
    for (int i = 0; i < 10; ++i) engine.Run(64);
    probe->Sleep();
    EXPECT_TRUE(probe->IsSleeping());
    EXPECT_FALSE(engine.master.IsListed(probe));
    // Ten runs of 64 put the clock at 640, and m_block_start stays at the start of the last
    // sub-block, 640 - 64 = 576. The times 100 to 500 used below all lie before it and so count as
    // stale.
    ASSERT_EQ(engine.master.m_block_start, 576u);
    // Five changes stamped in earlier sub-blocks while the unit sleeps.
    UPlug* out = source->GetPlug(Probe::PN_OUT);
    for (int k = 1; k <= 5; ++k) {
        source->m_out_value = static_cast<float>(k);
        out->TransmitState(static_cast<uint32_t>(100 * k), ST_ONE_OFF);
    }
    // Each change first prunes the older stale ones: the newest stale change
    // and the one just queued remain; the unit stays asleep and unlisted.
    EXPECT_EQ(probe->EventCount(), 2u);
    EXPECT_FALSE(engine.master.IsListed(probe));
    // Emptied before waking, so that the counts below show just what the catch-up delivers.
    probe->seen.clear();
    probe->handled.clear();
    probe->Wake();
    EXPECT_TRUE(engine.master.IsListed(probe));
    // Waking restamps the queued changes with the current clock, 640, in place of their old times
    // such as 400 and 500, so they are due before the first sample of the next span.
    for (ug_event* e = probe->PeekEvent(); e; e = e->m_next) EXPECT_EQ(e->m_time, 640u);
    engine.Run(64);
    ASSERT_EQ(probe->handled.size(), 2u);
    EXPECT_EQ(probe->handled[0].clock, 640u);
    // The intermediate values may be lost, but the last one sent, 5, must arrive.
    EXPECT_FLOAT_EQ(probe->m_in_value, 5.0f);
}

// The status byte is the lowest byte of the packed message and its low four bits are the channel
// counted from 0: 0x403C93 is on channel 3 and 0x403C92 on channel 2. Times are carried over to
// the events, and the last argument of QueueMidiEvents ends up in m_value2.
TEST(UgBase, QueueMidiEventsFiltersByChannel) {
    TestEngine engine(64);
    auto* probe = engine.Add<Probe>();
    engine.Start();
    UMidiBuffer ring;
    probe->m_midi_in.SetSource(&ring);
    ring.Add(3, 0x403C93);
    // A system message has no channel in its status byte, so the filter lets it through for
    // channel 3.
    ring.Add(4, 0xF8);
    ring.Add(5, 0x403C92);
    probe->QueueMidiEvents(&probe->m_midi_in, 3, 77);
    // The input is drained in full: the message on channel 2 was read and dropped, not left for a
    // later call.
    EXPECT_TRUE(probe->m_midi_in.IsEmpty());
    std::vector<std::pair<uint32_t, int32_t>> got;
    for (ug_event* e = probe->PeekEvent(); e; e = e->m_next) {
        EXPECT_EQ(e->m_type, UET_MIDI);
        EXPECT_EQ(e->m_value2, 77);
        got.emplace_back(e->m_time, e->m_value1);
    }
    EXPECT_EQ(got, (std::vector<std::pair<uint32_t, int32_t>>{{3, 0x403C93}, {4, 0xF8}}));
    // Channel -1 passes everything.
    ring.Add(6, 0x92);
    probe->QueueMidiEvents(&probe->m_midi_in, -1, 0);
    // Two events from the first call plus the new one make 3. The message dropped earlier does not
    // come back, although channel -1 would accept it.
    EXPECT_EQ(probe->EventCount(), 3u);
}

// The flag overrides an explicit Sleep(): the unit must stay listed and must not even be marked as
// sleeping.
TEST(UgBase, NeverSleepUnitStaysActive) {
    TestEngine engine(64);
    auto* probe = engine.Add<Probe>();
    probe->m_flags |= UGF_NEVER_SLEEP;
    engine.Start();
    probe->Sleep();
    EXPECT_TRUE(engine.master.IsListed(probe));
    EXPECT_FALSE(probe->IsSleeping());
}

// Follows one connection through streaming, going static, sleeping and waking. PassThrough picks
// its routine from the state of its input, and both units leave the active list once nothing
// changes.
TEST(UgBase, RoutinesFollowInputStatesAndIdleUnitsLeaveTheActiveList) {
    TestEngine engine(96);
    auto* gen = engine.Add<Generator>();
    auto* pass = engine.Add<PassThrough>();
    ug_base::Connect(gen->GetPlug(Generator::PN_OUT), pass->GetPlug(PassThrough::PN_IN));
    engine.Start();
    // Streaming: a sample-exact copy, also across partial sub-blocks.
    for (int frames : {96, 40, 56, 100, 92}) {
        const uint32_t start = engine.master.SampleClock();
        engine.Run(frames);
        const float* out = pass->GetPlug(PassThrough::PN_OUT)->GetSamplePtr();
        const uint32_t block_start = engine.master.m_block_start;
        // The buffer holds one sub-block, so earlier samples are gone. After the run of 100
        // frames, start is 192 but block_start is 288, and just samples 288 to 291 can be
        // compared.
        for (uint32_t t = std::max(start, block_start); t < engine.master.SampleClock(); ++t)
            ASSERT_EQ(out[t - block_start], Generator::RampAt(t)) << "t=" << t;
    }
    EXPECT_TRUE(pass->GetProcess() == static_cast<process_func>(&PassThrough::ProcessStream));

    // The source goes static: the copy holds the value for one sub-block, then sleeps.
    gen->SendUiNotify(10, 250);
    engine.Run(96);
    EXPECT_TRUE(pass->GetProcess() == static_cast<process_func>(&ug_base::ProcessSleepWhenIdle));
    EXPECT_FLOAT_EQ(pass->GetPlug(PassThrough::PN_OUT)->GetSamplePtr()[5], 0.25f);
    // The sub-block above was needed to fill the output with the held value; with that done, this
    // run finds nothing pending and both units drop out.
    engine.Run(96);
    EXPECT_FALSE(engine.master.IsListed(pass));
    EXPECT_FALSE(engine.master.IsListed(gen));
    EXPECT_TRUE(pass->m_suspended);
    // Only the units that have nothing to do left: the list is empty.
    EXPECT_EQ(engine.master.FirstActive(), nullptr);

    // A request wakes the source, whose state change wakes the copy.
    gen->SendUiNotify(11, 0);
    engine.Run(96);
    EXPECT_TRUE(engine.master.IsListed(pass));
    EXPECT_TRUE(pass->GetProcess() == static_cast<process_func>(&PassThrough::ProcessStream));
    const float* out = pass->GetPlug(PassThrough::PN_OUT)->GetSamplePtr();
    const uint32_t block_start = engine.master.m_block_start;
    // RampAt takes the absolute clock, so the samples must match the ramp at the current time, not
    // one restarted or resumed from where the units went idle.
    for (int i = 0; i < 96; ++i) ASSERT_EQ(out[i], Generator::RampAt(block_start + static_cast<uint32_t>(i)));
}

// The unit may leave the active list only when NoEventsPending() agrees. The test holds it back
// first with m_busy, then with a queued event, and then lets it go.
TEST(UgBase, ProcessSleepWhenIdleWaitsForPendingWork) {
    TestEngine engine(64);
    auto* probe = engine.Add<Probe>();
    engine.Start();
    probe->m_busy = true;
    // Set after Start, so that it replaces the Record routine chosen in Open.
    probe->SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
    engine.Run(64);
    EXPECT_TRUE(engine.master.IsListed(probe));
    probe->m_busy = false;
    // The second run covers 64 to 127 and leaves this event waiting; the third covers 128 to 191,
    // handles it and finds the unit idle.
    probe->AddEvent(probe->NewEvent(130, UET_MIDI));
    engine.Run(64);
    EXPECT_TRUE(engine.master.IsListed(probe));  // an event still waits
    engine.Run(64);
    EXPECT_FALSE(engine.master.IsListed(probe));
    EXPECT_TRUE(probe->m_suspended);
    // Any event with resume lists it again, at the master clock.
    probe->AddEvent(probe->NewEvent(engine.master.SampleClock(), UET_MIDI));
    EXPECT_TRUE(engine.master.IsListed(probe));
    EXPECT_FALSE(probe->m_suspended);
    // Both clocks read 192. A relisted unit must share the master's clock, or its events and
    // sample offsets would no longer line up with those of other units.
    EXPECT_EQ(probe->SampleClock(), engine.master.SampleClock());
}

// A deferred call is an event like others: it cuts the span, here into 30 and 34 frames, and runs
// before the sample at its time.
TEST(UgBase, DeferredCallRunsAtItsTimeAndItsPayloadIsFreed) {
    TestEngine engine(64);
    auto* probe = engine.Add<Probe>();
    engine.Start();
    // Other events may be in use after Start, so the check compares with this count instead of
    // with zero.
    const size_t in_use = engine.master.Events().EventsInUse();
    probe->QueueFunctionCall(30, static_cast<ug_func>(&Probe::Called));
    engine.Run(64);
    EXPECT_EQ(probe->called_at, (std::vector<uint32_t>{30}));
    EXPECT_EQ(probe->calls, (std::vector<Call>{{0, 0, 30}, {30, 30, 34}}));
    EXPECT_EQ(engine.master.Events().EventsInUse(), in_use);
}

// The unit is off the active list when the event is queued, and a listing that follows at once is
// what proves the resume. The program number travels as the event's first value.
TEST(UgBase, ProgramChangeEventIsQueuedWithResume) {
    TestEngine engine(64);
    auto* probe = engine.Add<Probe>();
    engine.Start();
    probe->SuspendIfIdle();
    EXPECT_FALSE(engine.master.IsListed(probe));
    probe->AddProgramChangeEvent(engine.master.SampleClock() + 3, 12);
    EXPECT_TRUE(engine.master.IsListed(probe));
    engine.Run(64);
    ASSERT_EQ(probe->handled.size(), 1u);
    EXPECT_EQ(probe->handled[0].type, UET_PROG_CHANGE);
    EXPECT_EQ(probe->handled[0].value1, 12);
}

// Requests made while one is still queued collapse into it, so the audio thread can ask in each
// span without flooding the GUI.
TEST(UgBase, QueueGuiUpdateQueuesTheDocumentModuleOnce) {
    TestEngine engine(64);
    auto* unit = engine.Add<GuiUpdater>();
    CountingRefresh doc;
    unit->SetDocumentModule(nullptr, &doc);
    engine.Start();
    engine.Run(256);  // four spans, four requests
    EXPECT_FALSE(engine.app.m_queue.Empty());
    engine.app.Idle();
    EXPECT_EQ(doc.count, 1);
    EXPECT_TRUE(engine.app.m_queue.Empty());
    // Idle() emptied the queue, so a new request must be accepted again; otherwise the document
    // would be refreshed once and then no more.
    engine.Run(64);
    engine.app.Idle();
    EXPECT_EQ(doc.count, 2);
}

// The message is sent from the routine but shown by Idle(), with the module's name put in front.
// Nothing may be shown before that.
TEST(UgBase, MessagesReachTheGuiWithTheModuleName) {
    TestEngine engine(64);
    auto* unit = engine.Add<GuiUpdater>();
    engine.Start();
    unit->complain = true;
    engine.Run(64);
    EXPECT_TRUE(engine.app.Shown().empty());
    engine.app.Idle();
    EXPECT_EQ(engine.app.Shown(), (std::vector<std::string>{"GuiUpdater : file not found"}));
}

// The GUI's identify request (code 0) reaches the unit on the audio thread,
// which names itself with its voice, order, kind and activity.
TEST(UgBase, UnitIdentifiesItselfOnRequest) {
    TestEngine engine(64);
    auto* unit = engine.Add<GuiUpdater>();
    engine.Start();
    engine.Run(64);
    // Set by hand to values that differ from each other, so that a swap of the two in the text
    // would show.
    unit->m_voice_num = 2;
    unit->m_sort_order = 7;
    unit->SendUiNotify(0, 0);
    engine.Run(64);
    engine.app.Idle();
    EXPECT_EQ(engine.app.Shown(), (std::vector<std::string>{"GuiUpdater : voice 2, order 7, running"}));

    struct Case {
        int32_t flags;
        bool suspended;
        const char* text;
    };
    // The last case sets both the sleeping flag and m_suspended and expects "asleep": sleep takes
    // precedence over suspension in the text.
    const Case cases[] = {
        {0, true, "GuiUpdater : voice 2, order 7, suspended"},
        {UGF_POLYPHONIC, false, "GuiUpdater : voice 2, order 7, polyphonic, running"},
        {UGF_POLYPHONIC | UGF_CLONE | UGF_SLEEPING, true, "GuiUpdater : voice 2, order 7, polyphonic, clone, asleep"},
    };
    const int32_t flags = unit->m_flags;
    const bool suspended = unit->m_suspended;
    for (const Case& c : cases) {
        // The case's flags are added to the unit's own, so flags such as UGF_OPEN stay as they
        // were.
        unit->m_flags = flags | c.flags;
        unit->m_suspended = c.suspended;
        // Called directly because the forged flags do not match the master's list; no span may run
        // until they are put back below.
        unit->DebugIdentify();
        engine.app.Idle();
        EXPECT_EQ(engine.app.Shown().back(), c.text);
    }
    unit->m_flags = flags;
    unit->m_suspended = suspended;
}

// A spare (document-made) pin first, then three fixed pins.
class SpareFirst : public TestUnit {
public:
    // The spare holds pin 0, so Gain, Out and Mode are pins 1 to 3. Built from this list they
    // become plugs 0 to 2, as the spare gets no plug, and the two numberings differ by one.
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(nullptr, "Spare", DR_CONTAINER_IO, DT_AUDIO, "0", "", IOF_AUTODUPLICATE | IOF_DYNAMIC, "");
        pins.emplace_back(&m_gain, "Gain", DR_IN, DT_FLOAT, "0", "", 0, "");
        pins.emplace_back(&m_out, "Out", DR_OUT, DT_FLOAT, "0", "", 0, "");
        pins.emplace_back(&m_mode, "Mode", DR_PARAMETER, DT_ENUM, "0", "a,b", 0, "");
    }
    // The copy is a SpareFirst with variables of its own, which the clone case checks by comparing
    // addresses inside the clone.
    ug_base* Create() override { return new SpareFirst(); }
    float m_gain = 0.0f;
    float m_out = 0.0f;
    int16_t m_mode = 0;
};

// Plug positions are not pin positions. The plugs are made from the pin
// list, or from a document module in its plug order (copies of the spare
// among them, pins given or not), or for a clone from the pin list and
// copies: each name finds the plug of its own pin.
TEST(UgBase, PlugByNameIsThePlugOfThatPinWhereverItSits) {
    TestEngine engine(64);
    auto* listed = engine.Add<SpareFirst>();
    // Replaces the plugs by five in document order: spare, Gain, spare, Out, Mode. Out is thus pin
    // 2 but plug 3, and Mode is pin 3 but plug 4, so a lookup that mixes up the numbers finds the
    // wrong plug.
    auto document_made = [](SpareFirst* u, bool pin_given) {
        std::vector<InterfaceObject> pins;
        u->ListInterface(pins);
        u->DeletePlugs();
        u->AddPlug(new UPlug(u, DR_CONTAINER_IO, DT_AUDIO));
        u->AddPlug(new UPlug(u, pins[1], pin_given ? 1 : UPlug::kPinIndexNotGiven));
        u->AddPlug(new UPlug(u, DR_CONTAINER_IO, DT_AUDIO));
        u->AddPlug(new UPlug(u, pins[2], pin_given ? 2 : UPlug::kPinIndexNotGiven));
        u->AddPlug(new UPlug(u, pins[3], pin_given ? 3 : UPlug::kPinIndexNotGiven));
        return u;
    };
    auto* by_position = document_made(engine.Add<SpareFirst>(), false);
    auto* by_pin = document_made(engine.Add<SpareFirst>(), true);
    // Owned here and not by the engine, so the clone is deleted when the test ends.
    std::unique_ptr<ug_base> clone(by_position->Clone());
    const struct {
        const char* what;
        SpareFirst* unit;
    } cases[] = {
        {"from the pin list", listed},
        {"document order, pins not given", by_position},
        {"document order, pins given", by_pin},
        {"clone", static_cast<SpareFirst*>(clone.get())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.unit->GetPlugByName("Gain"), nullptr);
        // Compares the variable behind the plug, since the plug's position differs between the
        // cases and would prove nothing.
        EXPECT_EQ(c.unit->GetPlugByName("Gain")->m_variable, &c.unit->m_gain);
        ASSERT_NE(c.unit->GetPlugByName("Out"), nullptr);
        EXPECT_EQ(c.unit->GetPlugByName("Out")->m_variable, &c.unit->m_out);
        ASSERT_NE(c.unit->GetPlugByName("Mode"), nullptr);
        EXPECT_EQ(c.unit->GetPlugByName("Mode")->m_variable, &c.unit->m_mode);
        // A document-made pin is not found by name even where plugs for it exist, and the lookup
        // is case-sensitive.
        EXPECT_EQ(c.unit->GetPlugByName("Spare"), nullptr);
        EXPECT_EQ(c.unit->GetPlugByName("gain"), nullptr);
    }
    // The clone is destroyed before the engine, which was declared earlier and still holds
    // by_position. The link must be cut, or it would point at a deleted unit during teardown.
    by_position->m_next_clone = nullptr;
}

// Covers what is set up when a unit is added, before Start: the plugs, their variables and
// indexes, the audio counts and a sample block as long as the engine's sub-block.
TEST(UgBase, PlugsAreMadeFromThePinListByIndex) {
    TestEngine engine(64);
    auto* probe = engine.Add<Probe>();
    // The document-made spare pin gets no plug here.
    ASSERT_EQ(probe->PlugCount(), 3);
    EXPECT_EQ(probe->GetPlugByName("MIDI In"), probe->GetPlug(Probe::PN_MIDI_IN));
    EXPECT_EQ(probe->GetPlugByName("midi in"), nullptr);
    EXPECT_EQ(probe->GetPlug(Probe::PN_IN)->m_variable, &probe->m_in_value);
    EXPECT_EQ(probe->GetPlug(Probe::PN_OUT)->GetIndex(), 1);
    auto* pass = engine.Add<PassThrough>();
    EXPECT_EQ(pass->m_audio_inputs, 1);
    EXPECT_EQ(pass->m_audio_outputs, 1);
    EXPECT_EQ(pass->GetPlug(PassThrough::PN_OUT)->GetSampleBlock()->Size(), 64);
}

TEST(UgBase, OpenListsSetsFlagAndHandsBufferAddresses) {
    // Has no variables for its audio pins; the extra last argument of each pin names the pointer
    // that opening the unit fills with the plug's buffer address.
    struct ModuleLike : TestUnit {
        float* in_address = nullptr;
        float* out_address = nullptr;
        void ListInterface(std::vector<InterfaceObject>& pins) override {
            pins.emplace_back(nullptr, "In", DR_IN, DT_AUDIO, "0", "", 0, "", &in_address);
            pins.emplace_back(nullptr, "Out", DR_OUT, DT_AUDIO, "", "", 0, "", &out_address);
        }
    };
    TestEngine engine(64);
    auto* gen = engine.Add<Generator>();
    auto* unit = engine.Add<ModuleLike>();
    ug_base::Connect(gen->GetPlug(0), unit->GetPlug(0));
    engine.Start();
    EXPECT_TRUE(unit->m_flags & UGF_OPEN);
    // An input has no samples of its own to hand out: it gets the address of its source's buffer,
    // so the connection must exist before Start.
    EXPECT_EQ(unit->in_address, gen->GetPlug(0)->GetSamplePtr());
    EXPECT_EQ(unit->out_address, unit->GetPlug(1)->GetSamplePtr());
    unit->Close();
    EXPECT_FALSE(unit->m_flags & UGF_OPEN);
}

// The table holds 33 phases of 8 taps, phase p starting at index 8 * p. Each phase sums to 1, so a
// constant signal keeps its level at any fractional position.
TEST(SineCInterpolation, PhasesAreNormalisedWindowedSincTaps) {
    // Filled with -1 so that an entry the function leaves unwritten shows up, also in the tail
    // that must be zero.
    std::vector<float> t(kSineCInterpolationSize, -1.0f);
    FillSineCInterpolation(t.data());
    for (int p = 0; p < 33; ++p) {
        double sum = 0.0;
        for (int j = 0; j < 8; ++j) sum += t[8 * p + j];
        EXPECT_NEAR(sum, 1.0, 2e-7) << "phase " << p;
    }
    // Phase 0 falls exactly on a sample: tap 3 is 1 and the others are nearly 0, so the input
    // passes unchanged.
    EXPECT_EQ(t[3], 1.0f);
    for (int j = 0; j < 8; ++j) {
        if (j == 3) continue;
        EXPECT_NEAR(t[j], 0.0f, 3e-8) << "tap " << j;
    }
    // Phase 16 lies halfway between two samples, so its taps mirror each other: tap 0 equals tap
    // 7, tap 3 equals tap 4.
    for (int j = 0; j < 8; ++j) EXPECT_NEAR(t[8 * 16 + j], t[8 * 16 + 7 - j], 1e-7) << "tap " << j;
    EXPECT_EQ(t[256], 0.0f);
    // Phase 32 is one whole sample on, so it repeats phase 0 shifted by one tap: its 1 sits at
    // index 260, tap 4.
    for (int j = 1; j < 8; ++j) EXPECT_NEAR(t[256 + j], t[j - 1], 1e-7);
    for (int i = 265; i < kSineCInterpolationSize; ++i) EXPECT_EQ(t[i], 0.0f);
    // Arithmetic on subnormal numbers is very slow on many processors, so tiny taps must be
    // flushed to zero.
    for (float v : t) EXPECT_NE(std::fpclassify(v), FP_SUBNORMAL);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
namespace {
using block_entry = void (*)(ug_base*, int);
// The function a unit's ProcessBlock resolves to (GCC's extraction of a
// bound pointer to member function).
block_entry ProcessBlockOf(ug_base* unit) { return (block_entry)(unit->*(&ug_base::ProcessBlock)); }
}  // namespace
#pragma GCC diagnostic pop
#endif

// The master calls a unit's ProcessBlock only when the unit says it has its
// own: a class that overrides it without saying so would never be reached.
TEST(UgBase, EveryUnitClassThatOverridesProcessBlockSaysSo) {
#if defined(__GNUC__) && !defined(__clang__)
    ug_base plain;
    // The reference for the comparison: what ProcessBlock resolves to in a unit that does not
    // override it.
    const block_entry base_entry = ProcessBlockOf(&plain);
    std::vector<std::pair<std::string, std::unique_ptr<ug_base>>> units;
    // The table has no count; it ends at a row with a marker name, compared by content. Rows
    // without a unit class or without a bound creator are passed over.
    for (const module_type_entry* row = BuiltInTypeTable(); std::string_view(row->name) != kTypeTableEnd; ++row)
        if (row->unit_class && BuiltInCreators().IsUnitBound(row->unit_class))
            units.emplace_back(row->unit_class, BuiltInCreators().UnitCreator(row->unit_class)());
    // Units the engine makes itself.
    units.emplace_back("ug_adder", ug_adder::CreateInstance());
    units.emplace_back("ug_adder_midi", ug_adder_midi::CreateInstance());
    units.emplace_back("ug_notesource", ug_notesource::CreateInstance());
    units.emplace_back("ug_voice_monitor", ug_voice_monitor::CreateInstance());
    units.emplace_back("ug_plugin", ug_plugin::CreateInstance());
    int overriding = 0;
    for (const auto& [name, unit] : units) {
        // Must stop the test on null, because the next step looks up the virtual function through
        // the unit.
        ASSERT_NE(unit, nullptr) << name;
        const bool overrides = ProcessBlockOf(unit.get()) != base_entry;
        overriding += overrides;
        EXPECT_EQ(unit->HasOwnProcessBlock(), overrides) << name;
    }
    // Both groups must be well filled, or the loop could pass without having tested one of the two
    // answers.
    EXPECT_GT(overriding, 5);
    EXPECT_GT(units.size() - static_cast<size_t>(overriding), 50u);
#else
    GTEST_SKIP() << "needs GCC's bound member function extraction";
#endif
}

// A unit without its own ProcessBlock runs its routine over the whole span
// in one call when no event falls inside it, and from the span's place in
// the sub-block.
TEST(UgBase, APlainUnitRunsEachSpanInOneCallFromItsPlaceInTheSubBlock) {
    TestEngine e(16);
    auto* p = e.Add<Probe>();
    e.Start();
    ASSERT_FALSE(p->HasOwnProcessBlock());
    // Drops anything logged so far, so the list below holds just the calls of the two runs.
    p->calls.clear();
    e.Run(10);
    e.Run(10);
    // The second run covers clocks 10 to 19 and crosses the sub-block boundary at 16: 6 frames at
    // offset 10, then 4 frames from offset 0 again.
    const std::vector<Call> want = {{0, 0, 10}, {10, 10, 6}, {16, 0, 4}};
    EXPECT_EQ(p->calls, want);
}
