// Module types made from classic module files: loading, binding through
// `main`, the query of name, id, about text, flags and pins, the refusals and
// their exact messages, requests made from inside `main`, reload, and
// registration through the module database.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/registry/module_info_list.h"
#include "platform/messages/message_sink.h"
#include "tests/plugins/host/host_test_support.h"

using namespace kv;
using namespace kv::test;

namespace {

// The text dlopen itself gives for a file it cannot load.
std::string DlopenError(const std::string& path) {
    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle) {
        dlclose(handle);
        return "";
    }
    const char* error = dlerror();
    return error ? error : "";
}

std::unique_ptr<Module_Info_Plugin> MakeType(const std::string& path, const std::string& name = "File Name") {
    return std::make_unique<Module_Info_Plugin>(path, name, "Group", MTF_STRUCTURE, "", 126);
}

std::string LoadMessage(const std::string& reason, const std::string& path) {
    return "Can't load KV Plugin(" + reason + "). (" + path + ").";
}

}  // namespace

// Every way a file can fail to become a working type, and one that works in
// the other byte order. A failed file still makes a type named after the
// file, with no id and no pins; binding failures show nothing, load and
// `main` failures show their exact texts; no unit stays listed.
TEST(ModuleInfoPlugin, RefusalsKeepAPinlessTypeWithTheExactMessages) {
    TempFolder folder;
    const std::string missing = folder.Path() + "Gone.kvp";
    const std::string windows = folder.Write("Old.kvp", WindowsDllBytes());
    struct Case {
        const char* what;
        std::string path;
        std::string name, id;
        size_t pins;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"wrong magic", KVTEST_BADMAGIC_PATH, "File Name", "", 0, {}},
        {"null record", KVTEST_NULLRECORD_PATH, "File Name", "", 0, {}},
        {"no main", KVTEST_NOMAIN_PATH, "File Name", "", 0,
         {std::string("Can't load KV Plugin. (dosn't export 'main()' function). (") + KVTEST_NOMAIN_PATH + ")."}},
        {"missing file", missing, "File Name", "", 0, {LoadMessage(DlopenError(missing), missing)}},
        {"Windows DLL", windows, "File Name", "", 0,
         {LoadMessage(windows + ": a Windows DLL, not a Linux shared object", windows)}},
        {"swapped magic", KVTEST_SWAPPEDMAGIC_PATH, "KvTest Module", "kvtest module swappedmagic", 2, {}},
    };
    for (const Case& c : cases) {
        platform::MessageRecorder messages;
        const size_t listed = Plugin_Wrapper_List2::Count();
        auto type = MakeType(c.path);
        EXPECT_EQ(type->GetStoredName(), c.name) << c.what;
        EXPECT_EQ(type->GetId(), c.id) << c.what;
        EXPECT_EQ(type->GetPins().size(), c.pins) << c.what;
        EXPECT_EQ(messages.Texts(), c.messages) << c.what;
        EXPECT_EQ(type->GetMenuGroup(), "Group") << c.what;
        EXPECT_EQ(type->GetFlags(), MTF_STRUCTURE) << c.what;
        EXPECT_FALSE(type->IsLoaded()) << c.what;  // the query frees the library
        EXPECT_EQ(Plugin_Wrapper_List2::Count(), listed) << c.what;
        std::unique_ptr<ug_base> unit(type->CreateUnit());
        EXPECT_EQ(unit == nullptr, c.pins == 0) << c.what;
        if (unit) {
            EXPECT_TRUE(Plugin_Wrapper_List2::Contains(static_cast<ug_plugin*>(unit.get()))) << c.what;
            unit->Close();
            unit.reset();
        }
        EXPECT_EQ(Plugin_Wrapper_List2::Count(), listed) << c.what;
    }
}

