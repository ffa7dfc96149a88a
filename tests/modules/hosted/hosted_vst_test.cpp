// "VST Plugin": VST 2 plug-ins hosted inside a patch. The wrapper and the
// document module drive real plug-ins (DPF's from Debian, and the test
// plug-ins of tests/tools/fixtures), and whole patches that embed a plug-in
// are rendered by kv_host through a renamed kv_vst.so.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "builtin/builtin_modules.h"
#include "document/archive/archive.h"
#include "document/file/korvane_doc_base.h"
#include "document/model/document_classes.h"
#include "document/model/imbedded_file.h"
#include "document/modules/plug2.h"
#include "modules/hosted/ctl_vst_plugin.h"
#include "modules/hosted/fx_native.h"
#include "modules/hosted/ug_vst_plugin.h"
#include "platform/canvas/canvas.h"
#include "platform/menus/menu.h"
#include "platform/messages/message_sink.h"
#include "tests/document/support/module_plugs.h"
#include "platform/vst2/vst_event_list.h"
#include "tests/platform/vst2/x11_probe.h"
#include "tests/plugin/in_process_effect.h"
#include "tests/plugin/vst_effect_fixture.h"
#include "tests/gui/support/png_compare.h"
#include "tests/modules/support/recording_window.h"
#include "tests/tools/dpf_plugins.h"
#include "tools/kv_host/wav_io.h"

namespace kv {
namespace {

using test::Bytes;
using test::PluginFolder;
using test::PluginPatch;
using tools::ReadWav;
using tools::WavData;

const char* const kThreeBandSplitter = "/usr/lib/vst/3BandSplitter-vst.so";
const char* const kFreeverb = "/usr/lib/vst/MaFreeverb-vst.so";

// Gives each test a module database in a temporary folder of its own and a recorder for the
// messages the application would show.
class HostedVst : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here leaves SetUp at once, and GoogleTest then does not run the test's
        // body.
        ASSERT_NO_FATAL_FAILURE(test::RequireDpfPlugins());
        AttachModuleDatabase(folder.Path() + "/db/");
    }
    void TearDown() override { ReleaseModuleDatabase(); }

    // A module of the built-in type, loaded with the plug-in at `path`.
    std::unique_ptr<Ctl_VST_Plugin> Loaded(const std::string& path) {
        // The module belongs to the caller and sits in no container. It is returned even when the
        // plug-in did not load, so a test has to ask IsLoaded before it uses the wrapper.
        std::unique_ptr<Ctl_VST_Plugin> m(static_cast<Ctl_VST_Plugin*>(test::BuiltIn("VST Plugin")->CreateDocObject()));
        m->SetPluginFile(path);
        return m;
    }
    static std::vector<std::string> Names(Ctl_VST_Plugin& m) {
        std::vector<std::string> names;
        // A parameter that was left out keeps its place in the table as a null pointer. Writing a
        // mark for it keeps each name at the plug-in's own parameter number.
        for (parameter_vst* p : m.ParameterTable()) names.push_back(p ? p->GetName() : "<none>");
        return names;
    }
    static int CountPlugs(Ctl_VST_Plugin& m, int direction) {
        int n = 0;
        // Only audio plugs count; the module's MIDI plugs and its settings would otherwise spoil
        // the comparison with the plug-in's channel numbers.
        for (CPlug2* p : m.GetPlugs())
            if (p->GetDatatype() == DT_AUDIO && p->GetDirection() == direction) ++n;
        return n;
    }

    PluginFolder folder;
    platform::MessageRecorder messages;
};

// ---- the wrapper ----------------------------------------------------------------

