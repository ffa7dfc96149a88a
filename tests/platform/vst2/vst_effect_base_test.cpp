// The effect base and its entry, through the exported entry point the way
// hosts load plug-ins: a recording host of the test's own (dlopen, the
// entry, the callback), the project's host class, and kv_host itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <limits>
#include <string>
#include <vector>

#include "platform/vst2/vst_effect_base.h"
#include "platform/vst2/vst_event_list.h"
#include "platform/vst2/vst_plugin_host.h"
#include "tests/tools/process_runner.h"
#include "tools/kv_host/wav_io.h"

namespace kv::vst2 {
namespace {

using kv::test::RunProcess;
using kv::test::TempDir;

// ---- A host that records every request and whether the entry had returned ----

struct HostCall {
    AEffect* effect;
    int32_t opcode;
    int32_t index;
    intptr_t value;
    // The raw pointer as the effect passed it. What it pointed at is not copied, so a test can
    // compare it but must not read through it after the call has ended.
    void* ptr;
    // A copy of the recorder's flag at the moment of the call, which tells requests made inside
    // the entry from later ones.
    bool entry_returned;
};

// The callback signature has no room for a user pointer, so what it answers and what it saw live
// in one global. The default answer stands for a host of VST 2.4; a test passes 0 for a host that
// does not know its version.
struct Recorder {
    intptr_t version_answer = 2400;
    // Stays false while the plug-in's entry runs; DirectLoad::Create sets it once the entry has
    // returned.
    bool entry_returned = false;
    std::vector<HostCall> calls;
};
// Shared by the tests in this file. Create replaces it, so requests recorded for an earlier effect
// are gone afterwards, while a direct call of Entry() adds to the same list.
Recorder g_recorder;

// Every request is recorded before it is answered. Apart from the version the answer is 0, so the
// effect runs under a host that grants it nothing.
intptr_t RecordingCallback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float) {
    g_recorder.calls.push_back({effect, opcode, index, value, ptr, g_recorder.entry_returned});
    return opcode == audioMasterVersion ? g_recorder.version_answer : 0;
}

int CountCalls(int32_t opcode) {
    int n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const HostCall& c : g_recorder.calls) n += c.opcode == opcode;
    return n;
}

// dlopen + entry, the least a host does.
class DirectLoad {
public:
    // A failed load or lookup throws nothing and leaves the pointers null, so a test checks
    // Library() or Entry() first and takes the reason from dlerror. RTLD_NOW makes an unresolved
    // symbol fail here and not in the middle of a test.
    explicit DirectLoad(const char* path) {
        m_lib = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (m_lib) m_entry = reinterpret_cast<VstPluginMainProc>(::dlsym(m_lib, "VSTPluginMain"));
    }
    // The order matters: the dispatcher's code lives in the library, so the effect must be closed
    // before dlclose unmaps it. A test must not send effClose to this effect itself, or it would
    // be closed twice.
    ~DirectLoad() {
        if (m_effect) m_effect->dispatcher(m_effect, effClose, 0, 0, nullptr, 0.0f);
        if (m_lib) ::dlclose(m_lib);
    }
    void* Library() const { return m_lib; }
    VstPluginMainProc Entry() const { return m_entry; }
    // Also gives null when the library has no entry, so a test that expects null must check
    // Entry() beforehand. One effect is remembered per loader: a second Create would overwrite the
    // first pointer, and the destructor could no longer close that effect.
    AEffect* Create(intptr_t version_answer = 2400) {
        // The reset comes before the entry runs, since the entry already calls back. Resetting
        // later would wipe the version request.
        g_recorder = Recorder{};
        g_recorder.version_answer = version_answer;
        m_effect = m_entry ? m_entry(&RecordingCallback) : nullptr;
        g_recorder.entry_returned = true;
        return m_effect;
    }
    // Needs a Create that gave an effect; the pointer is used without a check.
    intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f) {
        return m_effect->dispatcher(m_effect, opcode, index, value, ptr, opt);
    }
    AEffect* Effect() const { return m_effect; }

