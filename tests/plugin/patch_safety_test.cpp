// Patches from elsewhere cannot harm the user's machine: an OS Command runs
// only for a patch the user trusts (kv_host trust), native code a document
// embeds loads only from the plug-in's own install or a trusted patch, a
// sound bank that is not a file is refused at once, and a command still
// running when the plug-in closes leaves no zombie behind.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/sha256.h"
#include "base/trust_file.h"
#include "document/containers/control.h"
#include "document/model/imbedded_file.h"
#include "document/programs/param_chunk.h"
#include "platform/messages/message_sink.h"
#include "platform/x11/headless_backend.h"
#include "platform/x11/message_box_window.h"
#include "platform/x11/window_message_presenter.h"
#include "platform/x11/window_system.h"
#include "tests/plugin/in_process_effect.h"
#include "tests/plugin/vst_effect_fixture.h"
#include "tests/tools/process_runner.h"
#include "tools/kv_host/wav_io.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::PluginFolder;
using test::PluginPatch;

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::vector<std::string> Lines(const std::string& path) {
    const Bytes bytes = test::ReadBytes(path);
    std::vector<std::string> lines;
    std::string line;
    for (uint8_t b : bytes) {
        if (b == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(b);
        }
    }
    return lines;
}

// The file's lines once it holds `expected` of them (or after 3 s), and a
// moment more so that a line too many would show.
size_t LinesWhenThere(const std::string& path, size_t expected) {
    for (int i = 0; i < 300 && Lines(path).size() < expected; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return Lines(path).size();
}

intptr_t Host(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

// kv_host with a time limit: a call that hangs fails instead of hanging
// the suite.
test::ProcessResult KvHost(std::vector<std::string> args) {
    args.insert(args.begin(), {"timeout", "30", KV_HOST_PATH});
    return test::RunProcess(args);
}

class PatchSafety : public ::testing::Test {
protected:
    void SetUp() override {
        AttachModuleDatabase(folder.Path() + "/db/");
        ::setenv("KV_MARKER_FILE", marker.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("KV_MARKER_FILE");
        ReleaseModuleDatabase();
    }
    // A second of silence for kv_host's input.
    std::string Silence() {
        const std::string path = folder.File("in.wav");
        const std::vector<float> silence(4800, 0.0f);
        const float* channels[] = {silence.data()};
        tools::WavWriter writer;
        std::string error;
        EXPECT_TRUE(writer.Open(path, 48000, 1, tools::WavEncoding::Float32, error)) << error;
        EXPECT_TRUE(writer.Write(channels, silence.size(), error)) << error;
        EXPECT_TRUE(writer.Close(error)) << error;
        return path;
    }
    // A patch that runs `line` once at each sound start: its trigger is
    // held at 5 V. `description` tells otherwise equal documents apart.
    Bytes CommandPatch(const std::string& line, const std::string& description = "",
                       const std::function<void(PluginPatch&)>& more = {}) {
        PluginPatch patch("Cmd");
        if (more) more(patch);
        patch.AddAudioThrough(1);
        CUG* command = patch.Add("OS Command", "Run");
        test::PlugOf(command, "Trigger in")->SetValueText("5");
        test::PlugOf(command, "Command")->SetValueText(line);
        patch.Document().SetDescription(description);
        return patch.Write();
    }
    // A patch embedding the marker library as a module file.
    Bytes EmbeddingPatch(const std::string& name, const std::function<void(PluginPatch&)>& more = {}) {
        const std::string module = folder.File("Marker.kvp");
        fs::copy_file(KV_MARKER_LIBRARY, module, fs::copy_options::overwrite_existing);
        PluginPatch patch(name);
        if (more) more(patch);
        patch.AddAudioThrough(1);
        imbedded_file embedded(module);
        imbedded_file* files[] = {&embedded};
        Bytes bytes = patch.Document().WriteDocumentBytes(files);
        fs::remove(module);
        return bytes;
    }

    PluginFolder folder;
    std::string marker = folder.File("marker");
};

TEST_F(PatchSafety, AnUntrustedCommandRunsOnlyOnceTheUserTrustsThePatch) {
    const std::string line = "sh -c \"echo x >> " + marker + "\"";
    const std::string plugin = folder.Install("Cmd", CommandPatch(line));
    const std::string input = Silence();
    const std::vector<std::string> render = {"render", plugin, "--in", input, "--out", folder.File("out.wav")};
    const std::string refusal = "Cmd: the patch wants to run \"" + line +
                                "\"; it runs commands only once you trust it (kv_host trust " + plugin + ")";

    test::ProcessResult r = KvHost(render);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(LinesWhenThere(marker, 1), 0u) << "an untrusted patch ran its command";
    EXPECT_EQ(Count(r.err, refusal), 1u) << r.err;

    r = KvHost({"trust", plugin});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("Run: " + line), std::string::npos) << r.out;
    r = KvHost({"trust", "--list"});
    EXPECT_NE(r.out.find(plugin), std::string::npos) << r.out;

    // Trusted: once per rise, so once per render.
    for (size_t run = 1; run <= 2; ++run) {
        r = KvHost(render);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(LinesWhenThere(marker, run), run);
        EXPECT_EQ(r.err.find("wants to run"), std::string::npos) << r.err;
    }

    // A changed document is another patch: untrusted again.
    ASSERT_TRUE(test::WriteBytes(platform::DataFilePathFor(plugin), CommandPatch(line, "changed")));
    r = KvHost(render);
    EXPECT_EQ(LinesWhenThere(marker, 3), 2u);
    EXPECT_EQ(Count(r.err, refusal), 1u) << r.err;

    // Forgotten: untrusted again too.
    ASSERT_TRUE(test::WriteBytes(platform::DataFilePathFor(plugin), CommandPatch(line)));
    r = KvHost({"trust", "--remove", plugin});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = KvHost(render);
    EXPECT_EQ(LinesWhenThere(marker, 3), 2u);
    EXPECT_EQ(Count(r.err, refusal), 1u) << r.err;
}

// The plug-in's own install brings its module files as before; a document
// from anywhere else (a prefab inserted, another library's patch opened)
// loads none of its native code until the user trusts it.
TEST_F(PatchSafety, EmbeddedNativeCodeLoadsOnlyFromTheInstallOrATrustedPatch) {
    // Own install, through kv_host: the module file loads (its constructor runs).
    const std::string own = folder.Install("Own", EmbeddingPatch("Own"));
    test::ProcessResult r = KvHost({"info", own});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(Lines(marker).size(), 1u) << r.err;
    fs::remove(marker);

    // From outside, in the test's own process.
    const Bytes shared = EmbeddingPatch("Shared");
    const std::string prefab = folder.File("Shared.kv1");
    ASSERT_TRUE(test::WriteBytes(prefab, shared));
    const std::string library = folder.InstallEmbedded("Opened", shared);
    platform::MessageRecorder messages;
    auto read_prefab = [&] {
        CKorvaneDocBase document(nullptr);
        std::string error;
        std::unique_ptr<CContainer> root(document.ReadPrefab(prefab, error));
        EXPECT_NE(root, nullptr) << error;
        document.EndPrefabInsert();
    };
    auto open_library = [&] {
        CKorvaneDocBase document(nullptr);
        std::unique_ptr<CContainer> root;
        EXPECT_TRUE(document.ReadLibraryDocument(library, root));
    };
    read_prefab();
    open_library();
    EXPECT_FALSE(fs::exists(marker)) << "an untrusted document loaded its native code";
    EXPECT_EQ(messages.Texts(),
              (std::vector<std::string>{
                  prefab + ": the patch wants to load native code \"Marker.kvp\"; it loads only once you trust the "
                           "patch (kv_host trust " + prefab + ")",
                  "Opened: the patch wants to load native code \"Marker.kvp\"; it loads only once you trust the "
                  "patch (kv_host trust " + library + ")"}));

    r = KvHost({"trust", prefab});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("Marker.kvp  " + std::to_string(fs::file_size(KV_MARKER_LIBRARY)) + " bytes"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("(native code)"), std::string::npos) << r.out;
    read_prefab();
    EXPECT_EQ(Lines(marker).size(), 1u) << "the trusted prefab's module file did not load";
}

// An editor's message boxes, headless: the notice showing a text, and a
// click on one of its buttons.
class HeadlessBoxes {
public:
    HeadlessBoxes() : m_system(platform::WindowSystem::OpenHeadless()), m_presenter(*m_system) {
        platform::ClearKeptMessages();
        m_presenter.Install();
    }
    ~HeadlessBoxes() { platform::ClearKeptMessages(); }
    platform::MessageBoxWindow* Notice(const std::string& text) {
        for (platform::MessageBoxWindow* box : m_presenter.OpenNotices())
            if (box->Request().text == text) return box;
        return nullptr;
    }
    std::vector<std::string> Captions(const platform::MessageBoxWindow& box) {
        std::vector<std::string> out;
        for (const auto& button : box.Buttons()) out.push_back(button->m_text);
        return out;
    }
    void Click(const platform::PlatformWindow& window) {
        for (const auto type : {platform::BackendEvent::kButtonDown, platform::BackendEvent::kButtonUp}) {
            platform::BackendEvent e;
            e.type = type;
            e.window = window.Handle();
            e.point = {5, 5};
            e.button = 1;
            m_system->Headless()->Inject(e);
        }
        m_system->Pump();
    }

private:
    std::unique_ptr<platform::WindowSystem> m_system;
    platform::WindowMessagePresenter m_presenter;
};

// With the editor open, the refusal of an untrusted patch's command offers
// "Trust this patch": pressed, it writes what kv_host trust writes (the
// document's digest and the plug-in's path), and the next rise of the
// trigger runs the command. Without an editor the plain sink answers OK
// and nothing is trusted.
TEST_F(PatchSafety, TrustThisPatchInTheRefusalTrustsItAndTheNextTriggerRuns) {
    const std::string line = "sh -c \"echo x >> " + marker + "\"";
    const Bytes document = CommandPatch(line);
    const std::string plugin = folder.Install("Cmd", document);
    const std::string refusal = "Cmd: the patch wants to run \"" + line +
                                "\"; it runs commands only once you trust it (kv_host trust " + plugin + ")";
    fs::remove(TrustFile::DefaultPath());
    auto trusted = [] {
        TrustFile file;
        std::string error;
        EXPECT_TRUE(file.Load(error)) << error;
        return file.Entries();
    };
    // Plays from a sound start (a rise of the trigger, held at 5 V), waits
    // for the launcher's refusal when one is due, and shows what was queued
    // as the editor's idle does.
    auto sound_start = [](test::InProcessEffect& effect, bool refused) {
        effect.Resume();
        vst2::AEffect* record = effect.Effect().getAeffect();
        test::Channels in(record->numInputs, 64), out(record->numOutputs, 64);
        for (int b = 0; b < 8; ++b) record->processReplacing(record, in.Ptr(), out.Ptr(), 64);
        CKorvaneAppVST& app = effect.Effect().GetApp();
        for (int i = 0; refused && i < 300 && app.QueuedMessageCount() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        app.OnIdle();
        effect.Suspend();
    };

    {
        // No editor: the plain sink says it and answers OK.
        platform::ClearKeptMessages();
        test::InProcessEffect effect;
        ASSERT_NO_FATAL_FAILURE(effect.Open(&Host, plugin, 48000.0f, 64));
        sound_start(effect, true);
        EXPECT_EQ(LinesWhenThere(marker, 1), 0u);
        EXPECT_TRUE(trusted().empty());
        platform::ClearKeptMessages();
    }

    HeadlessBoxes boxes;
    test::InProcessEffect effect;
    ASSERT_NO_FATAL_FAILURE(effect.Open(&Host, plugin, 48000.0f, 64));
    sound_start(effect, true);
    EXPECT_EQ(LinesWhenThere(marker, 1), 0u) << "an untrusted patch ran its command";
    platform::MessageBoxWindow* box = boxes.Notice(refusal);
    ASSERT_NE(box, nullptr) << "no notice of the refusal";
    ASSERT_EQ(boxes.Captions(*box), (std::vector<std::string>{"OK", "Trust this patch"}));
    boxes.Click(*box->Buttons()[1]);
    EXPECT_EQ(boxes.Notice(refusal), nullptr);

    const std::vector<TrustEntry> entries = trusted();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].sha256, Sha256::HexOf(document));
    EXPECT_EQ(entries[0].path, plugin);

    // The next rise runs it, in this plug-in and in a new one.
    sound_start(effect, false);
    EXPECT_EQ(LinesWhenThere(marker, 1), 1u) << "the trusted command did not run";
    effect.Close();
    test::InProcessEffect again;
    ASSERT_NO_FATAL_FAILURE(again.Open(&Host, plugin, 48000.0f, 64));
    sound_start(again, false);
    EXPECT_EQ(LinesWhenThere(marker, 2), 2u);
}

// The native-code refusal offers the same button: the next load of the
// patch loads its module file.
TEST_F(PatchSafety, TrustThisPatchInTheNativeCodeRefusalLoadsItNextTime) {
    const Bytes shared = EmbeddingPatch("Shared");
    const std::string prefab = folder.File("Shared.kv1");
    ASSERT_TRUE(test::WriteBytes(prefab, shared));
    fs::remove(TrustFile::DefaultPath());
    auto read_prefab = [&] {
        CKorvaneDocBase document(nullptr);
        std::string error;
        std::unique_ptr<CContainer> root(document.ReadPrefab(prefab, error));
        EXPECT_NE(root, nullptr) << error;
        document.EndPrefabInsert();
    };

    HeadlessBoxes boxes;
    read_prefab();
    EXPECT_FALSE(fs::exists(marker)) << "an untrusted document loaded its native code";
    platform::MessageBoxWindow* box =
        boxes.Notice(prefab + ": the patch wants to load native code \"Marker.kvp\"; it loads only once you trust the "
                              "patch (kv_host trust " + prefab + ")");
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(boxes.Captions(*box), (std::vector<std::string>{"OK", "Trust this patch"}));
    boxes.Click(*box->Buttons()[1]);
    TrustFile file;
    std::string error;
    ASSERT_TRUE(file.Load(error)) << error;
    EXPECT_TRUE(file.IsTrusted(Sha256::HexOf(shared)));

    read_prefab();
    EXPECT_EQ(Lines(marker).size(), 1u) << "the trusted prefab's module file did not load";
}

// A sound bank named by a document or a host's chunk that is a FIFO, a
// device or a folder: refused at once with a message, never waited on.
TEST_F(PatchSafety, ASoundBankThatIsNotAFileIsRefusedAtOnce) {
    const std::string fifo = folder.File("bank.sf2");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string dir = folder.File("banks.sf2");
    fs::create_directory(dir);
    for (const std::string& bank : {fifo, std::string("/dev/zero"), dir}) {
        SCOPED_TRACE(bank);
        auto patch_naming = [&](const std::string& value) {
            PluginPatch patch("Sf");
            CUG* player = patch.Add("Soundfont Player", "Bank");
            patch.FromHost(player, "MIDI In");
            patch.ToHost(player, "Left Out");
            if (!value.empty()) static_cast<CControl*>(player)->SetValueText(value);
            return patch.Write();
        };
        // From the document.
        const std::string plugin = folder.Install("Sf", patch_naming(bank));
        test::ProcessResult r = KvHost({"info", plugin});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.err.find("Can't load file: " + bank), std::string::npos) << r.err;

        // From a host's chunk: the player's value text names the bank.
        folder.Install("Sf", patch_naming(""));
        const std::string chunk_file = folder.File("chunk.bin");
        r = KvHost({"chunk", "get", plugin, chunk_file});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        ChunkContents contents;
        ASSERT_EQ(ParseParamChunk(test::ReadBytes(chunk_file), ChunkScope::Bank, contents), ChunkParseResult::Ok);
        ASSERT_EQ(contents.parameters.size(), 1u);
        for (std::string& text : contents.parameters[0].texts) text = bank;
        ASSERT_TRUE(test::WriteBytes(chunk_file, WriteParamChunk(contents)));
        r = KvHost({"chunk", "set", plugin, chunk_file});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.err.find("Can't load file: " + bank), std::string::npos) << r.err;
    }
}

