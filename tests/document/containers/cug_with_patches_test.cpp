// Program and bank files through a module's commands: the file dialog and
// the registry's path completion, the bytes a container writes, loading them
// back, the fx-id rule, refusals with their messages, a module without a
// chunk, and saves that never damage the file already there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "base/conversions.h"
#include "document/containers/container.h"
#include "document/containers/cug_with_patches.h"
#include "platform/canvas/canvas.h"
#include "platform/menus/menu.h"
#include "platform/messages/message_sink.h"
#include "tests/document/containers/program_file_fixture.h"
#include "tests/modules/controls/controls_fixture.h"
#include "tests/modules/support/recording_window.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Texts = std::vector<std::string>;
using test::ReadBytes;
using test::WriteBytes;

// The value is put together byte by byte, so the result does not depend on the byte order of the
// machine: 0, 0, 0, 128 gives 128. Each byte is widened to an unsigned word before it is shifted,
// because a byte of 0x80 or more shifted by 24 as a plain int would reach the sign bit. The caller
// must have four bytes at the offset.
std::int32_t BigEndianAt(const Bytes& bytes, std::size_t offset) {
    return static_cast<std::int32_t>(std::uint32_t{bytes[offset]} << 24 | std::uint32_t{bytes[offset + 1]} << 16 |
                                     std::uint32_t{bytes[offset + 2]} << 8 | std::uint32_t{bytes[offset + 3]});
}

// A module with programs that keeps one opaque byte block and an fx id of
// its choosing, and records what it is given.
class BlockModule : public CUG_with_patches {
public:
    explicit BlockModule(std::int32_t fx_id) : m_fx_id(fx_id) {}
    std::int32_t GetFxId() override { return m_fx_id; }
    std::int32_t GetFxVersion() override { return 3; }
    // The name is only recorded, and GetProgramName keeps its fixed answer, so a test can see what
    // a load passed in.
    void SetProgramName(const std::string& name) override { m_names.push_back(name); }
    std::string GetProgramName() override { return "Block"; }
    // The caller gets a pointer into a buffer of the module and not a copy, so the buffer has to
    // stay unchanged while it is read. The flag is ignored: a program and a bank have the same
    // bytes here.
    std::int32_t GetChunk(const std::uint8_t*& data, bool) override {
        m_chunk_buffer = m_block;
        data = m_chunk_buffer.data();
        return static_cast<std::int32_t>(m_chunk_buffer.size());
    }
    int SetChunk(const std::uint8_t* data, std::int32_t size, bool is_program) override {
        // The bytes are copied because the pointer belongs to the caller and need not stay valid
        // after the call.
        m_loaded.push_back({Bytes(data, data + size), is_program});
        return 0;
    }
    void OnProgramsLoaded() override { ++m_programs_loaded; }

    struct Loaded {
        Bytes chunk;
        bool is_program;
        bool operator==(const Loaded&) const = default;
    };
    // The block is 1, 2, 3: short, and with each byte different, so a shifted or swapped byte
    // shows.
    static Bytes Block() {
        Bytes block(3);
        std::iota(block.begin(), block.end(), std::uint8_t{1});
        return block;
    }

    std::int32_t m_fx_id;
    Bytes m_block = Block();
    Texts m_names;
    std::vector<Loaded> m_loaded;
    int m_programs_loaded = 0;
};

// Records the Patch Copy dialogs it is asked for.
struct DialogGui : ProgramBoxGui {
    void AddProgramBox(CVisualOb*, CUG_with_patches&) override {}
    void RunPatchCopyDialog(CUG_with_patches& module) override { dialogs.push_back(&module); }
    std::vector<CUG_with_patches*> dialogs;
};

class ProgramFiles : public test::ScratchFolderTest {
protected:
    ProgramFiles() : ScratchFolderTest("kv_fx_cmd_") {}

