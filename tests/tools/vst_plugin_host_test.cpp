/*
 * Drives VstPluginHost against small test plug-ins, whose paths come from the KV_TEST_PLUGIN
 * macros, and against two real ones. Calls go in through Load, Open and the typed methods; what
 * the plug-in reports back is kept by the host until a Take method fetches and clears it. For
 * audio the order is Load, Open, sample rate and block size, Resume, events, then the block
 * itself. One test calls HostCallback directly, in the plug-in's place, to check the answers it
 * would get.
 */
#include "platform/vst2/vst_plugin_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <filesystem>

#include "tests/tools/dpf_plugins.h"
#include "tests/tools/process_runner.h"

using namespace kv::vst2;

namespace {

// The library at path is still mapped in this process.
bool Resident(const std::string& path) {
    // RTLD_NOLOAD maps nothing new: it gives a handle only for a library already in the process.
    // That handle adds a reference, so it must be closed again or this check would itself keep the
    // library loaded.
    void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) return false;
    ::dlclose(h);
    return true;
}

VstMidiEvent Midi(int32_t delta, uint8_t status, uint8_t d1, uint8_t d2) {
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.byteSize = 24;
    e.deltaFrames = delta;
    e.midiData[0] = char(status);
    e.midiData[1] = char(d1);
    e.midiData[2] = char(d2);
    return e;
}

}  // namespace

TEST(VstPluginHost, LoadFailuresNameThePathAndCloseTheLibrary) {
    kv::test::TempDir dir;
    const std::string not_elf = dir.File("text.so");
    ASSERT_TRUE(kv::test::WriteText(not_elf, "not a library"));
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {KV_TEST_PLUGIN_BAD_MAGIC, ": not a VST 2 plug-in (magic 0x12345678 is not 'VstP')"},
        {KV_TEST_PLUGIN_NULL, ": the plug-in's entry point returned no effect"},
        {KV_TEST_PLUGIN_NO_ENTRY, ": no VST 2 entry point (VSTPluginMain or main): "},
        {not_elf, ": cannot load: "},
        {dir.File("missing.so"), ": cannot load: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        VstPluginHost host;
        // The bad-magic plug-in's dispatcher aborts: reaching it ends the test run.
        EXPECT_FALSE(host.Load(c.path));
        EXPECT_FALSE(host.IsLoaded());
        // rfind with position 0 can match only at the start, so this is a prefix test. Messages
        // that end in a colon may go on with text that varies, which the comparison leaves out.
        EXPECT_EQ(host.Error().rfind(c.path + c.message, 0), 0u) << host.Error();
        EXPECT_FALSE(Resident(c.path)) << "the library stayed loaded";
        host.Close();  // harmless when nothing is loaded
    }
}

