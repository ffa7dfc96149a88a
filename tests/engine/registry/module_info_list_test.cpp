// The module database: lookups by name and identifier, types from module
// files, pin lists, the file-type table and path completion, embedded files
// and the process-wide attach and release.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "document/model/doc_ob.h"
#include "engine/core/ug_base.h"
#include "engine/module_host/ug_plugin.h"
#include "engine/registry/module_creators.h"
#include "engine/registry/module_info_list.h"
#include "engine/registry/module_type_table.h"
#include "modules/midi_automator/ug_midi_automator.h"
#include "modules/midi_automator/ug_midi_automator_out.h"
#include "platform/files/user_cache.h"
#include "platform/resource/own_library.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// A unit with two pins that counts how many of it are alive.
class PinUnit : public ug_base {
public:
    // The counter rises here and falls in the destructor, so a reading of zero after registration
    // proves that the temporary unit was deleted.
    PinUnit() { ++s_alive; }
    ~PinUnit() override { --s_alive; }
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(nullptr, "Signal in", DR_IN, DT_AUDIO, "0", "", 0, "");
        pins.emplace_back(nullptr, "Signal Out", DR_OUT, DT_AUDIO, "", "", 0, "");
    }
    // Both counters are shared by the whole test process and carry over between tests. A test
    // therefore resets them or compares with a value read just before.
    static inline int s_alive = 0;
    static inline int s_made = 0;
};

// Counts calls of this creator, not living units, so a test can tell that it ran even when the
// unit is already deleted. The caller owns the result.
ug_base* CountingCreate() {
    ++PinUnit::s_made;
    return new PinUnit;
}

// A document creator that records which type asked; the document classes
// are not part of these tests.
Module_Info* g_doc_requested_by = nullptr;
// The result is null on success too, so callers may delete it without effect. Whether a type was
// asked shows solely in the recorded pointer, which a test must clear before the call it checks.
CDocOb* RecordingDocCreator(Module_Info* type) {
    g_doc_requested_by = type;
    return nullptr;
}

// A type served by a module file: its own identifier, no "BI".
class FileType : public Module_Info {
public:
    // Every FileType shares the same two creators. A test tells which type was used by the pointer
    // the document creator recorded, or by the rise of PinUnit::s_made.
    FileType(const std::string& name, const std::string& group, const std::string& id,
             const std::string& path)
        : Module_Info(name, group, 0, 0, RecordingDocCreator, CountingCreate, MTF_STRUCTURE, "",
                      -1),
          m_id(id),
          m_path(path) {}
    // The identifier is not passed to the base constructor, so this override is the one way the
    // database can learn it. Finding "E1" or "RDRU" by identifier depends on it.
    std::string GetId() const override { return m_id; }
    std::string m_id;
    std::string m_path;
};

// An embedded file held in memory. It writes its bytes to disk on Extract, or pretends that the
// folder refuses them when it was built with writable set to false.
class MemoryFile : public EmbeddedFile {
public:
    MemoryFile(std::string name, std::string bytes, bool writable = true)
        : m_name(std::move(name)), m_bytes(bytes.begin(), bytes.end()), m_writable(writable) {}
    const std::string& GetName() const override { return m_name; }
    std::span<const uint8_t> GetBytes() const override { return m_bytes; }
    // The arguments and the count are recorded before the writable check, so a refused extraction
    // is counted as well. The folder must end in '/', because the name is appended directly. An
    // existing file is overwritten whatever its age; the reference time is just noted for the
    // test.
    std::string Extract(const std::string& folder, fs::file_time_type reference_time) override {
        s_extract_folder = folder;
        s_reference_time = reference_time;
        ++s_extracts;
        // An empty path is the answer for failure. Broken.dll uses it to show that a file which
        // could not be written is neither loaded nor listed.
        if (!m_writable) return {};
        const std::string path = folder + StripName(m_name);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(m_bytes.data()),
                   static_cast<std::streamsize>(m_bytes.size()));
        return path;
    }
    // Cuts at the last separator of either kind, since stored names may use backslashes:
    // "plugins\\Rediru.kvp" gives "Rediru.kvp". A name without a separator comes back whole.
    static std::string StripName(const std::string& name) {
        const size_t cut = name.find_last_of("/\\");
        return cut == std::string::npos ? name : name.substr(cut + 1);
    }

    std::string m_name;
    std::vector<uint8_t> m_bytes;
    bool m_writable;
    // The last extraction asked for (the database deletes extracted files).
    static inline std::string s_extract_folder;
    static inline fs::file_time_type s_reference_time{};
    static inline int s_extracts = 0;
};

// A fresh folder per test, removed afterwards.
class TempFolder {
public:
    // The process id keeps test programs running side by side apart, and the counter separates
    // folders within one program. Whatever an earlier process with the same id left behind is
    // removed first.
    TempFolder() {
        m_path = fs::temp_directory_path() /
                 ("kv_registry_" + std::to_string(::getpid()) + "_" + std::to_string(s_next++));
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    // The overload with an error code reports a failed removal there instead of throwing a
    // filesystem error out of a destructor.
    ~TempFolder() {
        std::error_code error;
        fs::remove_all(m_path, error);
    }
    // The folder with a final '/'.
    std::string Path() const { return m_path.string() + "/"; }
    // Opening a stream for output does not make folders, so the parents come first:
    // "Leads/deep/x.kv1" creates "Leads" and "deep". An existing file is replaced.
    void Write(const std::string& relative, const std::string& bytes) const {
        fs::create_directories((m_path / relative).parent_path());
        std::ofstream(m_path / relative, std::ios::binary) << bytes;
    }

private:
    fs::path m_path;
    static inline int s_next = 0;
};

// Reads from the current position to the end, not from the start, and keeps white space because it
// works on the stream buffer directly.
std::string ReadAll(std::istream& in) {
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own database object, but the recorded document type is a global and
        // would otherwise carry over from the test before.
        m_db.Init("/opt/plugins/", "/opt/plugins/Synth.so");
        g_doc_requested_by = nullptr;
    }
    Module_Info_List m_db;
};