private:
    void* m_lib = nullptr;
    VstPluginMainProc m_entry = nullptr;
    AEffect* m_effect = nullptr;
};

// Four characters packed with the first in the highest byte: 0x4B, 0x76, 0x54, 0x65 give
// 0x4B765465, which is the 1266046053 that kv_host prints further down.
constexpr int32_t kTestEffectId = ('K' << 24) | ('v' << 16) | ('T' << 8) | 'e';

// ---- Entry ----

TEST(VstEffectEntry, ExportsVstPluginMainAndMainAsOneFunction) {
    DirectLoad load(KV_TEST_EFFECT_GAIN);
    ASSERT_NE(load.Library(), nullptr) << ::dlerror();
    void* vst_main = ::dlsym(load.Library(), "VSTPluginMain");
    void* main = ::dlsym(load.Library(), "main");
    // Both lookups must succeed before they are compared, because two failed ones would be equal
    // as well.
    ASSERT_NE(vst_main, nullptr);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(vst_main, main);
}

TEST(VstEffectEntry, AsksTheHostVersionFirstAndReturnsTheRecord) {
    DirectLoad load(KV_TEST_EFFECT_GAIN);
    AEffect* effect = load.Create();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->magic, kEffectMagic);
    EXPECT_EQ(effect->uniqueID, kTestEffectId);
    EXPECT_EQ(effect->numInputs, 2);
    EXPECT_EQ(effect->numOutputs, 2);
    EXPECT_EQ(effect->numPrograms, 3);
    EXPECT_EQ(effect->numParams, 3);
    // Compared as a whole, so an additional flag fails the test just as a missing one does.
    EXPECT_EQ(effect->flags, effFlagsCanReplacing | effFlagsProgramChunks | effFlagsHasEditor);
    // Stops the test here if nothing was recorded, as front() on an empty vector is undefined.
    ASSERT_FALSE(g_recorder.calls.empty());
    const HostCall& first = g_recorder.calls.front();
    EXPECT_EQ(first.opcode, audioMasterVersion);
    EXPECT_EQ(first.effect, nullptr);
    EXPECT_EQ(first.index, 0);
    EXPECT_EQ(first.value, 0);
    EXPECT_EQ(first.ptr, nullptr);
}

TEST(VstEffectEntry, OneEffectPerCall) {
    DirectLoad load(KV_TEST_EFFECT_GAIN);
    AEffect* a = load.Create();
    ASSERT_NE(a, nullptr);
    // The second effect comes from the entry directly. Create would overwrite the loader's pointer
    // to the first one, which would then never be closed.
    AEffect* b = load.Entry()(&RecordingCallback);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_NE(a->object, b->object);
    b->setParameter(b, 0, 0.125f);
    EXPECT_FLOAT_EQ(b->getParameter(b, 0), 0.125f);
    // 0.5 is the parameter's starting value, so the write of 0.125 to the second effect did not
    // reach the first.
    EXPECT_FLOAT_EQ(a->getParameter(a, 0), 0.5f);
    // The loader does not know this effect, so it is closed by hand while the library is still
    // loaded. The dispatcher answers 1 to the close.
    EXPECT_EQ(b->dispatcher(b, effClose, 0, 0, nullptr, 0.0f), 1);
}

struct NullCase {
    const char* name;
    const char* plugin;
    intptr_t version_answer;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const NullCase& c, std::ostream* os) { *os << c.name; }

class VstEffectEntryNull : public ::testing::TestWithParam<NullCase> {};