// What each way into the plug-in may make run: the decision the command
// launcher asks for, per source of the document and of the line. The host's
// chunk and program or bank files carry value texts, never a document: a
// line they bring is not one the trusted document holds. Embedded code per
// source: EmbeddedNativeCodeLoadsOnlyFromTheInstallOrATrustedPatch;
// recorder names are checked whatever their source (the recorder tests).
TEST_F(PatchSafety, CommandLinesBySourceAndTrust) {
    const std::string own_line = "sh -c \"echo own >> " + marker + "\"";
    const std::string other_line = "sh -c \"echo other >> " + marker + "\"";
    const Bytes document = CommandPatch(own_line);
    const std::string plugin = folder.Install("Cmd", document);
    const std::string prefab = folder.File("Prefab.kv1");
    ASSERT_TRUE(test::WriteBytes(prefab, CommandPatch(other_line, "prefab")));
    const std::string library = folder.InstallEmbedded("Opened", CommandPatch(other_line, "opened"));
    std::string error;

    struct Row {
        const char* source;
        bool trust_document;  // the plug-in's own patch is in the trust file
        bool trust_prefab;
        const char* line;     // "own": the document's line; "other": one from the source
        bool runs;
        const char* message;  // the start of the refusal, "" for none
    };
    const Row rows[] = {
        {"own install, untrusted", false, false, "own", false, "Cmd: the patch wants to run"},
        {"own install, trusted", true, false, "own", true, ""},
        {"state chunk / fxp / fxb line, trusted patch", true, false, "other", false, "Cmd: the command line"},
        {"prefab insert, untrusted prefab", true, false, "other", false, "Cmd: the command line"},
        {"prefab insert, trusted prefab", true, true, "other", true, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        fs::remove(TrustFile::DefaultPath());
        if (row.trust_document) {
            ASSERT_TRUE(TrustDocument(document, plugin, error)) << error;
        }
        if (row.trust_prefab) {
            ASSERT_TRUE(TrustDocument(test::ReadBytes(prefab), prefab, error)) << error;
        }
        test::InProcessEffect effect;
        ASSERT_NO_FATAL_FAILURE(effect.Open(&Host, plugin, 48000.0f, 64));
        CKorvaneAppVST& app = effect.Effect().GetApp();
        if (std::string(row.source).rfind("prefab", 0) == 0)
            effect.Effect().GetPluginContainer()->InsertFromFile(0, prefab, 10, 10);
        std::string message;
        const std::string line = std::string(row.line) == "own" ? own_line : other_line;
        EXPECT_EQ(app.MayRunCommand(line, message), row.runs);
        EXPECT_EQ(message.rfind(row.message, 0), 0u) << message;
        // Shown once per document.
        message.clear();
        app.MayRunCommand(line, message);
        EXPECT_TRUE(message.empty()) << message;
    }

    // A document opened from another library is outside content: its lines
    // need trust like any other patch's.
    CKorvaneDocBase opened(nullptr);
    std::unique_ptr<CContainer> root;
    ASSERT_TRUE(opened.ReadLibraryDocument(library, root));
    EXPECT_FALSE(opened.GetTrust().commands);
    EXPECT_FALSE(opened.GetTrust().native_code);
    const std::vector<std::string> texts = CollectDocumentTexts(root.get());
    EXPECT_TRUE(std::binary_search(texts.begin(), texts.end(), other_line));
}

// Every way a patch reaches the plug-in, with each kind of content it can
// hold, from an untrusted patch (and the own install's command trusted, to
// show the marker works): what runs (an OS Command's line), what
// loads (an embedded module file whose constructor writes a marker), what
// is written (a WAV recorder named after an existing text file), and the
// message. The host's chunk and program or bank files carry the programs'
// value texts, never a document: taken from a plug-in whose patch holds the
// content and given to another, they bring none of it. (The plug-in has no
// way yet to open a document as a panel of its own: no row for that.)
TEST_F(PatchSafety, WhatEachSourceRunsLoadsAndWrites) {
    const std::string ran = folder.File("ran");
    const std::string victim = folder.File("victim.txt");
    const std::string victim_text = "not a recording\n";
    const std::string line = "sh -c \"echo x >> " + ran + "\"";
    enum Content { kCommand, kEmbedded, kRecorder };
    enum Source { kOwnInstall, kStateChunk, kFxp, kFxb, kPrefab };
    // Every patch has the same host parameter, so a chunk or program file
    // of one loads into another.
    auto slider = [](PluginPatch& patch) {
        CUG* level = patch.Add("Slider", "Level");
        patch.ToHost(level, "Signal Out");
    };
    auto patch_holding = [&](Content content) -> Bytes {
        if (content == kCommand) return CommandPatch(line, "", slider);
        if (content == kEmbedded) return EmbeddingPatch("Cmd", slider);
        PluginPatch patch("Cmd");
        slider(patch);
        patch.AddAudioThrough(1);
        CUG* recorder = patch.Add("Wave Recorder", "Rec");
        patch.FromHost(recorder, "Left (Mono)");
        test::PlugOf(recorder, "File Name")->SetValueText(victim);
        return patch.Write();
    };
    PluginPatch plain_patch("Plain");
    slider(plain_patch);
    plain_patch.AddAudioThrough(1);
    const Bytes plain = plain_patch.Write();

    struct Row {
        Source source;
        Content content;
        bool runs;
        bool loads;
        const char* message;  // a part of the one message expected, "" for none
        bool trusted = false;  // the patch is in the trust file
    };
    const Row rows[] = {
        {kOwnInstall, kCommand, false, false, "the patch wants to run"},
        {kOwnInstall, kCommand, true, false, "", true},
        {kOwnInstall, kEmbedded, false, true, ""},
        {kOwnInstall, kRecorder, false, false, ": not recorded: "},
        {kStateChunk, kCommand, false, false, ""},
        {kStateChunk, kEmbedded, false, false, ""},
        {kStateChunk, kRecorder, false, false, ""},
        {kFxp, kCommand, false, false, ""},
        {kFxp, kEmbedded, false, false, ""},
        {kFxp, kRecorder, false, false, ""},
        {kFxb, kCommand, false, false, ""},
        {kFxb, kEmbedded, false, false, ""},
        {kFxb, kRecorder, false, false, ""},
        {kPrefab, kCommand, false, false, "the patch wants to run"},
        {kPrefab, kEmbedded, false, false, "the patch wants to load native code \"Marker.kvp\""},
        {kPrefab, kRecorder, false, false, ": not recorded: "},
    };
    const char* const sources[] = {"own install", "state chunk", "fxp", "fxb", "prefab insert"};
    const char* const contents[] = {"OS Command line", "embedded .so", "recorder name"};
    int count = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(sources[row.source]) + " x " + contents[row.content]);
        const Bytes holding = patch_holding(row.content);
        const std::string tag = std::to_string(++count);
        fs::remove(TrustFile::DefaultPath());
        ASSERT_TRUE(test::WriteBytes(victim, Bytes(victim_text.begin(), victim_text.end())));

        platform::MessageRecorder messages;
        std::string text;
        auto play = [&](test::InProcessEffect& effect) {
            effect.Resume();
            vst2::AEffect* record = effect.Effect().getAeffect();
            test::Channels in(record->numInputs, 64, 0.25f), out(record->numOutputs, 64);
            for (int b = 0; b < 40; ++b) record->processReplacing(record, in.Ptr(), out.Ptr(), 64);
            effect.Suspend();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            effect.Effect().GetApp().OnIdle();
        };
        if (row.source == kOwnInstall && row.content == kEmbedded) {
            // In a process of its own: the module file's constructor runs
            // once per process.
            const test::ProcessResult r = KvHost({"info", folder.Install("Own" + tag, holding)});
            ASSERT_EQ(r.exit_code, 0) << r.err;
            text = r.err;
        } else if (row.source == kOwnInstall) {
            const std::string plugin = folder.Install("Own" + tag, holding);
            std::string error;
            if (row.trusted) {
                ASSERT_TRUE(TrustDocument(holding, plugin, error)) << error;
            }
            test::InProcessEffect effect;
            ASSERT_NO_FATAL_FAILURE(effect.Open(&Host, plugin, 48000.0f, 64));
            play(effect);
        } else if (row.source == kPrefab) {
            const std::string prefab = folder.File("Prefab" + tag + ".kv1");
            ASSERT_TRUE(test::WriteBytes(prefab, holding));
            test::InProcessEffect effect;
            ASSERT_NO_FATAL_FAILURE(effect.Open(&Host, folder.Install("Plain" + tag, plain), 48000.0f, 64));
            effect.Effect().GetPluginContainer()->InsertFromFile(0, prefab, 10, 10);
            play(effect);
        } else {
            // What a host or a program file would bring: made by a plug-in
            // whose own patch holds the content.
            Bytes chunk;
            const std::string fx_file = folder.File("From" + tag + (row.source == kFxp ? ".fxp" : ".fxb"));
            {
                platform::MessageRecorder quiet;
                test::InProcessEffect source;
                ASSERT_NO_FATAL_FAILURE(source.Open(&Host, folder.Install("Src" + tag, holding), 48000.0f, 64));
                source.SetParameter(0, 0.7f);
                if (row.source == kStateChunk) {
                    void* data = nullptr;
                    const intptr_t size = source.Dispatch(vst2::effGetChunk, 0, 0, &data);
                    ASSERT_GT(size, 0);
                    chunk.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
                } else {
                    source.Effect().GetPluginContainer()->SaveFx(row.source == kFxp, fx_file);
                    ASSERT_TRUE(fs::exists(fx_file));
                }
            }
            fs::remove(marker);
            test::InProcessEffect effect;
            ASSERT_NO_FATAL_FAILURE(effect.Open(&Host, folder.Install("Plain" + tag, plain), 48000.0f, 64));
            if (row.source == kStateChunk)
                effect.Dispatch(vst2::effSetChunk, 0, static_cast<intptr_t>(chunk.size()), chunk.data());
            else
                effect.Effect().GetPluginContainer()->LoadFx(row.source == kFxp, fx_file);
            // It did arrive: the host parameter has the source's value.
            vst2::AEffect* record = effect.Effect().getAeffect();
            EXPECT_NEAR(record->getParameter(record, 0), 0.7f, 1e-6f);
            play(effect);
        }
        for (const std::string& t : messages.Texts()) text += t + "\n";

        EXPECT_EQ(LinesWhenThere(ran, row.runs ? 1 : 0) > 0, row.runs) << "runs";
        EXPECT_EQ(Lines(marker).size() > 0, row.loads) << "loads";
        EXPECT_EQ(test::ReadBytes(victim), Bytes(victim_text.begin(), victim_text.end())) << "written";
        if (*row.message) {
            EXPECT_EQ(Count(text, row.message), 1u) << text;
        } else {
            EXPECT_EQ(text.find("the patch wants"), std::string::npos) << text;
            EXPECT_EQ(text.find("not recorded"), std::string::npos) << text;
        }
        fs::remove(ran);
        fs::remove(marker);
    }
}

// A trusted patch's command still runs when the plug-in closes: it goes on
// by itself, and nothing is left for the host process to reap.
TEST_F(PatchSafety, ClosingWhileACommandRunsLeavesNoZombie) {
    const Bytes document = CommandPatch("sh -c \"sleep 0.5; echo done >> " + marker + "\"");
    const std::string plugin = folder.Install("Cmd", document);
    std::string error;
    ASSERT_TRUE(TrustDocument(document, plugin, error)) << error;
    platform::MessageRecorder messages;
    {
        test::InProcessEffect effect;
        ASSERT_NO_FATAL_FAILURE(effect.Open(&Host, plugin, 48000.0f, 64));
        effect.Resume();
        vst2::AEffect* record = effect.Effect().getAeffect();
        test::Channels in(record->numInputs, 64), out(record->numOutputs, 64);
        for (int b = 0; b < 8; ++b) record->processReplacing(record, in.Ptr(), out.Ptr(), 64);
        effect.Suspend();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    int status = 0;
    EXPECT_LE(::waitpid(-1, &status, WNOHANG), 0) << "a child of the host was left to reap";
    EXPECT_EQ(LinesWhenThere(marker, 1), 1u) << "the command did not run on after the close";
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
}

}  // namespace
}  // namespace kv