TEST(ModuleInfoPlugin, EarlierInterfaceIsNamedAndIdentifiedByText) {
    auto type = MakeType(KVTEST_EARLIER_PATH);
    EXPECT_EQ(type->GetStoredName(), "KvTest Earlier");
    EXPECT_EQ(type->GetId(), "kvtest earlier interface");
    EXPECT_EQ(type->GetAbout(), "kvtest earlier interface");
    EXPECT_EQ(type->GetPins().size(), 2u);
}

TEST(ModuleInfoPlugin, PinListingStopsAtTheLimit) {
    auto type = MakeType(KVTEST_ENDLESSPINS_PATH);
    EXPECT_EQ(type->GetPins().size(), static_cast<size_t>(kMaxModulePins));
    EXPECT_EQ(type->GetPins().back().GetName(), "More");
}

TEST(ModuleInfoPlugin, PropertiesFlagsStartEveryUnit) {
    JournalLibrary journal;
    ASSERT_TRUE(journal.Ok());
    journal.Config().unit_flags = UGF_NEVER_SLEEP | UGF_VOICE_AWAKE;
    auto type = MakeType(KVTEST_JOURNAL_PATH);
    EXPECT_EQ(type->GetStoredName(), "Journal");
    EXPECT_EQ(type->GetAbout(), "Records what the engine sends");
    EXPECT_EQ(type->GetUnitFlags(), UGF_NEVER_SLEEP | UGF_VOICE_AWAKE);
    std::unique_ptr<ug_base> unit(type->CreateUnit());
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->m_flags, UGF_NEVER_SLEEP | UGF_VOICE_AWAKE);
    EXPECT_TRUE(type->IsLoaded());  // kept for the units from now on
    unit->Close();
}

// The query instance is bound and asked, never opened nor closed: a module
// may free in its close what only its open built. Its object stays with the
// library (which frees it on unload), and it no longer reaches the unit that
// asked it, which is gone.
TEST(ModuleInfoPlugin, QueryInstanceIsNeitherOpenedNorClosed) {
    JournalLibrary journal;
    ASSERT_TRUE(journal.Ok());
    const int32_t live = journal.LiveInstances();
    auto type = MakeType(KVTEST_JOURNAL_PATH);
    const std::vector<kvtest_journal::Entry> all = journal.All();
    ASSERT_FALSE(all.empty());
    ASSERT_EQ(all.front().kind, kvtest_journal::ENTRY_MAIN);
    const std::vector<kvtest_journal::Entry> entries = journal.Of(all.front().record);
    EXPECT_EQ(entries.size(), all.size());  // one instance only
    std::vector<int32_t> opcodes;
    for (const auto& e : entries)
        if (e.kind == kvtest_journal::ENTRY_DISPATCH && e.opcode != MOD_GET_PIN_PROPERTIES) opcodes.push_back(e.opcode);
    EXPECT_EQ(opcodes, (std::vector<int32_t>{MOD_GET_MODULE_PROPERTIES}));
    EXPECT_EQ(type->GetPins().size(), static_cast<size_t>(kvtest_journal::PIN_COUNT));
    EXPECT_EQ(journal.LiveInstances(), live + 1);

    auto* record = static_cast<module_record*>(const_cast<void*>(all.front().record));
    EXPECT_EQ(record->host_ptr, nullptr);
    EXPECT_EQ(Plugin_HostCallback(record, HOST_GET_PIN_COUNT, 0, 0, nullptr, 0.0f), 0);
}