// The three ways to get no effect: a host that answers 0 for its version, and two plug-ins that
// fail under a host answering 2400. In each case the version request must be the sole call, so a
// failed construction leaves no trace at the host.
TEST_P(VstEffectEntryNull, AnswersNullAndLeavesNothing) {
    const NullCase& c = GetParam();
    DirectLoad load(c.plugin);
    // Checked first because Create answers null for a missing entry too, and the test would then
    // pass for the wrong reason.
    ASSERT_NE(load.Entry(), nullptr) << ::dlerror();
    EXPECT_EQ(load.Create(c.version_answer), nullptr);
    // The host was asked its version and nothing else.
    ASSERT_EQ(g_recorder.calls.size(), 1u);
    EXPECT_EQ(g_recorder.calls[0].opcode, audioMasterVersion);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VstEffectEntryNull,
    ::testing::Values(NullCase{"HostWithoutVersion", KV_TEST_EFFECT_GAIN, 0},
                      NullCase{"ConstructorThrows", KV_TEST_EFFECT_THROWING_CTOR, 2400},
                      NullCase{"ConstructionFailed", KV_TEST_EFFECT_FAILED, 2400}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VstEffectEntry, NullHostCallbackGivesNull) {
    DirectLoad load(KV_TEST_EFFECT_GAIN);
    ASSERT_NE(load.Entry(), nullptr);
    // Called directly, since Create always passes the recording callback.
    EXPECT_EQ(load.Entry()(nullptr), nullptr);
}

TEST(VstEffectEntry, HostVersionCheckThroughTheHostClass) {
    // The project's host answers its version: the effect loads.
    VstPluginHost host;
    ASSERT_TRUE(host.Load(KV_TEST_EFFECT_GAIN)) << host.Error();
    host.Close();
    // Construction failures reach the host as a null effect.
    for (const char* path : {KV_TEST_EFFECT_THROWING_CTOR, KV_TEST_EFFECT_FAILED}) {
        VstPluginHost failing;
        EXPECT_FALSE(failing.Load(path));
        // The message is checked as well, because a library that could not be opened would also
        // make Load fail.
        EXPECT_NE(failing.Error().find("returned no effect"), std::string::npos) << failing.Error();
    }
}

// The effect reports an I/O change while it is being constructed, when the host has no record to
// match it with. The base holds the request back and sends it at effOpen, once, with the effect's
// own record.
TEST(VstEffectEntry, IoChangedFromTheConstructorArrivesAfterMainReturned) {
    DirectLoad load(KV_TEST_EFFECT_GAIN);
    AEffect* effect = load.Create();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(CountCalls(audioMasterIOChanged), 0) << "no host call before the host holds the effect";

    load.Dispatch(effOpen);
    // Must be exactly one, or the loop below could pass without having looked at a request.
    ASSERT_EQ(CountCalls(audioMasterIOChanged), 1);
    for (const HostCall& c : g_recorder.calls) {
        if (c.opcode != audioMasterIOChanged) continue;
        EXPECT_TRUE(c.entry_returned);
        EXPECT_EQ(c.effect, effect);
    }
    // Sent once, not again at later calls.
    load.Dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    // Switching the effect on is the last step that could send the held request again; the count
    // must still be 1 after it.
    load.Dispatch(effMainsChanged, 0, 1);
    EXPECT_EQ(CountCalls(audioMasterIOChanged), 1);
    // Calls made once live go straight to the host.
    EXPECT_EQ(CountCalls(audioMasterWantMidi), 1);
}

// ---- Pointers from the host side ----

TEST(VstEffectTrampolines, ForeignRecordsAreRefused) {
    DirectLoad load(KV_TEST_EFFECT_GAIN);
    AEffect* effect = load.Create();
    ASSERT_NE(effect, nullptr);

    // A copy of the record: same object, but not the record the object owns.
    AEffect copy = *effect;
    EXPECT_EQ(copy.dispatcher(&copy, effGetVendorVersion, 0, 0, nullptr, 0.0f), 0);
    // The starting value is 0.5, so an answer of 0 shows that the call did not reach the effect.
    EXPECT_EQ(copy.getParameter(&copy, 0), 0.0f);

    AEffect bad_magic = *effect;
    bad_magic.magic = 0x12345678;
    // The damaged record is passed to the real effect's function, so it is the check of the
    // argument that refuses it, not a broken function pointer.
    EXPECT_EQ(effect->dispatcher(&bad_magic, effGetVendorVersion, 0, 0, nullptr, 0.0f), 0);
    AEffect no_object = *effect;
    no_object.object = nullptr;
    // Filled with 7 so that untouched buffers can be told from silence, which would be 0.
    float out0[4] = {7, 7, 7, 7}, out1[4] = {7, 7, 7, 7};
    float* outs[2] = {out0, out1};
    // The same buffers serve as input and output, which is harmless here because the call must do
    // nothing. A refused record does not even clear the outputs.
    effect->processReplacing(&no_object, outs, outs, 4);
    EXPECT_EQ(out0[0], 7.0f);
    EXPECT_EQ(effect->dispatcher(nullptr, effGetVendorVersion, 0, 0, nullptr, 0.0f), 0);

    // The real record still answers.
    EXPECT_EQ(load.Dispatch(effGetVendorVersion), 1234);
}

TEST(VstEffectTrampolines, NullAudioPointersAreNotPassedOn) {
    DirectLoad load(KV_TEST_EFFECT_GAIN);
    AEffect* effect = load.Create();
    ASSERT_NE(effect, nullptr);
    float out0[8], out1[8];
    std::fill(out0, out0 + 8, 7.0f);
    std::fill(out1, out1 + 8, 7.0f);
    float* outs[2] = {out0, out1};
    // Two kinds of missing input are tried: an array whose channel pointers are null, and no array
    // at all. The outputs are valid in both cases and end up as silence.
    float* ins[2] = {nullptr, nullptr};
    effect->processReplacing(effect, ins, outs, 8);
    effect->processReplacing(effect, nullptr, outs, 8);
    for (float v : out0) EXPECT_EQ(v, 0.0f);
    // There is nothing to compare after the last two calls; they must simply return without
    // touching memory.
    effect->process(effect, nullptr, nullptr, 8);
    effect->processReplacing(effect, nullptr, nullptr, 8);
}

// An exception must not cross the C function pointers into the host. Each group below calls
// operations that throw and checks the neutral answer the host gets in place of the exception.
TEST(VstEffectTrampolines, NothingThrownLeavesAnyEntry) {
    VstPluginHost host;
    ASSERT_TRUE(host.Load(KV_TEST_EFFECT_THROWING)) << host.Error();
    host.Open();
    host.SetSampleRate(48000.0f);
    host.Resume();

    // Texts: empty, whatever the failing operation wrote.
    EXPECT_EQ(host.GetParamName(0), "");
    EXPECT_EQ(host.GetParamDisplay(0), "");
    EXPECT_EQ(host.GetProgramName(), "");
    EXPECT_EQ(host.GetEffectName(), "");
    // Preset to a text so that the variable is not empty by chance; the refusal itself is the
    // false answer.
    std::string name = "unchanged";
    EXPECT_FALSE(host.GetProgramNameIndexed(0, name));
    // Values and answers: 0.
    EXPECT_EQ(host.GetParameter(0), 0.0f);
    // Has no answer to check. The test goes on only if the exception stayed inside the effect.
    host.SetParameter(0, 0.75f);
    EXPECT_TRUE(host.GetChunk(false).empty());
    const uint8_t chunk[] = {'g', 'a', 'i', 'n', '=', '1'};
    EXPECT_EQ(host.SetChunk(chunk, false), 0);
    EXPECT_EQ(host.CanDo("receiveVstMidiEvent"), 0);
    host.SetProgramName("New name");
    // The host's buffer is emptied before the operation runs, so a failure
    // does not hand back what the buffer held.
    char held[64];
    // Fills the whole buffer without a terminator, so a zero in the first byte can only have been
    // written by the call.
    std::memset(held, 'Q', sizeof held);
    EXPECT_EQ(host.Dispatch(effGetProgramNameIndexed, 0, 0, held), 0);
    EXPECT_EQ(held[0], '\0');
    std::memset(held, 'Q', sizeof held);
    host.Dispatch(effGetParamLabel, 0, 0, held);
    EXPECT_EQ(held[0], '\0');

    // A throwing processReplacing leaves silence, not what it half wrote.
    float in0[16], in1[16], out0[16], out1[16];
    std::fill(in0, in0 + 16, 0.5f);
    std::fill(in1, in1 + 16, 0.5f);
    std::fill(out0, out0 + 16, 7.0f);
    std::fill(out1, out1 + 16, 7.0f);
    float* ins[2] = {in0, in1};
    float* outs[2] = {out0, out1};
    host.ProcessReplacing(ins, outs, 16);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(out0[i], 0.0f);
        EXPECT_EQ(out1[i], 0.0f);
    }
    // A throwing accumulating process leaves the host's outputs as they were.
    std::fill(out0, out0 + 16, 7.0f);
    AEffect* e = host.Effect();
    e->process(e, ins, outs, 16);
    EXPECT_EQ(out0[0], 7.0f);
    host.Close();
}