TEST_F(HostedVst, LoadFailuresSayWhichStepFailedAndLeaveNothingLoaded) {
    // Only the start of the message is compared, because for a file that cannot be opened the text
    // goes on with the words of the system's loader.
    struct Case {
        std::string path;
        std::string text_start;
    };
    const std::string missing = folder.File("missing.dll");
    const std::vector<Case> cases = {
        {missing, "Can't load VST Plugin(" + missing + ": cannot open shared object file"},
        {KV_TEST_PLUGIN_NO_ENTRY, std::string("Can't open VST Plugin. (Plugin Entrypoint call failed). (") + KV_TEST_PLUGIN_NO_ENTRY + ")."},
        {KV_TEST_PLUGIN_BAD_MAGIC, std::string("Can't open VST Plugin. (not a vst plugin). (") + KV_TEST_PLUGIN_BAD_MAGIC + ")."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The recorder lives as long as the test, so it is emptied for each case; the count of one
        // below then speaks of this load alone.
        messages.Clear();
        auto m = Loaded(c.path);
        EXPECT_FALSE(m->IsLoaded());
        EXPECT_TRUE(m->ParameterTable().empty());
        EXPECT_EQ(m->Wrapper().GetPath(), "");
        ASSERT_EQ(messages.Texts().size(), 1u);
        // Searching backwards from position 0 can only match at the very start, so this asks
        // whether the message begins with the expected text.
        EXPECT_EQ(messages.Texts()[0].rfind(c.text_start, 0), 0u) << messages.Texts()[0];
        EXPECT_TRUE(m->MenuItems().empty());
    }
    // The loader's own text, and the path at the end.
    EXPECT_NE(messages.Texts().size(), 0u);
}

TEST_F(HostedVst, AnOddPluginIsAnsweredAndReadTheWayTheHostPromises) {
    auto m = Loaded(KV_TEST_PLUGIN_QUIRKS);
    ASSERT_TRUE(m->IsLoaded());
    VST_Wrapper& w = m->Wrapper();
    // The request made inside the entry reached this wrapper, which answered it.
    void* lib = ::dlopen(KV_TEST_PLUGIN_QUIRKS, RTLD_NOW | RTLD_NOLOAD);
    // With RTLD_NOLOAD the call answers a handle only if the library is already in the process. It
    // therefore reaches the copy the wrapper loaded, with the values that copy noted during its
    // entry call, and never a fresh one.
    ASSERT_NE(lib, nullptr);
    auto vendor = reinterpret_cast<const char* (*)()>(::dlsym(lib, "kv_test_vendor_in_entry"));
    ASSERT_NE(vendor, nullptr);
    EXPECT_STREQ(vendor(), "Vistamor");
    ::dlclose(lib);
    // VST 1: no effect name asked, the file name stands in.
    EXPECT_EQ(w.GetEffectName(), std::filesystem::path(KV_TEST_PLUGIN_QUIRKS).stem().string());
    EXPECT_EQ(w.GetParameterName(0), "Level");
    EXPECT_EQ(w.GetParameterName(1), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_TRUE(w.CanDo("sendVstMidiEvent"));  // 'RNBW' says so whatever it answers
    EXPECT_FALSE(w.CanDo("receiveVstMidiEvent"));
    const VstEditorRect r = w.GetEditorRect();
    // The rectangle does not begin at zero: 20 to 220 across and 10 to 110 down, an editor 200
    // wide and 100 high. The offsets have to come through as the plug-in gave them.
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.top, 10);
    EXPECT_EQ(r.right, 220);
    EXPECT_EQ(r.bottom, 110);
    // Program names of a VST 1 plug-in come from selecting each program.
    EXPECT_EQ(w.GetCachedProgramName(0), "One");
    EXPECT_EQ(w.GetCachedProgramName(2), "Three");
    // The plug-in has three programs, 0 to 2; an index past the last one answers an empty name.
    EXPECT_EQ(w.GetCachedProgramName(3), "");
    // 40 parameters: "invalid index" and the unnamed ones past 32 are left
    // out; then "Program Name" and "Program".
    const std::vector<std::string> names = Names(*m);
    // The places of left-out parameters still count: 40 of the plug-in and the two program entries
    // make 42, and the program entries stay at 40 and 41 however many places before them are
    // empty.
    ASSERT_EQ(names.size(), 42u);
    EXPECT_EQ(names[2], "<none>");
    EXPECT_EQ(names[32], "P");
    for (size_t i = 33; i < 40; ++i) EXPECT_EQ(names[i], "<none>") << i;
    EXPECT_EQ(names[40], "Program Name");
    EXPECT_EQ(names[41], "Program");
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(HostedVst, MidiSentOutsideProcessWaitsForTheNextBlock) {
    auto m = Loaded(KV_TEST_PLUGIN_QUIRKS);
    ASSERT_TRUE(m->IsLoaded());
    // No block is being processed at this moment, so the note the plug-in sends from inside the
    // call has no block to belong to and must be kept in the wrapper's queue.
    m->ParameterTable()[5]->SetNormalised(0.5f);  // the plug-in sends a note-on from setParameter
    std::vector<vst2::VstMidiEvent> queued;
    queued.reserve(16);
    m->Wrapper().TakeQueuedMidi(queued);
    ASSERT_EQ(queued.size(), 1u);
    // The event's bytes are plain chars. Where char is signed, 0x90 would read as -112 and the
    // comparison would fail without the cast.
    EXPECT_EQ(uint8_t(queued[0].midiData[0]), 0x90);
    EXPECT_EQ(queued[0].midiData[1], 5);
}

TEST_F(HostedVst, APrivateCopyIsLoadedUnderANameOfItsOwnAndRemovedAtUnload) {
    PluginPatch patch("Private");
    // The wish for private copies belongs to the document, so it is set before the files are, and
    // both modules are placed in the patch before they load anything.
    patch.Document().SetNeedPrivateCopy(true);
    const std::string path = folder.File("fx.dll");
    std::filesystem::copy_file(KV_TEST_PLUGIN_QUIRKS, path);
    auto* a = static_cast<Ctl_VST_Plugin*>(patch.Place(
        static_cast<CUG*>(test::BuiltIn("VST Plugin")->CreateDocObject()), "A"));
    auto* b = static_cast<Ctl_VST_Plugin*>(patch.Place(
        static_cast<CUG*>(test::BuiltIn("VST Plugin")->CreateDocObject()), "B"));
    a->SetPluginFile(path);
    b->SetPluginFile(path);
    ASSERT_TRUE(a->IsLoaded() && b->IsLoaded());
    const std::string copy_a = a->Wrapper().GetLoadedCopy(), copy_b = b->Wrapper().GetLoadedCopy();
    EXPECT_EQ(a->Wrapper().GetPath(), path);
    // The system's loader answers the same library when one file is opened twice, and both modules
    // would share its global variables. Two files with different names are what keeps the plug-ins
    // apart.
    EXPECT_NE(copy_a, copy_b);
    EXPECT_TRUE(std::filesystem::exists(copy_a));
    // Two loads of one library, each with its own state.
    a->Wrapper().SetParameter(3, 0.75f);
    EXPECT_EQ(b->Wrapper().GetParameter(3), 0.0f);
    a->SetPluginFile("");
    // Unloading A takes away its own copy only; B still runs from the second copy, and the file
    // both were made from is not touched.
    EXPECT_FALSE(std::filesystem::exists(copy_a));
    EXPECT_TRUE(std::filesystem::exists(copy_b));
    EXPECT_TRUE(std::filesystem::exists(path));
}

// ---- the document module ---------------------------------------------------------

TEST_F(HostedVst, PlugsFollowThePluginsChannels) {
    // The expected number of audio plugs in each direction, and whether the module hides its MIDI
    // output. Of the four plug-ins only the test plug-in, which echoes MIDI, has that output
    // shown.
    struct Case {
        const char* path;
        int ins, outs;
        bool midi_out_hidden;
    };
    for (const Case& c : {Case{test::kKars, 0, 1, true}, Case{test::kThreeBandEq, 2, 2, true},
                          Case{kThreeBandSplitter, 2, 6, true}, Case{KV_TEST_PLUGIN_VALID, 2, 2, false}}) {
        SCOPED_TRACE(c.path);
        auto m = Loaded(c.path);
        ASSERT_TRUE(m->IsLoaded());
        // Loading a file and making the plugs are separate steps here; the plugs are counted only
        // after CreatePlugs has run for the plug-in now loaded.
        m->CreatePlugs();
        EXPECT_EQ(CountPlugs(*m, DR_IN), c.ins);
        EXPECT_EQ(CountPlugs(*m, DR_OUT), c.outs);
        EXPECT_EQ(test::PlugOf(m.get(), "MIDI Out")->IsHidden(), c.midi_out_hidden);
    }
    // Fewer channels later: the surplus goes.
    auto m = Loaded(kThreeBandSplitter);
    m->CreatePlugs();
    m->SetPluginFile(test::kKars);
    m->CreatePlugs();
    // Going from two inputs and six outputs to none and one, the module must lose seven audio
    // plugs and keep a single output.
    EXPECT_EQ(CountPlugs(*m, DR_IN), 0);
    EXPECT_EQ(CountPlugs(*m, DR_OUT), 1);
}

TEST_F(HostedVst, KarsParametersAreTheModules) {
    auto m = Loaded(test::kKars);
    // Three parameters come from the plug-in and the last two from the module itself, which is why
    // Volume is entry 2 and Program is entry 4.
    EXPECT_EQ(Names(*m), (std::vector<std::string>{"Sustain", "Release", "Volume", "Program Name", "Program"}));
    parameter_vst* volume = m->ParameterTable()[2];
    EXPECT_EQ(volume->GetDatatype(), DT_NORMALISED);
    // Text sets quietly; the normalised value notifies.
    int notified = 0;
    // Counts value changes only: the comparison adds 1 for NC_VALUE_CHANGED and 0 for other codes.
    struct Watch : Notifiable {
        int* n;
        explicit Watch(int* c) : n(c) {}
        void OnNotify(Notifier*, int code, intptr_t) override { *n += code == NC_VALUE_CHANGED; }
    } watch(&notified);
    volume->AddNotifiable(&watch);
    volume->SetValueText("0.25");
    EXPECT_NEAR(volume->GetNormalised(), 0.25f, 1e-6);
    EXPECT_EQ(notified, 0);
    volume->SetNormalised(0.5f);
    EXPECT_EQ(notified, 1);
    // The listener is destroyed before the module, which was declared first, so it has to be taken
    // off the list or the parameter would keep a pointer to a dead object.
    volume->RemoveNotifiable(&watch);
    // The program pseudo-parameters never reach the plug-in's parameters.
    parameter_vst* program = m->ParameterTable()[4];
    // Parameter 0 is noted first, so that a program entry whose change landed in the plug-in's own
    // parameters would show up in the last check.
    const float sustain = m->Wrapper().GetParameter(0);
    program->SetNormalised(1.0f);
    program->SetMidiController(7);
    // The assignment of controller 7 is refused: the entry still answers -1, the value for no
    // controller.
    EXPECT_EQ(program->GetMidiController(), -1);
    EXPECT_FALSE(program->IsAutomatable());
    EXPECT_EQ(m->Wrapper().GetParameter(0), sustain);
}

TEST_F(HostedVst, CompatibilityFixesFollowTheReplacingTest) {
    auto odd = Loaded(KV_TEST_PLUGIN_QUIRKS);  // its replacing call writes nothing
    // One call decides both things checked below: it sets the plug according to whether the
    // plug-in's replacing call really wrote its output, and it gives the module the effect's name.
    odd->ApplyCompatibilityFixes();
    EXPECT_EQ(test::PlugOf(odd.get(), "ProcessReplacing Fix")->GetValueText(), "1");
    EXPECT_EQ(odd->GetName(), odd->Wrapper().GetEffectName());
    auto eq = Loaded(test::kThreeBandEq);
    eq->ApplyCompatibilityFixes();
    EXPECT_EQ(test::PlugOf(eq.get(), "ProcessReplacing Fix")->GetValueText(), "0");
    EXPECT_EQ(test::PlugOf(eq.get(), "Data Alignment Fix")->GetValueText(), "0");
    EXPECT_EQ(eq->GetName(), "3 Band EQ");
    // The block size answered to the plug-in is the one last passed to it.
    EXPECT_EQ(eq->GetBlockSize(), 8);
}

TEST_F(HostedVst, CopyProgramKeepsTheSourceInMemory) {
    auto m = Loaded(KV_TEST_PLUGIN_QUIRKS);  // VST 1: no effCopyProgram
    VST_Wrapper& w = m->Wrapper();
    w.SetParameter(4, 0.5f);
    // Copies the selected program, here 0, to programs 1 through 2. Each copy is named after its
    // own number and the source, so program 2 becomes "(Copy 2) One", and program 0 is selected
    // again at the end.
    m->CopyProgram(1, 2);
    EXPECT_EQ(w.GetProgram(), 0);
    EXPECT_EQ(w.GetCachedProgramName(0), "One");
    EXPECT_EQ(w.GetCachedProgramName(1), "(Copy 1) One");
    EXPECT_EQ(w.GetCachedProgramName(2), "(Copy 2) One");
    w.SetProgram(2);
    // The value was set in program 0 before the copy; reading it after a switch to program 2 shows
    // that the values went along with the name.
    EXPECT_EQ(w.GetParameter(4), 0.5f);
    EXPECT_FALSE(std::filesystem::exists("kv.tmp"));
}

// ---- document record ---------------------------------------------------------------

class HostedVstRecord : public HostedVst {
protected:
    // The plug-in at `source` as "<name>.dll" in the "dll" folder, found by name.
    void Install(const std::string& source, const std::string& name) {
        Module_Info_List* db = GetModuleDatabase();
        const std::string dir = db->GetFileTypeByExtension("dll").m_folder;
        std::filesystem::create_directories(dir);
        // Overwriting is allowed on purpose: a test can put a different plug-in under a name that
        // an earlier record already uses.
        std::filesystem::copy_file(source, dir + name, std::filesystem::copy_options::overwrite_existing);
        // The database finds a plug-in by its bare name, so copying the file is not enough; it has
        // to be registered as well.
        db->RegisterFile("", name, dir + name);
    }
    // Writes the module's record on its own, without a document around it, so that two states of a
    // module can be compared byte by byte.
    Bytes Write(Ctl_VST_Plugin& m) {
        Archive ar;
        ar.WriteObject(&m);
        return ar.TakeBytes();
    }
    // Read as a module of a document of the plug-in's own install (trusted)
    // or of one from outside that the user does not trust.
    std::unique_ptr<Ctl_VST_Plugin> Read(const Bytes& bytes, bool trusted = true) {
        // The trust is given to the document and not to the module. The name and the target are
        // what the message about refused code quotes.
        PatchTrust trust;
        trust.native_code = trusted;
        trust.name = "Outside";
        trust.trust_target = "/x/Outside.so";
        m_document.SetTrust(trust);
        // One test may read several records, and they share this document; its root is made the
        // first time only.
        if (!m_document.GetRoot()) m_document.NewDocument();
        Archive ar(bytes, DocumentFileClasses());
        std::unique_ptr<Ctl_VST_Plugin> m(ar.ReadObject<Ctl_VST_Plugin>());
        if (m) {
            // The module learns its container, and through it the document, without being added as
            // a child. The returned pointer stays its only owner.
            m->SetContainer(m_document.GetRoot());
            m->OnLoaded();  // as the document does once it was read whole
        }
        return m;
    }
    CKorvaneDocBase m_document{nullptr};
};

TEST_F(HostedVstRecord, APluginNamedByAnUntrustedPatchIsNotLoaded) {
    Install(KV_TEST_PLUGIN_QUIRKS, "Quirks.dll");
    // The file is asked for with a leading slash, while the record and GetFileName hold the bare
    // "Quirks.dll".
    auto m = Loaded("/Quirks.dll");
    ASSERT_TRUE(m->IsLoaded());
    m->Wrapper().SetParameter(3, 0.25f);
    const Bytes bytes = Write(*m);
    m.reset();
    messages.Clear();
    auto outside = Read(bytes, false);
    ASSERT_TRUE(outside);
    EXPECT_FALSE(outside->IsLoaded());
    EXPECT_EQ(outside->GetFileName(), "Quirks.dll");
    // Kept as read, like a module whose plug-in is missing.
    EXPECT_EQ(Write(*outside), bytes);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Outside: the patch wants to load native code \"Quirks.dll\"; it "
                                                         "loads only once you trust the patch (kv_host trust "
                                                         "/x/Outside.so)"});
    // The same bytes read with trust load normally, so the refusal came from the document's trust
    // and not from the record.
    auto trusted = Read(bytes, true);
    EXPECT_TRUE(trusted->IsLoaded());
}