// A module that frees in its close what its open built (and ends the
// process when closed unopened) becomes a type like any other.
TEST(ModuleInfoPluginDeathTest, AModuleClosedOnlyAfterItsOpenSurvivesTheQuery) {
    EXPECT_EXIT(
        {
            auto type = MakeType(KVTEST_CLOSENEEDSOPEN_PATH);
            std::exit(type->GetPins().size() == 2 && type->GetId() == "kvtest module closeneedsopen" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A request made from inside `main`, while the record's host pointer is
// still null, is answered by the unit being bound, with that unit's values.
TEST(ModuleInfoPlugin, RequestsFromInsideMainReachTheUnitBeingBound) {
    {
        // The stock fixture asks clock, pin count and an unknown opcode.
        auto type = MakeType(KVTEST_MAINHOST_PATH);
        EXPECT_EQ(type->GetAbout(), "main asked: clock=0 pins=0 unknown=0");
    }
    JournalLibrary journal;
    ASSERT_TRUE(journal.Ok());
    auto type = MakeType(KVTEST_JOURNAL_PATH);
    ASSERT_TRUE(type->LoadModuleFile());
    struct Case {
        int32_t opcode;
        uint32_t unit_clock;
        intptr_t answer;
    };
    // Only a unit answers 1 to HOST_SLEEP and its own clock to the clock
    // request; nobody answers anything to an unknown opcode.
    const Case cases[] = {{HOST_GET_SAMPLE_CLOCK, 777, 777}, {HOST_SLEEP, 0, 1}, {HOST_GET_PIN_COUNT, 5, 0}, {11, 5, 0}};
    for (const Case& c : cases) {
        journal.Config().main_host_opcode = c.opcode;
        ug_plugin unit;
        unit.m_clock = c.unit_clock;
        ASSERT_TRUE(type->BindInstance(&unit));
        EXPECT_EQ(VariablesOf(&unit).main_host_answer, c.answer) << c.opcode;
        EXPECT_EQ(unit.m_module_record->host_ptr, &unit);
        unit.Close();
    }
    // Outside `main` a request without a bound record reaches nobody.
    EXPECT_EQ(Plugin_HostCallback(nullptr, HOST_SLEEP, 0, 0, nullptr, 0.0f), 0);
}

// A unit that re-enters binding from a request inside `main` (the inner unit
// binds, the outer one is refused): the refused unit leaves the list, the
// inner one keeps its place.
namespace {
class ReentrantUnit : public ug_plugin {
public:
    ReentrantUnit(Module_Info_Plugin* type, JournalLibrary* journal, ug_plugin* inner)
        : m_type(type), m_journal(journal), m_inner(inner) {}
    intptr_t OnHostCallback(int32_t opcode, int32_t index, intptr_t value, void* pointer, float opt) override {
        if (!m_done) {
            m_done = true;
            m_journal->Config().bad_magic = 0;
            m_journal->Config().main_host_opcode = -1;
            m_inner_bound = m_type->BindInstance(m_inner);
        }
        return ug_plugin::OnHostCallback(opcode, index, value, pointer, opt);
    }
    Module_Info_Plugin* m_type;
    JournalLibrary* m_journal;
    ug_plugin* m_inner;
    bool m_done = false;
    bool m_inner_bound = false;
};
}  // namespace

TEST(ModuleInfoPlugin, FailedBindingRemovesItsOwnUnit) {
    JournalLibrary journal;
    ASSERT_TRUE(journal.Ok());
    auto type = MakeType(KVTEST_JOURNAL_PATH);
    ASSERT_TRUE(type->LoadModuleFile());
    ug_plugin inner;
    ReentrantUnit outer(type.get(), &journal, &inner);
    journal.Config().bad_magic = 1;
    journal.Config().main_host_opcode = HOST_GET_SAMPLE_CLOCK;
    const size_t listed = Plugin_Wrapper_List2::Count();

    EXPECT_FALSE(type->BindInstance(&outer));
    EXPECT_TRUE(outer.m_done);
    EXPECT_TRUE(outer.m_inner_bound);
    EXPECT_FALSE(Plugin_Wrapper_List2::Contains(&outer));
    EXPECT_EQ(outer.m_module_record, nullptr);
    EXPECT_EQ(outer.m_module_type, nullptr);
    EXPECT_TRUE(Plugin_Wrapper_List2::Contains(&inner));
    EXPECT_EQ(Plugin_Wrapper_List2::Count(), listed + 1);
    EXPECT_EQ(inner.m_module_record->host_ptr, &inner);
    inner.Close();
}

TEST(ModuleInfoPlugin, ReloadOfAVanishedFileKeepsNameAndIdAndDropsThePins) {
    TempFolder folder;
    const std::string path = folder.Copy(KV_ZINTONE_PATH, "Zin.kvp");
    auto type = MakeType(path, "Zin");
    ASSERT_EQ(type->GetPins().size(), 3u);
    fs::remove(path);

    platform::MessageRecorder messages;
    type->Reload();
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{LoadMessage(DlopenError(path), path)});
    EXPECT_TRUE(type->GetPins().empty());
    EXPECT_EQ(type->GetStoredName(), "Zintone");
    EXPECT_EQ(type->GetId(), "zrmaker Zintone v 1.0");
}

// The database that the plug-in attaches makes "kvp" files classic module
// types, whether found on disk or extracted from the document.
TEST(ModuleInfoPlugin, DatabaseRegistersModuleFiles) {
    TempFolder base;
    const std::string path = base.Copy(KV_ZINTONE_PATH, "zintone.kvp");
    AttachModuleDatabase(base.Path());
    Module_Info_List* db = GetModuleDatabase();
    ASSERT_NE(db, nullptr);
    const int32_t count = db->TypeCount();
    db->RegisterFile("Oscillators", "zintone.kvp", path);
    ASSERT_EQ(db->TypeCount(), count + 1);
    Module_Info* type = db->FindById("zrmaker Zintone v 1.0");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->GetTypeIndex(), count);
    EXPECT_EQ(type->GetMenuGroup(), "Oscillators");
    EXPECT_EQ(type->GetPins().size(), 3u);
    EXPECT_EQ(db->FindByName("Zintone"), count);
    ReleaseModuleDatabase();
}

namespace {
class EmbeddedBytes : public EmbeddedFile {
public:
    EmbeddedBytes(std::string name, std::string bytes) : m_name(std::move(name)), m_bytes(bytes.begin(), bytes.end()) {}
    const std::string& GetName() const override { return m_name; }
    std::span<const uint8_t> GetBytes() const override { return m_bytes; }
    std::string Extract(const std::string& folder, fs::file_time_type) override {
        const std::string path = folder + m_name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(m_bytes.data()), static_cast<std::streamsize>(m_bytes.size()));
        return path;
    }

private:
    std::string m_name;
    std::vector<uint8_t> m_bytes;
};
}  // namespace

// A document carries a module file of this system and one made for Windows:
// the first becomes a working type, the second a pinless type with the load
// message, as a missing file would.
TEST(ModuleInfoPlugin, EmbeddedModuleFilesBecomeTypes) {
    TempFolder base;
    const std::string library = base.Write("Synth.so", "library");
    Module_Info_List db;
    db.Init(base.Path(), library);
    db.SetModuleFileLoader(Module_Info_Plugin::FileLoader());
    std::vector<std::unique_ptr<EmbeddedFile>> files;
    files.push_back(std::make_unique<EmbeddedBytes>("Zintone.kvp", ReadFile(KV_ZINTONE_PATH)));
    files.push_back(std::make_unique<EmbeddedBytes>("Old.kvp", WindowsDllBytes()));

    platform::MessageRecorder messages;
    db.ExtractEmbeddedPlugins(files);
    const std::string old_path = base.Path() + "Synth/Old.kvp";
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{LoadMessage(old_path + ": a Windows DLL, not a Linux shared object", old_path)});

    Module_Info* zintone = db.FindById("zrmaker Zintone v 1.0");
    ASSERT_NE(zintone, nullptr);
    std::unique_ptr<ug_base> unit(zintone->CreateUnit());
    ASSERT_NE(unit, nullptr);
    unit->Close();

    const int32_t old = db.FindByName("Old");
    ASSERT_GE(old, 0);
    EXPECT_EQ(db.GetType(old)->GetId(), "");
    EXPECT_TRUE(db.GetType(old)->GetPins().empty());
}