// The expected index is the type's place in the built-in table, or -1 for no match. A change of
// case, a trailing space, the empty string and "***" all count as no match.
TEST_F(DatabaseTest, FindByNameIsExactAndCaseSensitive) {
    const struct {
        const char* name;
        int32_t index;
    } cases[] = {
        {"VoiceMonitor", 32},  {"Float Adder", 71},  {"MIDI Adder2", 74}, {"VST Input", 94},
        {"VST Output", 95},    {"Plugin", 113},      {"IO Mod", 4},       {"VST Plugin", 40},
        {"LED Indicator", 49}, {"8 Stage Env", 50},  {"Oscillator", 0},   {"***", -1},
        {"voicemonitor", -1},  {"VoiceMonitor ", -1}, {"", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m_db.FindByName(c.name), c.index) << c.name;
        // No module file has been added here, so the lookup over all types and the one limited to
        // built-in types must agree.
        EXPECT_EQ(m_db.FindBuiltInByName(c.name), c.index) << c.name;
    }
}

// A built-in identifier is "BI" followed by the index without padding, so the 126 built-in types
// run from "BI0" to "BI125".
TEST_F(DatabaseTest, FindByIdUsesTheStoredIdentifier) {
    EXPECT_EQ(m_db.FindById("BI0"), m_db.GetType(0));
    EXPECT_EQ(m_db.FindById("BI125"), m_db.GetType(125));
    EXPECT_EQ(m_db.FindById("BI125")->GetStoredName(), "Feedback Delay Output");
    // "BI126" is one past the last type. "BI00" has to fail although its number would be 0, which
    // shows that whole strings are compared and no number is parsed.
    for (const char* id : {"BI126", "BI-1", "bi0", "BI00", "BI", ""})
        EXPECT_EQ(m_db.FindById(id), nullptr) << id;
}

// A module file may bring a type of any name. Lookups by name keep "the last
// registered wins", but every type the engine or the document makes by name
// stays the built-in one.
TEST_F(DatabaseTest, ModuleFileOfABuiltInNameNeverReplacesIt) {
    const char* created_by_name[] = {"Float Adder",        "MIDI Adder2",          "VoiceMonitor",
                                     "VST Input",          "VST Output",           "MIDI Automator Output",
                                     "Feedback Delay Output", "IO Mod",            "Plugin",
                                     "VST Plugin",         "Container",            "Control Group"};
    for (const char* name : created_by_name) {
        // Read before the type is added, because afterwards the same call answers with the added
        // type.
        const int32_t built_in = m_db.FindByName(name);
        ASSERT_GE(built_in, 0) << name;
        // The database takes ownership and returns the new index. All twelve added types carry the
        // identifier "id", so duplicates are accepted.
        const int32_t added = m_db.AddType(std::make_unique<FileType>(name, "", "id", ""));
        EXPECT_EQ(m_db.FindByName(name), added) << name;
        EXPECT_EQ(m_db.FindBuiltInByName(name), built_in) << name;

        // Cleared in each turn, so that a type recorded in an earlier turn cannot be mistaken for
        // one recorded by the call below.
        g_doc_requested_by = nullptr;
        // The built-in row's document object, never the module file's.
        delete m_db.CreateDocObjectByName(name);
        // The check also holds when nothing was recorded, which is the case when the built-in
        // creator is a different function from the recorder.
        EXPECT_NE(g_doc_requested_by, m_db.GetType(added)) << name;
        // The counter is never reset in this test, so the value from just before the call is what
        // the result is compared with.
        const int made = PinUnit::s_made;
        // The built-in class's unit (null for a class the plug-in does not
        // build yet), never the module file's.
        delete m_db.CreateBuiltInUnit(name);
        EXPECT_EQ(PinUnit::s_made, made) << name;
    }
    // The twelve types added in the loop raise the type count but not the number of built-in ones.
    EXPECT_EQ(m_db.BuiltInCount(), 126);
}

// The rows the engine or the document asks for by name make their units: the
// module-less classic module unit for "Plugin" (the stand-in of a missing
// module type) and the MIDI automator pair.
TEST_F(DatabaseTest, BuiltInUnitsMadeByName) {
    // Each case pairs a name with a check of the unit's real class. The lambdas capture nothing,
    // which lets them convert to plain function pointers.
    const struct {
        const char* name;
        bool (*is_its_class)(ug_base*);
    } cases[] = {
        {"Plugin",
         [](ug_base* u) {
             // The cast gives null for another class, and the && then stops before HasModule is
             // called on it.
             auto* plugin = dynamic_cast<ug_plugin*>(u);
             return plugin && !plugin->HasModule();
         }},
        {"MIDI Automator", [](ug_base* u) { return dynamic_cast<ug_midi_automator*>(u) != nullptr; }},
        {"MIDI Automator Output", [](ug_base* u) { return dynamic_cast<ug_midi_automator_out*>(u) != nullptr; }},
    };
    for (const auto& c : cases) {
        std::unique_ptr<ug_base> unit(m_db.CreateBuiltInUnit(c.name));
        ASSERT_NE(unit, nullptr) << c.name;
        EXPECT_TRUE(c.is_its_class(unit.get())) << c.name;
        // Reaches the same row by index instead of by name. The first unit is still alive at this
        // point, so two different addresses prove two separate units.
        std::unique_ptr<ug_base> other(m_db.GetType(m_db.FindBuiltInByName(c.name))->CreateUnit());
        EXPECT_NE(other, nullptr) << c.name;
        EXPECT_NE(other, unit) << c.name;
    }
}