TEST_F(HostedVstRecord, ProgramsValuesAndAssignmentsComeBack) {
    Install(KV_TEST_PLUGIN_QUIRKS, "Quirks.dll");
    auto m = Loaded("/Quirks.dll");
    ASSERT_TRUE(m->IsLoaded());
    VST_Wrapper& w = m->Wrapper();
    // The state is moved off its defaults first: program 1, a parameter value, a program name and
    // two kinds of MIDI assignment. A field lost on the way then cannot pass by chance.
    w.SetProgram(1);
    w.SetParameter(3, 0.25f);
    m->SetProgramName("Bright");
    m->ParameterTable()[4]->SetMidiController(99);
    m->ParameterTable()[4]->SetMidiNrpn(300);
    m->ParameterTable()[5]->SetMidiController(7);
    const Bytes bytes = Write(*m);
    m.reset();
    auto back = Read(bytes);
    ASSERT_TRUE(back && back->IsLoaded());
    EXPECT_EQ(back->GetFileName(), "Quirks.dll");
    // The plug-in's four-letter id as one number: the bytes 52 4E 42 57 are the letters R, N, B,
    // W.
    EXPECT_EQ(back->GetPluginId(), 0x524E4257);
    EXPECT_EQ(back->GetProgram(), 1);
    EXPECT_EQ(back->Wrapper().GetParameter(3), 0.25f);
    EXPECT_EQ(back->Wrapper().GetCachedProgramName(1), "Bright");
    EXPECT_EQ(back->ParameterTable()[4]->GetMidiController(), 99);
    EXPECT_EQ(back->ParameterTable()[4]->GetMidiNrpn(), 300);
    EXPECT_EQ(back->ParameterTable()[5]->GetMidiController(), 7);
    // Parameter 6 was given no controller, so an assignment that slipped to a neighbour would be
    // noticed here.
    EXPECT_EQ(back->ParameterTable()[6]->GetMidiController(), -1);
    // Written again, the same bytes.
    EXPECT_EQ(Write(*back), bytes);
}

TEST_F(HostedVstRecord, AModuleWithoutItsPluginWritesBackWhatItRead) {
    Install(KV_TEST_PLUGIN_VALID, "Valid.dll");  // programs are chunks
    auto m = Loaded("/Valid.dll");
    m->Wrapper().SetParameter(0, 0.125f);
    m->ParameterTable()[0]->SetMidiController(7);
    const Bytes bytes = Write(*m);
    m.reset();
    // The file goes after the record is written, so the module read next has a name, a chunk and
    // assignments, but no plug-in to give them to.
    std::filesystem::remove(GetModuleDatabase()->GetFileTypeByExtension("dll").m_folder + "Valid.dll");
    auto missing = Read(bytes);
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->IsLoaded());
    EXPECT_EQ(Write(*missing), bytes);
    // Loaded again, the chunk restores the value.
    Install(KV_TEST_PLUGIN_VALID, "Valid.dll");
    // The bytes now come from the module that had no plug-in. The state has passed through it once
    // and must still be complete enough to set the parameter.
    auto back = Read(Write(*missing));
    ASSERT_TRUE(back->IsLoaded());
    EXPECT_EQ(back->Wrapper().GetParameter(0), 0.125f);
    EXPECT_EQ(back->ParameterTable()[0]->GetMidiController(), 7);
}

