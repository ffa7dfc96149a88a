// The application object: start-up from a document file beside a library
// path, the VST input and output wiring, the idle list, queued messages,
// the file dialog and the settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dialogs/file_dialog.h"
#include "platform/messages/message_sink.h"
#include "tests/document/app/app_fixture.h"

namespace kv {
namespace {

using platform::MessageRecorder;
using test::PatchBuilder;

// Most tests here write a patch file beside a library path in a temporary folder, start a
// CKorvaneAppVST from that path, and then inspect the document, the wiring and the recorded
// messages. The file has to be written before InitInstance, which reads it. The module types are
// attached once for the suite and shared, while the folder and the message recorder are new for
// each test. Idle and message tests need no document: they use a bare application and call OnIdle
// by hand, on the thread that built it.
class App : public ::testing::Test {
protected:
    // The suite's own hold on the module database lets tests call GetModuleDatabase() without
    // starting an application first. AppPrompt inherits this pair, so its suite attaches and
    // releases the database again for itself.
    static void SetUpTestSuite() { s_types = test::AttachAppTypes("/tmp/kv-app-test-types/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    // No library is ever created at this path. Only the name counts, because the data file is
    // derived from it: "MySynth.so" leads to "MySynth.dat" in the same folder.
    std::string LibraryPath(const std::string& name = "MySynth") const { return m_folder.Path() + "/" + name + ".so"; }

    static test::AppTypes s_types;
    test::TempDir m_folder;
    MessageRecorder m_messages;
};

test::AppTypes App::s_types;

// ---- start-up -----------------------------------------------------------------

TEST_F(App, StartUpReadsTheDocumentBesideTheLibraryAndLocksEditing) {
    // The folder's case and blanks are kept: it is a Linux path.
    const std::string folder = m_folder.Path() + "/Patches And More";
    std::filesystem::create_directories(folder);
    const std::string library = folder + "/MySynth.so";
    {
        // The builder is gone before the application starts, so what is checked below can only
        // have come from the written file.
        PatchBuilder patch(s_types);
        // Editing is allowed in the document that gets saved; without this baseline the check
        // after the start-up would not show that loading is what locks it.
        ASSERT_TRUE(patch.Document().IsEditAllowed());
        patch.Add(s_types.relay, "Relay");
        patch.WriteBeside(library);
    }

    CKorvaneAppVST app;
    EXPECT_EQ(app.GetDocument(), nullptr);
    EXPECT_EQ(app.GetInstallDir(), "");
    ASSERT_TRUE(app.InitInstance(library));
    // The install folder keeps its closing '/', so file names can be appended to it directly.
    EXPECT_EQ(app.GetInstallDir(), folder + "/");
    ASSERT_NE(app.GetDocument(), nullptr);
    EXPECT_EQ(app.GetDocument()->GetApp(), &app);
    ASSERT_NE(app.GetDocument()->GetRoot(), nullptr);
    // There are two levels: the document's root "Main" and, inside it, the plug-in's own container
    // "Synth". WireVstIo later works between the two.
    EXPECT_EQ(app.GetDocument()->GetRoot()->GetName(), "Main");
    ASSERT_NE(app.GetDocument()->GetRootContainer(), nullptr);
    EXPECT_EQ(app.GetDocument()->GetRootContainer()->GetName(), "Synth");
    EXPECT_NE(test::FindModule(app.GetDocument()->GetRoot(), "Relay"), nullptr);
    // The plug-in's panel is no editor, whatever the file said.
    EXPECT_FALSE(app.GetDocument()->IsEditAllowed());
    EXPECT_TRUE(app.IsGuiThread());
    EXPECT_FALSE(app.IsSoundRunning());
    EXPECT_TRUE(m_messages.Texts().empty());

    app.DeleteDocument();
    EXPECT_EQ(app.GetDocument(), nullptr);
}

TEST_F(App, StartUpWithoutADocumentFails) {
    CKorvaneAppVST app;
    EXPECT_FALSE(app.InitInstance(LibraryPath("MySynth")));
    // Comparing the whole list also proves that a failed start reports once, not once per step
    // that noticed the missing file.
    EXPECT_EQ(m_messages.Texts(), (std::vector<std::string>{"MySynth: Can't find plugin data file. (" +
                                                            m_folder.Path() + "/MySynth.dat)"}));
}

TEST_F(App, StartUpFromOwnLibraryFindsTheFileThisCodeRunsIn) {
    // Inside a test the code runs in the test program, which has no
    // document beside it: the start-up fails with the program's own name.
    CKorvaneAppVST app;
    EXPECT_FALSE(app.InitInstance());
    // The address of a function linked into this program identifies the binary that holds it,
    // which is how the expected path is found without knowing where the tests were built.
    const std::optional<std::string> self = platform::LibraryPathOf(reinterpret_cast<const void*>(&StringsDiffer));
    ASSERT_TRUE(self);
    // The +1 keeps the '/': "/a/b/tests" has its last '/' at 4, so the first 5 characters,
    // "/a/b/", remain.
    EXPECT_EQ(app.GetInstallDir(), self->substr(0, self->rfind('/') + 1));
    ASSERT_EQ(m_messages.Texts().size(), 1u);
    EXPECT_NE(m_messages.Texts()[0].find(platform::DataFilePathFor(*self)), std::string::npos);
}

// An install folder longer than any fixed path buffer is used whole, by the
// application and by the module database it starts.
TEST(AppInstallFolder, ALongPathIsUsedWhole) {
    // A plain TEST, not a TEST_F on App: that suite holds the module database for its whole run,
    // and here the application must be the one that starts it, so that the database takes its
    // folders from this install path.
    MessageRecorder messages;
    test::TempDir temp;
    std::string folder = temp.Path();
    // Three parts of 120 characters add 363 with their separators. The total passes 300 while each
    // single name stays below the 255 bytes a Linux file name may have.
    for (char c : {'a', 'b', 'c'}) folder += "/" + std::string(120, c);
    std::filesystem::create_directories(folder);
    const std::string library = folder + "/MySynth.so";
    ASSERT_GT(library.size(), 300u);
    {
        const test::AppTypes types = test::AttachAppTypes("/tmp/kv-app-test-types/");
        PatchBuilder patch(types);
        patch.WriteBeside(library);
        ReleaseModuleDatabase();
    }
    // Writing the patch needed the database too. It has to be gone by now, or the application
    // would join the existing one and its folders would say nothing about the long path.
    ASSERT_EQ(GetModuleDatabase(), nullptr);
    {
        // The inner scope destroys the application before the last check, since its hold on the
        // database ends with it.
        CKorvaneAppVST app;
        ASSERT_TRUE(app.InitInstance(library));
        EXPECT_EQ(app.GetInstallDir(), folder + "/");
        ASSERT_NE(GetModuleDatabase(), nullptr);
        const std::string wav_folder = GetModuleDatabase()->GetFileType(Module_Info_List::FT_WAV).m_folder;
        // rfind with position 0 can match only at the start, so a result of 0 means the WAV folder
        // begins with the full install folder.
        EXPECT_EQ(wav_folder.rfind(folder + "/", 0), 0u) << wav_folder;
    }
    // The last user released the database.
    EXPECT_EQ(GetModuleDatabase(), nullptr);
    EXPECT_TRUE(messages.Texts().empty());
}

// ---- the VST input and output modules -------------------------------------------

struct IoModules {
    CUG* input = nullptr;
    CUG* output = nullptr;
};

// Looks at the direct children only, not into nested containers. A module that is not found stays
// null, so callers assert both pointers before using them; a child without a type is passed over.
IoModules FindIoModules(CContainer* root) {
    IoModules io;
    for (CUG* module : root->GetChildModules()) {
        const std::string name = module->GetType() ? module->GetType()->GetName() : "";
        if (name == "VST Input") io.input = module;
        if (name == "VST Output") io.output = module;
    }
    return io;
}

TEST_F(App, TheVstIoModulesExistByName) {
    for (const char* name : {"VST Input", "VST Output"}) {
        SCOPED_TRACE(name);
        // The caller owns the created object, hence the unique_ptr. It arrives as a CDocOb, and
        // the cast below checks that it really is a module.
        std::unique_ptr<CDocOb> made(GetModuleDatabase()->CreateDocObjectByName(name));
        auto* module = dynamic_cast<CUG*>(made.get());
        ASSERT_NE(module, nullptr);
        EXPECT_NE(module->GetTypeFlags() & MTF_HIDDEN, 0);
    }
}

TEST_F(App, WireVstIoJoinsThePluginContainersOuterPlugsInPlugOrder) {
    {
        PatchBuilder patch(s_types);
        // The relays bring in two audio inputs and one MIDI input from the host; sending the left
        // relay back out adds the single audio output.
        patch.ToHost(patch.AddHostRelays().left, "Out");
        patch.WriteBeside(LibraryPath());
    }
    CKorvaneAppVST app;
    ASSERT_TRUE(app.InitInstance(LibraryPath()));
    CContainer* root = app.GetDocument()->GetRoot();
    CContainer* plugin = app.GetDocument()->GetRootContainer();
    // A copy of the list as it stood before WireVstIo runs, so the expected order cannot shift
    // with the wiring.
    const std::vector<CPlug2*> outer = plugin->GetPlugs();
    // The outer plugs that carry signals: audio in, audio in, MIDI in,
    // audio out (besides them the spare and the container's parameters).
    std::vector<CPlug2*> wired;
    for (CPlug2* plug : outer) {
        const int datatype = plug->GetDatatype();
        // Leaves indices 0 and 1 for the audio inputs, 2 for the MIDI input and 3 for the audio
        // output; the checks below rely on these positions.
        if (!plug->IsSpareAutoDuplicate() && (datatype == DT_AUDIO || datatype == DT_MIDI)) wired.push_back(plug);
    }
    ASSERT_EQ(wired.size(), 4u);

    app.WireVstIo();
    const IoModules io = FindIoModules(root);
    ASSERT_TRUE(io.input && io.output);
    EXPECT_EQ(io.input->GetContainerOb(), root);

    // "VST Input": "MIDI Out", then two connected "Audio" plugs in the
    // plug-in's order, then a spare.
    const std::vector<CPlug2*>& in_plugs = io.input->GetPlugs();
    ASSERT_EQ(in_plugs.size(), 4u);
    EXPECT_EQ(in_plugs[0]->GetName(), "MIDI Out");
    // MIDI comes first on "VST Input" although it is third on the container, so only the audio
    // plugs follow the container's order.
    EXPECT_EQ(in_plugs[0]->GetConnectedPlug(), wired[2]);
    EXPECT_EQ(in_plugs[1]->GetConnectedPlug(), wired[0]);
    EXPECT_EQ(in_plugs[2]->GetConnectedPlug(), wired[1]);
    EXPECT_TRUE(in_plugs[3]->GetWires().empty());
    EXPECT_TRUE(in_plugs[3]->IsSpareAutoDuplicate());
    // "VST Output": "MIDI In" unwired, one connected "Audio" plug, a spare.
    const std::vector<CPlug2*>& out_plugs = io.output->GetPlugs();
    ASSERT_EQ(out_plugs.size(), 3u);
    EXPECT_EQ(out_plugs[0]->GetName(), "MIDI In");
    EXPECT_TRUE(out_plugs[0]->GetWires().empty());
    EXPECT_EQ(out_plugs[1]->GetConnectedPlug(), wired[3]);
    EXPECT_TRUE(out_plugs[2]->IsSpareAutoDuplicate());
    // One MIDI wire, two audio inputs and one audio output make 4; a wire on a spare or on the
    // unused "MIDI In" would raise the count.
    EXPECT_EQ(test::WiresOf(root).size(), 4u);
    for (size_t i = 1; i < 3; ++i) EXPECT_EQ(in_plugs[i]->GetName(), "Audio");
    EXPECT_TRUE(m_messages.Texts().empty());
}

TEST_F(App, WireVstIoWithoutOuterPlugsAddsBothModulesUnconnected) {
    {
        PatchBuilder patch(s_types);
        patch.Add(s_types.relay, "Alone");
        patch.WriteBeside(LibraryPath());
    }
    CKorvaneAppVST app;
    ASSERT_TRUE(app.InitInstance(LibraryPath()));
    // The relay "Alone" is not joined to the host, so there is nothing to connect, yet both
    // modules must still be added.
    app.WireVstIo();
    CContainer* root = app.GetDocument()->GetRoot();
    const IoModules io = FindIoModules(root);
    ASSERT_TRUE(io.input && io.output);
    EXPECT_TRUE(test::WiresOf(root).empty());
    for (CUG* module : {io.input, io.output})
        for (CPlug2* plug : module->GetPlugs()) EXPECT_TRUE(plug->GetWires().empty());
}

// ---- the idle list ------------------------------------------------------------------

// A document object whose idle updates answer from a script (true once
// the script is used up: keep polling).
class IdleProbe : public CDocOb {
public:
    explicit IdleProbe(std::vector<bool> answers = {}) : m_answers(std::move(answers)) {}
    bool IdleUpdate() override {
        // Call number m_calls picks the answer, so {true, true, false} stays through two calls and
        // leaves at the third.
        const bool answer = m_calls < m_answers.size() ? m_answers[m_calls] : true;
        ++m_calls;
        // Runs after the call is counted, so a probe that removes itself in here still shows that
        // update in m_calls.
        if (m_on_update) m_on_update();
        return answer;
    }
    std::vector<bool> m_answers;
    size_t m_calls = 0;
    std::function<void()> m_on_update;
};

TEST_F(App, IdleListAddsOnlyObjectsThatAskForMoreAndPollsInOrder) {
    CKorvaneAppVST app;
    IdleProbe done_at_once({false});
    IdleProbe stays;                        // always true
    IdleProbe leaves_later({true, true, false});
    IdleProbe after;

    app.AddIdleObject(&done_at_once);
    // Adding on the GUI thread polls at once, and the answer false kept this probe off the list.
    EXPECT_EQ(done_at_once.m_calls, 1u);
    app.AddIdleObject(&stays);
    app.AddIdleObject(&leaves_later);
    app.AddIdleObject(&after);
    app.AddIdleObject(&stays);  // listed once only
    EXPECT_EQ(app.GetIdleList(), (std::vector<CDocOb*>{&stays, &leaves_later, &after}));

    app.OnIdle();  // leaves_later: its second answer (true)
    app.OnIdle();  // its third (false): it leaves, and the next is still polled
    EXPECT_EQ(app.GetIdleList(), (std::vector<CDocOb*>{&stays, &after}));
    // Two adds and two passes make 4: adding an object that is already listed polls it again but
    // does not list it twice. The probe "after", added once, reaches only 3.
    EXPECT_EQ(stays.m_calls, 4u);  // the first update when added
    EXPECT_EQ(leaves_later.m_calls, 3u);
    EXPECT_EQ(after.m_calls, 3u);
    EXPECT_EQ(done_at_once.m_calls, 1u);

    app.RemoveIdleObject(&done_at_once);  // never listed: nothing
    app.RemoveIdleObject(&stays);
    EXPECT_EQ(app.GetIdleList(), (std::vector<CDocOb*>{&after}));
}

TEST_F(App, AnObjectRemovedDuringAPassIsNotPolledAgain) {
    CKorvaneAppVST app;
    IdleProbe first;
    IdleProbe second;
    IdleProbe self_removing;
    app.AddIdleObject(&first);
    app.AddIdleObject(&second);
    app.AddIdleObject(&self_removing);
    // The hooks are set after the adds, so they fire first in the pass. Here the entry just ahead
    // of the current one disappears while the list is being walked.
    first.m_on_update = [&] { app.RemoveIdleObject(&second); };
    self_removing.m_on_update = [&] { app.RemoveIdleObject(&self_removing); };
    app.OnIdle();
    EXPECT_EQ(second.m_calls, 1u);  // its first update only
    // One update from the add and one from the pass. That update answered true, but the removal
    // made inside it wins and the probe is not kept.
    EXPECT_EQ(self_removing.m_calls, 2u);
    EXPECT_EQ(app.GetIdleList(), (std::vector<CDocOb*>{&first}));
}

TEST_F(App, AnAddFromAnotherThreadWaitsForTheNextIdle) {
    CKorvaneAppVST app;
    // The script opens with false, so the single poll in OnIdle is enough to show the probe being
    // listed and taken off again.
    IdleProbe probe({false, true});
    IdleProbe removed;
    std::thread other([&] {
        app.AddIdleObject(&probe);  // no first update off the GUI thread
        app.AddIdleObject(&removed);
        // A removal from the other thread also cancels an add that is still waiting, which is why
        // this probe is never polled.
        app.RemoveIdleObject(&removed);
    });
    // The join comes before any check because m_calls is a plain counter without locking.
    other.join();
    EXPECT_EQ(probe.m_calls, 0u);
    EXPECT_TRUE(app.GetIdleList().empty());
    app.OnIdle();
    // Listed by this pass and polled: its answer false takes it off again.
    EXPECT_EQ(probe.m_calls, 1u);
    EXPECT_EQ(removed.m_calls, 0u);
    EXPECT_TRUE(app.GetIdleList().empty());

    // Removed on the GUI thread before the handed-over add was taken: gone.
    std::thread([&] { app.AddIdleObject(&removed); }).join();
    app.RemoveIdleObject(&removed);
    app.OnIdle();
    EXPECT_EQ(removed.m_calls, 0u);
}

// ---- queued messages ------------------------------------------------------------

TEST_F(App, QueuedMessagesAreShownInOrderOneBoxEachOnTheNextIdle) {
    CKorvaneAppVST app;
    KvAudioMaster master(&app);
    // SendMessageToGui only queues; nothing reaches the recorder until the application's OnIdle
    // runs.
    for (const char* text : {"first", "second", "third"}) master.SendMessageToGui(text);
    EXPECT_TRUE(m_messages.Texts().empty());
    EXPECT_EQ(app.QueuedMessageCount(), 3u);

    app.OnIdle();
    const std::vector<platform::MessageRequest> shown = m_messages.Messages();
    ASSERT_EQ(shown.size(), 3u);
    const char* expected[] = {"first", "second", "third"};
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].text, expected[i]);
        EXPECT_EQ(shown[i].buttons, platform::MsgButtons::Ok);
        EXPECT_EQ(shown[i].icon, platform::MsgIcon::None);
    }
    EXPECT_EQ(app.QueuedMessageCount(), 0u);
    app.OnIdle();
    EXPECT_EQ(m_messages.Texts().size(), 3u);