TEST_F(DatabaseTest, TwoTypesOfOneNameTheLaterWins) {
    const int32_t first = m_db.AddType(std::make_unique<FileType>("Echo", "", "E1", ""));
    const int32_t second = m_db.AddType(std::make_unique<FileType>("Echo", "", "E1", ""));
    // The built-in types fill 0 to 125, so added types are numbered from 126 in the order they
    // arrive.
    EXPECT_EQ(first, 126);
    EXPECT_EQ(second, 127);
    EXPECT_EQ(m_db.GetType(second)->GetTypeIndex(), 127);
    EXPECT_EQ(m_db.FindByName("Echo"), second);
    // Both types carry the identifier "E1", and here too the later one is found.
    EXPECT_EQ(m_db.FindById("E1"), m_db.GetType(second));
    EXPECT_EQ(m_db.FindBuiltInByName("Echo"), -1);
    // Null proves little by itself, since the recording creator returns null as well. The
    // untouched pointer on the next line shows that no type of this name was asked.
    EXPECT_EQ(m_db.CreateDocObjectByName("Echo"), nullptr);
    EXPECT_EQ(g_doc_requested_by, nullptr);
}

TEST_F(DatabaseTest, DocumentObjectsComeFromTheTypeAtTheIndex) {
    const int32_t index = m_db.AddType(std::make_unique<FileType>("Echo", "", "E1", ""));
    // Null is what the recording creator returns. That the type at this index was really asked is
    // shown by the pointer compared next.
    EXPECT_EQ(m_db.CreateDocObjectAt(index), nullptr);
    EXPECT_EQ(g_doc_requested_by, m_db.GetType(index));
    g_doc_requested_by = nullptr;
    // With index 126 as the last type, 127 lies one past the end, and -1 is what a failed lookup
    // by name returns. Both must give null without asking a type.
    EXPECT_EQ(m_db.CreateDocObjectAt(index + 1), nullptr);
    EXPECT_EQ(m_db.CreateDocObjectAt(-1), nullptr);
    EXPECT_EQ(g_doc_requested_by, nullptr);
}

// Each registered type lists its pins once, through a temporary unit that
// is deleted again; a type without a unit keeps an empty list.
TEST(TypeRegistration, PinListsComeFromATemporaryUnit) {
    // Two of the four rows become types: "Pins" and "Decoration", which name a document creator.
    // The "***" row and "Never", which has a unit but no document creator, are left out.
    const module_type_entry rows[] = {
        {"Pins", "", 0, 0, "RecordingDoc", "PinUnit", 0x100, ""},
        {"Decoration", "Group", 0, 0, "RecordingDoc", nullptr, 0x80, ""},
        {"***", "", 0, 0, nullptr, nullptr, 0, ""},
        {"Never", "", 0, 0, nullptr, "PinUnit", 0, ""},
    };
    ModuleCreators creators;
    // The rows name their creators as text, so these names must be bound before the table is
    // registered and must match the rows letter for letter.
    creators.BindUnit("PinUnit", CountingCreate);
    creators.BindDoc("RecordingDoc", RecordingDocCreator);
    PinUnit::s_made = 0;
    Module_Info_List db;
    EXPECT_EQ(db.RegisterTypeTable(rows, creators), 2);
    ASSERT_EQ(db.TypeCount(), 2);
    // Types registered straight from a table, with no Init before, do not count as built in.
    EXPECT_EQ(db.BuiltInCount(), 0);
    // One unit was made, for "Pins"; "Decoration" has no creator and "Never" was not registered.
    // The next line shows that this unit is gone again.
    EXPECT_EQ(PinUnit::s_made, 1);
    EXPECT_EQ(PinUnit::s_alive, 0);

    const std::vector<InterfaceObject>& pins = db.GetType(0)->GetPins();
    ASSERT_EQ(pins.size(), 2u);
    EXPECT_EQ(pins[0].GetName(), "Signal in");
    EXPECT_EQ(pins[0].GetFlags(), 0x1);  // an audio input gains 0x1
    EXPECT_EQ(pins[1].GetName(), "Signal Out");
    EXPECT_EQ(db.GetType(1)->GetMenuGroup(), "Group");
    EXPECT_TRUE(db.GetType(1)->GetPins().empty());
    EXPECT_EQ(db.GetType(1)->GetId(), "BI1");

    // Each CreateUnit makes a new, separate unit.
    ug_base* a = db.GetType(0)->CreateUnit();
    ug_base* b = db.GetType(0)->CreateUnit();
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    // The units belong to the caller. Both must be deleted below, or the shared counter would stay
    // above zero for later tests.
    EXPECT_EQ(PinUnit::s_alive, 2);
    delete a;
    delete b;
}

// Identifiers 32823, 32824 and 0 give an empty string rather than an error, so a caller can use
// the result without a check.
TEST(StringResources, TypeNamesAndGroups) {
    const struct {
        int32_t id;
        const char* text;
    } cases[] = {{32819, "Oscillator"}, {32820, "Waveform"}, {32821, "ADSR"}, {32822, "Phase Dist Osc"},
                 {32823, ""},           {32824, ""},         {32825, "Soundfont Osc"}, {0, ""}};
    for (const auto& c : cases) EXPECT_EQ(LoadResourceString(c.id), c.text) << c.id;
}

// ---- file types and paths -------------------------------------------------