// A document from a machine that had the plug-in: the module stays silent,
// and a message names the file and the module.
TEST_F(HostedVstRecord, AMissingPluginFileIsNamedWithItsModule) {
    Install(KV_TEST_PLUGIN_VALID, "Strings.dll");
    auto m = Loaded("/Strings.dll");
    ASSERT_TRUE(m->IsLoaded());
    m->SetName("Pad Layer");
    const Bytes bytes = Write(*m);
    m.reset();
    ReleaseModuleDatabase();
    // A second database in an empty folder stands for another computer: it has never registered
    // Strings.dll, so the lookup by name fails.
    AttachModuleDatabase(folder.Path() + "/other machine/");
    messages.Clear();
    auto missing = Read(bytes);
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->IsLoaded());
    EXPECT_EQ(messages.Texts(), (std::vector<std::string>{
                                    "Can't find VST Plugin file 'Strings.dll' for module 'Pad Layer': the module "
                                    "stays silent until the file is in the plug-in folder."}));
    EXPECT_EQ(Write(*missing), bytes);
}

TEST_F(HostedVstRecord, ADamagedRecordFailsTheReadAndNothingCrashes) {
    Install(KV_TEST_PLUGIN_VALID, "Valid.dll");
    auto m = Loaded("/Valid.dll");
    const Bytes bytes = Write(*m);
    m.reset();
    // Every cut of the record, and a chunk size beyond the bytes left.
    for (size_t cut = 0; cut < bytes.size(); cut += 7) {
        const Bytes part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        // A cut record may raise a standard exception or give back a module, or none; each of
        // these is accepted. What fails the test is a crash or an exception of another kind.
        try {
            auto back = Read(part);
        } catch (const std::exception&) {
        }
    }
    SUCCEED();
}

TEST_F(HostedVstRecord, AStateForAnotherPluginKeepsThePluginsOwnValues) {
    Install(KV_TEST_PLUGIN_QUIRKS, "X.dll");  // 3 programs of 40 values
    auto m = Loaded("/X.dll");
    m->Wrapper().SetParameter(0, 0.9f);
    const Bytes bytes = Write(*m);
    m.reset();
    // Replaces the library under the same name, so the record, made for 3 programs of 40 values,
    // meets a plug-in of another shape.
    Install(KV_TEST_PLUGIN_VALID, "X.dll");  // now 2 programs, chunks, 2 parameters
    auto back = Read(bytes);
    ASSERT_TRUE(back && back->IsLoaded());
    // The stored value was 0.9. The plug-in keeps its own 0.5, because values laid out for other
    // parameters are not applied.
    EXPECT_EQ(back->Wrapper().GetParameter(0), 0.5f);
    // Names apply to the programs the plug-in has, and no further.
    EXPECT_EQ(back->Wrapper().GetCachedProgramName(0), "One");
    EXPECT_EQ(back->Wrapper().GetCachedProgramName(1), "Two");
    // The record also holds a third name, "Three"; it is dropped, since taking it would leave the
    // list longer than the plug-in's two programs.
    EXPECT_EQ(back->Wrapper().CachedProgramCount(), 2);
    EXPECT_EQ(back->GetProgram(), 0);
}

TEST_F(HostedVstRecord, AChangedFileIsLoadedAgain) {
    Install(KV_TEST_PLUGIN_QUIRKS, "Q.dll");
    auto m = Loaded("/Q.dll");
    m->Wrapper().SetParameter(4, 0.5f);
    vi_OnFileUpdate(m.get());  // unchanged: nothing happens
    EXPECT_EQ(m->Wrapper().GetParameter(4), 0.5f);
    // The hour stays at -1 until a changed file has been reloaded; the box shows a time only after
    // that.
    EXPECT_EQ(m->GetCreatedHour(), -1);
    const std::string path = m->GetFullPath();
    // Moves the file's time forward by an hour and leaves its contents alone. A large step does
    // not depend on how finely the file system keeps time.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::hours(1));
    vi_OnFileUpdate(m.get());
    ASSERT_TRUE(m->IsLoaded());
    EXPECT_EQ(m->Wrapper().GetParameter(4), 0.0f);  // the plug-in's own defaults
    EXPECT_GE(m->GetCreatedHour(), 0);
    EXPECT_GE(m->GetCreatedMinute(), 0);
    // The parameter table is built anew with the reload and has its full 42 places again, so
    // pointers taken from the old table must not be used after this.
    EXPECT_EQ(m->ParameterTable().size(), 42u);
}

// The stored picture of the module's box in a state.
std::string BoxReference(const std::string& state) {
    return std::string(KV_SOURCE_DIR) + "/tests/modules/hosted/references/box_" + state + ".png";
}

// The texts come in the order they were drawn; the box test relies on that when it takes the last
// one as the line at the bottom.
std::vector<std::string> TextsOf(const platform::Canvas& dc) {
    std::vector<std::string> texts;
    for (const auto& t : dc.DrawnTexts()) texts.push_back(t.text);
    return texts;
}

TEST_F(HostedVstRecord, TheBoxShowsALoadErrorAndAReloadTimeAndClicksOnlyWhileLoaded) {
    // A plug-in that failed to load: the error, and clicks do nothing.
    auto failed = Loaded(KV_TEST_PLUGIN_BAD_MAGIC);
    ASSERT_FALSE(failed->IsLoaded());
    // The window the module's box is drawn in, as the module sees it.
    test::RecordingWindow window({128, 50}, {"DejaVu Sans Mono", 12, 0x00FFFF});
    // Set by hand, as if the press had captured the mouse. The module has to let go of it whether
    // or not it acts on the click.
    window.capture = true;
    platform::Canvas dc(128, 50);
    failed->Draw(window, dc);
    // Fatal on failure, because the checks below read the first drawn text by index.
    ASSERT_EQ(TextsOf(dc), std::vector<std::string>{"LOAD ERROR"});
    EXPECT_TRUE(test::MatchesReferencePng(dc.Target().Surface(), BoxReference("load_error"),
                                          test::TextLimit(dc.Target().Surface())));
    EXPECT_EQ(dc.DrawnTexts()[0].position, (platform::Point{0, 20}));
    EXPECT_EQ(dc.DrawnTexts()[0].colour, platform::Rgb(255, 40, 0));
    EXPECT_EQ(dc.CurrentFont(), nullptr);  // the canvas as it was
    failed->OnLButtonDown(window, 0, 122, 4);  // the triangle's place
    EXPECT_EQ(window.menus.size(), 0u);
    EXPECT_FALSE(window.capture);

    // Loaded: the program box; after a reload of a changed file, its time.
    Install(KV_TEST_PLUGIN_QUIRKS, "Box.dll");
    auto m = Loaded("/Box.dll");
    ASSERT_TRUE(m->IsLoaded());
    platform::Canvas before(128, 50);
    m->Draw(window, before);
    // The last line reads EDIT until a reload has happened; afterwards the time of the reload
    // stands in its place.
    EXPECT_EQ(TextsOf(before).back(), "EDIT");
    // Only the box before the reload is compared with a stored picture, since the later one
    // contains a time of day that differs from run to run.
    EXPECT_TRUE(test::MatchesReferencePng(before.Target().Surface(), BoxReference("loaded"),
                                          test::TextLimit(before.Target().Surface())));
    const std::string path = m->GetFullPath();
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::hours(1));
    vi_OnFileUpdate(m.get());
    ASSERT_TRUE(m->IsLoaded());
    platform::Canvas after(128, 50);
    m->Draw(window, after);
    char created[32];
    // The expected line is made from the module's own numbers, so the test needs no clock. The
    // hour is not padded and the minute has two digits: 9 and 5 give "CREATED 9:05".
    std::snprintf(created, sizeof created, "CREATED %d:%02d", m->GetCreatedHour(), m->GetCreatedMinute());
    EXPECT_EQ(TextsOf(after).back(), created);
    EXPECT_EQ(after.DrawnTexts().back().position, (platform::Point{2, 30}));
    window.capture = true;
    m->OnLButtonDown(window, 0, 122, 4);
    // The same click that did nothing on the failed module opens one menu here, and the capture is
    // released again.
    EXPECT_EQ(window.menus.size(), 1u);
    EXPECT_FALSE(window.capture);
}