    // The queue's wake-up is taken again after a drain.
    master.SendMessageToGui("fourth");
    // A non-empty refresh queue is the sign that an idle has work. If the first drain left the
    // wake-up marked as pending, this later text would not raise it again.
    EXPECT_FALSE(app.GetRefreshQueue().Empty());
    app.OnIdle();
    EXPECT_EQ(m_messages.Texts().back(), "fourth");
}

// A host that never calls idle must not make the list grow without end, and
// the engine never prints: the texts beyond the cap are counted, and the
// next idle shows the kept ones and then one line with the count.
TEST_F(App, QueuedMessagesBeyondTheCapAreCountedAndReportedByTheIdle) {
    CKorvaneAppVST app;
    KvAudioMaster master(&app);
    const size_t cap = CKorvaneAppBase::kMaxQueuedMessages;
    ::testing::internal::CaptureStderr();
    // The texts m0 to m(cap-1) are kept and the last three are dropped, so the oldest messages
    // survive, not the newest.
    for (size_t i = 0; i < cap + 3; ++i) master.SendMessageToGui("m" + std::to_string(i));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(app.QueuedMessageCount(), cap);
    EXPECT_TRUE(m_messages.Texts().empty());

    ::testing::internal::CaptureStderr();
    app.OnIdle();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    const std::vector<std::string> shown = m_messages.Texts();
    ASSERT_EQ(shown.size(), cap + 1);
    EXPECT_EQ(shown.front(), "m0");
    EXPECT_EQ(shown[cap - 1], "m" + std::to_string(cap - 1));
    EXPECT_EQ(shown.back(), "3 further messages were dropped: too many were queued before they could be shown.");
    // The singular has its own wording, checked directly because the run above only produces the
    // plural.
    EXPECT_EQ(CKorvaneAppBase::DroppedMessagesText(1),
              "1 further message was dropped: too many were queued before they could be shown.");

    // Drained, the list takes texts again and the count starts from 0.
    master.SendMessageToGui("after");
    app.OnIdle();
    app.OnIdle();
    // The cap, one summary line and "after" make cap + 2. A dropped count that was not reset would
    // add another summary line here.
    EXPECT_EQ(m_messages.Texts().size(), cap + 2);
    EXPECT_EQ(m_messages.Texts().back(), "after");
}

// ---- the file dialog ----------------------------------------------------------------

class AppPrompt : public App {
protected:
    // The file type lives in the module database, which outlasts the single test. It is copied
    // here and put back in TearDown so that changed folders do not leak into the next test.
    void SetUp() override {
        file_type& type = GetModuleDatabase()->GetFileTypeByExtension("fxb");
        m_saved = type;
    }
    void TearDown() override { GetModuleDatabase()->GetFileTypeByExtension("fxb") = m_saved; }
    // Returns a reference, so assigning to its folders changes the very entry that PromptFileName
    // reads.
    static file_type& Fxb() { return GetModuleDatabase()->GetFileTypeByExtension("fxb"); }