    static void SetUpTestSuite() { s_types = test::AttachControlTypes("/tmp/kv-program-files-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    void SetUp() override {
        // A fatal failure in the base class only leaves that function. The macro makes this one
        // stop too, so no document is built without its folder.
        ASSERT_NO_FATAL_FAILURE(ScratchFolderTest::SetUp());
        d = std::make_unique<test::ControlDocument>(s_types);
        cutoff = d->AddSlider();
        cutoff->SetName("Cutoff");
        drive = d->AddSlider();
        drive->SetName("Drive");
    }
    void TearDown() override {
        // The document goes before the base class tears down the folder, the reverse of the order
        // in SetUp.
        d.reset();
        ScratchFolderTest::TearDown();
    }

    // The next file dialog confirms this path.
    void Answer(const fs::path& path) {
        // The answer is set in advance, so this must be called before the command that opens the
        // dialog. Without it the dialog counts as cancelled, and the test of cancelled dialogs
        // relies on that.
        d->doc.app.m_prompt_answer = true;
        d->doc.app.m_prompt_path = path.string();
    }
    void Command(CUG_with_patches& module, int command) { module.OnCommand(0, command); }
    Texts Entries() const {
        Texts names;
        for (const auto& entry : fs::directory_iterator(m_dir)) names.push_back(entry.path().filename().string());
        // A directory iterator gives its entries in no fixed order, so the names are sorted before
        // they are compared.
        std::sort(names.begin(), names.end());
        return names;
    }

    static test::ControlTypes s_types;
    std::unique_ptr<test::ControlDocument> d;
    Ctl_Slider* cutoff = nullptr;
    Ctl_Slider* drive = nullptr;
};

test::ControlTypes ProgramFiles::s_types;

TEST_F(ProgramFiles, AProgramFileHoldsTheCurrentProgramsChunk) {
    CContainer& box = *d->root;
    box.SetCurrentProgram(3);
    box.SetProgramName("A name of 25 characters.");
    cutoff->SetValueText("2.5");
    Answer(m_dir / "lead");
    platform::MessageRecorder messages;
    Command(box, CMD_SAVE_PROGRAM);
    EXPECT_TRUE(messages.Texts().empty());
    ASSERT_EQ(d->doc.app.m_prompts.size(), 1u);
    EXPECT_FALSE(d->doc.app.m_prompts[0].open);
    EXPECT_EQ(d->doc.app.m_prompts[0].extension, "fxp");
    EXPECT_EQ(Entries(), Texts{"lead.fxp"});  // the registry added the extension

    const Bytes file = ReadBytes(m_dir / "lead.fxp");
    const std::uint8_t* chunk = nullptr;
    const std::int32_t size = box.GetChunk(chunk, true);
    // The 60 bytes before the chunk are seven words of 4 bytes, a name field of 28 and the chunk's
    // size in 4.
    ASSERT_EQ(file.size(), 60u + static_cast<std::size_t>(size));
    const std::int32_t header[] = {0x43636E4B, 0, 0x46504368, 1, FourCharToLong("KVdt"), 0, 1};
    // The header is read as big-endian whatever the machine uses, which is the order a program
    // file is stored in.
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(BigEndianAt(file, 4 * i), header[i]) << i;
    // Only 20 characters of the name go into the field and its last 8 bytes stay zero. The chunk
    // carries the name in full, so nothing is lost on loading.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data()) + 28, 28),
              std::string("A name of 25 charact") + std::string(8, '\0'));
    EXPECT_EQ(BigEndianAt(file, 56), size);
    EXPECT_EQ(Bytes(file.begin() + 60, file.end()), Bytes(chunk, chunk + size));

