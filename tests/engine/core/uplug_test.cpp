/*
 * Checks how plugs carry states and values between units, and how the text and number readers
 * behind them treat odd input. Small units with fixed pins are connected in a test engine; a state
 * sent from an output is queued on each receiver and handled when the engine runs. Text set on an
 * unconnected input goes through a parameter plug that the container's I/O unit holds. The later
 * tests need no engine and run tables of inputs against pin ranges, a logic level with hysteresis
 * and locale-independent number reading.
 */
#include "engine/core/uplug.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cmath>
#include <string>
#include <vector>

#include "base/leading_number.h"
#include "engine/core/midi_buffer.h"
#include "engine/core/samp_block.h"
#include "tests/engine/support/comma_locale.h"
#include "tests/engine/support/test_engine.h"
#include "tests/engine/support/test_units.h"

using namespace kv;
using namespace kv::test;

namespace {

// Logs the state changes queued on it, in the order they arrive.
class Receiver : public TestUnit {
public:
    // Sources uses the same two indexes for the matching outputs, and the tests rely on that when
    // they pass one pin number to both units.
    enum { PN_AUDIO, PN_FLOAT };
    explicit Receiver(std::vector<const ug_base*>* order = nullptr) : m_order(order) {}
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(nullptr, "Audio", DR_IN, DT_AUDIO, "0", "", 0, "");
        pins.emplace_back(&m_float, "Float", DR_IN, DT_FLOAT, "0", "", 0, "");
    }
    void QueueStateChange(uint32_t time, plug_connection* c, state_type s) override {
        // Noted on arrival, before the base class queues the change, so the log shows the sending
        // order without the engine having run.
        if (m_order) m_order->push_back(this);
        ug_base::QueueStateChange(time, c, s);
    }
    // Not owned; several receivers share one list, and null turns the logging off.
    std::vector<const ug_base*>* m_order;
    float m_float = 0.0f;
};

// Produces nothing by itself: its routine just lets it go idle, so the states a test sends by hand
// are the ones under test.
class Sources : public TestUnit {
public:
    enum { PN_AUDIO, PN_FLOAT };
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(nullptr, "Audio Out", DR_OUT, DT_AUDIO, "", "", 0, "");
        pins.emplace_back(&m_float, "Float Out", DR_OUT, DT_FLOAT, "", "", 0, "");
    }
    void Open() override {
        SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
        ug_base::Open();
    }
    float m_float = 0.0f;
};

// One input of every datatype that holds a value.
class Settings : public TestUnit {
public:
    // Must keep the order of ListInterface. The logged changes identify their pin by the same
    // index.
    enum { PN_ENUM, PN_TEXT, PN_DOUBLE, PN_BOOL, PN_FLOAT, PN_MIDI, PN_AUDIO };
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(&m_enum, "Enum", DR_IN, DT_ENUM, "0", "A,B", 0, "");
        pins.emplace_back(&m_text, "Text", DR_IN, DT_TEXT, "", "wav", IOF_FILENAME, "");
        pins.emplace_back(&m_double, "Double", DR_IN, DT_DOUBLE, "0", "", 0, "");
        pins.emplace_back(&m_bool, "Bool", DR_IN, DT_BOOL, "0", "", 0, "");
        pins.emplace_back(&m_float, "Float", DR_IN, DT_FLOAT, "0", "", 0, "");
        pins.emplace_back(&m_midi, "MIDI In", DR_IN, DT_MIDI, "", "", 0, "");
        pins.emplace_back(nullptr, "Audio", DR_IN, DT_AUDIO, "0", "", 0, "");
    }
    void InputStateChanged(uint32_t, plug_connection* c, state_type s) override {
        changes.push_back({c->m_target->GetIndex(), s});
    }
    int16_t m_enum = 0;
    std::string m_text;
    double m_double = 0.0;
    bool m_bool = false;
    float m_float = 0.0f;
    midi_input m_midi{&UMidiBuffer::SharedEmpty()};
    std::vector<std::pair<int, state_type>> changes;
};

struct Step {
    uint32_t time;
    state_type state;
};

}  // namespace