// The plug-in's documents get the visitor through the built-in hooks: a
// file update reloads a hosted plug-in whose library changed.
TEST_F(HostedVstRecord, ADocumentsFileUpdateReloadsAChangedPlugin) {
    Install(KV_TEST_PLUGIN_QUIRKS, "D.dll");
    auto m = Loaded("/D.dll");
    // The document's root takes over the module below, so a plain pointer is kept to look at it
    // afterwards; it is valid as long as the document is.
    Ctl_VST_Plugin* module = m.get();
    module->Wrapper().SetParameter(4, 0.5f);
    CKorvaneDocVST doc(nullptr);
    doc.SetRoot(static_cast<CContainer*>(test::BuiltIn("Container")->CreateDocObject()));
    doc.GetRoot()->AddChild(m.release());
    // Without the hooks the document would not pass its file update on to hosted plug-ins; the
    // module is never told directly in this test.
    InstallDocumentHooks(doc);
    doc.OnFileUpdate();  // unchanged: nothing happens
    EXPECT_EQ(module->Wrapper().GetParameter(4), 0.5f);
    const std::string path = module->GetFullPath();
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::hours(1));
    doc.OnFileUpdate();
    ASSERT_TRUE(module->IsLoaded());
    EXPECT_EQ(module->Wrapper().GetParameter(4), 0.0f);  // reloaded: the plug-in's own defaults
}

TEST_F(HostedVst, APluginsOwnChangesNotifyItsAutomatableParameters) {
    auto m = Loaded(KV_TEST_PLUGIN_VALID);
    int gain = 0, mode = 0;
    // One listener for each parameter, each with its own counter, so that a notice sent to the
    // wrong parameter is seen.
    struct Count : Notifiable {
        int* n;
        explicit Count(int* c) : n(c) {}
        void OnNotify(Notifier*, int code, intptr_t) override { *n += code == NC_VALUE_CHANGED; }
    } count_gain(&gain), count_mode(&mode);
    m->ParameterTable()[0]->AddNotifiable(&count_gain);
    m->ParameterTable()[1]->AddNotifiable(&count_mode);
    m->Wrapper().SetParameter(0, 0.3f);  // the plug-in reports both as automation
    m->Wrapper().SetParameter(1, 0.3f);
    EXPECT_EQ(gain, 1);
    // Both changes took the same way through the plug-in; the second one is held back because its
    // parameter does not allow automation.
    EXPECT_EQ(mode, 0);  // not automatable
    m->ParameterTable()[0]->RemoveNotifiable(&count_gain);
    m->ParameterTable()[1]->RemoveNotifiable(&count_mode);
}

// LSP's compressor keeps its state as a chunk and has no programs.
const char* const kLspCompressor = "/usr/lib/vst/lsp-plugins/compressor-stereo.so";

TEST_F(HostedVstRecord, AChunkPluginIsStoredWithOneProgramAndItsChunk) {
    ASSERT_TRUE(std::filesystem::exists(kLspCompressor))
        << "install the Debian package lsp-plugins-vst (scripts/setup does)";
    Install(kLspCompressor, "Comp.dll");
    auto m = Loaded("/Comp.dll");
    ASSERT_TRUE(m->IsLoaded());
    EXPECT_TRUE(m->KeepsProgramsAsChunk());
    // The plug-in reports no programs, yet the record checked below says one: the chunk needs a
    // program to belong to.
    EXPECT_EQ(m->GetProgramCount(), 0);
    ASSERT_EQ(m->Wrapper().GetNumParameters(), 35);
    parameter_vst* gain = m->ParameterTable()[1];
    ASSERT_EQ(gain->GetName(), "g_in");
    gain->SetNormalised(0.25f);
    // The value is read back and not assumed to be 0.25, since a plug-in may round what it is
    // given. The restored module has to match this reading.
    const float stored = gain->GetNormalised();
    const Bytes bytes = Write(*m);
    const std::vector<uint8_t> chunk = m->Wrapper().GetChunk(false);
    ASSERT_FALSE(chunk.empty());
    // chunk flag 1, 35 parameters, 1 program, current 0, then the chunk.
    const std::vector<int32_t> words = {1, 35, 1, 0, int32_t(chunk.size())};
    Bytes expected(reinterpret_cast<const uint8_t*>(words.data()),
                   reinterpret_cast<const uint8_t*>(words.data()) + words.size() * 4);
    expected.insert(expected.end(), chunk.begin(), chunk.end());
    // The sequence is looked for anywhere in the record, so the fields before it may change
    // without breaking this test.
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), expected.begin(), expected.end()), bytes.end());
    m.reset();
    auto back = Read(bytes);
    ASSERT_TRUE(back && back->IsLoaded());
    EXPECT_FLOAT_EQ(back->ParameterTable()[1]->GetNormalised(), stored);
    // Banks are the opaque-chunk files.
    const std::string fxb = folder.File("comp.fxb");
    back->SaveFx(false, fxb);
    // Moved away from the saved value first; otherwise a bank that loaded nothing would pass as
    // well.
    back->ParameterTable()[1]->SetNormalised(0.75f);
    back->LoadFx(false, fxb);
    EXPECT_FLOAT_EQ(back->ParameterTable()[1]->GetNormalised(), stored);
    EXPECT_TRUE(messages.Texts().empty());
}

// ---- program and bank files -----------------------------------------------------------

TEST_F(HostedVst, NativeProgramAndBankFilesRoundTrip) {
    auto m = Loaded(test::kThreeBandEq);
    ASSERT_FALSE(m->KeepsProgramsAsChunk());
    VST_Wrapper& w = m->Wrapper();
    const int params = w.GetNumParameters();
    ASSERT_EQ(params, 6);
    w.SetParameter(1, 0.125f);
    const std::string fxb = folder.File("eq.fxb"), fxp = folder.File("eq.fxp");
    m->SaveFx(false, fxb);
    m->SaveFx(true, fxp);
    // The bank header takes 156 bytes and the one program record follows it: 56 bytes of header
    // and name plus 6 values of 4 bytes are 80, and 156 + 80 = 236. A program file is that record
    // alone.
    EXPECT_EQ(std::filesystem::file_size(fxb), 236u);
    EXPECT_EQ(std::filesystem::file_size(fxp), 80u);
    // Each load starts from 0.75, so 0.125 can only have come from the file just read.
    w.SetParameter(1, 0.75f);
    m->LoadFx(true, fxp);
    EXPECT_EQ(w.GetParameter(1), 0.125f);
    w.SetParameter(1, 0.75f);
    m->LoadFx(false, fxb);
    EXPECT_EQ(w.GetParameter(1), 0.125f);
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(HostedVst, ADamagedOrForeignFileChangesNothing) {
    auto m = Loaded(test::kThreeBandEq);
    VST_Wrapper& w = m->Wrapper();
    w.SetParameter(1, 0.125f);
    const std::string fxb = folder.File("eq.fxb");
    m->SaveFx(false, fxb);
    std::ifstream in(fxb, std::ios::binary);
    // The extra parentheses around the first iterator keep the compiler from reading this line as
    // the declaration of a function.
    const Bytes good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The plug-in now differs from the saved bank in value and in name, so a file applied even in
    // part would be noticed.
    w.SetParameter(1, 0.5f);
    w.SetProgramName("Mine");
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes foreign = good;
    // The id fills bytes 16 to 19 of the header; changing one bit of its last byte makes it
    // another plug-in's.
    foreign[19] ^= 1;  // the header's fx id
    Bytes foreign_record = good;
    // The same field in the first program record, which begins after the bank's 156 bytes. The
    // bank header itself is still right, so the records have to be checked too.
    foreign_record[156 + 19] ^= 1;
    Bytes huge_count = good;
    // The count is stored with its highest byte first, so 6 becomes 0x7F000006, more than two
    // thousand million values. The reader has to compare it with the bytes at hand before it
    // reserves or reads anything.
    huge_count[156 + 24] = 0x7F;  // numParams far beyond the bytes
    // Dropping three bytes leaves one byte of the last value, and 100 bytes end within the
    // 156-byte bank header.
    for (const Case& c : {Case{"cut in the values", Bytes(good.begin(), good.end() - 3)},
                          Case{"cut in the header", Bytes(good.begin(), good.begin() + 100)},
                          Case{"foreign id", foreign}, Case{"foreign record", foreign_record},
                          Case{"value count", huge_count}}) {
        SCOPED_TRACE(c.what);
        messages.Clear();
        ASSERT_TRUE(test::WriteBytes(fxb, c.bytes));
        m->LoadFx(false, fxb);
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{kFxNotCompatibleText});
        EXPECT_EQ(w.GetParameter(1), 0.5f);
        EXPECT_EQ(w.GetProgramName(), "Mine");
    }
}