TEST_F(DatabaseTest, FileTypeTable) {
    const struct {
        const char* extension;
        const char* description;
    } slots[] = {{"", "default"},        {"wav", "Wave Files"}, {"kv1", "Korvane Files"},
                 {"mid", "MIDI Files"},  {"sf2", "SoundFont Files"}, {"dll", "Plugin"},
                 {"fxb", "VST Bank"},    {"fxp", "VST Inst"},   {"bmp", "Image Files"},
                 {"*", "Embeddable Files"}};
    // The loop bound comes from the database, while the expected values sit in a local array of
    // ten. A new file type needs a new row here, or the loop reads past the array.
    for (int i = 0; i < Module_Info_List::kFileTypeCount; ++i) {
        const file_type& t = m_db.GetFileType(i);
        EXPECT_EQ(t.m_extension, slots[i].extension) << i;
        EXPECT_EQ(t.m_description, slots[i].description) << i;
        // The folder is the base folder plus the library's name without its extension:
        // "/opt/plugins/" and "Synth.so" give "/opt/plugins/Synth/".
        EXPECT_EQ(t.m_folder, "/opt/plugins/Synth/") << i;
        EXPECT_EQ(t.m_last_folder, "/opt/plugins/Synth/") << i;
    }
    // Extensions match in any case but as a whole, so "wa" and "wavx" fall back to slot 0 just
    // like "txt". "*" is compared as plain text and finds slot 9; it does not match other
    // extensions.
    const struct {
        const char* extension;
        int slot;
    } lookups[] = {{"WAV", 1}, {"wav", 1}, {"Kv1", 2}, {"MID", 3}, {"sf2", 4}, {"DLL", 5}, {"fxb", 6},
                   {"fxp", 7}, {"bmp", 8}, {"*", 9},   {"txt", 0}, {"", 0},    {"wa", 0},  {"wavx", 0}};
    // Addresses are compared, not contents, to prove that the lookup returns the table's own
    // entry. A change made through that reference is then seen by later lookups.
    for (const auto& l : lookups)
        EXPECT_EQ(&m_db.GetFileTypeByExtension(l.extension), &m_db.GetFileType(l.slot)) << l.extension;
}

// The title ends at the last dot, so "My.Synth.so" gives "My.Synth", and a library without an
// extension keeps its whole name. With an empty library path the base folder is used alone.
TEST(FileTypeFolders, BaseFolderAndLibraryTitle) {
    // The base is 402 characters long with its two slashes, and the expected folder 408, to show
    // that long paths are not cut.
    const std::string long_base = "/" + std::string(400, 'p') + "/";
    const struct {
        std::string base;
        std::string library;
        std::string folder;
    } cases[] = {
        {"/opt/plugins/", "/opt/plugins/Synth.so", "/opt/plugins/Synth/"},
        {"/opt/plugins", "/opt/plugins/Synth.so", "/opt/plugins/Synth/"},  // '/' added
        {"/opt/Plugins/", "/opt/Plugins/My.Synth.so", "/opt/Plugins/My.Synth/"},
        {"/opt/plugins/", "/opt/plugins/Synth", "/opt/plugins/Synth/"},
        {long_base, long_base + "Patch.so", long_base + "Patch/"},  // used whole
        {"/opt/plugins/", "", "/opt/plugins/"},
    };
    for (const auto& c : cases) {
        Module_Info_List db;
        db.Init(c.base, c.library);
        for (int i = 0; i < Module_Info_List::kFileTypeCount; ++i) {
            EXPECT_EQ(db.GetFileType(i).m_folder, c.folder) << c.library;
            EXPECT_EQ(db.GetFileType(i).m_last_folder, c.folder) << c.library;
        }
    }
}

class FullPathTest : public DatabaseTest {
protected:
    void SetUp() override {
        // Init, called in the base SetUp, gives each file type the same folder. It has to run
        // first, or it would overwrite the folders set below.
        DatabaseTest::SetUp();
        // Distinct folders show which file type resolved a name.
        m_db.GetFileType(Module_Info_List::FT_DEFAULT).m_folder = "/d/";
        // Just m_folder is changed and m_last_folder keeps its old value, so the expected paths
        // also show which of the two a path is built from.
        m_db.GetFileType(Module_Info_List::FT_WAV).m_folder = "/w/";
        m_db.GetFileType(Module_Info_List::FT_MID).m_folder = "/m/";
        m_db.GetFileType(Module_Info_List::FT_SF2).m_folder = "/s/";
    }
};

// A name without an extension gets the default one, then its extension picks the file type, and
// that type's folder goes in front. So "drums" with "mid" becomes "drums.mid", then
// "/m/drums.mid". An unknown extension such as "xyz" leads to the default folder, absolute names
// get no folder, and backslashes turn into '/'.
TEST_F(FullPathTest, NamesAreCompletedAndResolved) {
    const struct {
        const char* name;
        const char* default_extension;
        const char* path;
    } cases[] = {
        {"drums", "mid", "/m/drums.mid"},
        {"drums.mid", "mid", "/m/drums.mid"},
        {"y.WAV", "mid", "/w/y.WAV"},  // the name's own extension decides
        {"song.xyz", "mid", "/d/song.xyz"},
        {"C:\\x\\y.wav", "mid", "C:/x/y.wav"},  // absolute on the system that wrote it
        {"/abs/k.sf2", "mid", "/abs/k.sf2"},
        {"/abs/k", "sf2", "/abs/k.sf2"},
        {"sub\\kick.wav", "mid", "/w/sub/kick.wav"},
        {"Samples.v2/drums", "mid", "/m/Samples.v2/drums.mid"},  // a dot in a folder is no extension
        {"", "mid", "/m/.mid"},
        {"bank", "SF2", "/s/bank.SF2"},
    };
    // The default extension is appended as written but matched without case, which is why "bank"
    // with "SF2" becomes "/s/bank.SF2".
    for (const auto& c : cases) EXPECT_EQ(m_db.GetFullPath(c.name, c.default_extension), c.path) << c.name;
}