    // Loaded into another program: its name and values land there.
    box.SetCurrentProgram(7);
    Answer(m_dir / "lead.fxp");
    Command(box, CMD_LOAD_PROGRAM);
    EXPECT_TRUE(messages.Texts().empty());
    EXPECT_TRUE(d->doc.app.m_prompts.back().open);
    // A program file does not remember which program it came from; it is loaded into the one that
    // is current now.
    EXPECT_EQ(box.GetCurrentProgram(), 7);
    EXPECT_EQ(box.GetProgramName(), "A name of 25 characters.");  // the chunk's whole name
    EXPECT_EQ(cutoff->GetValueText(), "2.50");
    // Program 6 lies next to the target and keeps its starting value, so the load wrote to program
    // 7 alone.
    EXPECT_EQ(cutoff->GetPatchText(6), "0.000");
}

TEST_F(ProgramFiles, ABankFileHoldsEveryProgramAndLoadsBack) {
    CContainer& box = *d->root;
    for (int p = 0; p < 128; ++p) {
        box.SetProgramNameAt(p, "Bank " + std::to_string(p));
        // Quarters are exact in binary, so the values can be compared for equality after loading:
        // program 127 holds 31.75.
        cutoff->SetPatchDouble(p, p / 4.0);
    }
    box.SaveFx(false, (m_dir / "all.fxb").string());
    const Bytes file = ReadBytes(m_dir / "all.fxb");
    const std::uint8_t* chunk = nullptr;
    const std::int32_t size = box.GetChunk(chunk, false);
    // A bank has the same seven words, then 128 zero bytes where a program file has its name, then
    // the size: 28 + 128 + 4 = 160.
    ASSERT_EQ(file.size(), 160u + static_cast<std::size_t>(size));
    EXPECT_EQ(BigEndianAt(file, 4), 0);
    EXPECT_EQ(BigEndianAt(file, 8), 0x46424368);
    EXPECT_EQ(BigEndianAt(file, 24), 128);
    EXPECT_TRUE(std::all_of(file.begin() + 28, file.begin() + 156, [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(BigEndianAt(file, 156), size);
    EXPECT_EQ(Bytes(file.begin() + 160, file.end()), Bytes(chunk, chunk + size));

    // Names and values are wiped first, so what is found after the load can only come from the
    // file.
    for (int p = 0; p < 128; ++p) {
        box.SetProgramNameAt(p, "");
        cutoff->SetPatchDouble(p, 0.0);
    }
    Answer(m_dir / "all.fxb");
    platform::MessageRecorder messages;
    Command(box, CMD_LOAD_BANK);
    EXPECT_TRUE(messages.Texts().empty());
    EXPECT_EQ(d->doc.app.m_prompts.back().extension, "fxb");
    EXPECT_EQ(box.GetProgramName(127), "Bank 127");
    EXPECT_EQ(cutoff->GetPatchDouble(127), 31.75);
    EXPECT_EQ(cutoff->GetPatchDouble(1), 0.25);
}

// A file loaded while the sound runs restores the module with the sound
// stopped, so the engine built afterwards reads every value; a refused
// file leaves the sound alone.
TEST_F(ProgramFiles, LoadingWhileTheSoundRunsRestoresWithTheSoundStopped) {
    struct Watch : BlockModule {
        using BlockModule::BlockModule;
        // The state of the sound is noted at the moment of the restore, since afterwards it is
        // running again and would prove nothing.
        int SetChunk(const std::uint8_t* data, std::int32_t size, bool is_program) override {
            running_at_restore.push_back(GetApp()->IsSoundRunning());
            return BlockModule::SetChunk(data, size, is_program);
        }
        std::vector<bool> running_at_restore;
    };
    auto* module = d->root->AddChild(new Watch(FourCharToLong("KVdt")));
    module->SaveFx(false, (m_dir / "m.fxb").string());
    // Six bytes are too few for a header, so this file is refused before anything is restored.
    WriteBytes(m_dir / "bad.fxb", Bytes{'C', 'c', 'n', 'K', 0, 0});

    d->doc.app.m_running = true;
    platform::MessageRecorder messages;
    module->LoadFx(false, (m_dir / "m.fxb").string());
    EXPECT_EQ(module->running_at_restore, std::vector<bool>{false});
    // The order shows that the sound is stopped before the restore and started again after it.
    EXPECT_EQ(d->doc.app.m_calls, (Texts{"stop", "start"}));
    EXPECT_TRUE(d->doc.app.m_running);

    d->doc.app.m_calls.clear();
    module->LoadFx(false, (m_dir / "bad.fxb").string());  // damaged: refused
    EXPECT_EQ(messages.Texts().size(), 1u);
    // The file is checked before the sound is touched, so a refused one does not even interrupt
    // it.
    EXPECT_TRUE(d->doc.app.m_calls.empty());

    // Stopped, it stays stopped.
    d->doc.app.m_running = false;
    module->LoadFx(false, (m_dir / "m.fxb").string());
    EXPECT_TRUE(d->doc.app.m_calls.empty());
    // There are two entries for three loads, because the refused file never got as far as the
    // module.
    EXPECT_EQ(module->running_at_restore, (std::vector<bool>{false, false}));
}

TEST_F(ProgramFiles, TheFxIdRuleDecidesWhichFilesLoad) {
    const std::int32_t kv = FourCharToLong("KVdt");
    const std::int32_t abcd = FourCharToLong("ABCD");
    const std::int32_t wxyz = FourCharToLong("WXYZ");
    struct Case {
        std::int32_t file_id;
        std::int32_t module_id;
        bool loads;
    };
    // A file loads when both ids are equal, when the file has the container's id, or when the
    // module has it. Zero gets no exception: it matches only another zero. A file with WXYZ
    // therefore loads into a module with KVdt but not into one with ABCD.
    for (const Case& c : {Case{abcd, abcd, true}, Case{kv, abcd, true}, Case{wxyz, kv, true},
                          Case{wxyz, abcd, false}, Case{0, abcd, false}, Case{abcd, 0, false}, Case{0, 0, true}}) {
        SCOPED_TRACE(c.file_id);
        auto* writer = d->root->AddChild(new BlockModule(c.file_id));
        const fs::path path = m_dir / "block.fxp";
        writer->SaveFx(true, path.string());
        auto* reader = d->root->AddChild(new BlockModule(c.module_id));
        platform::MessageRecorder messages;
        reader->LoadFx(true, path.string());
        if (c.loads) {
            EXPECT_TRUE(messages.Texts().empty());
            EXPECT_EQ(reader->m_names, Texts{"Block"});
            EXPECT_EQ(reader->m_loaded, (std::vector<BlockModule::Loaded>{{BlockModule::Block(), true}}));
            // The module is told once, for the whole load, that its programs changed.
            EXPECT_EQ(reader->m_programs_loaded, 1);
        } else {
            EXPECT_EQ(messages.Texts(), Texts{"This file not compatible\n"});
            // A refusal comes before the name is set and before the chunk is passed on, so the
            // module keeps all it had.
            EXPECT_TRUE(reader->m_names.empty());
            EXPECT_TRUE(reader->m_loaded.empty());
            EXPECT_EQ(reader->m_programs_loaded, 0);
        }
        // Both modules are removed in each round, so the next one starts with the same document
        // and overwrites the same file.
        writer->Delete();
        reader->Delete();
    }
}

TEST_F(ProgramFiles, FilesOfTheWrongKindOrDamagedAreNotCompatible) {
    CContainer& box = *d->root;
    cutoff->SetPatchDouble(0, 4.0);
    box.SaveFx(false, (m_dir / "bank.fxb").string());
    box.SaveFx(true, (m_dir / "one.fxp").string());
    Bytes short_chunk = ReadBytes(m_dir / "one.fxp");
    // With one byte missing, the size in the header promises more than the file holds.
    short_chunk.resize(short_chunk.size() - 1);
    WriteBytes(m_dir / "short.fxp", short_chunk);
    Bytes foreign = ReadBytes(m_dir / "one.fxp");
    foreign[0] = 'X';  // not 'CcnK'
    WriteBytes(m_dir / "foreign.fxp", foreign);
    WriteBytes(m_dir / "empty.fxp", {});
    // The extension says program but the contents are a bank, so the check has to go by the header
    // and not by the file name.
    fs::copy_file(m_dir / "bank.fxb", m_dir / "bank_as_program.fxp");

    // The values now differ from those saved in the files, so even a partial load would be noticed
    // at the end.
    cutoff->SetPatchDouble(0, 1.0);
    box.SetProgramName("Kept");
    platform::MessageRecorder messages;
    for (const char* name : {"short.fxp", "foreign.fxp", "empty.fxp", "bank_as_program.fxp"}) {
        SCOPED_TRACE(name);
        messages.Clear();
        box.LoadFx(true, (m_dir / name).string());
        EXPECT_EQ(messages.Texts(), Texts{"This file not compatible\n"});
    }
    messages.Clear();
    box.LoadFx(false, (m_dir / "one.fxp").string());  // a program file asked for as a bank
    EXPECT_EQ(messages.Texts(), Texts{"This file not compatible\n"});
    EXPECT_EQ(cutoff->GetPatchDouble(0), 1.0);
    EXPECT_EQ(box.GetProgramName(), "Kept");
}

TEST_F(ProgramFiles, CancelledDialogsAndMissingFiles) {
    CContainer& box = *d->root;
    cutoff->SetPatchDouble(0, 3.0);
    platform::MessageRecorder messages;
    // The dialog answers "cancelled": nothing happens.
    for (int command : {CMD_LOAD_BANK, CMD_SAVE_BANK, CMD_LOAD_PROGRAM, CMD_SAVE_PROGRAM}) Command(box, command);
    EXPECT_EQ(d->doc.app.m_prompts.size(), 4u);
    EXPECT_TRUE(messages.Texts().empty());
    EXPECT_TRUE(Entries().empty());

    box.LoadFx(true, (m_dir / "missing.fxp").string());
    // A folder with a fitting name exists but cannot be read as a file, and it gets the same
    // message as a missing one.
    fs::create_directory(m_dir / "folder.fxb");
    box.LoadFx(false, (m_dir / "folder.fxb").string());
    EXPECT_EQ(messages.Texts(), (Texts{"Couldn't open file.\n", "Couldn't open file.\n"}));
    messages.Clear();
    box.SaveFx(true, (m_dir / "no_such_folder" / "x.fxp").string());
    EXPECT_EQ(messages.Texts(), Texts{"Couldn't open file.\n"});
    EXPECT_EQ(cutoff->GetPatchDouble(0), 3.0);

    // Without a document there is no dialog to ask.
    CContainer loose(s_types.container);
    loose.OnCommand(0, CMD_SAVE_BANK);
    // This is still the one message from the save above; the command on the container without a
    // document added none.
    EXPECT_EQ(messages.Texts(), Texts{"Couldn't open file.\n"});
}

TEST_F(ProgramFiles, AModuleWithoutAChunkSavesNothingAndKeepsTheFile) {
    // The base class has no chunk to give, so both save commands end with the message about saving
    // being disabled.
    auto* base = d->root->AddChild(new CUG_with_patches(nullptr));
    WriteBytes(m_dir / "kept.fxp", {9, 9, 9});
    platform::MessageRecorder messages;
    Answer(m_dir / "kept.fxp");
    Command(*base, CMD_SAVE_PROGRAM);
    Answer(m_dir / "new.fxb");
    Command(*base, CMD_SAVE_BANK);
    EXPECT_EQ(messages.Texts(), (Texts{"Save Disabled by plugin", "Save Disabled by plugin"}));
    // The chunk is asked for before the target is touched, so the old file keeps its bytes and
    // new.fxb is not created at all.
    EXPECT_EQ(ReadBytes(m_dir / "kept.fxp"), (Bytes{9, 9, 9}));
    EXPECT_EQ(Entries(), Texts{"kept.fxp"});
}

// A save that cannot replace its target (here a folder that is not empty)
// says so, and leaves neither the target changed nor a temporary behind.
TEST_F(ProgramFiles, ASaveThatCannotBeWrittenSaysSoAndLeavesNothing) {
    fs::create_directory(m_dir / "taken.fxp");
    WriteBytes(m_dir / "taken.fxp" / "inside", {1, 2});
    platform::MessageRecorder messages;
    d->root->SaveFx(true, (m_dir / "taken.fxp").string());
    EXPECT_EQ(messages.Texts(), Texts{"Couldn't save file.\n"});
    // The folder is the only entry, so no partly written file was left next to it.
    EXPECT_EQ(Entries(), Texts{"taken.fxp"});
    EXPECT_EQ(ReadBytes(m_dir / "taken.fxp" / "inside"), (Bytes{1, 2}));
}

TEST_F(ProgramFiles, RelativeNamesGoToTheFolderOfTheirFileType) {
    Module_Info_List* registry = GetModuleDatabase();
    ASSERT_NE(registry, nullptr);
    file_type& programs = registry->GetFileType(Module_Info_List::FT_FXP);
    // The registry serves the whole suite, so its folder is put back after the save for the tests
    // that follow.
    const std::string before = programs.m_folder;
    // Joining an empty name adds a separator at the end, which makes the text a folder prefix to
    // which a file name can be attached.
    programs.m_folder = (m_dir / "").string();
    d->root->SaveFx(true, "relative");
    programs.m_folder = before;
    EXPECT_EQ(Entries(), Texts{"relative.fxp"});
}

TEST_F(ProgramFiles, ThePatchCopyCommandAsksTheGui) {
    platform::MessageRecorder messages;
    Command(*d->root, CMD_PATCH_COPY);  // no GUI: nothing
    DialogGui gui;
    SetProgramBoxGui(&gui);
    Command(*d->root, CMD_PATCH_COPY);
    SetProgramBoxGui(nullptr);
    EXPECT_EQ(gui.dialogs, std::vector<CUG_with_patches*>{d->root.get()});
    EXPECT_TRUE(messages.Texts().empty());
    EXPECT_TRUE(d->doc.app.m_prompts.empty());
}

TEST_F(ProgramFiles, InitFxHeaderFillsTheSevenWordsInHostOrder) {
    BlockModule module(FourCharToLong("ABCD"));
    std::int32_t header[15];
    // The array is filled with -1 first, so the zeros checked below must have been written by the
    // call.
    std::fill(std::begin(header), std::end(header), -1);
    // The size is given in bytes, 60 for these 15 words, and the third word is passed in because
    // it is what tells a program file from a bank.
    module.InitFxHeader(header, sizeof header, 0x46784363);
    const std::int32_t expected[] = {0x43636E4B, 0, 0x46784363, 1, FourCharToLong("ABCD"), 3, 1};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(header[i], expected[i]) << i;
    for (int i = 7; i < 15; ++i) EXPECT_EQ(header[i], 0) << i;
}

// The program box is the module's own picture: 128 x 50 pixels, repainted
// when programs or their names change.
TEST(ProgramBox, TheModuleDrawsItselfInA128By50Box) {
    CUG_with_patches module;
    hasOwnerDrawn& box = module;
    EXPECT_EQ(box.GetSize(), (platform::Size{128, 50}));
    Notifier* observed = box.GetOwnerNotifier();
    // The cast goes through CDocOb to name the base object that does the notifying, since the box
    // interface is another base at its own address.
    EXPECT_EQ(observed, static_cast<Notifier*>(static_cast<CDocOb*>(&module)));
    struct Redraws : Notifiable {
        // The comparison adds 1 for a redraw and 0 for any other notice, so unrelated ones do not
        // disturb the count.
        void OnNotify(Notifier*, int code, intptr_t) override { count += code == NC_REDRAW; }
        int count = 0;
    } window;
    observed->AddNotifiable(&window);
    module.NotifyProgramsChanged();
    EXPECT_EQ(window.count, 1);
    // The observer was declared after the module and is destroyed before it, so it is taken off
    // the list while it still exists.
    observed->RemoveNotifiable(&window);
}

TEST_F(ProgramFiles, TheProgramBoxShowsTheProgramAndAnswersItsButtons) {
    CContainer& box = *d->root;
    box.SetCurrentProgram(4);
    box.SetProgramName("Warm Pad");
    // The window the program box is drawn in, as the module sees it.
    test::RecordingWindow window({128, 50}, {"DejaVu Sans Mono", 12, 0x00FFFF});
    // The capture is set by hand before each click, so that its release can be seen afterwards.
    window.capture = true;
    platform::Canvas dc(128, 50);
    box.Draw(window, dc);
    EXPECT_EQ(window.font_categories, Texts{"tty"});
    ASSERT_EQ(dc.DrawnTexts().size(), 2u);
    // Program 4 is shown as 5, padded with blanks to three places so that names line up.
    EXPECT_EQ(dc.DrawnTexts()[0].text, "  5 Warm Pad");
    EXPECT_EQ(dc.DrawnTexts()[0].position, (platform::Point{0, 0}));
    EXPECT_EQ(dc.DrawnTexts()[0].colour, 0x00FFFFu);
    EXPECT_EQ(dc.DrawnTexts()[1].text, "EDIT");
    const platform::Rect edit = box.GetEditButton();
    EXPECT_EQ(edit.right, 126);
    EXPECT_EQ(edit.top, 20);
    // The width depends on the font, so only the right edge and the top are fixed values and the
    // width gets a lower bound.
    EXPECT_GT(edit.Width(), 10);
    EXPECT_EQ(dc.DrawnTexts()[1].position, (platform::Point{edit.left, 20}));
    EXPECT_EQ(dc.GetPixel(121, 3), 0x009B00u);  // the triangle's inside
    EXPECT_EQ(dc.GetPixel(118, 2), 0x00FF00u);  // its outline
    EXPECT_EQ(dc.CurrentFont(), nullptr);       // the canvas as it was
    EXPECT_EQ(dc.GetBkMode(), platform::OPAQUE);

    // "EDIT" opens the panel.
    box.OnLButtonDown(window, 0, edit.left + 1, 22);
    EXPECT_FALSE(window.capture);
    ASSERT_EQ(d->doc.document.m_view_requests.size(), 1u);
    EXPECT_EQ(d->doc.document.m_view_requests[0].view_kind, VIEW_PANEL);

    // The triangle: the program names at (118, 2); item 7 becomes current.
    window.capture = true;
    // The choice is set before the click because the menu answers within it. Menu commands count
    // up from CMD_PROGRAM_FIRST, so the offset is the program number.
    window.choose = CMD_PROGRAM_FIRST + 7;
    box.OnLButtonDown(window, 0, 122, 4);
    EXPECT_FALSE(window.capture);
    ASSERT_EQ(window.menus.size(), 1u);
    EXPECT_EQ(window.menus[0].Size(), 128u);
    EXPECT_EQ(window.menus[0].Items()[4].text, "Warm Pad");
    EXPECT_EQ(window.menu_points[0], (platform::Point{118, 2}));
    EXPECT_EQ(box.GetCurrentProgram(), 7);

    // Elsewhere: nothing but the capture released.
    window.capture = true;
    // This point lies to the left of the triangle and below the top row, outside both buttons.
    box.OnLButtonDown(window, 0, 10, 40);
    EXPECT_FALSE(window.capture);
    EXPECT_EQ(window.menus.size(), 1u);
    EXPECT_EQ(d->doc.document.m_view_requests.size(), 1u);
}

}  // namespace
}  // namespace kv