// Sends short sequences of states from one output and counts what the receiver has queued. A state
// equal to the current one is dropped, whereas a one-off leaves the plug at ST_STOP and can be
// sent again.
TEST(UPlug, TransmitStateDropsRepeatsButResendsOneOffs) {
    struct Case {
        const char* what;
        int32_t type;
        std::vector<Step> steps;
        size_t delivered;
        state_type final_state;
    };
    // For audio, a second one-off at the same time adds nothing and is dropped; for float both go
    // out. A change out of ST_RUN is sent even at a time used before: one-off at 5, run at 6,
    // one-off at 5 gives 3. The clock 0 case makes sure that a first one-off there is not mistaken
    // for a repeat.
    const Case cases[] = {
        {"run twice", DT_AUDIO, {{10, ST_RUN}, {20, ST_RUN}}, 1, ST_RUN},
        {"stop on a stopped plug", DT_AUDIO, {{3, ST_STOP}}, 0, ST_STOP},
        {"one-offs at two times", DT_AUDIO, {{10, ST_ONE_OFF}, {20, ST_ONE_OFF}}, 2, ST_STOP},
        {"audio one-offs at one time", DT_AUDIO, {{10, ST_ONE_OFF}, {10, ST_ONE_OFF}}, 1, ST_STOP},
        {"float one-offs at one time", DT_FLOAT, {{10, ST_ONE_OFF}, {10, ST_ONE_OFF}}, 2, ST_STOP},
        {"one-off then stop", DT_AUDIO, {{10, ST_ONE_OFF}, {20, ST_STOP}}, 1, ST_STOP},
        {"one-off then run", DT_AUDIO, {{10, ST_ONE_OFF}, {20, ST_RUN}}, 2, ST_RUN},
        {"one-off at clock 0 is sent", DT_AUDIO, {{0, ST_ONE_OFF}, {0, ST_ONE_OFF}}, 1, ST_STOP},
        {"run, then one-offs at its time", DT_AUDIO, {{5, ST_RUN}, {5, ST_ONE_OFF}, {5, ST_ONE_OFF}}, 2, ST_STOP},
        {"after run, one-off at an old one-off time", DT_AUDIO,
         {{5, ST_ONE_OFF}, {6, ST_RUN}, {5, ST_ONE_OFF}}, 3, ST_STOP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestEngine engine(64);
        auto* src = engine.Add<Sources>();
        auto* rcv = engine.Add<Receiver>();
        const int pin = c.type == DT_AUDIO ? Sources::PN_AUDIO : Sources::PN_FLOAT;
        UPlug* out = src->GetPlug(pin);
        ug_base::Connect(out, rcv->GetPlug(pin));
        out->m_state = ST_STOP;  // as if the connection's initial one-off were delivered
        for (const Step& s : c.steps) out->TransmitState(s.time, s.state);
        // The engine is not started, so nothing takes events off the queue and the count equals
        // the number delivered. Connecting queues none, as the case that expects 0 shows.
        EXPECT_EQ(rcv->EventCount(), c.delivered);
        EXPECT_EQ(out->m_state, c.final_state);
    }
}

TEST(UPlug, StatesAreTransmittedInConnectionOrder) {
    TestEngine engine(64);
    std::vector<const ug_base*> order;
    auto* src = engine.Add<Sources>();
    auto* a = engine.Add<Receiver>(&order);
    auto* b = engine.Add<Receiver>(&order);
    auto* c = engine.Add<Receiver>(&order);
    // Connected in an order that differs from the one in which the units were added, so the two
    // cannot be confused in the log.
    for (Receiver* r : {b, c, a}) ug_base::Connect(src->GetPlug(Sources::PN_FLOAT), r->GetPlug(Receiver::PN_FLOAT));
    src->m_float = 0.5f;
    src->GetPlug(Sources::PN_FLOAT)->TransmitState(0, ST_ONE_OFF);
    EXPECT_EQ(order, (std::vector<const ug_base*>{b, c, a}));
    engine.Start();
    engine.Run(64);
    // The state was sent before Start and must still be waiting in each receiver's queue when the
    // engine first runs.
    for (Receiver* r : {a, b, c}) EXPECT_EQ(r->m_float, 0.5f);
}

// An input without a source needs something to hold a typed value, so the container's I/O unit
// gets a parameter plug connected to it. Text for audio is scaled by a tenth: "2.5" fills the
// buffer with 0.25 and "5" with 0.5.
TEST(UPlug, TextOnAnUnconnectedAudioInputBecomesAParameterOfTheIoUnit) {
    TestEngine engine(64);
    auto* pass = engine.Add<PassThrough>();
    ug_base* io = engine.root->GetIoModule();
    UPlug* in = pass->GetPlug(PassThrough::PN_IN);
    in->SetValueFromText("2.5");
    ASSERT_EQ(io->PlugCount(), 1);
    auto* parameter = dynamic_cast<UParameter*>(io->GetPlug(0));
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(parameter->GetTarget(), in);
    // A parameter counts as a setting, not as a source, although the input is now connected.
    EXPECT_FALSE(in->HasRealSource());
    for (int i = 0; i < 64; ++i) ASSERT_EQ(parameter->GetSamplePtr()[i], 0.25f);
    // The input reads the parameter's buffer in place; no samples are copied between them.
    EXPECT_EQ(in->GetSamplePtr(), parameter->GetSamplePtr());

    engine.Start();
    engine.Run(64);
    EXPECT_EQ(pass->m_state_changes, 1);
    EXPECT_EQ(pass->GetPlug(PassThrough::PN_OUT)->GetSamplePtr()[0], 0.25f);

    // A second text changes the same parameter while the engine runs; the
    // value reaches the receiver at the next block as a one-off.
    in->SetValueFromText("5");
    // The count must stay at 1: a second parameter would mean a second source on a single input.
    EXPECT_EQ(io->PlugCount(), 1);
    engine.Run(64);
    EXPECT_EQ(pass->m_state_changes, 2);
    EXPECT_FLOAT_EQ(pass->m_static, 0.5f);
    EXPECT_EQ(pass->GetPlug(PassThrough::PN_OUT)->GetSamplePtr()[63], 0.5f);
}

// Sets each value by text, first before Start and then while running. Both times it must arrive as
// one one-off per input, through the same parameter.
TEST(UPlug, ParameterValuesOfEveryDatatypeReachTheInputs) {
    TestEngine engine(64);
    auto* unit = engine.Add<Settings>();
    ug_base* io = engine.root->GetIoModule();
    // Stored as given, although the pin lists just two choices: an enum value is not limited to
    // its list here.
    unit->GetPlug(Settings::PN_ENUM)->SetValueFromText("-3");
    unit->GetPlug(Settings::PN_TEXT)->SetValueFromText("loop.wav");
    // Leading blanks are skipped and reading stops at the first character that cannot belong to
    // the number, which leaves 0.125.
    unit->GetPlug(Settings::PN_DOUBLE)->SetValueFromText("  0.125xyz");
    unit->GetPlug(Settings::PN_BOOL)->SetValueFromText("2");
    unit->GetPlug(Settings::PN_FLOAT)->SetValueFromText("1.5");
    unit->GetPlug(Settings::PN_MIDI)->SetValueFromText("7");  // MIDI takes no text
    // Five of the seven inputs get a parameter: MIDI refuses the text, and the audio input is not
    // set at all.
    EXPECT_EQ(io->PlugCount(), 5);
    engine.Start();
    engine.Run(64);
    EXPECT_EQ(unit->m_enum, -3);
    EXPECT_EQ(unit->m_text, "loop.wav");
    EXPECT_EQ(unit->m_double, 0.125);
    EXPECT_TRUE(unit->m_bool);
    EXPECT_EQ(unit->m_float, 1.5f);
    ASSERT_EQ(unit->changes.size(), 5u);
    for (auto [pin, state] : unit->changes) EXPECT_EQ(state, ST_ONE_OFF) << pin;

    unit->changes.clear();
    unit->GetPlug(Settings::PN_ENUM)->SetValueFromText("12");
    unit->GetPlug(Settings::PN_TEXT)->SetValueFromText("other.wav");
    unit->GetPlug(Settings::PN_DOUBLE)->SetValueFromText("-2e-3");
    unit->GetPlug(Settings::PN_BOOL)->SetValueFromText("0");
    unit->GetPlug(Settings::PN_FLOAT)->SetValueFromText("-0.5");
    EXPECT_EQ(unit->m_float, 1.5f);  // nothing reaches the unit before the audio thread runs
    engine.Run(64);
    EXPECT_EQ(unit->m_enum, 12);
    EXPECT_EQ(unit->m_text, "other.wav");
    EXPECT_EQ(unit->m_double, -2e-3);
    EXPECT_FALSE(unit->m_bool);
    EXPECT_EQ(unit->m_float, -0.5f);
    EXPECT_EQ(unit->changes.size(), 5u);
    // Still five, since the second round of texts reused the parameters made in the first.
    EXPECT_EQ(io->PlugCount(), 5);
}

// Parameters are made before the engine starts. Later, text on an input that has none is dropped,
// and neither the input nor the I/O unit gains a connection or plug.
TEST(UPlug, UnconnectedInputOfARunningEngineGetsNoNewParameter) {
    TestEngine engine(64);
    auto* unit = engine.Add<Settings>();
    engine.Start();
    engine.Run(64);
    unit->GetPlug(Settings::PN_FLOAT)->SetValueFromText("3");
    EXPECT_EQ(engine.root->GetIoModule()->PlugCount(), 0);
    EXPECT_FALSE(unit->GetPlug(Settings::PN_FLOAT)->IsConnected());
}

// An input fed by a module takes its value from there, so text must not add a parameter beside it.
// HasRealSource() is true for that input and for an output itself, and false for an input with
// nothing connected.
TEST(UPlug, TextOnAModuleFedInputIsIgnoredAndHasARealSource) {
    TestEngine engine(64);
    auto* src = engine.Add<Sources>();
    auto* rcv = engine.Add<Receiver>();
    ug_base::Connect(src->GetPlug(Sources::PN_FLOAT), rcv->GetPlug(Receiver::PN_FLOAT));
    rcv->GetPlug(Receiver::PN_FLOAT)->SetValueFromText("9");
    EXPECT_EQ(engine.root->GetIoModule()->PlugCount(), 0);
    EXPECT_TRUE(rcv->GetPlug(Receiver::PN_FLOAT)->HasRealSource());
    EXPECT_FALSE(rcv->GetPlug(Receiver::PN_AUDIO)->HasRealSource());
    EXPECT_TRUE(src->GetPlug(Sources::PN_FLOAT)->HasRealSource());
}

// Text on an output overwrites its whole block and marks the plug with PF_RESEND, so that
// receivers are told of the new samples when the engine next runs.
TEST(UPlug, TextOnAnAudioOutputFillsItsBlockAndResendsIt) {
    TestEngine engine(64);
    auto* src = engine.Add<Sources>();
    auto* pass = engine.Add<PassThrough>();
    src->m_sort_order = 10;
    ug_base::Connect(src->GetPlug(Sources::PN_AUDIO), pass->GetPlug(PassThrough::PN_IN));
    engine.Start();
    engine.Run(128);
    // Two sub-blocks have run, yet there is one change: the initial state is delivered once and
    // not repeated per sub-block.
    EXPECT_EQ(pass->m_state_changes, 1);
    src->GetPlug(Sources::PN_AUDIO)->SetValueFromText("5");
    for (int i = 0; i < 64; ++i) ASSERT_EQ(src->GetPlug(Sources::PN_AUDIO)->GetSamplePtr()[i], 0.5f);
    engine.Run(64);
    EXPECT_EQ(pass->m_state_changes, 2);
    EXPECT_EQ(pass->m_static, 0.5f);
    // The mark must be cleared once served, or the same block would be announced again in each
    // span.
    EXPECT_FALSE(src->GetPlug(Sources::PN_AUDIO)->m_flags & PF_RESEND);
}

TEST(UPlug, ConnectionsAreListedInBothPlugsAndDetachCleanly) {
    TestEngine engine(64);
    auto* src = engine.Add<Sources>();
    auto* rcv = engine.Add<Receiver>();
    auto* other = engine.Add<Receiver>();
    UPlug* out = src->GetPlug(Sources::PN_FLOAT);
    UPlug* in = rcv->GetPlug(Receiver::PN_FLOAT);
    plug_connection* c = ug_base::Connect(out, in);
    // Both plugs list the same object, so a connection has to be taken out of both lists before it
    // can be deleted.
    EXPECT_EQ(out->m_connections, (std::vector<plug_connection*>{c}));
    EXPECT_EQ(in->m_connections, (std::vector<plug_connection*>{c}));
    // A second source into the same single input needs an adder.
    EXPECT_THROW(ug_base::Connect(other->GetPlug(Receiver::PN_FLOAT), in), std::logic_error);
    out->TransmitState(5, ST_RUN);
    EXPECT_EQ(rcv->EventCount(), 1u);
    // Removing the connection drops its queued state changes.
    c->Detach();
    // Detach() unlinks the connection but does not free it; that is left to the caller.
    delete c;
    EXPECT_FALSE(out->IsConnected());
    EXPECT_FALSE(in->IsConnected());
    // A queued change refers to its connection, so one left behind would point at the object just
    // deleted.
    EXPECT_EQ(rcv->EventCount(), 0u);
    // Proxies: connections made to a plug with a proxy land on the proxy.
    UPlug* proxy = other->GetPlug(Receiver::PN_FLOAT);
    ug_base::Connect(out, in);
    in->m_proxy = proxy;
    // The connection is moved, not copied: the old input ends up empty and the proxy lists one
    // connection with the same source.
    in->MoveConnectionsToProxy();
    EXPECT_FALSE(in->IsConnected());
    ASSERT_EQ(proxy->m_connections.size(), 1u);
    EXPECT_EQ(proxy->m_connections[0]->m_source, out);
    ug_base::Connect(src->GetPlug(Sources::PN_AUDIO), rcv->GetPlug(Receiver::PN_AUDIO));
    // Deleting a unit detaches its connections from the other side.
    engine.root.reset();
}

// Connecting hands over the current value at once, without the engine running, but only between
// equal datatypes. A float output leaves a double input at 0, and a float input takes the 2.
TEST(UPlug, ConnectionsCopyValuesOnlyBetweenEqualDatatypes) {
    TestEngine engine(64);
    auto* unit = engine.Add<Settings>();
    auto* src = engine.Add<Sources>();
    src->m_float = 2.0f;
    ug_base::Connect(src->GetPlug(Sources::PN_FLOAT), unit->GetPlug(Settings::PN_DOUBLE));
    EXPECT_EQ(unit->m_double, 0.0);
    ug_base::Connect(src->GetPlug(Sources::PN_FLOAT), unit->GetPlug(Settings::PN_FLOAT));
    EXPECT_EQ(unit->m_float, 2.0f);
}

// The text must give exactly four fields; three or five bring back all the defaults 100, 0, 10, 0.
// An empty leading field counts as 0, so ",0,5,10" is valid, and a field that is not a number,
// such as x, reads as 0. A space after a comma is accepted, but one before it spoils the count.
TEST(PlugRange, FourNumbersOrTheDefaults) {
    struct Case {
        const char* text;
        plug_range expected;
    };
    const Case cases[] = {
        {"0,5,10,-10", {0, 5, 10, -10}},
        {"0, 5, 10, -10", {0, 5, 10, -10}},
        {"0 5 10 -10", {0, 5, 10, -10}},
        {"0,5,10", {100, 0, 10, 0}},
        {"0 ,5,10,-10", {100, 0, 10, 0}},
        {",0,5,10", {0, 0, 5, 10}},
        {",0,5,10,-10", {100, 0, 10, 0}},
        {"", {100, 0, 10, 0}},
        {"1,2,3,4,5", {100, 0, 10, 0}},
        {"2.5,x,1e1,-0.5", {2.5, 0, 10, -0.5}},
    };
    for (const Case& c : cases) {
        InterfaceObject pin(nullptr, "Level", DR_IN, DT_AUDIO, "0", c.text, 0, "");
        // Starts with values that no case expects, so a member that GetRange fails to write is
        // noticed.
        plug_range r{-1, -1, -1, -1};
        pin.GetRange(r);
        EXPECT_EQ(r.m_first, c.expected.m_first) << c.text;
        EXPECT_EQ(r.m_second, c.expected.m_second) << c.text;
        EXPECT_EQ(r.m_high, c.expected.m_high) << c.text;
        EXPECT_EQ(r.m_low, c.expected.m_low) << c.text;
    }
}

// LogicLevelFromVolts keeps the level in its second argument and returns whether it changed. It
// goes high above one third and low below one sixth; between them it stays, so noise around one
// threshold cannot make it flicker.
TEST(LogicLevel, HysteresisBetweenOneSixthAndOneThird) {
    bool level = false;
    // From low, 0.34 switches up, 0.2 lies in between and changes nothing, and 0.16 switches down.
    // The next four steps sit close to each threshold: the value at the limit does not switch, the
    // one just beyond does.
    const std::pair<float, bool> steps[] = {
        {0.3f, false}, {0.34f, true}, {0.2f, false}, {0.16f, true}, {0.33333334f, false},
        {0.3333334f, true}, {0.16666667f, false}, {0.1666666f, true}, {0.0f, false}};
    for (auto [x, changed] : steps) EXPECT_EQ(LogicLevelFromVolts(x, level), changed) << x;
    EXPECT_FALSE(level);
}

// Text is read as far as it forms a number and the rest is ignored; with no digits at the start
// the result is 0. Thus "1e+" gives 1, since an exponent without digits does not count, and "0x10"
// stops at the x.
TEST(LeadingNumber, ReadsTheLongestNumericPrefix) {
    const std::pair<const char*, double> decimals[] = {
        {"2.5", 2.5},   {"  -3e2x", -300.0}, {"abc", 0.0},    {"nan", 0.0},     {"inf", 0.0},
        {"0x10", 0.0},  {".5", 0.5},         {"5.", 5.0},     {"+7", 7.0},      {"-", 0.0},
        {"1e", 1.0},    {"1e+", 1.0},        {"\t4.25 V", 4.25}, {"1e-999", 0.0}, {"1e999", 1.7976931348623157e308},
        {"-1e999", -1.7976931348623157e308}, {"", 0.0}};
    for (auto [text, value] : decimals) EXPECT_EQ(ReadLeadingDecimal(text), value) << text;
    // Values outside 32 bits stop at the nearest limit instead of wrapping. The lowest one is
    // written as a subtraction because 2147483648 itself does not fit an int.
    const std::pair<const char*, int32_t> integers[] = {
        {"-3", -3}, {" 12abc", 12}, {"x", 0}, {"+5", 5}, {"2.9", 2}, {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1}};
    for (auto [text, value] : integers) EXPECT_EQ(ReadLeadingInteger(text), value) << text;
    // Too large a double becomes the greatest finite float, not infinity, and a value that is not
    // a number becomes 0.
    EXPECT_EQ(ClampToFloat(1e300), 3.4028234663852886e38f);
    EXPECT_EQ(ClampToFloat(NAN), 0.0f);
}

// A host may set a locale with a decimal comma for the whole process. Numbers with a point must
// still read the same, both directly and through sVariable.
TEST(LeadingNumber, IgnoresTheHostsLocale) {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied, because a later setlocale call may overwrite the string that the pointer refers to.
    const std::string saved = old ? old : "C";
    if (!UseDecimalCommaLocale("test-locales")) GTEST_SKIP() << "no locale with a decimal comma could be made";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    // Proves that the locale is in effect: atof stops at the point and reads 2, so the next check
    // would fail if the reader relied on the C library's locale.
    EXPECT_EQ(std::atof("2.5"), 2.0);  // what the C library would read
    EXPECT_EQ(ReadLeadingDecimal("2.5"), 2.5);
    sVariable v;
    v.Allocate(DT_FLOAT, 0);
    v.SetFromText("2.5");
    EXPECT_EQ(*static_cast<float*>(v.m_variable), 2.5f);
    v.Free();
    // The locale belongs to the whole process, so it has to be put back for the tests that follow.
    std::setlocale(LC_NUMERIC, saved.c_str());
}