// ---- files on disk and embedded files ---------------------------------------

class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_library = m_base.Path() + "Synth.so";
        // The library must exist on disk, because its write time is the reference against which
        // extracted files are compared.
        m_base.Write("Synth.so", "library");
        m_db.Init(m_base.Path(), m_library);
        m_folder = m_base.Path() + "Synth/";
    }
    // Hands the files to the database as the document reader does; the
    // names of those left with the caller, in order.
    std::vector<std::string> Embed(std::vector<MemoryFile*> files) {
        // Ownership of the raw pointers passes to this list at once. A test must not use them
        // after the call, since each file then belongs to the database or dies with the list.
        std::vector<std::unique_ptr<EmbeddedFile>> list;
        for (MemoryFile* f : files) list.emplace_back(f);
        // The list is changed in place: files the database keeps are taken out of it, and what
        // remains is still owned here.
        m_db.ExtractEmbeddedPlugins(list);
        std::vector<std::string> left;
        // An emptied slot left in the list would show up as "(null)" in the comparison instead of
        // crashing the test.
        for (const auto& f : list) left.push_back(f ? f->GetName() : "(null)");
        return left;
    }

    // Members are destroyed in reverse order, so the folder declared first outlives the database
    // that uses files in it.
    TempFolder m_base;
    std::string m_library;
    std::string m_folder;  // every file type's folder
    Module_Info_List m_db;
};

TEST_F(FileTest, OpensFromDiskFirstThenFromEmbeddedBytes) {
    // The same name exists on disk and in the document with different contents, so the text read
    // back tells which source was opened.
    m_base.Write("Synth/loop.wav", "disk bytes");
    Embed({new MemoryFile("loop.wav", "embedded"), new MemoryFile("C:\\samples\\Kick.WAV", "RIFF1234")});

    auto disk = m_db.OpenFileOrEmbedded("loop", "wav");
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(ReadAll(*disk), "disk bytes");

    // Missing on disk: served from the document, name compared without case
    // and without folders.
    auto kick = m_db.OpenFileOrEmbedded("sounds\\kick.wav", "wav");
    ASSERT_NE(kick, nullptr);
    kick->seekg(0, std::ios::end);
    // "RIFF1234" has eight bytes. Seeking to 4 below skips "RIFF" and leaves "1234" to be read.
    EXPECT_EQ(kick->tellg(), 8);
    kick->seekg(4);
    EXPECT_EQ(ReadAll(*kick), "1234");

    // Neither on disk nor embedded: the answer is a null pointer, not a stream in a failed state,
    // so callers must test the pointer.
    EXPECT_EQ(m_db.OpenFileOrEmbedded("snare", "wav"), nullptr);
    // Embedded bytes are never opened for writing.
    EXPECT_EQ(m_db.OpenFileOrEmbedded("kick.wav", "wav", std::ios::out | std::ios::binary), nullptr);
}

TEST_F(FileTest, EmbeddedStreamIsReadOnlyAndSeeksInsideOnly) {
    Embed({new MemoryFile("data.bin", "0123456789")});
    auto in = m_db.OpenFileOrEmbedded("data.bin", "");
    ASSERT_NE(in, nullptr);
    // Three before the end of ten bytes is position 7, where the byte is '7'.
    in->seekg(-3, std::ios::end);
    EXPECT_EQ(in->tellg(), 7);
    char c = 0;
    // Reading one byte moves the position from 7 to 8, so the seek by 2 below lands on 10, exactly
    // the end.
    in->get(c);
    EXPECT_EQ(c, '7');
    in->seekg(2, std::ios::cur);  // to the end exactly
    // The position equal to the size is valid. The end is reported when a read is tried there, not
    // by the seek.
    EXPECT_TRUE(in->good());
    in->seekg(1, std::ios::cur);  // beyond it
    EXPECT_TRUE(in->fail());
    // A seek does nothing while the fail bit is set, so the state has to be cleared before each
    // new attempt.
    in->clear();
    in->seekg(-1);
    EXPECT_TRUE(in->fail());
    in->clear();
    // Reading all ten bytes again shows that the refused seeks left the stream usable.
    in->seekg(0);
    EXPECT_EQ(ReadAll(*in), "0123456789");
}

TEST_F(FileTest, AFolderOfTheNameIsNotTheFile) {
    // On Linux, opening a folder for reading can succeed, so a successful open alone does not
    // prove that there is a file.
    fs::create_directories(m_folder + "loop.wav");
    EXPECT_EQ(m_db.OpenFileOrEmbedded("loop.wav", "wav"), nullptr);
    Embed({new MemoryFile("loop.wav", "embedded")});
    auto in = m_db.OpenFileOrEmbedded("loop.wav", "wav");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(ReadAll(*in), "embedded");
}

