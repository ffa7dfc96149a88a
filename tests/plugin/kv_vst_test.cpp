// The VST 2 effect through its exported entry, as hosts see it: renamed
// copies of kv_vst.so with their patch beside them (or embedded), loaded by
// the host-side wrapper in this process or by kv_host in another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/conversions.h"
#include "document/containers/cug_with_patches.h"
#include "document/modules/plug2.h"
#include "document/programs/param_chunk.h"
#include "engine/core/interface_object.h"
#include "platform/vst2/vst_event_list.h"
#include "plugin/kv_vst.h"
#include "tests/plugin/vst_effect_fixture.h"
#include "tools/kv_host/render_job.h"
#include "tools/kv_host/wav_io.h"

namespace kv {
namespace {

using namespace vst2;
using test::Bytes;
using test::Channels;
using test::PluginFolder;
using test::PluginPatch;

// Defaults that Load passes to OpenPlugin. At this rate a block of 64 frames lasts about 1.3 ms,
// so the 40 blocks of Settled cover 2560 frames, or about 53 ms. A test that needs another rate or
// block size calls OpenPlugin itself.
constexpr float kRate = 48000.0f;
constexpr int32_t kBlock = 64;

class KvVstTest : public ::testing::Test {
protected:
    // The patches are built in this process with the same document classes the plug-in uses, so
    // the module database has to be attached before the first PluginPatch and stay until the last
    // is gone. The suite holds one for all its tests; each PluginPatch is local to a test or
    // helper and ends before the teardown.
    static void SetUpTestSuite() { AttachModuleDatabase("/tmp/kv-vst-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    // Loads and opens a copy; the test fails when it does not load.
    void Load(VstPluginHost& host, const std::string& path) { test::OpenPlugin(host, path, kRate, kBlock); }

    // Two audio channels and MIDI passed straight through.
    static Bytes ThroughPatch(const std::string& name = "Through", int channels = 2) {
        // The name given here comes back as the effect's name, which lets a test tell two patches
        // apart. The id text "KvTh" is what RenamedCopiesRunSideBySideAndOutliveEachOther expects
        // as the unique id, so changing it breaks that test.
        PluginPatch patch(name);
        patch.AddAudioThrough(channels);
        patch.AddMidiThrough();
        patch.Document().SetPluginIdText("KvTh");
        return patch.Write();
    }

    // Sliders named as given, each feeding its own host output.
    static Bytes SliderPatch(const std::vector<std::string>& names) {
        // The order of names decides the order of the host outputs, but not that of the
        // parameters, which the effect sorts by name. With {"Gain", "Cutoff"} output 0 is Gain
        // while parameter 0 is Cutoff. Tests that use one index for both need names that already
        // sort in the order given.
        PluginPatch patch("Sliders");
        for (const std::string& name : names) {
            CUG* slider = patch.Add("Slider", name);
            patch.ToHost(slider, "Signal Out");
            // A control takes the name of the pin it is wired to: named after.
            slider->SetName(name);
        }
        return patch.Write();
    }

    // GoogleTest builds a new fixture for every test, so several tests can install a copy under
    // the same name, such as "Through". Hosts are locals of the test body and are destroyed before
    // this member, so a copy is no longer loaded by them when the folder goes.
    PluginFolder folder;
};

// The events of a block as the host hands them over.
VstEvents* Events(vst_event_list& list, std::initializer_list<std::array<int32_t, 4>> events) {
    // Each entry is {offset in frames, status, data 1, data 2}. Clearing first lets one list serve
    // several blocks, but also means that two calls whose events must both stay readable need two
    // lists.
    list.Clear();
    for (const auto& e : events) list.AddMidi(e[0], uint8_t(e[1]), uint8_t(e[2]), uint8_t(e[3]));
    return list.Events();
}

// Neighbouring samples differ by 0.001, so output shifted by even one frame no longer equals the
// input. Ramp(3, 0.2f) gives about 0.2, 0.201, 0.202.
std::vector<float> Ramp(int frames, float start) {
    std::vector<float> v(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) v[static_cast<size_t>(i)] = start + 0.001f * float(i);
    return v;
}

// ---- the entry ------------------------------------------------------------------

struct HostLog {
    // The host callback is a plain function pointer, so what it records has to be static. The log
    // outlives a test and is shared by every effect made with this callback; clear it before a
    // phase whose calls are counted.
    static inline std::vector<std::array<intptr_t, 4>> calls;  // opcode, index, value, ptr
    // The answer to audioMasterVersion; 0 plays a host that gives no version. It is static as
    // well, so a test that sets it to 0 has to put a version back before it expects an effect.
    static inline intptr_t version_answer = 2400;
    static intptr_t Callback(AEffect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float) {
        calls.push_back({opcode, index, value, reinterpret_cast<intptr_t>(ptr)});
        return opcode == audioMasterVersion ? version_answer : 0;
    }
};

// Uses the raw entry instead of VstPluginHost because it checks the calls made during construction
// itself, including the case where construction is refused.
TEST_F(KvVstTest, TheEntryAsksTheHostsVersionFirstAndNeedsAnAnswer) {
    const std::string path = folder.Install("Through", ThroughPatch());
    test::RawEntry entry(path);
    ASSERT_TRUE(entry.Loaded());

    HostLog::calls.clear();
    HostLog::version_answer = 0;
    // With a version of 0 the entry has to give up after that single question. The whole record is
    // compared, so index, value and pointer must be zero too.
    EXPECT_EQ(entry.Call(&HostLog::Callback), nullptr);
    ASSERT_EQ(HostLog::calls.size(), 1u);
    EXPECT_EQ(HostLog::calls[0], (std::array<intptr_t, 4>{audioMasterVersion, 0, 0, 0}));

    HostLog::calls.clear();
    HostLog::version_answer = 2400;
    AEffect* effect = entry.Call(&HostLog::Callback);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->magic, kEffectMagic);
    ASSERT_FALSE(HostLog::calls.empty());
    EXPECT_EQ(HostLog::calls[0][0], audioMasterVersion);
    // Nothing else reaches the host before it has the effect: the I/O
    // change the constructor announces waits for the first dispatcher call.
    EXPECT_EQ(HostLog::calls.size(), 1u);
    // effOpen is just the first dispatcher call here; it releases the I/O announcement held back
    // since construction. The check reads the last recorded call, so it fails if effOpen makes the
    // effect call the host about anything else afterwards.
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(HostLog::calls.back()[0], audioMasterIOChanged);

    // One effect per call.
    AEffect* second = entry.Call(&HostLog::Callback);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, effect);
    // effClose ends an effect in VST 2, so neither pointer may be used after its own call. Closing
    // the second one first also shows that the first still answers its dispatcher once the other
    // is gone.
    second->dispatcher(second, effClose, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}

// A patch the plug-in cannot run answers null, says why, and leaves
// nothing behind (the sanitizer build checks for leaks at exit).
TEST_F(KvVstTest, ConstructionFailuresAnswerNullWithTheirMessage) {
    const Bytes good = ThroughPatch();
    Bytes newer = good;
    const int32_t version = 94811;
    // The document starts with its version as a 32-bit integer, and overwriting those four bytes
    // is enough to make it look newer. 94811 appears in the message as V948.11: the last two
    // digits go behind the point.
    std::memcpy(newer.data(), &version, sizeof version);
    // Half of a good document: its start, version included, is intact, so loading gets past the
    // version check and fails on the data that breaks off.
    const Bytes damaged(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    Bytes empty_root;
    {
        // A new document written as it is has a root but no container to run. The case below
        // deletes the contents first and so has no root at all. Both give the same sentence but
        // name different paths, the library's here and the data file's there.
        CKorvaneDocVST document(nullptr);
        ASSERT_TRUE(document.NewDocument());
        empty_root = document.WriteDocumentBytes();
    }
    Bytes no_root;
    {
        CKorvaneDocVST document(nullptr);
        ASSERT_TRUE(document.NewDocument());
        document.DeleteContents();
        no_root = document.WriteDocumentBytes();
    }
    // One way construction can fail, with the text the user should see. The name is also the file
    // name of the copy, and the effect puts it in front of most of the messages.
    struct Case {
        std::string name;
        const Bytes* document;  // null: no document at all
        std::string message;    // {dat} and {so}: the copy's paths
    };
    const Case cases[] = {
        {"Missing", nullptr, "Missing: Can't find plugin data file. ({dat})"},
        {"Newer", &newer,
         "Load Cancelled.  File created by a newer version of Korvane (V948.11). See Korvane web site for latest "
         "version."},
        {"Damaged", &damaged, "Damaged: Can't load plugin data, the file is damaged or incomplete. ({dat})"},
        {"Empty", &empty_root, "Empty: Can't use plugin data, the patch holds no container. ({so})"},
        {"NoRoot", &no_root, "NoRoot: Can't use plugin data, the patch holds no container. ({dat})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copy installs the library without any patch beside it, which is the "Missing" case;
        // Install writes the document as its data file.
        const std::string path = c.document ? folder.Install(c.name, *c.document) : folder.Copy(c.name);
        VstPluginHost host;
        EXPECT_FALSE(host.Load(path));
        // Loaded in this process, the wrapper can report no more than the null answer. The reason
        // is looked for in the error output of a separate kv_host run further down.
        EXPECT_NE(host.Error().find("returned no effect"), std::string::npos) << host.Error();

        // The paths depend on the temporary folder, so the table holds placeholders that are
        // filled in here. The first occurrence of each is replaced, and a message without one, as
        // for "Newer", stays as it is.
        std::string message = c.message;
        for (const auto& [key, value] :
             {std::pair<std::string, std::string>{"{dat}", platform::DataFilePathFor(path)}, {"{so}", path}})
            if (size_t at = message.find(key); at != std::string::npos) message.replace(at, key.size(), value);
        const test::ProcessResult info = test::RunProcess({KV_HOST_PATH, "info", path});
        EXPECT_EQ(info.exit_code, 1);
        EXPECT_NE(info.err.find(message), std::string::npos) << info.err;
    }
}

TEST_F(KvVstTest, AnEmbeddedPatchComesBeforeTheDataFile) {
    // The two patches differ in name, so the effect's name tells which of the two sources was
    // loaded.
    const std::string path = folder.InstallEmbedded("Twice", ThroughPatch("From Section"));
    ASSERT_TRUE(test::WriteBytes(platform::DataFilePathFor(path), ThroughPatch("From File")));
    VstPluginHost host;
    Load(host, path);
    EXPECT_EQ(host.GetEffectName(), "From Section");
    host.Close();

    // Without the data file the embedded patch has to be enough by itself. The same host object is
    // used again, which needs the Close above.
    std::filesystem::remove(platform::DataFilePathFor(path));
    ASSERT_TRUE(host.Load(path)) << host.Error();
    EXPECT_EQ(host.GetEffectName(), "From Section");
}

// ---- what the host sees ------------------------------------------------------------

TEST_F(KvVstTest, TheRecordComesFromThePatch) {
    // One row of document settings and the AEffect flags they should lead to. Plug-in flag 1 turns
    // into effFlagsIsSynth. Flag 2 adds nothing to the record; it is the stereo bit tested with
    // the output properties below.
    struct Case {
        const char* id;
        int32_t flags;  // the document's plug-in flags
        bool can_mono;
        int32_t expected_flags;
    };
    // Flags expected whatever the patch says. The effect has an editor, a replacing process call
    // and chunk programs even for this patch, which holds no control and a single program.
    const int32_t base = effFlagsHasEditor | effFlagsCanReplacing | effFlagsProgramChunks;
    const Case cases[] = {
        {"KvTh", 0, true, base | effFlagsCanMono},
        {"Syn1", 1, false, base | effFlagsIsSynth},
        {"Ab", 2, true, base | effFlagsCanMono},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        PluginPatch patch;
        patch.AddAudioThrough(3);
        patch.Document().SetPluginIdText(c.id);
        patch.Document().SetPluginFlags(c.flags);
        patch.Document().SetCanMono(c.can_mono);
        VstPluginHost host;
        Load(host, folder.Install(std::string("Rec") + c.id, patch.Write()));
        // AddAudioThrough(3) gives three inputs and three outputs. There is no slider, hence no
        // parameter, and no Patch Select module, hence one program.
        EXPECT_EQ(host.NumInputs(), 3);
        EXPECT_EQ(host.NumOutputs(), 3);
        EXPECT_EQ(host.NumParams(), 0);
        EXPECT_EQ(host.NumPrograms(), 1);
        EXPECT_EQ(host.Flags(), c.expected_flags);
        // A short id ("Ab") counts as padded with blanks.
        EXPECT_EQ(host.UniqueId(), FourCharToLong(c.id));
    }
}

TEST_F(KvVstTest, NamesAreCutToTheInterfacesLimits) {
    const std::string long_name(40, 'n');
    const std::string long_product(80, 'p');
    PluginPatch patch(long_name);
    patch.AddAudioThrough(1);
    patch.Document().SetProduct(long_product);
    VstPluginHost host;
    Load(host, folder.Install("Names", patch.Write()));
    // The limits leave room for the terminating zero: 31 characters fill a 32-byte buffer and 63 a
    // 64-byte one. The names of 40 and 80 characters are longer than either, so the cut itself is
    // tested.
    EXPECT_EQ(host.GetEffectName(), long_name.substr(0, 31));
    EXPECT_EQ(host.GetProductString(), long_product.substr(0, 63));
    EXPECT_EQ(host.GetVendorString(), "Korvane");
}

TEST_F(KvVstTest, CanDoAnswersFromThePatchsMidiPlugs) {
    const std::string with_midi = folder.Install("WithMidi", ThroughPatch("WithMidi"));
    PluginPatch audio_only("AudioOnly");
    audio_only.AddAudioThrough(1);
    const std::string without_midi = folder.Install("AudioOnly", audio_only.Write());
    // In VST 2 an answer of 1 means yes, -1 means no and 0 means not known. The two misspelt
    // entries, one letter longer and one shorter than the real text, make sure the whole string is
    // compared and not just a prefix.
    struct Case {
        const char* text;
        intptr_t with_midi;
        intptr_t without_midi;
    };
    const Case cases[] = {
        {"receiveVstMidiEvent", 1, -1},
        {"sendVstMidiEvent", 1, -1},
        {"receiveVstMidiEvents", 0, 0},
        {"receiveVstMidiEven", 0, 0},
        {"offline", 0, 0},
        {"", 0, 0},
    };
    VstPluginHost a, b;
    Load(a, with_midi);
    Load(b, without_midi);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(a.CanDo(c.text), c.with_midi);
        EXPECT_EQ(b.CanDo(c.text), c.without_midi);
    }
}

TEST_F(KvVstTest, OutputPropertiesReportStereoPairsOnlyForAnEvenCount) {
    // Expected pin flags: bit 0 marks the pin as active and bit 1 as part of a stereo pair, so 3
    // is both. Pairs need the document's stereo bit and an even number of outputs: 4 with the bit
    // gives 3, while 3 with the bit, or 4 without it, gives 1.
    struct Case {
        int outputs;
        bool stereo_bit;
        int32_t flags;
    };
    const Case cases[] = {{4, true, 3}, {2, true, 3}, {3, true, 1}, {4, false, 1}, {1, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.outputs << " outputs, stereo bit " << c.stereo_bit);
        PluginPatch patch("Pins");
        patch.AddAudioThrough(c.outputs);
        patch.Document().SetPluginFlags(c.stereo_bit ? 2 : 0);
        // The expected labels are taken from the patch itself. The spare plug that offers a
        // further connection is skipped, because it is no output for the host; the size check
        // afterwards confirms that the filter leaves exactly the wired ones.
        std::vector<std::string> names;
        for (CPlug2* plug : patch.plugin->GetPlugs())
            if (plug->GetDirection() == DR_OUT && plug->GetDatatype() == DT_AUDIO && !plug->IsSpareAutoDuplicate())
                names.push_back(plug->GetName());
        ASSERT_EQ(names.size(), size_t(c.outputs));
        VstPluginHost host;
        Load(host, folder.Install("Pins" + std::to_string(c.outputs) + (c.stereo_bit ? "s" : ""), patch.Write()));
        for (int i = 0; i < c.outputs; ++i) {
            VstPinProperties props;
            // Filled with a pattern so that a field the effect forgets to write shows up. A label
            // without its terminator or an untouched arrangementType would not compare equal.
            std::memset(&props, 0x55, sizeof props);
            ASSERT_EQ(host.Dispatch(effGetOutputProperties, i, 0, &props), 1);
            EXPECT_EQ(props.flags, c.flags);
            EXPECT_EQ(std::string(props.label), names[size_t(i)].substr(0, 63));
            EXPECT_EQ(std::string(props.shortLabel), names[size_t(i)].substr(0, 7));
            EXPECT_EQ(props.arrangementType, 0);
        }
        // Valid indices are 0 to outputs - 1. The first index past the end and -1 are both refused
        // with 0.
        VstPinProperties props{};
        EXPECT_EQ(host.Dispatch(effGetOutputProperties, c.outputs, 0, &props), 0);
        EXPECT_EQ(host.Dispatch(effGetOutputProperties, -1, 0, &props), 0);
    }
}

// ---- programs ----------------------------------------------------------------------

// effGetProgramNameIndexed as the host sends it, whatever the index: the
// answer and the text left in the host's buffer.
std::pair<intptr_t, std::string> NameIndexed(VstPluginHost& host, int32_t index) {
    char buf[256];
    // An untouched buffer would read back as 255 letters x, so an empty string proves that the
    // effect wrote a terminator even for an index it refuses. The last byte is zero beforehand so
    // that building the string ends inside the buffer.
    std::memset(buf, 'x', sizeof buf);
    buf[sizeof buf - 1] = '\0';
    const intptr_t answer = host.Dispatch(effGetProgramNameIndexed, index, -1, buf);
    return {answer, buf};
}

// The document has eight programs and a name for the second, yet the host must see neither.
// Selecting program 1 is then out of range and leaves program 0 current.
TEST_F(KvVstTest, WithoutAPatchSelectModuleTheHostSeesOneProgram) {
    PluginPatch patch;
    patch.AddAudioThrough(1);
    patch.Document().SetProgramCount(8);
    patch.plugin->SetProgramNameAt(0, "Only");
    patch.plugin->SetProgramNameAt(1, "Hidden");
    VstPluginHost host;
    Load(host, folder.Install("OneProgram", patch.Write()));
    EXPECT_EQ(host.NumPrograms(), 1);
    EXPECT_EQ(NameIndexed(host, 0), std::make_pair(intptr_t(1), std::string("Only")));
    EXPECT_EQ(NameIndexed(host, 1), std::make_pair(intptr_t(0), std::string()));
    host.SetProgram(1);
    EXPECT_EQ(host.GetProgram(), 0);
    EXPECT_EQ(host.GetProgramName(), "Only");
}

TEST_F(KvVstTest, ProgramsAreThePluginContainersPrograms) {
    PluginPatch patch;
    patch.AddAudioThrough(1);
    patch.Add("Patch Select", "Programs");
    patch.Document().SetProgramCount(8);
    const std::string long_name = "A program name longer than twenty-three";
    for (int i = 0; i < 8; ++i) patch.plugin->SetProgramNameAt(i, "Program " + std::to_string(i));
    // Program 6 gets a name over the limit of 23 characters for VST 2 program names. It is checked
    // both through the indexed query and, after selecting it, as the current program's name.
    patch.plugin->SetProgramNameAt(6, long_name);
    patch.plugin->SetCurrentProgram(2);  // the effect starts on program 0 whatever was stored
    VstPluginHost host;
    Load(host, folder.Install("Programs", patch.Write()));
    ASSERT_EQ(host.NumPrograms(), 8);
    EXPECT_EQ(host.GetProgram(), 0);
    EXPECT_EQ(host.GetProgramName(), "Program 0");

    for (int i = 0; i < 8; ++i) {
        std::string name;
        EXPECT_TRUE(host.GetProgramNameIndexed(i, name));
        EXPECT_EQ(name, i == 6 ? long_name.substr(0, 23) : "Program " + std::to_string(i));
    }
    for (int bad : {8, -1, 200}) EXPECT_EQ(NameIndexed(host, bad), std::make_pair(intptr_t(0), std::string())) << bad;

    // One past the last program and -1: both are ignored, and the current program stays where it
    // was instead of being clamped to the nearest valid one.
    for (int bad : {8, -1}) {
        host.SetProgram(bad);
        EXPECT_EQ(host.GetProgram(), 0) << bad;
    }
    host.SetProgram(3);
    EXPECT_EQ(host.GetProgram(), 3);
    EXPECT_EQ(host.GetProgramName(), "Program 3");
    host.SetProgramName("Renamed");
    EXPECT_EQ(host.GetProgramName(), "Renamed");
    std::string name;
    EXPECT_TRUE(host.GetProgramNameIndexed(3, name));
    EXPECT_EQ(name, "Renamed");
    host.SetProgram(6);
    EXPECT_EQ(host.GetProgramName(), long_name.substr(0, 23));

    host.SetProgram(3);
    // Copies the current program, 3, to program 5, and the name goes along with a "(Copy 1) "
    // prefix. The result has 16 characters and so is not cut. The refused copies to 8 and -1 are
    // followed by a look at program 7, the last one, which must still have its own name.
    EXPECT_EQ(host.Dispatch(effCopyProgram, 5), 1);
    EXPECT_TRUE(host.GetProgramNameIndexed(5, name));
    EXPECT_EQ(name, std::string("(Copy 1) Renamed").substr(0, 23));
    EXPECT_EQ(host.Dispatch(effCopyProgram, 8), 0);
    EXPECT_EQ(host.Dispatch(effCopyProgram, -1), 0);
    EXPECT_TRUE(host.GetProgramNameIndexed(7, name));
    EXPECT_EQ(name, "Program 7");
}

// effGetChunk's index says what the host saves: 0 the bank (every program),
// 1 the current program alone.
TEST_F(KvVstTest, TheChunkIndexChoosesTheBankOrTheCurrentProgram) {
    // The value is set while program 2 is current, so the chunk shows whether it was stored for
    // that program alone or for others too.
    PluginPatch patch;
    patch.Add("Patch Select", "Programs");
    CUG* slider = patch.Add("Slider", "Level");
    patch.ToHost(slider, "Signal Out");
    slider->SetName("Level");
    patch.Document().SetProgramCount(4);
    for (int i = 0; i < 4; ++i) patch.plugin->SetProgramNameAt(i, "Program " + std::to_string(i));
    VstPluginHost host;
    Load(host, folder.Install("Banked", patch.Write()));
    ASSERT_EQ(host.NumPrograms(), 4);
    ASSERT_EQ(host.NumParams(), 1);
    host.SetProgram(2);
    host.SetParameter(0, 0.5f);

    // What the effect hands over for an index, read back as the kind of
    // chunk the index asks for.
    auto read = [&host](int32_t index, ChunkScope scope) {
        // The effect answers with a size and a pointer to its own data, which nothing here frees.
        // The checks are EXPECT and not ASSERT because a fatal assertion returns without a value
        // and this lambda has to return one; the condition below keeps a failed request away from
        // the parser.
        void* data = nullptr;
        const intptr_t size = host.Dispatch(effGetChunk, index, 0, &data);
        ChunkContents contents;
        EXPECT_GT(size, 0);
        if (size > 0 && data) {
            EXPECT_EQ(ParseParamChunk({static_cast<const uint8_t*>(data), static_cast<size_t>(size)}, scope, contents),
                      ChunkParseResult::Ok);
        }
        return contents;
    };
    const ChunkContents bank = read(0, ChunkScope::Bank);
    // The bank has an entry for each of the container's kProgramCount programs, even though the
    // document tells the host of four. The value texts of a parameter follow the same count.
    ASSERT_EQ(bank.program_names.size(), size_t(CUG_with_patches::kProgramCount));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(bank.program_names[size_t(i)], "Program " + std::to_string(i));
    ASSERT_EQ(bank.parameters.size(), 1u);
    ASSERT_EQ(bank.parameters[0].texts.size(), size_t(CUG_with_patches::kProgramCount));
    // Texts hold volts, ten times the host's value: 0.5 is stored as "5" for program 2. Program 0
    // was never changed and still has "0".
    EXPECT_EQ(bank.parameters[0].texts[0], "0");
    EXPECT_EQ(bank.parameters[0].texts[2], "5");

    const ChunkContents preset = read(1, ChunkScope::CurrentProgram);
    // The preset chunk has one name and one text per parameter, both of the current program. There
    // the value of program 2 is at index 0, not at index 2.
    EXPECT_EQ(preset.program_names, std::vector<std::string>{"Program 2"});
    ASSERT_EQ(preset.parameters.size(), 1u);
    EXPECT_EQ(preset.parameters[0].texts, std::vector<std::string>{"5"});
}

// ---- parameters --------------------------------------------------------------------

TEST_F(KvVstTest, ParametersAreTheSlidersByName) {
    const std::string long_name = "A slider name well beyond thirty-one characters";
    VstPluginHost host;
    // Installed in an order that is not sorted, so the order expected below, "A slider...",
    // "Cutoff", "Gain", can only come from sorting by name.
    Load(host, folder.Install("Params", SliderPatch({"Gain", long_name, "Cutoff"})));
    ASSERT_EQ(host.NumParams(), 3);
    EXPECT_EQ(host.GetParamName(0), long_name.substr(0, 31));
    EXPECT_EQ(host.GetParamName(1), "Cutoff");
    EXPECT_EQ(host.GetParamName(2), "Gain");
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(host.CanBeAutomated(i));
        EXPECT_EQ(host.GetParamLabel(i), "");
        EXPECT_EQ(host.GetParameter(i), 0.0f);
        EXPECT_EQ(host.GetParamDisplay(i), "0.000");
    }
    // Every parameter call with an index outside 0 to 2 must give an empty or zero answer. Setting
    // such an index has no answer to check; that parameter 0 still reads 0 is checked further
    // down.
    for (int bad : {3, -1, 1000}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(host.GetParamName(bad), "");
        EXPECT_EQ(host.GetParamDisplay(bad), "");
        EXPECT_EQ(host.GetParamLabel(bad), "");
        EXPECT_FALSE(host.CanBeAutomated(bad));
        EXPECT_EQ(host.GetParameter(bad), 0.0f);
        host.SetParameter(bad, 0.5f);
    }

    // Without an engine the parameter takes the value at once; the host
    // does not hear it back as automation.
    host.SetParameter(1, 0.25f);
    // The display shows volts with three decimals, so 0.25 reads "2.500". Neighbouring parameter 0
    // must not move with it.
    EXPECT_EQ(host.GetParameter(1), 0.25f);
    EXPECT_EQ(host.GetParamDisplay(1), "2.500");
    EXPECT_EQ(host.GetParameter(0), 0.0f);
    EXPECT_TRUE(host.TakeAutomations().empty());
}

// The last sample of a channel after enough blocks for a ramp to end.
float Settled(VstPluginHost& host, int channels, int channel, int blocks = 40) {
    // No input channels, because the patches used here take no audio. The outputs start at 9, so a
    // result of 0 means that the effect wrote silence and not that it left the buffer alone.
    Channels in(0, kBlock), out(channels, kBlock, 9.0f);
    // The same buffer is overwritten by every block, so the sample returned is the last of the
    // whole run. A slider's output ramps to a new value, which is why a single block is not
    // enough.
    for (int b = 0; b < blocks; ++b) host.ProcessReplacing(in.Ptr(), out.Ptr(), kBlock);
    return out.data[size_t(channel)][kBlock - 1];
}

TEST_F(KvVstTest, AHostValueReachesTheRunningUnitAndSurvivesARestart) {
    VstPluginHost host;
    Load(host, folder.Install("Live", SliderPatch({"Level"})));
    host.Resume();
    EXPECT_NEAR(Settled(host, 1, 0), 0.0f, 1e-6f);
    host.SetParameter(0, 0.5f);
    // The value travels to the running engine and arrives there after a ramp; the parameter
    // display is checked next to it so that sound and reading agree.
    EXPECT_NEAR(Settled(host, 1, 0), 0.5f, 1e-6f);
    EXPECT_EQ(host.GetParamDisplay(0), "5.000");
    // A restart builds the engine from the document, which has the value.
    host.Suspend();
    host.Resume();
    EXPECT_NEAR(Settled(host, 1, 0), 0.5f, 1e-6f);
    EXPECT_TRUE(host.TakeAutomations().empty());
}

// ---- the state chunk ----------------------------------------------------------------

// More parameters than the engine's 8-slot request ring holds, so a
// restore while the engine runs cannot hand its values over one request each.
TEST_F(KvVstTest, TheChunkRoundTripsThroughKvHostAndRestoresTheState) {
    constexpr int kSliders = 12;
    std::vector<std::string> names;
    // Two-digit names, S10 to S21, sort in the order they are wired. That lets the audio check
    // below use the same index i for parameter and output; S1 to S12 would sort S10 before S2 and
    // break it.
    for (int i = 0; i < kSliders; ++i) names.push_back("S" + std::to_string(10 + i));
    const std::string path = folder.Install("Chunky", SliderPatch(names));
    const std::string fresh_file = folder.File("fresh.chunk");
    const test::ProcessResult get = test::RunProcess({KV_HOST_PATH, "chunk", "get", path, fresh_file});
    ASSERT_EQ(get.exit_code, 0) << get.err;
    // Values whose volts the chunk's value texts hold exactly.
    auto value = [](int i) { return float(i + 1) / 20.0f; };

    Bytes changed;
    {
        VstPluginHost host;
        Load(host, path);
        ASSERT_EQ(host.NumParams(), kSliders);
        // The chunk of an untouched instance is the same whether kv_host asks in another process
        // or this test does, so equal states can be compared as bytes.
        EXPECT_EQ(host.GetChunk(false), test::ReadBytes(fresh_file));
        // The values run from 0.05 to 0.60 and none is the default 0, so a parameter that the
        // restore misses is noticed.
        for (int i = 0; i < kSliders; ++i) host.SetParameter(i, value(i));
        host.SetProgramName("Mine");
        changed = host.GetChunk(false);
        ASSERT_FALSE(changed.empty());
        EXPECT_NE(changed, test::ReadBytes(fresh_file));
    }
    const std::string changed_file = folder.File("changed.chunk");
    ASSERT_TRUE(test::WriteBytes(changed_file, changed));
    const test::ProcessResult set = test::RunProcess({KV_HOST_PATH, "chunk", "set", path, changed_file});
    EXPECT_EQ(set.exit_code, 0) << set.err;

    // A fresh instance takes the state back, running or not, and says
    // nothing of it as automation. Running, every value reaches its unit.
    for (bool running : {false, true}) {
        SCOPED_TRACE(running ? "running" : "stopped");
        VstPluginHost host;
        Load(host, path);
        if (running) host.Resume();
        // The answer expected for a chunk that is taken is 0. The values are then read straight
        // away, without a block in between, so the parameters must be up to date before the engine
        // has processed anything.
        EXPECT_EQ(host.SetChunk(changed, false), 0);
        for (int i = 0; i < kSliders; ++i) EXPECT_FLOAT_EQ(host.GetParameter(i), value(i)) << i;
        EXPECT_EQ(host.GetProgramName(), "Mine");
        // Saving again right after the restore has to give the very same bytes; otherwise a
        // session would change each time it is loaded and saved.
        EXPECT_EQ(host.GetChunk(false), changed);
        EXPECT_TRUE(host.TakeAutomations().empty());
        if (running) {
            ASSERT_TRUE(host.IsResumed());
            Channels in(0, kBlock), out(kSliders, kBlock, 9.0f);
            for (int b = 0; b < 40; ++b) host.ProcessReplacing(in.Ptr(), out.Ptr(), kBlock);
            // Outputs are in the order the sliders were wired.
            for (int i = 0; i < kSliders; ++i) EXPECT_NEAR(out.data[size_t(i)][kBlock - 1], value(i), 1e-6f) << i;
        }
    }
}

// A host that saves its session and loads it back gets every value bit for
// bit, through the bank chunk and the preset chunk alike; the texts stay
// plain decimals that any reader of the old texts reads.
TEST_F(KvVstTest, HostValuesComeBackBitForBitThroughTheChunk) {
    // Chosen to be hard on decimal texts: a third has no finite decimal form, 1e-7 invites an
    // exponent, and the float just below 1 would become 1 with too few digits. 0.5 is exact and
    // serves as the simple case.
    const std::vector<float> values = {0.918866f, 0.1f, 1.0f / 3.0f, 1e-7f, std::nextafter(1.0f, 0.0f), 0.5f};
    std::vector<std::string> names;
    for (size_t i = 0; i < values.size(); ++i) names.push_back("P" + std::to_string(i));
    const std::string path = folder.Install("Exact", SliderPatch(names));
    for (bool preset : {false, true}) {
        SCOPED_TRACE(preset ? "preset" : "bank");
        Bytes chunk;
        std::vector<float> set;
        {
            VstPluginHost host;
            Load(host, path);
            ASSERT_EQ(host.NumParams(), int32_t(values.size()));
            for (size_t i = 0; i < values.size(); ++i) {
                host.SetParameter(int32_t(i), values[i]);
                // What the host reads back is kept as the reference, because the way to volts and
                // back may already change the last bit of the value set. The chunk must preserve
                // this reading exactly; the original value is compared with a float tolerance.
                set.push_back(host.GetParameter(int32_t(i)));
            }
            chunk = host.GetChunk(preset);
        }
        ChunkContents contents;
        // The texts may contain digits, a minus sign and a decimal point. An exponent such as in
        // 1e-06 would fail here, even if this version's own parser could read it.
        ASSERT_EQ(ParseParamChunk(chunk, preset ? ChunkScope::CurrentProgram : ChunkScope::Bank, contents),
                  ChunkParseResult::Ok);
        for (const ChunkParameter& parameter : contents.parameters)
            EXPECT_EQ(parameter.texts[0].find_first_not_of("-0123456789."), std::string::npos) << parameter.texts[0];

        VstPluginHost host;
        Load(host, path);
        EXPECT_EQ(host.SetChunk(chunk, preset), 0);
        for (size_t i = 0; i < values.size(); ++i) {
            const float back = host.GetParameter(int32_t(i));
            // Compared as bytes, since two floats can be equal without having the same bits, as
            // 0.0 and -0.0 are.
            EXPECT_EQ(std::memcmp(&back, &set[i], sizeof back), 0) << values[i] << " came back " << back;
            EXPECT_FLOAT_EQ(back, values[i]);
        }
        EXPECT_EQ(host.GetChunk(preset), chunk);
    }
}

TEST_F(KvVstTest, ADamagedChunkChangesNothing) {
    VstPluginHost host;
    Load(host, folder.Install("Guarded", SliderPatch({"Alpha"})));
    // A value other than the default, so that a failed restore which resets the parameter is seen
    // as well as one that writes something wrong.
    host.SetParameter(0, 0.5f);
    const Bytes before = host.GetChunk(false);
    ASSERT_GT(before.size(), 8u);
    // Two kinds of damage: a real chunk that breaks off in the middle, whose start looks right,
    // and 64 bytes that were never a chunk. Comparing the whole chunk at the end covers names and
    // values of every program.
    const Bytes cut(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(before.size() / 2));
    host.SetChunk(cut, false);
    const Bytes junk(64, 0xEE);
    host.SetChunk(junk, false);
    EXPECT_EQ(host.GetParameter(0), 0.5f);
    EXPECT_EQ(host.GetChunk(false), before);
}

// ---- audio and MIDI -------------------------------------------------------------------

TEST_F(KvVstTest, HostAudioPassesThroughSampleExactlyInAnyBlockSize) {
    VstPluginHost host;
    Load(host, folder.Install("Through", ThroughPatch()));
    host.Resume();
    float next = 0.01f;
    for (int frames : {kBlock, 1, 17, 100, 333, 64, 2}) {
        SCOPED_TRACE(frames);
        // The start moves by 0.37 per block while the longest block, 333 frames, spans 0.332, so
        // no two blocks share values and a repeated or late block is caught. Later values pass
        // 1.0, up to about 2.23, which shows that nothing is clipped. The blocks of 100 and 333
        // frames are larger than the size announced to the effect.
        std::vector<float> left = Ramp(frames, next), right = Ramp(frames, -next);
        next += 0.37f;
        float* in[2] = {left.data(), right.data()};
        Channels out(2, frames, 7.0f);
        host.ProcessReplacing(in, out.Ptr(), frames);
        EXPECT_EQ(out.data[0], left);
        EXPECT_EQ(out.data[1], right);
    }
}

TEST_F(KvVstTest, BlockSizesBelowOneKeepThePreviousSize) {
    for (int32_t block : {0, -5, 1, 4096}) {
        SCOPED_TRACE(block);
        VstPluginHost host;
        Load(host, folder.Install("Sizes", ThroughPatch()));
        // Set while the effect is suspended. For 0 and -5 the 64 of Load stays; 1 and 4096 are
        // taken. The block processed afterwards always has 64 frames, so after a size of 1 it is
        // far longer than announced and must still come out whole.
        host.SetBlockSize(block);
        host.Resume();
        std::vector<float> left = Ramp(kBlock, 0.2f), right = Ramp(kBlock, 0.3f);
        float* in[2] = {left.data(), right.data()};
        Channels out(2, kBlock);
        host.ProcessReplacing(in, out.Ptr(), kBlock);
        EXPECT_EQ(out.data[0], left);
        EXPECT_EQ(out.data[1], right);
    }
}

// Rising zero crossings of a channel over a number of samples.
int RisingCrossings(VstPluginHost& host, int samples) {
    Channels in(0, kBlock), out(1, kBlock);
    int crossings = 0;
    float last = 0.0f;
    // Whole blocks are processed, so the sample count should be a multiple of 64. This is why the
    // calls at 44.1 kHz ask for 44096 samples, 689 blocks, and not for 44100.
    for (int done = 0; done < samples; done += kBlock) {
        host.ProcessReplacing(in.Ptr(), out.Ptr(), kBlock);
        for (float v : out.data[0]) {
            // The previous sample is carried over from block to block, so a crossing at a block
            // edge is counted once. It starts at 0, which is not below zero, so the first sample
            // cannot count as a crossing.
            if (last < 0.0f && v >= 0.0f) ++crossings;
            last = v;
        }
    }
    return crossings;
}

TEST_F(KvVstTest, ASampleRateChangeWhileActiveRestartsAtTheNewRate) {
    PluginPatch patch("Tone");
    CUG* osc = patch.Add("Oscillator", "Osc");
    test::PlugOf(osc, "Waveform")->SetValueText("0");
    test::PlugOf(osc, "Pitch")->SetValueText("5");
    patch.ToHost(osc, "Audio Out");
    VstPluginHost host;
    Load(host, folder.Install("Tone", patch.Write()));
    host.Resume();
    // 48000 samples are one second, so the count is the frequency in hertz. A pitch of 5 volts is
    // 440 Hz; the tolerance of 2 allows for the phase at both ends.
    EXPECT_NEAR(RisingCrossings(host, 48000), 440, 2);
    host.SetSampleRate(44100.0f);
    // The effect must come back from the rate change by itself, without a resume from the host. If
    // the engine still ran at the old rate, 44096 samples would hold about 404 crossings and the
    // next check would fail.
    ASSERT_TRUE(host.IsResumed());
    EXPECT_NEAR(RisingCrossings(host, 44096), 440, 2);
    // Not a rate, or one outside 1 kHz .. 768 kHz: ignored, the effect
    // keeps running at 44100 (a host passing 1 Hz gets no engine at 1 Hz).
    for (const float refused : {0.0f, NAN, 1.0f, 999.0f, 768001.0f, 1e6f}) {
        SCOPED_TRACE(refused);
        // 999 and 768001 lie just outside the range and pin down its ends. A refused rate must
        // neither stop the effect nor change the pitch.
        host.SetSampleRate(refused);
        ASSERT_TRUE(host.IsResumed());
        EXPECT_NEAR(RisingCrossings(host, 44096), 440, 2);
    }
    // The ends of the range are rates.
    host.SetSampleRate(768000.0f);
    EXPECT_NEAR(RisingCrossings(host, 768000), 440, 2);
    // At 1 kHz the tone lies close to the upper band edge: far more
    // crossings per sample than the 10 of 1024 samples at 44.1 kHz.
    host.SetSampleRate(1000.0f);
    // A steady 440 Hz would cross about 450 times in 1024 samples at this rate. The limit of 100
    // is loose on purpose: it tells this rate from a refused one without relying on how the
    // oscillator sounds so near the band edge.
    EXPECT_GT(RisingCrossings(host, 1024), 100);
    // kv_host renders at exactly these rates: beyond them it would label a
    // WAV with a rate the effect refused.
    EXPECT_EQ(float(tools::kMinRenderRate), KvVst::kMinSampleRate);
    EXPECT_EQ(float(tools::kMaxRenderRate), KvVst::kMaxSampleRate);
}

TEST_F(KvVstTest, InactiveBlocksAreSilentWhenReplacingAndUntouchedWhenAccumulating) {
    VstPluginHost host;
    Load(host, folder.Install("Through", ThroughPatch()));
    // The two audio functions are called through the AEffect itself, so that both the replacing
    // and the accumulating one can be reached with the same buffers.
    AEffect* effect = host.Effect();
    Channels in(2, kBlock, 0.25f);
    // The first round tests an effect that was never resumed, the second one that was suspended
    // after playing. The block in between must carry the input, which shows that the silence comes
    // from the state and not from the patch.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Channels out(2, kBlock, 7.0f);
        effect->processReplacing(effect, in.Ptr(), out.Ptr(), kBlock);
        EXPECT_EQ(out.data[0], std::vector<float>(kBlock, 0.0f));
        EXPECT_EQ(out.data[1], std::vector<float>(kBlock, 0.0f));
        Channels kept(2, kBlock, 7.0f);
        effect->process(effect, in.Ptr(), kept.Ptr(), kBlock);
        EXPECT_EQ(kept.data[0], std::vector<float>(kBlock, 7.0f));
        host.Resume();
        Channels live(2, kBlock, 7.0f);
        effect->processReplacing(effect, in.Ptr(), live.Ptr(), kBlock);
        EXPECT_EQ(live.data[0], std::vector<float>(kBlock, 0.25f));
        host.Suspend();
    }
}

// The first audio call after a resume decides whether the patch's output
// is added to the host's buffers or written over them, until the next
// resume.
TEST_F(KvVstTest, TheFirstAudioCallAfterResumeLatchesAddingOrCopying) {
    VstPluginHost host;
    Load(host, folder.Install("Through", ThroughPatch()));
    AEffect* effect = host.Effect();
    Channels in(2, kBlock, 0.25f);
    auto call = [&](bool replacing, float held) {
        // The buffers start with a known value and the patch delivers 0.25. A result of held +
        // 0.25 means the output was added, and plain 0.25 that it was written over. These numbers
        // are exact in binary, so the results can be compared with ==.
        Channels out(2, kBlock, held);
        (replacing ? effect->processReplacing : effect->process)(effect, in.Ptr(), out.Ptr(), kBlock);
        return out.data[1][kBlock / 2];
    };

    host.Resume();
    EXPECT_EQ(call(false, 1.0f), 1.25f);  // accumulating first: adds from now on
    EXPECT_EQ(call(false, 2.0f), 2.25f);
    // A replacing call in between still gives exactly the patch's output.
    EXPECT_EQ(call(true, 5.0f), 0.25f);
    EXPECT_EQ(call(false, 1.0f), 1.25f);

    // A second resume without a suspend between them (the host's call).
    host.Dispatch(effMainsChanged, 0, 1);
    EXPECT_EQ(call(true, 5.0f), 0.25f);  // replacing first: copies from now on
    // Even the accumulating function now overwrites the 1.0 in the buffer, because the replacing
    // call came first after the resume.
    EXPECT_EQ(call(false, 1.0f), 0.25f);
    EXPECT_EQ(call(true, 5.0f), 0.25f);

    host.Suspend();
    host.Resume();
    // The latch does not outlast a restart: the accumulating call is the first again and adds.
    EXPECT_EQ(call(false, 1.0f), 1.25f);
}

std::vector<std::array<int32_t, 4>> Sent(VstPluginHost& host) {
    std::vector<VstMidiEvent> events;
    // Takes what the effect has sent since the last call, so an empty result afterwards means that
    // nothing new arrived. The fields that are the same for every short MIDI event are checked
    // here, which spares each test from doing so.
    host.TakeMidiOutput(events);
    std::vector<std::array<int32_t, 4>> out;
    for (const VstMidiEvent& e : events) {
        EXPECT_EQ(e.type, kVstMidiType);
        EXPECT_EQ(e.byteSize, 24);
        EXPECT_EQ(e.flags, 0);
        EXPECT_EQ(e.midiData[3], 0);
        // midiData holds plain chars, which are signed on common platforms. Without the casts a
        // status such as 0x90 would come out negative and never equal the expected number.
        out.push_back({e.deltaFrames, uint8_t(e.midiData[0]), uint8_t(e.midiData[1]), uint8_t(e.midiData[2])});
    }
    return out;
}

TEST_F(KvVstTest, HostMidiReachesThePatchAtItsOffsetsAndComesBackAfterTheBlock) {
    VstPluginHost host;
    Load(host, folder.Install("Through", ThroughPatch()));
    host.Resume();
    Channels in(2, kBlock), out(2, kBlock);
    vst_event_list first(16), second(16);

    // Two calls before one block: both are kept. A negative offset counts as 0.
    host.ProcessEvents(Events(first, {{10, 0x90, 60, 100}, {-5, 0xB0, 7, 90}}));
    host.ProcessEvents(Events(second, {{63, 0x80, 60, 0}, {0, 0xC1, 5, 0}, {20, 0xD2, 33, 0}}));
    host.ProcessReplacing(in.Ptr(), out.Ptr(), kBlock);
    std::vector<std::array<int32_t, 4>> sent = Sent(host);
    // Sorted because two events share offset 0, and the test does not demand an order between
    // them.
    std::sort(sent.begin(), sent.end());
    // The offset -5 has become 0. Program change (0xC1) and channel pressure (0xD2) have a single
    // data byte, and the unused second one comes back as 0xFF although the host sent 0. Offset 63
    // is the last frame of the block.
    const std::vector<std::array<int32_t, 4>> expected = {
        {0, 0xB0, 7, 90}, {0, 0xC1, 5, 0xFF}, {10, 0x90, 60, 100}, {20, 0xD2, 33, 0xFF}, {63, 0x80, 60, 0}};
    EXPECT_EQ(sent, expected);

    // Nothing is repeated in the next block; events of the next call belong
    // to the next block.
    host.ProcessReplacing(in.Ptr(), out.Ptr(), kBlock);
    EXPECT_TRUE(Sent(host).empty());
    host.ProcessEvents(Events(first, {{3, 0x91, 64, 1}}));
    host.ProcessReplacing(in.Ptr(), out.Ptr(), kBlock);
    EXPECT_EQ(Sent(host), (std::vector<std::array<int32_t, 4>>{{3, 0x91, 64, 1}}));

    // Events handed over while suspended are not played after the resume.
    host.Suspend();
    // These events arrive between suspend and resume. If they were kept, they would sound at the
    // start of playback long after the host meant them.
    host.ProcessEvents(Events(first, {{3, 0x92, 64, 1}}));
    host.Resume();
    host.ProcessReplacing(in.Ptr(), out.Ptr(), kBlock);
    EXPECT_TRUE(Sent(host).empty());
}

// A flood of host events in one block: what reaches the host again are the
// oldest, in order and at their offsets, never a mix with newer ones. (The
// through unit passes at most 399 entries per span, the engine's MIDI ring
// rule; the effect itself keeps 4096 host events per block.)
TEST_F(KvVstTest, AFloodOfHostEventsKeepsTheOldestInOrder) {
    constexpr int kFrames = 4096;
    constexpr int kSent = 5000;
    VstPluginHost host;
    test::OpenPlugin(host, folder.Install("Through", ThroughPatch()), kRate, kFrames);
    host.Resume();
    vst_event_list list(kSent);
    // The two data bytes carry the event's number: event 300 has 44 and 2, and 44 + 128 * 2 is 300
    // again. The offsets wrap at 4096, so events 4096 to 4999 repeat offsets 0 to 903 and would
    // land among the oldest ones if newer events displaced or joined them.
    for (int i = 0; i < kSent; ++i) list.AddMidi(i % kFrames, 0xB0, uint8_t(i % 128), uint8_t(i / 128));
    host.ProcessEvents(list.Events());
    Channels in(2, kFrames), out(2, kFrames);
    host.ProcessReplacing(in.Ptr(), out.Ptr(), kFrames);
    const std::vector<std::array<int32_t, 4>> sent = Sent(host);
    ASSERT_EQ(sent.size(), 399u);
    for (int i = 0; i < int(sent.size()); ++i) {
        SCOPED_TRACE(i);
        // Checks number and offset together: the i-th event returned must be the i-th one sent,
        // still at frame i. A gap, a swap or a newer event with the same offset fails at the first
        // index it touches.
        ASSERT_EQ(sent[size_t(i)][2] + 128 * sent[size_t(i)][3], i);
        ASSERT_EQ(sent[size_t(i)][0], i);
    }
    host.ProcessReplacing(in.Ptr(), out.Ptr(), kFrames);
    EXPECT_TRUE(Sent(host).empty());
    // The effect works on normally afterwards.
    host.ProcessEvents(Events(list, {{7, 0x90, 1, 2}}));
    // The overflow must not leave the queue blocked or half filled: a single event in the
    // following block has to come through alone.
    host.ProcessReplacing(in.Ptr(), out.Ptr(), kFrames);
    EXPECT_EQ(Sent(host), (std::vector<std::array<int32_t, 4>>{{7, 0x90, 1, 2}}));
}

// The README's main path: a patch rendered offline by kv_host. A sox-made
// stereo input passes through sample-exactly into the 32-bit float output.
TEST_F(KvVstTest, KvHostRendersAnInputFileThroughThePatch) {
    const std::string path = folder.Install("Through", ThroughPatch());
    const std::string input = folder.File("in.wav");
    const std::string output = folder.File("out.wav");
    // Half a second of two different tones, so swapped channels are noticed. The file holds 32-bit
    // floats, which lets input and output be compared without any rounding.
    const test::ProcessResult sox = test::RunProcess({"sox", "-n", "-r", "48000", "-c", "2", "-b", "32", "-e",
                                                      "floating-point", input, "synth", "0.5", "sine", "440",
                                                      "sine", "660", "gain", "-6"});
    if (sox.exit_code != 0) GTEST_SKIP() << "sox cannot make the input (package sox): " << sox.err;
    const test::ProcessResult render = test::RunProcess(
        {KV_HOST_PATH, "render", path, "--in", input, "--out", output, "--block", "100", "--tail", "0"});
    ASSERT_EQ(render.exit_code, 0) << render.out << render.err;
    tools::WavData in, out;
    std::string error;
    ASSERT_TRUE(tools::ReadWav(input, in, error)) << error;
    ASSERT_TRUE(tools::ReadWav(output, out, error)) << error;
    EXPECT_EQ(out.sample_rate, 48000u);
    ASSERT_EQ(out.channels.size(), 2u);
    // With a tail of 0 the output must be exactly as long as the input. The comparison of all
    // samples follows, after both files were read by the same reader.
    ASSERT_EQ(out.Frames(), in.Frames());
    EXPECT_EQ(out.channels, in.channels);

    const test::ProcessResult info = test::RunProcess({KV_HOST_PATH, "info", path});
    ASSERT_EQ(info.exit_code, 0) << info.err;
    for (const char* line : {"name: Through\n", "vendor: Korvane\n"})
        EXPECT_NE(info.out.find(line), std::string::npos) << info.out;
}

// ---- copies and instances -------------------------------------------------------------

TEST_F(KvVstTest, TheLibraryExportsOnlyItsEntry) {
    const test::ProcessResult nm = test::RunProcess({"nm", "-D", "--defined-only", KV_VST_PLUGIN});
    ASSERT_EQ(nm.exit_code, 0) << nm.err;
    std::vector<std::string> functions;
    size_t start = 0;
    while (start < nm.out.size()) {
        // A last line without a line feed gives npos; substr then takes the rest, and start is set
        // to the end so that the loop stops.
        const size_t end = nm.out.find('\n', start);
        const std::string line = nm.out.substr(start, end - start);
        start = end == std::string::npos ? nm.out.size() : end + 1;
        const size_t space = line.rfind(' ');
        // nm prints address, kind and name, separated by blanks. The name follows the last blank
        // and the kind letter stands just before it, so a line with less in front of that blank is
        // passed over.
        if (space == std::string::npos || space < 2) continue;
        const char kind = line[space - 1];
        if (kind == 'T' || kind == 'W' || kind == 'D' || kind == 'B' || kind == 'V' || kind == 'u')
            functions.push_back(line.substr(space + 1));
    }
    std::sort(functions.begin(), functions.end());
    // The linker's section markers aside.
    functions.erase(std::remove_if(functions.begin(), functions.end(),
                                   [](const std::string& s) { return s.rfind("_", 0) == 0 && s != "_init"; }),
                    functions.end());
    // Capitals sort before small letters, which puts VSTPluginMain in front of main.
    EXPECT_EQ(functions, (std::vector<std::string>{"VSTPluginMain", "main"}));
}

TEST_F(KvVstTest, RenamedCopiesRunSideBySideAndOutliveEachOther) {
    PluginPatch level("Alpha");
    CUG* slider = level.Add("Slider", "Level");
    level.ToHost(slider, "Signal Out");
    slider->SetName("Level");
    level.Document().SetPluginIdText("Alfa");
    // One copy reads its patch from a data file and the other from the section embedded in its
    // library, so both ways of loading are in use in one process at the same time.
    const std::string alpha_path = folder.Install("Alpha", level.Write());
    const std::string beta_path = folder.InstallEmbedded("Beta", ThroughPatch("Beta"));

    VstPluginHost alpha, beta;
    Load(alpha, alpha_path);
    Load(beta, beta_path);
    EXPECT_EQ(alpha.GetEffectName(), "Alpha");
    EXPECT_EQ(beta.GetEffectName(), "Beta");
    EXPECT_EQ(alpha.UniqueId(), FourCharToLong("Alfa"));
    EXPECT_EQ(beta.UniqueId(), FourCharToLong("KvTh"));
    EXPECT_EQ(alpha.NumOutputs(), 1);
    EXPECT_EQ(beta.NumOutputs(), 2);
    alpha.Resume();
    beta.Resume();
    // Set while the other copy is the one processing. Beta's output must stay at its input value,
    // and alpha must still reach 0.3 afterwards, although it got no blocks in the meantime.
    alpha.SetParameter(0, 0.3f);
    Channels in(2, kBlock, 0.125f), out(2, kBlock);
    for (int b = 0; b < 10; ++b) {
        beta.ProcessReplacing(in.Ptr(), out.Ptr(), kBlock);
        EXPECT_EQ(out.data[0][0], 0.125f);
    }
    EXPECT_NEAR(Settled(alpha, 1, 0), 0.3f, 1e-6f);

    // The first copy goes (its library is unloaded); the second keeps its
    // own module database and starts its engine again.
    alpha.Close();
    // A restart makes beta build its engine again, which is when a module database lost together
    // with alpha's library would be missed.
    beta.Suspend();
    beta.Resume();
    beta.ProcessReplacing(in.Ptr(), out.Ptr(), kBlock);
    EXPECT_EQ(out.data[1][kBlock - 1], 0.125f);
}

TEST_F(KvVstTest, InstancesOfOneCopyRunIndependently) {
    const std::string path = folder.Install("Twin", SliderPatch({"Level"}));
    VstPluginHost one, two;
    Load(one, path);
    // The same file is loaded a second time, so unlike with renamed copies the two effects share
    // one library and its static data. Rate and block size differ as well, so a setting kept per
    // library instead of per effect would show.
    test::OpenPlugin(two, path, 44100.0f, 100);
    one.Resume();
    two.Resume();
    one.SetParameter(0, 0.2f);
    two.SetParameter(0, 0.8f);
    EXPECT_NEAR(Settled(one, 1, 0), 0.2f, 1e-6f);
    EXPECT_NEAR(Settled(two, 1, 0), 0.8f, 1e-6f);
    EXPECT_EQ(one.GetParameter(0), 0.2f);
    one.Suspend();
    // Suspending one instance, and closing it below, must leave the other's engine running with
    // its own value.
    EXPECT_NEAR(Settled(two, 1, 0), 0.8f, 1e-6f);
    EXPECT_EQ(Settled(one, 1, 0), 0.0f);  // suspended: silence
    one.Close();
    EXPECT_NEAR(Settled(two, 1, 0), 0.8f, 1e-6f);
}

// ---- a real host -----------------------------------------------------------------------

TEST_F(KvVstTest, ArdoursScannerReportsThePatchsPlugin) {
    const char* scanner = "/usr/lib/ardour7/ardour-vst-scanner";
    if (!std::filesystem::exists(scanner)) GTEST_SKIP() << "Ardour's VST scanner is not installed (package ardour)";
#if defined(KV_SANITIZED)
    GTEST_SKIP() << "a sanitizer build of the plug-in cannot load into an uninstrumented host";
#endif
    PluginPatch patch("Scanned Synth");
    patch.AddAudioThrough(2);
    // The adder's output is wired to the host without an input of its own, so the plug-in has two
    // inputs and three outputs. Unequal counts show a report that mixes the two up.
    CUG* extra = patch.Add("Float Adder", "Extra");
    patch.ToHost(extra, "Out");
    patch.AddMidiThrough();
    patch.Document().SetPluginIdText("KvSc");
    patch.Document().SetPluginFlags(1);
    const std::string path = folder.Install("ScannedSynth", patch.Write());
    const std::string cache = folder.File("cache");
    std::filesystem::create_directories(cache);
    // The scanner gets a cache and a home inside the test's folder, so it can neither answer from
    // an earlier scan nor leave results in the user's own cache.
    const test::ProcessResult scan = test::RunProcess({"env", "LD_LIBRARY_PATH=/usr/lib/ardour7",
                                                       "XDG_CACHE_HOME=" + cache, "HOME=" + folder.Path(), scanner,
                                                       "-v", "-f", path});
    ASSERT_EQ(scan.exit_code, 0) << scan.out << scan.err;
    const std::string report = scan.out + scan.err;
    const size_t at = report.find("<VST2Info ");
    ASSERT_NE(at, std::string::npos) << report;
    // Cut to the one VST2Info tag, so an attribute found below belongs to it and not to some other
    // part of the scanner's output.
    const std::string info = report.substr(at, report.find('>', at) - at);
    // The scanner prints the four-character id as a decimal number, so the expected text is built
    // from the converted id.
    EXPECT_NE(info.find("id=\"" + std::to_string(FourCharToLong("KvSc")) + "\""), std::string::npos) << info;
    EXPECT_NE(info.find("name=\"Scanned Synth\""), std::string::npos) << info;
    EXPECT_NE(info.find("creator=\"Korvane\""), std::string::npos) << info;
    EXPECT_NE(info.find("n_inputs=\"2\""), std::string::npos) << info;
    EXPECT_NE(info.find("n_outputs=\"3\""), std::string::npos) << info;
    EXPECT_NE(info.find("n_midi_inputs=\"1\""), std::string::npos) << info;
    EXPECT_NE(info.find("n_midi_outputs=\"1\""), std::string::npos) << info;
    EXPECT_NE(info.find("is_instrument=\"1\""), std::string::npos) << info;
    EXPECT_NE(info.find("has_editor=\"1\""), std::string::npos) << info;
}

}  // namespace
}  // namespace kv