    file_type m_saved;
    platform::FileDialogRecorder m_dialog;
};

TEST_F(AppPrompt, StartsInTheLastFolderAndAnswersRelativeToTheTypesFolder) {
    // The start_ fields are what the dialog must be asked with, result is the path afterwards, and
    // last_after the remembered folder. An empty chosen stands for a cancelled dialog.
    struct Case {
        const char* what;
        bool open;
        const char* given;
        const char* type_folder;
        const char* last_folder;
        const char* start_folder;
        const char* start_file;
        std::optional<std::string> chosen;
        const char* result;
        const char* last_after;
    };
    // In the first case "/data/" and "banks" give the start folder "/data/banks"; the choice
    // "/data/banks/x.fxb" loses "/data/" and becomes "banks/x.fxb". "/database/a.fxb" shares the
    // letters of "/data" but not a whole folder name, so it stays absolute. Cancelling changes
    // neither the path nor the last folder.
    const Case cases[] = {
        {"relative folder, '\\' separated", false, "banks\\my.fxb", "/data/", "/data", "/data/banks", "my.fxb",
         "/data/banks/x.fxb", "banks/x.fxb", "/data/banks"},
        {"a name alone starts in the last folder", true, "my.fxb", "/data/", "/data/old", "/data/old", "my.fxb",
         "/data/my.fxb", "my.fxb", "/data"},
        {"an absolute folder is used as it is", true, "/x/y.fxb", "/data/", "/data", "/x", "y.fxb", "/x/z.fxb",
         "/x/z.fxb", "/x"},
        {"a type folder without its '/'", true, "a.fxb", "/data", "/data", "/data", "a.fxb", "/data/sub/a.fxb",
         "sub/a.fxb", "/data/sub"},
        {"a longer folder name is not under the type's folder", true, "a.fxb", "/data", "/data", "/data", "a.fxb",
         "/database/a.fxb", "/database/a.fxb", "/database"},
        {"a type folder compares with its case", true, "a.fxb", "/Data/", "/Data", "/Data", "a.fxb",
         "/data/a.fxb", "/data/a.fxb", "/data"},
        {"cancelled", false, "banks/my.fxb", "/data/", "/data", "/data/banks", "my.fxb", std::nullopt,
         "banks/my.fxb", "/data"},
    };
    CKorvaneAppVST app;
    size_t asked = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fxb().m_folder = c.type_folder;
        Fxb().m_last_folder = c.last_folder;
        m_dialog.Answer(c.chosen);
        std::string path = c.given;
        EXPECT_EQ(app.PromptFileName(c.open, "fxb", path), c.chosen.has_value());
        EXPECT_EQ(path, c.result);
        EXPECT_EQ(Fxb().m_last_folder, c.last_after);

        const std::vector<platform::FileDialogRequest> requests = m_dialog.Requests();
        // The recorder collects requests over all cases, so the running count proves that each
        // call opened exactly one dialog.
        ASSERT_EQ(requests.size(), ++asked);
        const platform::FileDialogRequest& r = requests.back();
        EXPECT_EQ(r.open, c.open);
        EXPECT_EQ(r.initial_folder, c.start_folder);
        EXPECT_EQ(r.initial_file, c.start_file);
        EXPECT_EQ(r.default_extension, "fxb");
        EXPECT_TRUE(r.hide_read_only);
        EXPECT_TRUE(r.confirm_overwrite);
    }
}