// One document with each kind of file: a module file, a plug-in, a data file and a plug-in that
// cannot be written. The .kvp file goes to the loader and becomes a type, the .dll goes to the
// list of found files, and the data file stays in the database.
TEST_F(FileTest, EmbeddedModuleFilesAreExtractedAndRegistered) {
    std::vector<std::string> loaded;
    // The loader must be set before the files are handed over, because it is called during that
    // step. It captures the local list by reference, so it must not be called after this test
    // ends.
    m_db.SetModuleFileLoader([&](const std::string& path, const std::string& name,
                                 const std::string& group, int32_t index) {
        loaded.push_back(path);
        // The index passed in is the one the new type will get, the first free one after the 126
        // built-in types.
        EXPECT_EQ(index, 126);
        return std::make_unique<FileType>(name, group, "RDRU", path);
    });
    // The counter is shared by all MemoryFile objects of the process, so it starts from zero here.
    MemoryFile::s_extracts = 0;
    // The module files, extracted or not, stay with the caller.
    EXPECT_EQ(Embed({new MemoryFile("plugins\\Rediru.kvp", "module"), new MemoryFile("Fx.dll", "vst"),
                     new MemoryFile("loop.wav", "wave"), new MemoryFile("Broken.dll", "x", false)}),
              (std::vector<std::string>{"plugins\\Rediru.kvp", "Fx.dll", "Broken.dll"}));
    // Rediru.kvp, Fx.dll and the refused Broken.dll were tried; loop.wav is data and is not
    // extracted.
    EXPECT_EQ(MemoryFile::s_extracts, 3);
    EXPECT_TRUE(fs::exists(m_folder + "Rediru.kvp"));

    EXPECT_TRUE(fs::is_directory(m_folder));
    EXPECT_EQ(MemoryFile::s_extract_folder, m_folder);
    // A file there older than the library itself is written again.
    EXPECT_EQ(MemoryFile::s_reference_time, fs::last_write_time(m_library));
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0], m_folder + "Rediru.kvp");
    const int32_t type = m_db.FindByName("Rediru");
    ASSERT_EQ(type, 126);
    // The folder in the embedded name, "plugins", is dropped and does not become the menu group.
    EXPECT_EQ(m_db.GetType(type)->GetMenuGroup(), "");
    EXPECT_EQ(m_db.FindById("RDRU"), m_db.GetType(type));
    // An entry is the group, a '/' and the file name, so an empty group leaves the leading slash.
    // Broken.dll is absent because its extraction returned no path.
    EXPECT_EQ(m_db.GetFoundFiles(), std::vector<std::string>{"/Fx.dll"});

    // Only the data file stays, for OpenFileOrEmbedded.
    ASSERT_EQ(m_db.GetEmbeddedFiles().size(), 1u);
    EXPECT_EQ(m_db.GetEmbeddedFiles()[0]->GetName(), "loop.wav");
}

TEST_F(FileTest, OnlyTheFirstDocumentsEmbeddedFilesAreKept) {
    // A document without embedded files does not count as the first one, so the next document's
    // files are still accepted.
    EXPECT_TRUE(Embed({}).empty());
    EXPECT_TRUE(m_db.GetEmbeddedFiles().empty());
    EXPECT_TRUE(Embed({new MemoryFile("first.wav", "1")}).empty());
    // Once files are kept, a later document's list comes back untouched, data files and module
    // files alike.
    EXPECT_EQ(Embed({new MemoryFile("second.wav", "2"), new MemoryFile("Late.dll", "3")}),
              (std::vector<std::string>{"second.wav", "Late.dll"}));
    ASSERT_EQ(m_db.GetEmbeddedFiles().size(), 1u);
    EXPECT_EQ(m_db.GetEmbeddedFiles()[0]->GetName(), "first.wav");
    // Late.dll was neither listed nor written to disk, so a later document cannot bring in
    // plug-ins either.
    EXPECT_TRUE(m_db.GetFoundFiles().empty());
    EXPECT_FALSE(fs::exists(m_folder + "Late.dll"));
    EXPECT_EQ(m_db.OpenFileOrEmbedded("second", "wav"), nullptr);
}

// ---- where embedded module files go ----------------------------------------

// Sets an environment variable for the test's while and puts it back.
class ScopedEnv {
public:
    // A null value removes the variable for the object's lifetime. The old value is copied into a
    // string, because the pointer from getenv may become invalid once the environment changes.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    // Empty means that the variable was not set at all, which differs from being set to an empty
    // string, so the destructor removes it in that case.
    std::optional<std::string> m_old;
};