TEST(VstPluginHost, TypedCallsReachTheEffect) {
    VstPluginHost host;
    ASSERT_TRUE(host.Load(KV_TEST_PLUGIN_VALID)) << host.Error();
    host.Open();
    host.SetSampleRate(44100.0f);
    host.SetBlockSize(64);
    EXPECT_EQ(host.GetEffectName(), "KV Test Plugin");
    EXPECT_EQ(host.GetVendorString(), "Korvane Tests");
    EXPECT_EQ(host.GetProductString(), "kv_test_plugin");
    EXPECT_EQ(host.GetVendorVersion(), 1000);
    EXPECT_EQ(host.GetVstVersion(), 2400);
    EXPECT_EQ(host.GetPlugCategory(), kPlugCategEffect);
    EXPECT_EQ(host.UniqueId(), ('K' << 24) | ('v' << 16) | ('T' << 8) | 'p');
    EXPECT_EQ(host.NumInputs(), 2);
    EXPECT_EQ(host.NumOutputs(), 2);
    EXPECT_TRUE(host.CanReplacing());
    EXPECT_EQ(host.CanDo("receiveVstMidiEvent"), 1);
    EXPECT_EQ(host.CanDo("offline"), -1);

    // Programs: names by index, selection, renaming.
    std::string name;
    ASSERT_TRUE(host.GetProgramNameIndexed(1, name));
    EXPECT_EQ(name, "Second");
    EXPECT_FALSE(host.GetProgramNameIndexed(2, name));
    EXPECT_FALSE(host.GetProgramNameIndexed(-1, name));
    host.SetProgram(1);
    EXPECT_EQ(host.GetProgram(), 1);
    host.SetProgram(7);  // out of range: not sent
    EXPECT_EQ(host.GetProgram(), 1);
    // A program name has room for 24 bytes with its closing zero, so 23 characters survive: the 19
    // up to the space after "than", and 4 more.
    host.SetProgramName("A name longer than twenty-three characters");
    EXPECT_EQ(host.GetProgramName(), "A name longer than twen");

    // Parameters, and the automation the plug-in reports for them.
    EXPECT_EQ(host.GetParamName(0), "Gain");
    EXPECT_EQ(host.GetParamLabel(0), "x");
    // The test plug-in shows twice the normalised gain: 1.00 means it starts at 0.5, and the 0.25
    // set below shows as 0.50.
    EXPECT_EQ(host.GetParamDisplay(0), "1.00");
    EXPECT_EQ(host.GetParamName(2), "");
    EXPECT_EQ(host.GetParamName(-1), "");
    EXPECT_TRUE(host.CanBeAutomated(0));
    EXPECT_FALSE(host.CanBeAutomated(1));
    host.SetParameter(0, 0.25f);
    host.SetParameter(5, 0.75f);  // out of range: not sent
    EXPECT_FLOAT_EQ(host.GetParameter(0), 0.25f);
    EXPECT_EQ(host.GetParamDisplay(0), "0.50");
    // Only the change to parameter 0 comes back, so the call with index 5 left no report. Taking
    // the list empties it, as the second call shows.
    auto automation = host.TakeAutomations();
    ASSERT_EQ(automation.size(), 1u);
    EXPECT_EQ(automation[0].index, 0);
    EXPECT_FLOAT_EQ(automation[0].value, 0.25f);
    EXPECT_TRUE(host.TakeAutomations().empty());

    // Chunk round trip.
    std::vector<uint8_t> chunk = host.GetChunk(false);
    EXPECT_EQ(std::string(chunk.begin(), chunk.end()), "gain=0.250000;mode=0.000000");
    // 0.125 and 1 are exact both in binary and in six decimals, so the text that comes back can be
    // compared whole.
    const std::string state = "gain=0.125000;mode=1.000000";
    EXPECT_EQ(host.SetChunk(std::span(reinterpret_cast<const uint8_t*>(state.data()), state.size()), false), 1);
    EXPECT_FLOAT_EQ(host.GetParameter(0), 0.125f);
    EXPECT_FLOAT_EQ(host.GetParameter(1), 1.0f);
    chunk = host.GetChunk(false);
    EXPECT_EQ(std::string(chunk.begin(), chunk.end()), state);
    host.Close();
    EXPECT_FALSE(host.IsLoaded());
}

TEST(VstPluginHost, EventsAudioAndMidiOutputPassThroughTheBlock) {
    VstPluginHost host;
    ASSERT_TRUE(host.Load(KV_TEST_PLUGIN_VALID)) << host.Error();
    host.Open();
    host.SetSampleRate(48000.0f);
    host.SetBlockSize(32);
    host.Resume();
    EXPECT_TRUE(host.IsResumed());

    VstMidiEvent ev[2] = {Midi(5, 0x90, 60, 100), Midi(20, 0xB1, 7, 3)};
    // VstEvents ends in an array of pointers whose length depends on the count, so the storage is
    // sized for two slots and aligned by hand. The slots point at ev, which must stay alive while
    // the plug-in may still read the events.
    alignas(VstEvents) unsigned char storage[VstEventsBytes(2)];
    auto* events = reinterpret_cast<VstEvents*>(storage);
    events->numEvents = 2;
    events->reserved = 0;
    events->slots()[0] = reinterpret_cast<VstEvent*>(&ev[0]);
    events->slots()[1] = reinterpret_cast<VstEvent*>(&ev[1]);
    EXPECT_EQ(host.ProcessEvents(events), 1);

    float in_l[32], in_r[32], out_l[32], out_r[32];
    for (int i = 0; i < 32; ++i) {
        in_l[i] = 0.25f;
        in_r[i] = -0.5f;
        // No expected sample is 99, so a frame the plug-in left unwritten fails the checks below.
        out_l[i] = out_r[i] = 99.0f;
    }
    float* ins[] = {in_l, in_r};
    float* outs[] = {out_l, out_r};
    host.ProcessReplacing(ins, outs, 32);
    for (int i = 0; i < 32; ++i) {
        // At frame 5 the left channel is the input 0.25 plus an impulse of 1. The control change
        // at frame 20 leaves the audio alone, and the right channel gets no impulse.
        EXPECT_FLOAT_EQ(out_l[i], i == 5 ? 1.25f : 0.25f) << i;  // gain 0.5 -> x1, impulse at the note-on
        EXPECT_FLOAT_EQ(out_r[i], -0.5f) << i;
    }

    std::vector<VstMidiEvent> received;
    // The return value isn't the number of events: it is 0 here while two arrive in received.
    EXPECT_EQ(host.TakeMidiOutput(received), 0u);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].deltaFrames, 5);
    EXPECT_EQ(uint8_t(received[0].midiData[0]), 0x90);
    EXPECT_EQ(received[1].deltaFrames, 20);
    EXPECT_EQ(uint8_t(received[1].midiData[0]), 0xB1);
    EXPECT_EQ(uint8_t(received[1].midiData[2]), 3);
    received.clear();
    host.TakeMidiOutput(received);
    EXPECT_TRUE(received.empty()) << "taken events are gone";

    host.Suspend();
    EXPECT_FALSE(host.IsResumed());
}