TEST_F(AppPrompt, TheFilterListsTheTypeThenAllFiles) {
    CKorvaneAppVST app;
    m_dialog.Answer(std::nullopt);
    std::string path = "x.fxb";
    app.PromptFileName(true, "fxb", path);
    const std::string description = Fxb().m_description;
    using namespace std::string_literals;
    // The filter is a list of description and pattern pairs, each part ended by a zero character,
    // with one more closing the list. The s suffix keeps the embedded zeros; a plain literal would
    // be cut at the first one.
    EXPECT_EQ(m_dialog.Requests().at(0).filter,
              description + " (*.fxb)\0*.fxb\0All Files (*.*)\0*.*\0\0"s);
}

TEST_F(AppPrompt, TheWorkingFolderIsTheSameAfterwards) {
    CKorvaneAppVST app;
    const std::filesystem::path before = std::filesystem::current_path();
    // This dialog changes the process's working folder as a side effect; PromptFileName has to put
    // the old one back before it returns.
    platform::SetFileDialog([&](const platform::FileDialogRequest&) -> std::optional<std::string> {
        std::filesystem::current_path(m_folder.Path());
        return m_folder.Path() + "/chosen.fxb";
    });
    std::string path = "x.fxb";
    EXPECT_TRUE(app.PromptFileName(true, "fxb", path));
    EXPECT_EQ(std::filesystem::current_path(), before);
    // The lambda refers to this test by reference, so it must be taken out before the test object
    // goes away.
    platform::SetFileDialog({});
}