// The mask drops the file type bits and leaves the permission bits. If stat fails, the test is
// marked as failed and the zeroed structure gives mode 0, which matches none of the expected
// modes.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// A writable install folder is used as it is; one that cannot be written
// gives the per-user cache folder, under XDG_CACHE_HOME when that is an
// absolute path, else under HOME/.cache, each missing folder made owner-only
// and the title made one safe path component.
TEST(EmbeddedPluginFolder, TheInstallFolderWhenWritableElseThePerUserCache) {
    TempFolder base;
    const std::string install = "/usr/lib/vst/Synth/";
    const std::string xdg = base.Path() + "xdg cache";
    const std::string home = base.Path() + "home";
    // The home folder exists, but neither its .cache nor the XDG folder does. The code under test
    // has to make those itself, so their modes can be checked.
    fs::create_directories(home);
    std::vector<std::string> asked;
    auto writable = [&](bool answer) {
        return [&asked, answer](const std::string& folder) {
            asked.push_back(folder);
            return answer;
        };
    };

    {
        // The block ends the life of this setting before the loop below makes its own, so each
        // object restores the value it found.
        ScopedEnv cache("XDG_CACHE_HOME", xdg.c_str());
        EXPECT_EQ(EmbeddedPluginFolder(install, "Synth", writable(true)), install);
        EXPECT_EQ(asked, std::vector<std::string>{install});
        EXPECT_FALSE(fs::exists(xdg)) << "a usable install folder made a cache folder";
    }
    struct Case {
        const char* what;
        std::optional<std::string> xdg_cache_home;  // nullopt: unset
        const char* title;
        std::string expected;
    };
    // A '/' and a control character in the title become '_'. The title ".." becomes "_..", which
    // no longer names the parent folder, and an empty title becomes "_", so the path keeps its
    // last component.
    const Case cases[] = {
        {"XDG_CACHE_HOME", xdg, "Synth", xdg + "/korvane/Synth/"},
        {"XDG_CACHE_HOME with a final '/'", xdg + "/", "Bass", xdg + "/korvane/Bass/"},
        {"XDG_CACHE_HOME unset", std::nullopt, "Synth", home + "/.cache/korvane/Synth/"},
        {"XDG_CACHE_HOME relative", std::string("relative/cache"), "Lead", home + "/.cache/korvane/Lead/"},
        {"a title with a slash", xdg, "a/b", xdg + "/korvane/a_b/"},
        {"a title of \"..\"", xdg, "..", xdg + "/korvane/_../"},
        {"an empty title", xdg, "", xdg + "/korvane/_/"},
        {"a title with a control character", xdg, "Pad\n", xdg + "/korvane/Pad_/"},
    };
    // Set for the rest of the test, so that the fallback cases create their folders in the
    // temporary home and not in the real one.
    ScopedEnv home_env("HOME", home.c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv cache("XDG_CACHE_HOME", c.xdg_cache_home ? c.xdg_cache_home->c_str() : nullptr);
        asked.clear();
        EXPECT_EQ(EmbeddedPluginFolder(install, c.title, writable(false)), c.expected);
        // The install folder is the single one passed to the check; the cache folder is not asked
        // about through it.
        EXPECT_EQ(asked, std::vector<std::string>{install});
        ASSERT_TRUE(fs::is_directory(c.expected));
        EXPECT_EQ(ModeOf(c.expected), 0700u);
        // The expected path ends in '/', so the first parent_path removes just that slash and the
        // second removes the title: ".../korvane/Synth/" becomes ".../korvane/Synth", then
        // ".../korvane".
        EXPECT_EQ(ModeOf(fs::path(c.expected).parent_path().parent_path().string()), 0700u) << "korvane";
    }
    EXPECT_EQ(ModeOf(xdg), 0700u) << "a missing XDG_CACHE_HOME is made owner-only";
    // This folder was made by the cases where XDG_CACHE_HOME is unset or relative.
    EXPECT_EQ(ModeOf(home + "/.cache"), 0700u);

    // A cache folder that others can write is not used: the install folder
    // is answered (extraction then fails there, as without the cache).
    ScopedEnv cache("XDG_CACHE_HOME", xdg.c_str());
    ::chmod((xdg + "/korvane/Synth").c_str(), 0777);
    // The folder was made with mode 0700 by the first case. With the mode changed to 0777 the same
    // call no longer accepts it.
    EXPECT_EQ(EmbeddedPluginFolder(install, "Synth", writable(false)), install);
}

// Whether files can be made in a folder: the folder itself, or its nearest
// existing parent while it is missing.
TEST(EmbeddedPluginFolder, CanCreateInLooksAtTheNearestExistingFolder) {
    TempFolder base;
    base.Write("file", "x");
    EXPECT_TRUE(platform::CanCreateIn(base.Path()));
    // Two levels do not exist, so the answer comes from the base folder above them.
    EXPECT_TRUE(platform::CanCreateIn(base.Path() + "missing/deeper/"));
    EXPECT_FALSE(platform::CanCreateIn(base.Path() + "file/below/")) << "a file is no folder";
    EXPECT_FALSE(platform::CanCreateIn(base.Path() + "file"));

    fs::create_directories(base.Path() + "ro");
    ::chmod((base.Path() + "ro").c_str(), 0555);
    // Root may write despite mode 0555, so the real right is asked for here rather than concluded
    // from the mode.
    const bool blocked = ::access((base.Path() + "ro").c_str(), W_OK) != 0;
    if (blocked) {
        EXPECT_FALSE(platform::CanCreateIn(base.Path() + "ro/"));
        EXPECT_FALSE(platform::CanCreateIn(base.Path() + "ro/Synth/"));
    }
    ::chmod((base.Path() + "ro").c_str(), 0755);
    // The skip comes last, after the checks above have run and the folder's mode is restored, so
    // that the folder can be cleaned up.
    if (!blocked)
        GTEST_SKIP() << "running with the right to write anywhere (root): a read-only folder is seen only "
                        "by the plug-in test that runs kv_host as another user";
}

// The extension decides without regard to case: dll and kv1 files are listed, kvp files go to the
// loader, and other names, with or without an extension, are ignored.
TEST_F(FileTest, RegisterFileByExtension) {
    int loads = 0;
    m_db.RegisterFile("", "Fx.dll", "/x/Fx.dll");
    m_db.RegisterFile("Leads", "Fat_Lead.kv1", "/x/Leads/Fat_Lead.kv1");
    m_db.RegisterFile("Big", "Verb.DLL", "/x/Big/Verb.DLL");
    m_db.RegisterFile("", "notes.txt", "/x/notes.txt");
    m_db.RegisterFile("", "noext", "/x/noext");
    m_db.RegisterFile("Mods", "Echo.kvp", "/x/Mods/Echo.kvp");  // no loader: no type
    EXPECT_EQ(m_db.TypeCount(), 126);
    // Echo.kvp was registered before there was a loader and is not tried again later, so one load
    // and one new type are expected below.
    m_db.SetModuleFileLoader([&](const std::string& path, const std::string& name,
                                 const std::string& group, int32_t) {
        ++loads;
        return std::make_unique<FileType>(name, group, "ECHO", path);
    });
    m_db.RegisterFile("Mods", "Echo.Delay.KVP", "/x/Mods/Echo.Delay.KVP");
    EXPECT_EQ(loads, 1);
    ASSERT_EQ(m_db.TypeCount(), 127);
    // The type's name is the file name up to its last dot, so "Echo.Delay.KVP" gives "Echo.Delay".
    EXPECT_EQ(m_db.GetType(126)->GetStoredName(), "Echo.Delay");
    EXPECT_EQ(m_db.GetType(126)->GetMenuGroup(), "Mods");
    EXPECT_EQ(m_db.GetType(126)->GetFlags(), MTF_STRUCTURE);
    EXPECT_EQ(m_db.GetFoundFiles(),
              (std::vector<std::string>{"/Fx.dll", "Leads/Fat_Lead.kv1", "Big/Verb.DLL"}));

    m_db.RemoveFilesWithExtension("dll");  // exact: "DLL" stays
    EXPECT_EQ(m_db.GetFoundFiles(), (std::vector<std::string>{"Leads/Fat_Lead.kv1", "Big/Verb.DLL"}));
}