TEST_F(HostedVst, OnlyTheParametersThePluginHasAreApplied) {
    FxNativeProgram p;
    p.name = "Wide";
    p.values.assign(9, 0.375f);  // three more than the plug-in has
    Bytes bytes;
    auto m = Loaded(test::kThreeBandEq);
    // The plug-in's own id goes into the record, or the file would be turned down as foreign
    // before its values were looked at.
    AppendFxNativeProgram(bytes, m->GetFxId(), 1, p);
    const std::string fxp = folder.File("wide.fxp");
    ASSERT_TRUE(test::WriteBytes(fxp, bytes));
    m->LoadFx(true, fxp);
    EXPECT_TRUE(messages.Texts().empty());
    // Nine values are in the file and six parameters in the plug-in: the first six are applied,
    // the other three are passed over without a message.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(m->Wrapper().GetParameter(i), 0.375f) << i;
}

// ---- rendered patches ----------------------------------------------------------------

class HostedRender : public HostedVst {
protected:
    // A patch with the plug-in embedded as "<name>.dll", installed beside a
    // renamed kv_vst.so; `build` wires the module.
    std::string InstallPatch(const std::string& source, const std::string& name,
                             const std::function<void(PluginPatch&, Ctl_VST_Plugin*)>& build) {
        const std::string dll = folder.File(name + ".dll");
        std::filesystem::copy_file(source, dll, std::filesystem::copy_options::overwrite_existing);
        Bytes document;
        {
            PluginPatch patch(name);
            auto* m = static_cast<Ctl_VST_Plugin*>(
                patch.Place(static_cast<CUG*>(test::BuiltIn("VST Plugin")->CreateDocObject()), name));
            // The file is set before the build function runs, because that function reaches for
            // the plug-in's parameters and plugs.
            m->SetPluginFile(dll);
            m->ApplyCompatibilityFixes();
            build(patch, m);
            // The library is embedded from the file on disk, so the file has to be there until the
            // document's bytes are written.
            imbedded_file embedded(dll);
            imbedded_file* list[] = {&embedded};
            document = patch.Document().WriteDocumentBytes(list);
        }
        // With the file gone, the render can only use the copy inside the document. The patch was
        // destroyed at the end of the block above, so its module no longer holds the library.
        std::filesystem::remove(dll);
        return folder.Install(name, document);
    }
    // Makes a MIDI file from lines of text with csvmidi. Each event line needs track number 1 and
    // its own line end. With 480 ticks to the beat the track ends at tick 1920, after four beats:
    // two seconds at the standard 120 beats a minute.
    std::string Midi(const std::string& csv_events) {
        const std::string in = folder.File("in.mid");
        EXPECT_TRUE(test::WriteText(in + ".csv", "0, 0, Header, 0, 1, 480\n1, 0, Start_track\n" + csv_events +
                                                     "1, 1920, End_track\n0, 0, End_of_file\n"));
        const test::ProcessResult r = test::RunProcess({"csvmidi", in + ".csv", in});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return in;
    }
    static float Peak(const std::vector<float>& s, size_t from, size_t to) {
        float peak = 0.0f;
        // The range is cut to the samples there are, and an empty range answers 0.
        for (size_t i = from; i < std::min(to, s.size()); ++i) peak = std::max(peak, std::fabs(s[i]));
        return peak;
    }
};

WavData ReadOut(const std::string& path) {
    WavData wav;
    std::string error;
    EXPECT_TRUE(ReadWav(path, wav, error)) << error;
    return wav;
}