TEST_F(AppPrompt, WithoutADialogTheAnswerIsCancelled) {
    // SetFileDialog hands back the dialog it replaces, which is kept so that the fixture's
    // recorder can be reinstalled at the end.
    platform::FileDialogFn recorder = platform::SetFileDialog({});
    CKorvaneAppVST app;
    std::string path = "keep.fxb";
    EXPECT_FALSE(app.PromptFileName(false, "fxb", path));
    EXPECT_EQ(path, "keep.fxb");
    platform::SetFileDialog(std::move(recorder));
}

// ---- settings and values ------------------------------------------------------------

TEST_F(App, SettingsStartAsTheUserExpects) {
    CKorvaneAppVST app;
    EXPECT_EQ(app.GetGridSize(), 8);
    app.SetSnapToGrid(false);
    // With snapping off the grid becomes 1, not 0, so positions can still be divided by it.
    EXPECT_EQ(app.GetGridSize(), 1);
    EXPECT_EQ(app.GetDefaultPanelSize(), (std::pair<int, int>{1000, 1000}));

    EXPECT_TRUE(app.GetDebugFlag(4));
    // Since one set bit is enough for true, a false answer for a combined mask proves that all
    // four of these flags start off.
    EXPECT_FALSE(app.GetDebugFlag(1 | 2 | 8 | 16));
    app.SetDebugFlag(1 | 16, true);
    EXPECT_TRUE(app.GetDebugFlag(16));
    // From 4, setting 1 and 16 gives 21; clearing 4 and 16 leaves 1. Bits outside the mask keep
    // their state.
    app.SetDebugFlag(4 | 16, false);
    EXPECT_FALSE(app.GetDebugFlag(4 | 16));
    EXPECT_TRUE(app.GetDebugFlag(1));
    EXPECT_TRUE(app.GetDebugFlag(1 | 4));  // any of the bits
}

