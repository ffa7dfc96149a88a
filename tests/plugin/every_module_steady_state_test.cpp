// A patch holding one module of every built-in type, played through the
// effect record: once warmed up, its blocks make no heap allocation, free
// nothing and take no lock, at host blocks of 1, 64 and 4096 samples, with
// host MIDI notes and host parameter changes arriving all along. The same
// patch, loaded, played and saved, gives back the bytes it was loaded from,
// and loads again to the same bytes.
#include <gtest/gtest.h>

#include "tests/engine/support/alloc_counter.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "document/app/korvane_app_base.h"
#include "document/archive/archive.h"
#include "document/file/korvane_doc_base.h"
#include "engine/registry/module_info_list.h"
#include "platform/messages/message_sink.h"
#include "tests/modules/support/every_module_patch.h"
#include "tests/plugin/in_process_effect.h"
#include "tests/plugin/vst_effect_fixture.h"

namespace kv::test {
namespace {

using namespace vst2;

constexpr float kRate = 48000.0f;

intptr_t HostCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Host input that never holds still: a ramp over each block, so the units
// fed by it run their streaming routines.
Channels SweepChannels(int count, int frames) {
    Channels channels(count, frames);
    for (std::vector<float>& channel : channels.data)
        for (size_t i = 0; i < channel.size(); ++i)
            channel[i] = 0.5f * std::sin(static_cast<float>(i) * 0.05f + 0.3f);
    return channels;
}

class EveryModuleSteadyState : public ::testing::Test, protected InProcessEffect {
protected:
    static void SetUpTestSuite() { AttachModuleDatabase("/tmp/kv-every-module-steady-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }
    ~EveryModuleSteadyState() override { Close(); }

    static Bytes EveryModuleDocument() {
        PluginPatch patch("Every");
        const std::vector<CUG*> modules = AddEveryModule(patch);
        EXPECT_GT(modules.size(), 80u);
        return patch.Write();
    }

    // A copy of the plug-in with the document beside it; the path.
    std::string Install(const Bytes& document) {
        const std::string path = m_dir.File("Every" + std::to_string(++m_count) + ".so");
        EXPECT_TRUE(WriteBytes(platform::DataFilePathFor(path), document));
        return path;
    }

    // Host blocks of `block` samples for `samples` samples, from the host's
    // clock `start` on: a note on or off every 1000 samples (cycling through
    // the keys and channels) and, unless `parameters` is false, a new value
    // for one host parameter every block.
    void Play(int32_t block, int64_t start, int64_t samples, bool parameters = true) {
        const int32_t params = m_record->numParams;
        for (int64_t t = start; t < start + samples; t += block) {
            const int64_t note_at = (t + 999) / 1000 * 1000;
            if (note_at < t + block) {
                const int64_t n = note_at / 1000;
                VstMidiEvent note{};
                note.type = kVstMidiType;
                note.byteSize = sizeof note;
                note.deltaFrames = static_cast<int32_t>(note_at - t);
                note.midiData[0] = static_cast<char>((n % 2 ? 0x80 : 0x90) | (n / 2 % 3));
                note.midiData[1] = static_cast<char>(48 + n / 2 % 24);
                note.midiData[2] = 100;
                VstEvents events{};
                events.numEvents = 1;
                events.events[0] = reinterpret_cast<VstEvent*>(&note);
                Dispatch(effProcessEvents, 0, 0, &events);
            }
            if (parameters && params > 0)
                SetParameter(static_cast<int32_t>(t / block % params), static_cast<float>(t / block % 11) / 10.0f);
            m_record->processReplacing(m_record, m_in.Ptr(), m_out.Ptr(), block);
        }
    }

    platform::MessageRecorder m_messages;
    TempDir m_dir{"kv-every-module-steady-"};
    int m_count = 0;
    Channels m_in{0, 0};
    Channels m_out{0, 0};
};

TEST_F(EveryModuleSteadyState, BlocksNeitherAllocateNorFreeNorLock) {
    ASSERT_EQ(ProbeAllocationCount(), 1);
    ASSERT_EQ(ProbeLockCount(), 1);
    const std::string path = Install(EveryModuleDocument());
    for (const int32_t block : {1, 64, 4096}) {
        SCOPED_TRACE("host blocks of " + std::to_string(block));
        ASSERT_NO_FATAL_FAILURE(Open(&HostCallback, path, kRate, block));
        ASSERT_GT(m_record->numParams, 0);
        m_in = SweepChannels(m_record->numInputs, block);
        m_out = Channels(m_record->numOutputs, block);
        Resume();
        // Two seconds: every unit has met notes, parameter changes and
        // the sleep countdowns that end after a second.
        const int64_t warm_up = 2 * static_cast<int64_t>(kRate);
        Play(block, 0, warm_up);
        g_allocations = 0;
        g_frees = 0;
        g_lock_calls = 0;
        g_counting = true;
        Play(block, warm_up, static_cast<int64_t>(kRate));
        g_counting = false;
        EXPECT_EQ(g_allocations.exchange(0), 0);
        EXPECT_EQ(g_frees.exchange(0), 0);
        EXPECT_EQ(g_lock_calls.exchange(0), 0);
        Suspend();
        Close();
    }
}

// The document read as the plug-in reads it, written again: the bytes it
// was read from.
Bytes ReadAndWrite(ApplicationContext* app, const Bytes& bytes) {
    CKorvaneDocVST document(app);
    Archive ar(bytes, DocumentFileClasses());
    EXPECT_TRUE(document.ReadDocument(ar, false));
    return document.WriteDocumentBytes();
}

// Notes and audio change nothing that is saved. Host parameter changes are
// left out: a value the host sets is the control's value, which the
// document keeps (and saves) by design.
TEST_F(EveryModuleSteadyState, PlayingChangesNothingInTheDocument) {
    ASSERT_NO_FATAL_FAILURE(Open(&HostCallback, Install(EveryModuleDocument()), kRate, 256));
    // What loading adds to the plug-in's own copy (its host I/O modules, its
    // header flags) is there before playing; playing changes nothing more.
    const Bytes loaded = Effect().GetApp().GetDocument()->WriteDocumentBytes();
    m_in = Channels(m_record->numInputs, 256, 0.25f);
    m_out = Channels(m_record->numOutputs, 256);
    Resume();
    Play(256, 0, static_cast<int64_t>(kRate), false);
    Suspend();
    EXPECT_EQ(Effect().GetApp().GetDocument()->WriteDocumentBytes(), loaded);
}

// Reading keeps the stored order of a container's children, and every
// module type writes back what it read.
TEST_F(EveryModuleSteadyState, SavedAndReloadedItKeepsItsBytes) {
    const Bytes document = EveryModuleDocument();
    ASSERT_NO_FATAL_FAILURE(Open(&HostCallback, Install(document), kRate, 256));
    const Bytes saved = ReadAndWrite(&Effect().GetApp(), document);
    EXPECT_EQ(saved, document);
    EXPECT_EQ(ReadAndWrite(&Effect().GetApp(), saved), saved);
}

}  // namespace
}  // namespace kv::test
