// The Monitor and MIDI Monitor units through the engine: the line each MIDI
// message prints, the channel filters, the start lines, the pass-through
// with its denormal count, the voltage and state reports, and a terminal
// fed from the audio thread without an allocation.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "engine/core/uplug.h"
#include "modules/midi_panel/ctl_tty.h"
#include "modules/midi_panel/ug_midi_monitor.h"
#include "modules/midi_panel/ug_monitor.h"
#include "tests/engine/support/alloc_counter.h"
#include "tests/engine/voices/notes_fixture.h"

namespace kv {
namespace {

using test::MidiScript;
using test::NotesEngine;

// An audio source whose output the test sets between runs: static values
// (ST_ONE_OFF on a change) or, after Stream, a stream of the same value.
class SettableSource : public ug_base {
public:
    // The value is the pin's position in ListInterface, so the two must keep the same order.
    enum { PN_OUT };
    SettableSource() { UseOwnProcessBlock(); }
    static ug_base* CreateInstance() { return new (std::nothrow) SettableSource(); }
    ug_base* Create() override { return CreateInstance(); }
    // Binds m_out to the output pin; ProcessFill writes the samples through this pointer.
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(nullptr, "Out", DR_OUT, DT_AUDIO, "", "", 0, "", &m_out);
    }
    // The source must run even when nothing happens at its pins, because the test changes m_value
    // behind the engine's back. A sleeping unit would go on without noticing the new value.
    void Open() override {
        m_flags |= UGF_NEVER_SLEEP;
        SET_PROCESS(&SettableSource::ProcessFill);
        ug_base::Open();
    }
    // Sends the pending ST_RUN once, stamped with the block's first sample, before the base class
    // processes the block. The flag is cleared first, so later blocks do not send it again.
    void ProcessBlock(int sample_frames) override {
        if (m_stream_pending) {
            m_stream_pending = false;
            GetPlug(PN_OUT)->TransmitState(m_clock, ST_RUN);
        }
        ug_base::ProcessBlock(sample_frames);
    }
    // Fills count samples from offset on, and leaves the rest of the buffer alone.
    void ProcessFill(int offset, int count) {
        for (int i = 0; i < count; ++i) m_out[offset + i] = m_value;
    }
    float m_value = 0.0f;
    bool m_stream_pending = false;

private:
    float* m_out = nullptr;
};

// Lines the terminal shows after the application's idle, and every line
// it was handed (the terminal keeps only seven).
struct Terminal {
    Ctl_tty tty;
    // Grows over several Collect calls until a test clears it.
    std::vector<std::string> all;
    // The idle brings waiting lines on show, they are copied, and the clear keeps the next call
    // from copying them again. Since the terminal holds seven lines, a test that prints more
    // between two calls gets just the last seven.
    void Collect(test::TestEngineApp& app) {
        app.Idle();
        for (const std::string& line : tty.ShownLines()) all.push_back(line);
        tty.ShowLine("<CLS>");
    }
};

// Joins a MIDI script to a monitor that prints into the rig's own terminal. It works for both
// monitor classes because each has its MIDI input at pin 0 and its channel at pin 1. Rate, wiring
// and pin values are set in the constructor, ahead of Start.
template <class Monitor>
struct MonitorRig {
    explicit MonitorRig(const char* channel, float rate = 48000.0f) : e(1) {
        e.app.m_sample_rate = rate;
        script = e.Add<MidiScript>();
        monitor = e.Add<Monitor>();
        monitor->SetDocumentModule(&terminal.tty, &terminal.tty);
        NotesEngine::Wire(script, MidiScript::PN_MIDI_OUT, monitor, 0);
        // "-1" lets every channel through, "0" is channel 1.
        monitor->GetPlug(1)->SetValueFromText(channel);
    }
    void Start() {
        e.Start();
        // Takes the opening line, so tests that want just later lines clear terminal.all after
        // Start.
        terminal.Collect(e.app);
    }
    // Plays the words one block apart and collects the lines.
    std::vector<std::string> Play(const std::vector<int32_t>& words) {
        // Drops what earlier calls collected, so the result holds the lines of these words alone.
        terminal.all.clear();
        for (int32_t word : words) {
            // Sent 10 samples ahead of the clock, the word falls inside the 64 samples run next.
            // Collecting after each word keeps a long list clear of the seven-line limit.
            script->Send(e.Clock() + 10, word);
            e.RunTo(e.Clock() + 64);
            terminal.Collect(e.app);
        }
        return terminal.all;
    }
    NotesEngine e;
    Terminal terminal;
    MidiScript* script;
    Monitor* monitor;
};

// A MIDI word and the line a monitor prints for it.
struct LineCase {
    // Status in the low byte, then the two data bytes: 0x643C91 is status 0x91, key 0x3C (60) and
    // velocity 0x64 (100).
    int32_t word;
    const char* line;
};

// Opens a monitor on every channel, checks its opening line, then plays the
// cases' words and expects their lines in order.
template <class Monitor, size_t N>
void ExpectLines(const char* opening, const LineCase (&cases)[N]) {
    MonitorRig<Monitor> rig("-1");
    rig.Start();
    // Stops here when the opening line is wrong, before any word is played.
    ASSERT_EQ(rig.terminal.all, std::vector<std::string>{opening});
    std::vector<int32_t> words;
    std::vector<std::string> expected;
    for (const LineCase& c : cases) {
        words.push_back(c.word);
        expected.push_back(c.line);
    }
    // Whole lists are compared, so a missing, extra or misplaced line fails too.
    EXPECT_EQ(rig.Play(words), expected);
}

TEST(MidiMonitor, EachMessageMakesItsLine) {
    // Channels and programs print counted from 1: status 0xDF gives C16 and program 0 gives 1. A
    // note on with velocity 0 prints as a note off. The bender shows its high data byte less 64,
    // so 0x40 gives 0 and 0x00 gives -64. Controller 0x80 is past the last valid number, 127. A
    // status below 0x80 prints as raw bytes.
    const LineCase cases[] = {
        {0x643C91, "C 2 Note On  ( 60,100)"},
        {0x003C91, "C 2 Note Off ( 60,  0)"},
        {0x403C80, "C 1 Note Off ( 60, 64)"},
        {0x640750, "C 1 Byte = 50 07 64"},
        {0x000000, "C 1 Zeros bytes!"},
        {0x0005A3, "C 4 Pattern (5)"},
        {0x6407B0, "C 1 Cntlr: 7 - Volume (100)"},
        {0x0162B0, "C 1 Cntlr:  98 (1)"},
        {0x0A80B0, "C 1 Cntlr: ILEGAL CNTRLR"},
        {0x0000C0, "C 1 Prg change (  1)"},
        {0x0040DF, "C16 Channel Pressure ( 64)"},
        {0x4000E0, "C 1 Bender (  0)"},
        {0x0000E0, "C 1 Bender (-64)"},
        {0x0000F8, "CLOCK"},
        {0x0000FA, "CLOCK - Start"},
        {0x0000FB, "CLOCK - Continue"},
        {0x0000FC, "CLOCK - Stop"},
        {0x0010F2, "SYSTEM (10f2)"},
    };
    ExpectLines<ug_midi_monitor>("Sound ON", cases);
}

TEST(Monitor, EachMessageMakesItsLine) {
    // This unit prints no channel, counts programs from 0 and shows controller values in hex. The
    // low nibble of the status is dropped before printing, so 0xF8 and 0xF2 both come out as f0.
    // For "Zeros bytes!" a zero status is enough: 0x400500 has data and still prints it.
    const LineCase cases[] = {
        {0x643C90, "Note On  ( 60,100)"},
        {0x003C90, "Note Off ( 60,  0)"},
        {0x000000, "Zeros bytes!"},
        {0x6420A0, "Patern (32)"},
        {0x6407B0, "Control (7 - Volume 0x64 )"},
        {0x0A80B0, "Control (ILEGAL CNTRLR 0x0a )"},
        {0x0000C0, "Prg change (  0)"},
        {0x0040D0, "Channel Pressure ( 64)"},
        {0x4000E0, "Bender (  0)"},
        {0x400500, "Zeros bytes!"},
        {0x640730, "Byte = 30 07 64"},
        {0x0000F8, "Byte = f0 00 00"},
        {0x0010F2, "Byte = f0 10 00"},
    };
    ExpectLines<ug_monitor>("Open", cases);
}

// Channel "1": the MIDI Monitor lets system messages through, the Monitor
// compares their low nibble like any other.
TEST(Monitors, ChannelOneFilters) {
    // A note on channel 2, the same note on channel 1, then two system messages whose low nibbles
    // are 8 and 0.
    const std::vector<int32_t> words = {0x643C91, 0x643C90, 0x0000F8, 0x0000F0};
    MonitorRig<ug_midi_monitor> midi("0");
    midi.Start();
    EXPECT_EQ(midi.Play(words), (std::vector<std::string>{"C 1 Note On  ( 60,100)", "CLOCK", "SYSTEM (f0)"}));
    MonitorRig<ug_monitor> plain("0");
    plain.Start();
    // 0xF8 is dropped because its low nibble 8 is not the chosen channel 0; 0xF0 passes because
    // its nibble is 0.
    EXPECT_EQ(plain.Play(words), (std::vector<std::string>{"Note On  ( 60,100)", "Byte = f0 00 00"}));
}

// Adds a signal path from the settable source through the monitor to a recording sink. In these
// tests display mode "2" prints volts and "3" the denormal count, once per print time given in
// seconds.
struct SignalRig : MonitorRig<ug_monitor> {
    SignalRig(const char* print_time, const char* mode, float rate) : MonitorRig<ug_monitor>("-1", rate) {
        source = e.Add<SettableSource>();
        sink = e.Add<test::SharedSink>();
        NotesEngine::Wire(source, SettableSource::PN_OUT, monitor, ug_monitor::PN_SIGNAL_IN);
        NotesEngine::Wire(monitor, ug_monitor::PN_SIGNAL_OUT, sink, 0);
        monitor->GetPlug(ug_monitor::PN_PRINT_TIME)->SetValueFromText(print_time);
        monitor->GetPlug(ug_monitor::PN_DISPLAY_MODE)->SetValueFromText(mode);
    }
    SettableSource* source;
    test::SharedSink* sink;
};

TEST(Monitor, PassesItsInputThroughAndCountsDenormals) {
    SignalRig rig("0", "3", 48000.0f);
    rig.Start();
    rig.source->m_value = 0.25f;
    rig.e.RunTo(1000);
    // RunTo(1000) processes samples 0 to 999, so this is the last one recorded.
    EXPECT_EQ(rig.sink->m_recorded.At(999), 0.25f);
    EXPECT_EQ(rig.monitor->DenormalCount(), 0);
    rig.source->m_value = 1e-40f;  // subnormal
    const uint32_t from = rig.e.Clock();
    rig.e.RunTo(from + 640);
    EXPECT_EQ(rig.sink->m_recorded.At(from + 100), 1e-40f);
    // Each of the 640 samples counts, and the sample checked above still arrives unchanged rather
    // than flushed to zero.
    EXPECT_EQ(rig.monitor->DenormalCount(), 640);
    // Negative zero has its sign bit set but is no subnormal, so the count must stay at 640.
    rig.source->m_value = -0.0f;
    rig.e.RunTo(rig.e.Clock() + 640);
    EXPECT_EQ(rig.monitor->DenormalCount(), 640);
}

TEST(Monitor, VoltageLinesEveryIntervalWhileTheValueChanges) {
    SignalRig rig("0.5", "2", 44100.0f);
    // The interval is worked out at the start: 0.5 s at 44100 samples a second gives 22050, and
    // before that it is 0.
    EXPECT_EQ(rig.monitor->PrintInterval(), 0);
    rig.source->m_value = 0.1f;
    rig.Start();
    EXPECT_EQ(rig.monitor->PrintInterval(), 22050);
    rig.terminal.all.clear();
    // Stops just short of the tick at sample 22050; the run to 22051 takes that sample in. A
    // sample value of 0.1 prints as 1 volt, a factor of ten.
    rig.e.RunTo(22049);
    rig.terminal.Collect(rig.e.app);
    EXPECT_TRUE(rig.terminal.all.empty());
    rig.e.RunTo(22051);
    rig.terminal.Collect(rig.e.app);
    EXPECT_EQ(rig.terminal.all, std::vector<std::string>{"1.000000 Volts"});
    // Held: no line at 44100.
    rig.e.RunTo(44101);
    rig.terminal.Collect(rig.e.app);
    EXPECT_EQ(rig.terminal.all.size(), 1u);
    rig.source->m_value = -0.35f;
    // The new value waits for the next tick, at 3 x 22050 = 66150. This run ends right before it,
    // so there is still one line.
    rig.e.RunTo(66150);
    rig.terminal.Collect(rig.e.app);
    EXPECT_EQ(rig.terminal.all.size(), 1u);
    rig.e.RunTo(66151);
    rig.terminal.Collect(rig.e.app);
    EXPECT_EQ(rig.terminal.all, (std::vector<std::string>{"1.000000 Volts", "-3.500000 Volts"}));
}

TEST(Monitor, DenormalCountLinesOnlyWhenTheCountMoves) {
    SignalRig rig("0.01", "3", 48000.0f);  // every 480 samples
    rig.Start();
    rig.terminal.all.clear();
    // 0.01 s at 48000 is 480 samples, so this run just takes in the first tick. It prints its
    // count even though that is 0; the tick at 960 finds no change and prints nothing.
    rig.e.RunTo(481);
    rig.terminal.Collect(rig.e.app);
    EXPECT_EQ(rig.terminal.all, std::vector<std::string>{"0 Denormals"});
    rig.e.RunTo(961);
    rig.terminal.Collect(rig.e.app);
    EXPECT_EQ(rig.terminal.all.size(), 1u);
    rig.source->m_value = 1e-40f;
    // The subnormal input starts at sample 961, and the tick at 1440 comes before that sample is
    // counted: 1440 - 961 = 479.
    rig.e.RunTo(1441);
    rig.terminal.Collect(rig.e.app);
    // The tick at 1440 saw the samples from 961 on.
    EXPECT_EQ(rig.terminal.all, (std::vector<std::string>{"0 Denormals", "479 Denormals"}));
}

TEST(Monitor, PrintTimesThatAreNoSampleCountPrintNothing) {
    struct Case {
        double seconds;
        float rate;
        int32_t interval;
    };
    // The interval must be at least one sample and fit an int32_t, otherwise it is 0, which means
    // no printing. 48000 s gives 2116800000 and fits; 48696 s gives 2147493600, above the limit of
    // 2147483647. 1e-9 s is less than one sample.
    const Case cases[] = {{0.5, 44100.0f, 22050},   {0.0, 44100.0f, 0},    {-1.0, 44100.0f, 0},
                          {1e-9, 44100.0f, 0},      {1e300, 44100.0f, 0},  {48696.0, 44100.0f, 0},
                          {48000.0, 44100.0f, 2116800000}, {std::numeric_limits<double>::quiet_NaN(), 44100.0f, 0},
                          {std::numeric_limits<double>::infinity(), 44100.0f, 0}};
    for (const Case& c : cases) EXPECT_EQ(ug_monitor::PrintIntervalFor(c.seconds, c.rate), c.interval) << c.seconds;
    // The same rule through the pin: an unusable print time leaves just the opening line after
    // 50000 samples.
    SignalRig rig("1e300", "2", 44100.0f);
    rig.Start();
    rig.e.RunTo(50000);
    rig.terminal.Collect(rig.e.app);
    EXPECT_EQ(rig.terminal.all, std::vector<std::string>{"Open"});
}

TEST(Monitor, AStreamingInputPrintsTheTimeAndItsState) {
    SignalRig rig("0", "0", 44100.0f);
    rig.monitor->GetPlug(ug_monitor::PN_PRINT_STATE_CHANGES)->SetValueFromText("1");
    rig.Start();
    rig.e.RunTo(64);
    rig.terminal.Collect(rig.e.app);
    // The input's first value at the sound start.
    EXPECT_EQ(rig.terminal.all, (std::vector<std::string>{"Open", "  0.000 sec (00000 samps) ",
                                                          "Inp Status ST_ONE_OFF.   0.00 V"}));
    rig.terminal.all.clear();
    // Stops at sample 44292, where the streaming state will be sent. That is 44292 / 44100 = 1.004
    // s; the count in brackets is the samples past the last whole second, 192.
    rig.e.RunTo(44100 + 64 * 3);
    rig.source->m_value = 0.123f;
    // The source sends ST_RUN at the start of the next block, so the new value has to be in
    // m_value by then.
    rig.source->m_stream_pending = true;
    rig.e.RunTo(rig.e.Clock() + 64);
    rig.terminal.Collect(rig.e.app);
    ASSERT_EQ(rig.terminal.all.size(), 2u);
    EXPECT_EQ(rig.terminal.all[0], "  1.004 sec (00192 samps) ");
    EXPECT_EQ(rig.terminal.all[1], "Inp Status ST_RUN.   1.23 V");
}

// The audio thread prints without an allocation or a lock of the system,
// whatever the number of lines and however long they are.
TEST(Monitors, PrintingAllocatesNothing) {
    // Proves that the counter sees an allocation; without this a count of 0 would mean nothing.
    // The lock probe below does the same.
    ASSERT_EQ(test::ProbeAllocationCount(), 1);
    MonitorRig<ug_midi_monitor> rig("-1");
    rig.Start();
    rig.e.RunTo(640);
    // The script's list grows here, outside the count.
    for (int i = 0; i < 100; ++i) rig.script->Send(rig.e.Clock() + 10 + static_cast<uint32_t>(i) * 10, 0x0000F8);
    // Built ahead of the measured part, because a string this long allocates its own storage.
    const std::string long_line(300, 'x');
    ASSERT_EQ(test::ProbeLockCount(), 1);
    long locks = 0;
    const long allocations = test::AllocationsDuring([&] {
        // The lock count goes out through the captured variable, since the outer call returns just
        // the allocations.
        locks = test::LockCallsDuring([&] {
            // The 100 clock messages lie 10 to 1000 samples ahead, so this run prints every one of
            // them.
            rig.e.RunTo(rig.e.Clock() + 1200);
            rig.terminal.tty.AddLine(long_line);
        });
    });
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(locks, 0);
    rig.terminal.all.clear();
    // The idle that fetches the lines stays outside the measured part; the rule is for the
    // printing side.
    rig.terminal.Collect(rig.e.app);
    // 101 lines were handed over, and the last seven are six CLOCK lines and the long one, cut
    // from 300 to 255 bytes.
    ASSERT_EQ(rig.terminal.all.size(), 7u);
    EXPECT_EQ(rig.terminal.all.front(), "CLOCK");
    EXPECT_EQ(rig.terminal.all.back(), std::string(255, 'x'));
}

}  // namespace
}  // namespace kv