TEST_F(App, StringsDifferByteByByte) {
    struct Case {
        const char* a;
        const char* b;
        bool differ;
    };
    const Case cases[] = {{"abc", "abc", false}, {"abc", "ABC", true}, {"ab", "abc", true}, {"", "", false}};
    for (const Case& c : cases) EXPECT_EQ(StringsDiffer(c.a, c.b), c.differ) << c.a << " / " << c.b;
}

TEST_F(App, EachApplicationKeepsItsOwnSampleRateAndTables) {
    CKorvaneAppVST a;
    CKorvaneAppVST b;
    EXPECT_EQ(a.GetSampleRate(), 44100.0f);
    a.SetSampleRate(48000.0f);
    b.SetSampleRate(96000.0f);
    EXPECT_EQ(a.GetSampleRate(), 48000.0f);
    EXPECT_EQ(b.GetSampleRate(), 96000.0f);

    LookupTable* table = a.GetLookupTable("curve", 48000, false);
    ASSERT_NE(table, nullptr);
    // Asking again with the same name and size returns the existing table, so the pointer can be
    // compared for identity.
    EXPECT_EQ(a.GetLookupTable("curve", 48000, false), table);
    EXPECT_NE(b.GetLookupTable("curve", 96000, false), table);
    // Units reach the pool of the application that runs their engine.
    KvAudioMaster master(&a);
    EXPECT_EQ(&master.App()->GetLookupTablePool(), &a.GetLookupTablePool());
    // The master gets its rate from the application it was built with, here the 48000 set on a,
    // not the 96000 of b.
    EXPECT_EQ(master.SampleRate(), 48000.0f);
}

}  // namespace
}  // namespace kv