TEST(VstPluginHost, HostCallbackAnswers) {
    VstPluginHost host("Vendor Name", "Product Name");
    ASSERT_TRUE(host.Load(KV_TEST_PLUGIN_VALID)) << host.Error();
    host.SetSampleRate(48000.0f);
    host.SetBlockSize(256);
    AEffect* e = host.Effect();
    ASSERT_NE(e, nullptr);

    EXPECT_EQ(host.HostCallback(audioMasterVersion, 0, 0, nullptr, 0), 2400);
    EXPECT_EQ(host.HostCallback(audioMasterCurrentId, 0, 0, nullptr, 0), e->uniqueID);
    EXPECT_EQ(host.HostCallback(audioMasterGetSampleRate, 0, 0, nullptr, 0), 48000);
    EXPECT_EQ(host.HostCallback(audioMasterGetBlockSize, 0, 0, nullptr, 0), 256);
    char text[VstPluginHost::kTextBuffer];
    // With the buffer full of 'x', EXPECT_STREQ matches only if the callback writes the closing
    // zero itself.
    std::memset(text, 'x', sizeof text);
    host.HostCallback(audioMasterGetVendorString, 0, 0, text, 0);
    EXPECT_STREQ(text, "Vendor Name");
    host.HostCallback(audioMasterGetProductString, 0, 0, text, 0);
    EXPECT_STREQ(text, "Product Name");
    char can_do[] = "sendVstMidiEvent";
    EXPECT_EQ(host.HostCallback(audioMasterCanDo, 0, 0, can_do, 0), 1);
    char cannot[] = "openFileSelector";
    EXPECT_EQ(host.HostCallback(audioMasterCanDo, 0, 0, cannot, 0), 0);
    EXPECT_EQ(host.HostCallback(audioMasterCanDo, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(host.HostCallback(9999, 1, 2, text, 3.0f), 0);
    EXPECT_EQ(host.HostCallback(audioMasterProcessEvents, 0, 0, nullptr, 0), 0);

    EXPECT_FALSE(host.TakeIoChanged());
    // The plug-in's notice sets a flag that TakeIoChanged returns and clears, so one notice is
    // seen once.
    EXPECT_EQ(host.HostCallback(audioMasterIOChanged, 0, 0, nullptr, 0), 1);
    EXPECT_TRUE(host.TakeIoChanged());
    EXPECT_FALSE(host.TakeIoChanged());

    // Time: 120 bpm at 48 kHz; after 36000 frames (0.75 s) the position is
    // 1.5 quarters, and 140 bpm from there on moves it faster.
    host.SetTempo(120.0);
    // The answer is an address passed as an integer, and it is asked for anew after each move of
    // the transport. Only the quarter position is requested, yet the flags must also mark tempo,
    // bars and time signature as valid.
    auto time = [&] {
        return reinterpret_cast<const VstTimeInfo*>(host.HostCallback(audioMasterGetTime, 0, kVstPpqPosValid, nullptr, 0));
    };
    const VstTimeInfo* t = time();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->samplePos, 0.0);
    EXPECT_EQ(t->sampleRate, 48000.0);
    EXPECT_EQ(t->tempo, 120.0);
    EXPECT_EQ(t->timeSigNumerator, 4);
    EXPECT_EQ(t->timeSigDenominator, 4);
    const int32_t needed = kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstTimeSigValid;
    EXPECT_EQ(t->flags & needed, needed);
    host.AdvanceTransport(36000);
    t = time();
    EXPECT_EQ(t->samplePos, 36000.0);
    EXPECT_DOUBLE_EQ(t->ppqPos, 1.5);
    EXPECT_EQ(t->barStartPos, 0.0);
    EXPECT_EQ(t->flags & kVstTransportChanged, 0);
    host.SetTempo(140.0);
    // 96000 frames are 2 s, at 140 bpm 4.667 quarters, so the position is 6.167 and its bar of
    // four began at 4. Applying 140 bpm to the whole 2.75 s would give 6.417: time already played
    // must keep its old tempo.
    host.AdvanceTransport(96000);
    t = time();
    EXPECT_DOUBLE_EQ(t->ppqPos, 1.5 + 2.0 * 140.0 / 60.0);
    EXPECT_EQ(t->barStartPos, 4.0);
    EXPECT_NE(t->flags & kVstTransportChanged, 0);
}

TEST(VstPluginHost, CallbacksFromTwoPluginsReachTheirOwnHosts) {
    VstPluginHost a, b;
    ASSERT_TRUE(a.Load(KV_TEST_PLUGIN_VALID)) << a.Error();
    ASSERT_TRUE(b.Load(KV_TEST_PLUGIN_VALID)) << b.Error();
    a.SetParameter(0, 0.1f);
    b.SetParameter(1, 0.9f);
    b.SetParameter(0, 0.8f);
    auto from_a = a.TakeAutomations();
    auto from_b = b.TakeAutomations();
    ASSERT_EQ(from_a.size(), 1u);
    EXPECT_FLOAT_EQ(from_a[0].value, 0.1f);
    ASSERT_EQ(from_b.size(), 2u);
    // Reports stay in the order of the calls, 1 before 0, not in index order. Parameter 1 is
    // reported even though CanBeAutomated is false for it.
    EXPECT_EQ(from_b[0].index, 1);
    EXPECT_EQ(from_b[1].index, 0);
    a.Close();
    // The closed host's slot is free; b still answers.
    b.SetParameter(0, 0.7f);
    EXPECT_EQ(b.TakeAutomations().size(), 1u);
}

TEST(VstPluginHost, RealPluginsLoadThroughEitherEntryAndKeepParameterAndProgramState) {
    kv::test::RequireDpfPlugins();
    {
        // Kars exports only "main".
        VstPluginHost host;
        ASSERT_TRUE(host.Load(kv::test::kKars)) << host.Error();
        host.Open();
        EXPECT_EQ(host.GetEffectName(), "Kars");
        EXPECT_TRUE(host.Flags() & effFlagsIsSynth);
        EXPECT_EQ(host.NumOutputs(), 1);
    }
    VstPluginHost host;
    ASSERT_TRUE(host.Load(kv::test::kThreeBandEq)) << host.Error();
    host.Open();
    host.SetSampleRate(48000.0f);
    host.SetBlockSize(512);
    std::string name;
    ASSERT_TRUE(host.GetProgramNameIndexed(0, name));
    EXPECT_EQ(name, "Default");
    // Indexes run from 0 to NumPrograms() - 1, so the count itself is the first one refused.
    EXPECT_FALSE(host.GetProgramNameIndexed(host.NumPrograms(), name));
    host.SetProgram(0);
    EXPECT_EQ(host.GetProgram(), 0);

    ASSERT_EQ(host.GetParamName(0), "Low");
    EXPECT_EQ(host.GetParamLabel(0), "dB");
    // The neutral text is taken from the plug-in rather than written here. Setting 0.5 can bring
    // it back only if the parameter starts at a value shown the same way.
    const std::string neutral = host.GetParamDisplay(0);
    host.SetParameter(0, 1.0f);
    EXPECT_FLOAT_EQ(host.GetParameter(0), 1.0f);
    EXPECT_NE(host.GetParamDisplay(0), neutral);
    host.SetParameter(0, 0.5f);
    EXPECT_FLOAT_EQ(host.GetParameter(0), 0.5f);
    EXPECT_EQ(host.GetParamDisplay(0), neutral);
}