// ---- Texts, indices, numbers ----

struct TextCase {
    const char* name;
    int32_t opcode;
    int32_t index;
    intptr_t value;
    std::string expected;
    // For example 32 for a parameter name: at most 31 characters and the terminator.
    size_t bytes;  // terminator included: nothing past this is written
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class VstEffectTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(VstEffectTexts, CutTerminatedAndWithinTheirBytes) {
    const TextCase& c = GetParam();
    DirectLoad load(KV_TEST_EFFECT_GAIN);
    ASSERT_NE(load.Create(), nullptr);
    // Far larger than the biggest limit in the table, 64, so a text that runs over lands inside
    // this buffer, where the loop below finds it.
    char buf[300];
    std::memset(buf, 0x55, sizeof buf);
    load.Dispatch(c.opcode, c.index, c.value, buf);
    EXPECT_EQ(std::string(buf), c.expected);
    // Checks the table entry itself: the 31 characters kept of the long parameter name and its
    // terminator make exactly 32, the 23 of the long program name make 24.
    EXPECT_LE(c.expected.size() + 1, c.bytes);
    // Bytes from the limit on must still hold the fill pattern. This also catches a text that is
    // cut correctly but padded with zeros past its limit.
    for (size_t i = c.bytes; i < sizeof buf; ++i) ASSERT_EQ(buf[i], 0x55) << "byte " << i << " written";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VstEffectTexts,
    ::testing::Values(
        TextCase{"ParamName", effGetParamName, 0, 0, "Gain", 32},
        TextCase{"LongParamName", effGetParamName, 2, 0, "A parameter name far longer tha", 32},
        TextCase{"ParamNameOutOfRange", effGetParamName, 3, 0, "", 32},
        TextCase{"ParamDisplay", effGetParamDisplay, 0, 0, "1.000", 32},
        TextCase{"ParamLabel", effGetParamLabel, 0, 0, "x", 32},
        TextCase{"ProgramName", effGetProgramName, 0, 0, "Init", 24},
        TextCase{"LongProgramNameIndexed", effGetProgramNameIndexed, 2, 0, "A program name longer t", 24},
        TextCase{"ProgramNameIndexedRefused", effGetProgramNameIndexed, 3, 0, "", 24},
        TextCase{"ProgramNameIndexedNegative", effGetProgramNameIndexed, -1, 0, "", 24},
        TextCase{"EffectName", effGetEffectName, 0, 0, "KV Test Effect", 32},
        TextCase{"Vendor", effGetVendorString, 0, 0, "Vistamor Tests", 64},
        TextCase{"Product", effGetProductString, 0, 0, "kv_test_effect", 64}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VstEffectDispatcher, LongParamNameIsThirtyOneCharacters) {
    DirectLoad load(KV_TEST_EFFECT_GAIN);
    ASSERT_NE(load.Create(), nullptr);
    char buf[64] = {};
    load.Dispatch(effGetParamName, 2, 0, buf);
    EXPECT_EQ(std::strlen(buf), 31u);
}

// The host passes a program number as intptr_t, while the effect takes 32 bits. The test reads
// back the number that arrived through effVendorSpecific with index 1, and the program in use
// through effGetProgram.
TEST(VstEffectDispatcher, ProgramIndicesPassThroughWithoutWrapping) {
    DirectLoad load(KV_TEST_EFFECT_GAIN);
    ASSERT_NE(load.Create(), nullptr);
    load.Dispatch(effSetProgram, 0, 1);
    EXPECT_EQ(load.Dispatch(effGetProgram), 1);
    // 2^32 + 2 would wrap to 2, a valid program: it must arrive out of range.
    load.Dispatch(effSetProgram, 0, (intptr_t(1) << 32) + 2);
    // A value too large for 32 bits arrives as the largest int32_t, which is out of range for the
    // 3 programs, so program 1 stays selected.
    EXPECT_EQ(load.Dispatch(effVendorSpecific, 1), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(load.Dispatch(effGetProgram), 1);
    load.Dispatch(effSetProgram, 0, -1);
    EXPECT_EQ(load.Dispatch(effVendorSpecific, 1), -1);
    EXPECT_EQ(load.Dispatch(effGetProgram), 1);
    // One past the last program, the nearest number that must be refused.
    load.Dispatch(effSetProgram, 0, 3);
    EXPECT_EQ(load.Dispatch(effGetProgram), 1);
}

TEST(VstEffectDispatcher, CanDoComparesWholeTexts) {
    VstPluginHost host;
    ASSERT_TRUE(host.Load(KV_TEST_EFFECT_GAIN)) << host.Error();
    EXPECT_EQ(host.CanDo("receiveVstMidiEvent"), 1);
    EXPECT_EQ(host.CanDo("sendVstMidiEvent"), 1);
    // One character more than a known text, which a comparison by prefix would accept.
    EXPECT_EQ(host.CanDo("receiveVstMidiEventX"), 0);
    EXPECT_EQ(host.CanDo("offline"), 0);
    EXPECT_EQ(host.Dispatch(effCanDo, 0, 0, nullptr), 0);
}

TEST(VstEffectDispatcher, ChunkRoundTripInProcess) {
    VstPluginHost host;
    ASSERT_TRUE(host.Load(KV_TEST_EFFECT_GAIN)) << host.Error();
    host.SetParameter(0, 0.25f);
    host.SetParameter(1, 0.75f);
    std::vector<uint8_t> chunk = host.GetChunk(false);
    // The test effect writes its state as text with three decimals. The values 0.25 and 0.75
    // survive that exactly, so the round trip can be compared.
    EXPECT_EQ(std::string(chunk.begin(), chunk.end()), "gain=0.250;mode=0.750");
    // Both parameters are moved away first, so the values found afterwards must have come from the
    // chunk.
    host.SetParameter(0, 0.0f);
    host.SetParameter(1, 0.0f);
    EXPECT_EQ(host.SetChunk(chunk, false), 1);
    EXPECT_FLOAT_EQ(host.GetParameter(0), 0.25f);
    EXPECT_FLOAT_EQ(host.GetParameter(1), 0.75f);
    // A negative size or a null pointer never reaches the effect.
    EXPECT_EQ(host.Dispatch(effSetChunk, 0, -1, chunk.data()), 0);
    EXPECT_EQ(host.Dispatch(effSetChunk, 0, 4, nullptr), 0);
    EXPECT_EQ(host.Dispatch(effGetChunk, 0, 0, nullptr), 0);
}

TEST(VstEffectDispatcher, EditorRectangleWithoutADisplay) {
    DirectLoad load(KV_TEST_EFFECT_GAIN);
    ASSERT_NE(load.Create(), nullptr);
    // The effect stores a pointer to a rectangle of its own here. The test reads it and does not
    // free it.
    ERect* rect = nullptr;
    ASSERT_EQ(load.Dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, 200);
    EXPECT_EQ(rect->right, 320);
    // Idle and close are sent although the editor was never opened, and both must still be
    // answered with 1.
    EXPECT_EQ(load.Dispatch(effEditIdle), 1);
    EXPECT_EQ(load.Dispatch(effEditClose), 1);
}

// ---- Audio and MIDI through the host class ----

TEST(VstEffectAudio, MidiSentToTheHostKeepsOffsetsAndOrder) {
    VstPluginHost host;
    ASSERT_TRUE(host.Load(KV_TEST_EFFECT_GAIN)) << host.Error();
    host.Open();
    host.SetSampleRate(48000.0f);
    host.SetBlockSize(64);
    host.Resume();

    // The host side hands its events over in an event list as well.
    const int32_t deltas[3] = {0, 10, 63};
    vst_event_list list(8);
    for (int i = 0; i < 3; ++i) list.AddMidi(deltas[i], 0x90, uint8_t(60 + i), 100);
    VstEvents* events = list.Events();
    // Rows 0 and 1 are the inputs, rows 2 and 3 the outputs.
    float buf[4][64] = {};
    float* ins[2] = {buf[0], buf[1]};
    float* outs[2] = {buf[2], buf[3]};
    // Repeated so that events left over from one block would show up as more than 3 in the next.
    // The input list is not touched in between, so the same record is handed over three times.
    for (int block = 0; block < 3; ++block) {
        host.ProcessEvents(events);
        host.ProcessReplacing(ins, outs, 64);
        std::vector<VstMidiEvent> out;
        EXPECT_EQ(host.TakeMidiOutput(out), 0u);
        ASSERT_EQ(out.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(out[i].type, kVstMidiType);
            EXPECT_EQ(out[i].deltaFrames, deltas[i]);
            // midiData holds plain char, which may be signed, so the byte is converted before it
            // is compared.
            EXPECT_EQ(uint8_t(out[i].midiData[1]), 60 + i);
        }
    }
    host.Close();
}

TEST(VstEffectAudio, AccumulatingProcessAddsReplacingOverwrites) {
    VstPluginHost host;
    ASSERT_TRUE(host.Load(KV_TEST_EFFECT_GAIN)) << host.Error();
    host.Resume();
    host.SetParameter(0, 0.25f);  // gain 0.5
    float in0[8], in1[8], out0[8], out1[8];
    std::fill(in0, in0 + 8, 0.5f);
    std::fill(in1, in1 + 8, -0.5f);
    std::fill(out0, out0 + 8, 1.0f);
    std::fill(out1, out1 + 8, 1.0f);
    float* ins[2] = {in0, in1};
    float* outs[2] = {out0, out1};
    AEffect* e = host.Effect();
    e->process(e, ins, outs, 8);
    // 1.0 was there and 0.5 * 0.5 is added; the other channel gets 1.0 - 0.25. These are binary
    // fractions, so exact comparison is fine.
    EXPECT_EQ(out0[7], 1.25f);
    EXPECT_EQ(out1[7], 0.75f);
    e->processReplacing(e, ins, outs, 8);
    // Only the new 0.25 remains; adding to the 1.25 already there would have given 1.5.
    EXPECT_EQ(out0[7], 0.25f);
    EXPECT_EQ(out1[7], -0.25f);
    host.Close();
}

// ---- kv_host, the command-line host ----

TEST(VstEffectKvHost, InfoShowsWhatTheEffectDeclares) {
    auto r = RunProcess({KV_HOST_PATH, "info", KV_TEST_EFFECT_GAIN});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The expected texts end with their newline, so additional characters behind a value fail the
    // match. Their order in the output is not checked.
    for (const char* line : {
             "name: KV Test Effect\n",
             "vendor: Vistamor Tests\n",
             "product: kv_test_effect\n",
             "vendor version: 1234\n",
             "vst version: 2400\n",
             "unique id: 1266046053 'KvTe'\n",
             "version: 3\n",
             "inputs: 2\n",
             "outputs: 2\n",
             "flags: synth=no chunks=yes editor=yes replacing=yes double=no\n",
             "can do: receiveVstMidiEvent=1 sendVstMidiEvent=1\n",
             "programs: 3 (current 0)\n",
             "  program 0: \"Init\"\n",
             "  program 1: \"Bright\"\n",
             "  program 2: \"A program name longer t\"\n",
             "parameters: 3\n",
             "  param 0: \"Gain\" value=0.500000 display=\"1.000\" label=\"x\"\n",
             "  param 1: \"Mode\" value=0.250000 display=\"0.250\" label=\"\"\n",
             "  param 2: \"A parameter name far longer tha\" value=0.000000 display=\"0.000\" label=\"\"\n",
         }) {
        EXPECT_NE(r.out.find(line), std::string::npos) << "missing: " << line << "in:\n" << r.out;
    }
}

// The effect starts with parameter 0 at 0.5, shown as a gain of 1.000, so samples must come back
// bit for bit. The input is made by the sox command, which has to be installed where the test
// runs.
TEST(VstEffectKvHost, RenderPassesTheInputThroughSampleExactly) {
    TempDir dir;
    const std::string in = dir.File("in.wav");
    const std::string out = dir.File("out.wav");
    // Two channels of different signals, float samples, a length that ends
    // in a partial block.
    auto sox = RunProcess({"sox", "-n", "-r", "48000", "-c", "2", "-b", "32", "-e", "floating-point", in, "synth",
                           "0.1", "sine", "440", "sine", "1000", "gain", "-3"});
    ASSERT_EQ(sox.exit_code, 0) << sox.err;
    auto r = RunProcess({KV_HOST_PATH, "render", KV_TEST_EFFECT_GAIN, "--in", in, "--out", out, "--block", "100", "--tail", "0"});
    ASSERT_EQ(r.exit_code, 0) << r.err;

    kv::tools::WavData a, b;
    std::string error;
    ASSERT_TRUE(kv::tools::ReadWav(in, a, error)) << error;
    ASSERT_TRUE(kv::tools::ReadWav(out, b, error)) << error;
    ASSERT_EQ(a.channels.size(), 2u);
    ASSERT_EQ(b.channels.size(), 2u);
    // 0.1 seconds at 48000 Hz. With a tail of 0 the output must have the same length.
    ASSERT_EQ(a.Frames(), 4800u);
    ASSERT_EQ(b.Frames(), a.Frames());
    for (size_t c = 0; c < 2; ++c) {
        for (size_t i = 0; i < a.Frames(); ++i)
            ASSERT_EQ(b.channels[c][i], a.channels[c][i]) << "channel " << c << " sample " << i;
    }
    // The two channels really differ, so a swap would have shown.
    EXPECT_NE(a.channels[0][100], a.channels[1][100]);
}

TEST(VstEffectKvHost, ChunkGetSetRoundTrip) {
    TempDir dir;
    const std::string saved = dir.File("state.chunk");
    auto get = RunProcess({KV_HOST_PATH, "chunk", "get", KV_TEST_EFFECT_GAIN, saved});
    ASSERT_EQ(get.exit_code, 0) << get.err;
    std::string text;
    {
        FILE* f = std::fopen(saved.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        char buf[256];
        size_t n = std::fread(buf, 1, sizeof buf, f);
        std::fclose(f);
        // Taken by length, since the chunk in the file carries no terminator.
        text.assign(buf, n);
    }
    // The state of a freshly loaded effect, the same values that the info command shows.
    EXPECT_EQ(text, "gain=0.500;mode=0.250");

    const std::string edited = dir.File("edited.chunk");
    ASSERT_TRUE(kv::test::WriteText(edited, "gain=0.125;mode=0.875"));
    // Runs in a new process, so the values it prints can only come from the file.
    auto set = RunProcess({KV_HOST_PATH, "chunk", "set", KV_TEST_EFFECT_GAIN, edited});
    ASSERT_EQ(set.exit_code, 0) << set.err;
    EXPECT_NE(set.out.find("(answer 1)"), std::string::npos) << set.out;
    // The display shows the gain, which is twice the parameter: 0.125 gives 0.250.
    EXPECT_NE(set.out.find("param 0: \"Gain\" value=0.125000 display=\"0.250\""), std::string::npos) << set.out;
    EXPECT_NE(set.out.find("param 1: \"Mode\" value=0.875000"), std::string::npos) << set.out;

    const std::string broken = dir.File("broken.chunk");
    ASSERT_TRUE(kv::test::WriteText(broken, "not a chunk"));
    auto bad = RunProcess({KV_HOST_PATH, "chunk", "set", KV_TEST_EFFECT_GAIN, broken});
    EXPECT_NE(bad.out.find("(answer 0)"), std::string::npos) << bad.out;
    // A refused chunk leaves the parameter at its starting value.
    EXPECT_NE(bad.out.find("param 0: \"Gain\" value=0.500000"), std::string::npos) << bad.out;
}

}  // namespace
}  // namespace kv::vst2