// Names are ordered by character code, with capitals before small letters: "A.kv1", then the
// folder "Leads", then "b.kv1". A folder's files appear at the folder's own place in that order,
// and nested folders add to the group, as in "Leads/deep/x.kv1".
TEST_F(FileTest, ScanFolderWalksSubFoldersInNameOrder) {
    TempFolder tree;
    tree.Write("b.kv1", "");
    tree.Write("A.kv1", "");
    tree.Write("notes.txt", "");
    tree.Write("Leads/Fat_Lead.KV1", "");
    tree.Write("Leads/deep/x.kv1", "");
    tree.Write("Leads/Verb.dll", "");
    fs::create_directory_symlink(tree.Path() + "Leads", tree.Path() + "Loop");  // not followed

    m_db.ScanFolder(tree.Path(), "kv1", "");
    EXPECT_EQ(m_db.GetFoundFiles(),
              (std::vector<std::string>{"/A.kv1", "Leads/Fat_Lead.KV1", "Leads/deep/x.kv1", "/b.kv1"}));
    m_db.ScanFolder(tree.Path() + "missing/", "kv1", "");  // nothing, no error
    // The count stays at four: scanning a folder that does not exist neither adds entries nor
    // clears those found before.
    EXPECT_EQ(m_db.GetFoundFiles().size(), 4u);
}

// ---- one database per library copy ----------------------------------------------

TEST(ModuleDatabase, AttachAndReleaseCountUsers) {
    // The process-wide database must not exist yet. A test that left one attached would make the
    // counts below meaningless, so the test stops here in that case.
    ASSERT_EQ(GetModuleDatabase(), nullptr);
    AttachModuleDatabase("/opt/a/");
    Module_Info_List* db = GetModuleDatabase();
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->TypeCount(), 126);
    // The library is whatever binary holds this code, so the title is computed from its path
    // instead of being written out.
    const std::string title = platform::LibraryTitle(db->GetLibraryPath());
    EXPECT_FALSE(title.empty());
    EXPECT_EQ(db->GetFileType(Module_Info_List::FT_WAV).m_folder, "/opt/a/" + title + "/");

    AttachModuleDatabase("/opt/b/");  // the first user's folders stay
    EXPECT_EQ(GetModuleDatabase(), db);
    EXPECT_EQ(db->GetFileType(Module_Info_List::FT_WAV).m_folder, "/opt/a/" + title + "/");
    // Two attaches are open, so this release just lowers the count and the database stays. The
    // second release deletes it.
    ReleaseModuleDatabase();
    EXPECT_EQ(GetModuleDatabase(), db);
    ReleaseModuleDatabase();
    EXPECT_EQ(GetModuleDatabase(), nullptr);
    ReleaseModuleDatabase();  // one too many: ignored
    EXPECT_EQ(GetModuleDatabase(), nullptr);
    // After the last release, attaching builds a new database that takes its folder from this
    // call.
    AttachModuleDatabase("/opt/c/");
    ASSERT_NE(GetModuleDatabase(), nullptr);
    EXPECT_EQ(GetModuleDatabase()->GetFileType(0).m_folder, "/opt/c/" + title + "/");
    ReleaseModuleDatabase();
    EXPECT_EQ(GetModuleDatabase(), nullptr);
}

// Hosts may create and delete plug-in instances on several threads at once.
TEST(ModuleDatabase, ConcurrentAttachAndRelease) {
    // The main thread keeps one use for the whole first part, so the count cannot reach zero and
    // the pointer must stay the same in all threads.
    AttachModuleDatabase("/opt/a/");
    Module_Info_List* held = GetModuleDatabase();
    // Four threads may write it at once. It is set to false and never back to true, so a single
    // mismatch remains visible after the join.
    std::atomic<bool> same{true};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                AttachModuleDatabase("/opt/other/");
                // The pointer is read between the thread's own attach and release, the span in
                // which the database is guaranteed to exist.
                if (GetModuleDatabase() != held) same = false;
                ReleaseModuleDatabase();
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_TRUE(same);
    EXPECT_EQ(GetModuleDatabase(), held);
    ReleaseModuleDatabase();
    EXPECT_EQ(GetModuleDatabase(), nullptr);

    // Without a holder the database comes and goes; no user ever sees a
    // deleted or half-built one.
    threads.clear();
    // Counts wrong sightings over 4 threads of 20 turns each, so 80 checks in all.
    std::atomic<int> bad{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                AttachModuleDatabase("/opt/x/");
                Module_Info_List* db = GetModuleDatabase();
                // A database seen before it was filled would have fewer than the 126 built-in
                // types.
                if (db == nullptr || db->TypeCount() != 126) ++bad;
                ReleaseModuleDatabase();
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(bad.load(), 0);
    // Each attach was matched by one release, so the count is back at zero and nothing is left for
    // other tests.
    EXPECT_EQ(GetModuleDatabase(), nullptr);
}

}  // namespace
}  // namespace kv