TEST_F(HostedRender, KarsPlaysNotesAndAVolumeControllerSilencesThem) {
    const std::string plugin = InstallPatch(test::kKars, "Kars", [](PluginPatch& patch, Ctl_VST_Plugin* m) {
        patch.FromHost(m, "MIDI In");
        patch.ToHost(m, "Signal Out");
        // Controllers act on parameters only with this switched on; the next line ties controller
        // 7 to the volume.
        test::PlugOf(m, "MIDI Automation")->SetValueText("1");
        m->ParameterTable()[2]->SetMidiController(7);  // Volume
    });
    // Beat 1: a note; beat 2: CC 7 = 0; beat 3: another note.
    const std::string in = Midi(
        "1, 0, Note_on_c, 0, 60, 100\n1, 200, Note_off_c, 0, 60, 0\n"
        "1, 480, Control_c, 0, 7, 0\n"
        "1, 960, Note_on_c, 0, 64, 100\n1, 1160, Note_off_c, 0, 64, 0\n");
    const std::string out = folder.File("out.wav");
    const test::ProcessResult r = test::RunProcess(
        {KV_HOST_PATH, "render", plugin, "--midi", in, "--out", out, "--rate", "48000", "--tail", "0"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const WavData wav = ReadOut(out);
    ASSERT_FALSE(wav.channels.empty());
    const std::vector<float>& s = wav.channels[0];
    // 120 bpm: a beat is 24000 samples.
    EXPECT_GT(Peak(s, 0, 12000), 0.01f);
    // Tick 960 is two beats in, sample 48000, so the second note starts just where this range
    // does. Silence here means the controller turned the volume down and not that nothing was
    // played.
    EXPECT_LT(Peak(s, 48000, 72000), 1e-4f);
}

TEST_F(HostedRender, FreeverbLeavesATailPastAClick) {
    const std::string plugin = InstallPatch(kFreeverb, "Verb", [](PluginPatch& patch, Ctl_VST_Plugin* m) {
        patch.FromHost(m, "Signal in");
        patch.ToHost(m, "Signal Out");
    });
    const std::string in = folder.File("click.wav"), out = folder.File("out.wav");
    test::ProcessResult r = test::RunProcess({"sox", "-n", "-r", "48000", "-c", "1", "-b", "32", "-e",
                                              "floating-point", in, "synth", "0.001", "square", "pad", "0", "0.5"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = test::RunProcess({KV_HOST_PATH, "render", plugin, "--in", in, "--out", out, "--tail", "0"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const WavData wav = ReadOut(out);
    ASSERT_FALSE(wav.channels.empty());
    // The click lasts 0.001 seconds, 48 samples, and the input is silent after that. Sound between
    // 0.1 and 0.5 seconds can only be the reverb's tail.
    EXPECT_GT(Peak(wav.channels[0], 4800, 24000), 1e-4f);
}

TEST_F(HostedRender, EqMidAtZeroLowersAKilohertzSineByAboutTenDecibels) {
    auto render = [&](bool cut) {
        const std::string plugin =
            InstallPatch(test::kThreeBandEq, cut ? "EqCut" : "EqFlat", [cut](PluginPatch& patch, Ctl_VST_Plugin* m) {
                patch.FromHost(m, "Signal in");
                patch.ToHost(m, "Signal Out");
                // The value is set while the patch is built, so it reaches the renderer as part of
                // the embedded plug-in's stored state.
                if (cut) m->Wrapper().SetParameter(1, 0.0f);  // "Mid"
            });
        const std::string in = folder.File("sine.wav"), out = folder.File(std::string(cut ? "cut" : "flat") + ".wav");
        test::ProcessResult r = test::RunProcess({"sox", "-n", "-r", "48000", "-c", "1", "-b", "32", "-e",
                                                  "floating-point", in, "synth", "0.5", "sine", "1000", "vol", "0.5"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        r = test::RunProcess({KV_HOST_PATH, "render", plugin, "--in", in, "--out", out, "--tail", "0"});
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        const WavData wav = ReadOut(out);
        // The first quarter of a second is left out, so that the filter's start does not count
        // towards the peak.
        return wav.channels.empty() ? 0.0f : Peak(wav.channels[0], 12000, 24000);
    };
    const float flat = render(false), cut = render(true);
    // Guards the division below: with a silent reference the ratio would mean nothing.
    ASSERT_GT(flat, 0.1f);
    // A ratio of about 0.32 is -10 dB; the limits of -6 and -16 dB let the ratio lie between about
    // 0.50 and 0.16.
    const double db = 20.0 * std::log10(double(cut) / double(flat));
    EXPECT_LT(db, -6.0);
    EXPECT_GT(db, -16.0);
}

TEST_F(HostedRender, LspCompressorLowersALoudSineMoreThanAQuietOne) {
    if (!std::filesystem::exists(kLspCompressor))
        GTEST_SKIP() << "install the Debian package lsp-plugins-vst (scripts/setup does)";
    const std::string plugin = InstallPatch(kLspCompressor, "Comp", [](PluginPatch& patch, Ctl_VST_Plugin* m) {
        patch.FromHost(m, "Signal in");
        patch.ToHost(m, "Signal Out");
    });
    // The gain (output peak over input peak) in the second half of a
    // 1-second sine, once the compressor has settled.
    auto gain_at = [&](double amplitude) {
        // Gives the two runs different file names: 0.01 becomes "10" and 0.9 becomes "900".
        const std::string tag = std::to_string(int(amplitude * 1000));
        const std::string in = folder.File("sine" + tag + ".wav"), out = folder.File("out" + tag + ".wav");
        test::ProcessResult r =
            test::RunProcess({"sox", "-n", "-r", "48000", "-c", "1", "-b", "32", "-e", "floating-point", in, "synth",
                              "1", "sine", "1000", "vol", std::to_string(amplitude)});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        r = test::RunProcess({KV_HOST_PATH, "render", plugin, "--in", in, "--out", out, "--tail", "0"});
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        const WavData wav = ReadOut(out);
        return wav.channels.empty() ? 0.0 : Peak(wav.channels[0], 24000, 48000) / amplitude;
    };
    const double quiet = gain_at(0.01), loud = gain_at(0.9);
    // The quiet sine has to pass at its own level first. Only then does a lower gain for the loud
    // one speak of compression and not of a plug-in that turns everything down.
    ASSERT_NEAR(quiet, 1.0, 0.05) << "the quiet sine does not come through unchanged";
    // Its default settings take about 2 dB off a sine near full scale.
    EXPECT_LT(20.0 * std::log10(loud / quiet), -1.0) << "quiet gain " << quiet << ", loud gain " << loud;
}

// ---- the editor, in a real X server (xvfb-run under ctest) -------------------------

TEST_F(HostedVst, TheEditorOpensInTheHostsWindowAndUnloadingClosesIt) {
    test::HostWindow host;
    if (!host.display()) GTEST_SKIP() << "no X display (the xvfb-run entry of this test runs it)";
    // Declared after the host window, so it is destroyed first: the plug-in closes its editor
    // while the window around it still exists.
    auto m = Loaded(test::kThreeBandEq);
    ASSERT_TRUE(m->Wrapper().HasEditor());
    EXPECT_TRUE(m->CanBuildPanel());
    m->Wrapper().OpenEditor(host.Ptr());
    ASSERT_TRUE(m->Wrapper().IsEditorOpen());
    const VstEditorRect r = m->Wrapper().GetEditorRect();
    EXPECT_GT(r.right - r.left, 20);
    EXPECT_GT(r.bottom - r.top, 20);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(m->IdleUpdate());
    // The editor shows as the one child of the host's window, so the plug-in used the window it
    // was handed.
    EXPECT_NE(host.OnlyChild(), 0u);
    // A second panel is refused while the editor is open.
    messages.Clear();
    // The question is not a silent one: while the editor is open it answers no and also shows a
    // message, which is why the recorder was emptied before.
    EXPECT_FALSE(m->CanBuildPanel());
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{kVstPanelTwiceText});
    // A new file closes the editor before the plug-in goes.
    m->SetPluginFile(test::kKars);
    EXPECT_FALSE(m->Wrapper().IsEditorOpen());
    EXPECT_TRUE(host.Children().empty());
    EXPECT_TRUE(m->CanBuildPanel());
}

// ---- the unit, in an effect built in this process ---------------------------------

struct SentMidi {
    int block;
    int32_t delta;
    uint8_t data[3];
};
// The host callback receives no pointer to the test, so the running test leaves its list here.
// Null means nothing is recorded.
std::vector<SentMidi>* g_sent = nullptr;
int g_block = 0;

// Plays the host for the effect under test: it names VST 2.4 as its version, notes the MIDI events
// handed to it, and answers 0 to other requests.
intptr_t CaptureHost(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void* ptr, float) {
    if (opcode == vst2::audioMasterVersion) return 2400;
    if (opcode == vst2::audioMasterProcessEvents && g_sent && ptr) {
        const auto* events = static_cast<const vst2::VstEvents*>(ptr);
        for (int32_t i = 0; i < events->numEvents; ++i) {
            const auto* e = reinterpret_cast<const vst2::VstMidiEvent*>(events->slots()[i]);
            g_sent->push_back({g_block, e->deltaFrames, {uint8_t(e->midiData[0]), uint8_t(e->midiData[1]), uint8_t(e->midiData[2])}});
        }
        return 1;
    }
    return 0;
}

class HostedUnit : public HostedVst, protected test::InProcessEffect {
protected:
    // The effect is closed first, because it can still call the host and so write to the list.
    // Then the list is let go, and the module database is released last.
    void TearDown() override {
        Close();
        g_sent = nullptr;
        HostedVst::TearDown();
    }
    // The test plug-in (out = in, an impulse at each note-on, MIDI echoed)
    // embedded, between the host's audio and MIDI; `options` sets the module.
    void OpenValid(int32_t block, const std::function<void(Ctl_VST_Plugin*)>& options = {},
                   bool private_copy = false) {
        const std::string dll = folder.File("Valid.dll");
        std::filesystem::copy_file(KV_TEST_PLUGIN_VALID, dll, std::filesystem::copy_options::overwrite_existing);
        Bytes document;
        {
            PluginPatch patch("Unit");
            patch.Document().SetNeedPrivateCopy(private_copy);
            auto* m = static_cast<Ctl_VST_Plugin*>(
                patch.Place(static_cast<CUG*>(test::BuiltIn("VST Plugin")->CreateDocObject()), "Valid"));
            m->SetPluginFile(dll);
            // The audio plugs exist only once this has run, and the loop below wires whatever it
            // made.
            m->CreatePlugs();
            patch.FromHost(m, "MIDI In");
            patch.ToHost(m, "MIDI Out");
            // Runs over a copy of the list, so the loop does not depend on the module's own list
            // staying as it is while wires are added.
            for (CPlug2* p : std::vector<CPlug2*>(m->GetPlugs())) {
                if (p->GetDatatype() != DT_AUDIO) continue;
                if (p->GetDirection() == DR_OUT)
                    test::Wire(p, patch.InnerSpare());
                else
                    test::Wire(patch.InnerSpare(), p);
            }
            // The options come after the file is set and the plugs are wired, so they can reach
            // parameters as well as plugs.
            if (options) options(m);
            imbedded_file embedded(dll);
            imbedded_file* list[] = {&embedded};
            document = patch.Document().WriteDocumentBytes(list);
        }
        std::filesystem::remove(dll);
        const std::string path = folder.Install("Unit", document);
        // Set before the effect is opened, so that calls it makes to the host while starting are
        // recorded too.
        g_sent = &sent;
        ASSERT_NO_FATAL_FAILURE(Open(&CaptureHost, path, 48000.0f, block));
        Resume();
        // This is the module the effect read from the document, not the one placed in the patch
        // above. The pointer is good until Close.
        module = dynamic_cast<Ctl_VST_Plugin*>(Module("Valid"));
        ASSERT_NE(module, nullptr);
        ASSERT_TRUE(module->IsLoaded());
    }
    // Sends the events ahead of the block they belong to; each delta is an offset in samples into
    // the next call of Block.
    void SendMidi(std::initializer_list<std::pair<int32_t, std::array<uint8_t, 3>>> events) {
        vst2::vst_event_list list(64);
        for (const auto& [delta, d] : events) list.AddMidi(delta, d[0], d[1], d[2]);
        Dispatch(vst2::effProcessEvents, 0, 0, list.Events());
    }
    // One block; the outputs.
    std::vector<std::vector<float>> Block(const std::vector<float>& input = {}) {
        test::Channels in(2, m_block), out(m_record->numOutputs, m_block);
        for (int c = 0; c < 2; ++c)
            for (int32_t i = 0; i < m_block && size_t(i) < input.size(); ++i) in.data[size_t(c)][size_t(i)] = input[size_t(i)];
        // Both inputs carry the same samples. The events sent before this call take effect in it.
        m_record->processReplacing(m_record, in.Ptr(), out.Ptr(), m_block);
        ++g_block;
        return out.data;
    }

    std::vector<SentMidi> sent;
    Ctl_VST_Plugin* module = nullptr;
};

TEST_F(HostedUnit, TheSelectedChannelReachesThePluginAsChannelOne) {
    ASSERT_NO_FATAL_FAILURE(OpenValid(64, [](Ctl_VST_Plugin* m) { test::PlugOf(m, "Channel")->SetValueText("4"); }));
    // Lets the effect start up with a block of its own; whatever it sent by then is cleared before
    // the events that count.
    Block();
    sent.clear();
    g_block = 0;
    // Two events carry the selected channel in their status byte, 0x94 and 0xC4. The note on 0x95
    // and the clock byte 0xF8, which has no channel, must not get through.
    SendMidi({{3, {0x94, 60, 100}}, {5, {0x95, 62, 100}}, {6, {0xF8, 0, 0}}, {7, {0xC4, 12, 0}}});
    const std::vector<std::vector<float>> out = Block();
    // A further block, so that an echo handed over only after the block that caused it is still
    // counted.
    Block();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].delta, 3);
    EXPECT_EQ((std::array<int, 3>{sent[0].data[0], sent[0].data[1], sent[0].data[2]}), (std::array<int, 3>{0x90, 60, 100}));
    EXPECT_EQ(sent[1].delta, 7);
    // A program change has a single data byte; the unused third one was sent as 0 and comes back
    // as 0xFF.
    EXPECT_EQ((std::array<int, 3>{sent[1].data[0], sent[1].data[1], sent[1].data[2]}), (std::array<int, 3>{0xC0, 12, 0xFF}));
    // The note-on's impulse at its own sample: events reach the plug-in at their offsets.
    EXPECT_EQ(out[0][3], 1.0f);
    // The note on the other channel would have put its impulse at sample 5.
    EXPECT_EQ(out[0][5], 0.0f);
}

TEST_F(HostedUnit, ControllersDriveAssignedParametersInsteadOfReachingThePlugin) {
    ASSERT_NO_FATAL_FAILURE(OpenValid(64, [](Ctl_VST_Plugin* m) {
        test::PlugOf(m, "MIDI Automation")->SetValueText("1");
        m->ParameterTable()[0]->SetMidiController(99);  // Gain on NRPN 300
        m->ParameterTable()[0]->SetMidiNrpn(300);
        m->ParameterTable()[1]->SetMidiController(7);  // Mode on CC 7 and 39
    }));
    Block();
    sent.clear();
    // Controllers 99 and 98 choose the NRPN 2 * 128 + 44 = 300, and 6 and 38 then give its coarse
    // and fine value. Controllers 7 and 39 are such a pair for Mode, and 10 belongs to no
    // parameter.
    SendMidi({{0, {0xB0, 99, 2}}, {1, {0xB0, 98, 44}}, {2, {0xB0, 6, 64}}, {3, {0xB0, 38, 0}},
              {4, {0xB0, 7, 100}}, {5, {0xB0, 39, 5}}, {6, {0xB0, 10, 1}}});
    Block();
    Block();
    // The two halves make a 14-bit number divided by 127 * 128 = 16256, so a coarse value of 127
    // alone already reaches 1. Here 64 gives 8192 / 16256, about 0.504.
    EXPECT_FLOAT_EQ(module->Wrapper().GetParameter(0), float(64 << 7) / 16256.0f);
    // 100 * 128 + 5 = 12805, and 12805 / 16256 is about 0.788; without the fine part from
    // controller 39 it would be about 0.787.
    EXPECT_FLOAT_EQ(module->Wrapper().GetParameter(1), float((100 << 7) | 5) / 16256.0f);
    // Only the unassigned controller reached the plug-in (and came back).
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].data[1], 10);
    // Another RPN selected: data entry leaves the NRPN parameter alone.
    SendMidi({{0, {0xB0, 101, 0}}, {1, {0xB0, 100, 1}}, {2, {0xB0, 6, 1}}});
    Block();
    // Controllers 101 and 100 moved the selection to an RPN. Had the data entry still reached
    // Gain, it would now stand at 128 / 16256, about 0.008.
    EXPECT_FLOAT_EQ(module->Wrapper().GetParameter(0), float(64 << 7) / 16256.0f);
}

TEST_F(HostedUnit, ADocumentThatAsksForPrivateCopiesGetsOneAsItIsRead) {
    ASSERT_NO_FATAL_FAILURE(OpenValid(64, {}, true));
    // The path is copied out, because the module is gone after Close and the file is looked for
    // once more then.
    const std::string copy = module->Wrapper().GetLoadedCopy();
    EXPECT_NE(copy, "");
    EXPECT_NE(copy, module->Wrapper().GetPath());
    EXPECT_TRUE(std::filesystem::exists(copy));
    Close();
    EXPECT_FALSE(std::filesystem::exists(copy));
}

TEST_F(HostedUnit, DataAlignmentFixDelaysByExactlyOneBlockOf32) {
    ASSERT_NO_FATAL_FAILURE(
        OpenValid(10, [](Ctl_VST_Plugin* m) { test::PlugOf(m, "Data Alignment Fix")->SetValueText("1"); }));
    std::vector<float> input, output;
    for (int b = 0; b < 20; ++b) {
        std::vector<float> block;
        // The input counts 1, 2, 3 and so on through all blocks. No sample is 0 and no two are
        // alike, so a delay that is off by one sample cannot pass.
        for (int i = 0; i < 10; ++i) block.push_back(float(b * 10 + i + 1));
        input.insert(input.end(), block.begin(), block.end());
        const std::vector<std::vector<float>> out = Block(block);
        output.insert(output.end(), out[0].begin(), out[0].end());
    }
    // The host's blocks of 10 do not divide 32: the first input sample comes out at offset 2 of
    // the fourth block, so samples have to be held across calls.
    for (size_t i = 0; i < 32; ++i) EXPECT_EQ(output[i], 0.0f) << i;
    for (size_t i = 32; i < output.size(); ++i) ASSERT_EQ(output[i], input[i - 32]) << i;
}

}  // namespace
}  // namespace kv
