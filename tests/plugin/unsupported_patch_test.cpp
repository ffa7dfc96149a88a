// A patch that needs a module this build has not got is refused, naming the
// module, instead of being called damaged: a stored class of the document
// format that this build lacks, or a module read whole whose unit class is
// not built in yet. A class that no version writes still reads as damage,
// and a patch of built classes loads as before.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "document/model/document_classes.h"
#include "engine/registry/module_info_list.h"
#include "engine/registry/module_type_table.h"
#include "platform/messages/message_sink.h"
#include "tests/plugin/vst_effect_fixture.h"

namespace kv {
namespace {

using test::Bytes;
using test::BuiltIn;
using test::PluginFolder;
using test::PluginPatch;

// A module stored under a class name of the test's choice, with the plain
// module record: what a document written by a build that has that class
// holds.
class StoredAs : public CUG {
public:
    StoredAs(Module_Info* type, std::string class_name)
        : CUG(type), m_class_name(std::move(class_name)), m_class{m_class_name, 1, false, nullptr, &CUG::s_class} {}
    const RuntimeClass* GetRuntimeClass() const override { return &m_class; }

private:
    const std::string m_class_name;  // the class's name views this copy
    RuntimeClass m_class;
};

// The document classes the built-in type table names that this build does
// not store yet, each with the names of the types made of it. The set
// shrinks as module types are built, so the tests pick from it.
std::map<std::string, std::vector<std::string>> MissingClasses() {
    std::map<std::string, std::vector<std::string>> missing;
    const module_type_entry* table = BuiltInTypeTable();
    for (int32_t i = 0; i < kBuiltInTypeCount; ++i) {
        const module_type_entry& row = table[i];
        if (row.doc_class && *row.doc_class && !DocumentFileClasses().Find(row.doc_class))
            missing[row.doc_class].push_back(row.name);
    }
    return missing;
}

// A missing class made of exactly one type ("" and "" when none is left):
// a document holding it is refused naming that type.
std::pair<std::string, std::string> MissingClassOfOneType() {
    for (const auto& [name, types] : MissingClasses())
        if (types.size() == 1) return {name, types.front()};
    return {};
}

class UnsupportedPatch : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AttachModuleDatabase("/tmp/kv-vst-unsupported-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    // Through audio and MIDI, plus the given module (null: none).
    static Bytes PatchWith(CUG* module, bool disabled = false) {
        PluginPatch patch("Patch");
        patch.AddAudioThrough(2);
        patch.AddMidiThrough();
        if (module) {
            patch.Place(module, "Extra");
            if (disabled) module->ToggleDisabled();
        }
        return patch.Write();
    }

    // A built-in type whose document objects this build makes but whose
    // unit class it has not got yet; null once every such class is built.
    static Module_Info* TypeWithoutUnit() {
        Module_Info_List* database = GetModuleDatabase();
        for (int32_t i = 0; database && i < database->BuiltInCount(); ++i) {
            Module_Info* type = database->GetType(i);
            if (!type->HasUnitCreator() || type->MakesUnits()) continue;
            std::unique_ptr<CDocOb> made(type->CreateDocObject());
            if (dynamic_cast<CUG*>(made.get()) && !dynamic_cast<CContainer*>(made.get())) return type;
        }
        return nullptr;
    }

    // Loads the copy's document the way the plug-in does; the messages shown.
    std::vector<std::string> LoadMessages(const std::string& name, const Bytes& document, bool& loaded) {
        const std::string path = folder.Install(name, document);
        platform::MessageRecorder messages;
        CKorvaneDocVST doc(nullptr);
        loaded = doc.LoadPluginDocument(path);
        EXPECT_EQ(loaded, doc.GetRoot() != nullptr);
        for (const auto& m : messages.Messages()) EXPECT_EQ(m.icon, platform::MsgIcon::Warning);
        return messages.Texts();
    }

    static std::string Unsupported(const std::string& title, const std::string& subject, const std::string& path) {
        return title + ": Can't load plugin data, it uses \"" + subject +
               "\", which this version does not support. (" + platform::DataFilePathFor(path) + ")";
    }

    PluginFolder folder;
};

TEST_F(UnsupportedPatch, AStoredClassThisBuildLacksIsNamedAndUnknownOnesAreDamage) {
    struct Case {
        std::string name;
        CUG* module;
        std::string subject;  // empty: the document reads as damaged
    };
    std::vector<Case> cases;
    // A class of one module type names the type; a class of several types
    // names itself.
    const auto [one_class, one_type] = MissingClassOfOneType();
    if (!one_class.empty()) cases.push_back({"One", new StoredAs(BuiltIn(one_type), one_class), one_type});
    for (const auto& [name, types] : MissingClasses()) {
        if (types.size() < 2) continue;
        cases.push_back({"Many", new StoredAs(BuiltIn(types.front()), name), name});
        break;
    }
    // Once every document class of the type table is built in, only the
    // unknown class is left to check; it still reads as damage.
    cases.push_back({"Foo", new StoredAs(BuiltIn("VCA"), "CFooBar"), ""});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool loaded = true;
        const std::vector<std::string> texts = LoadMessages(c.name, PatchWith(c.module), loaded);
        EXPECT_FALSE(loaded);
        const std::string path = folder.File(c.name + ".so");
        const std::string expected =
            !c.subject.empty() ? Unsupported(c.name, c.subject, path)
                               : c.name + ": Can't load plugin data, the file is damaged or incomplete. (" +
                                     platform::DataFilePathFor(path) + ")";
        EXPECT_EQ(texts, std::vector<std::string>{expected});
    }
}

TEST_F(UnsupportedPatch, AnEnabledModuleWhoseUnitIsNotBuiltInIsNamed) {
    Module_Info* type = TypeWithoutUnit();
    if (!type) GTEST_SKIP() << "every built-in module type makes its unit";
    SCOPED_TRACE(type->GetName());
    bool loaded = true;
    EXPECT_EQ(LoadMessages("Lacks", PatchWith(new CUG(type)), loaded),
              std::vector<std::string>{Unsupported("Lacks", type->GetName(), folder.File("Lacks.so"))});
    EXPECT_FALSE(loaded);

    // Inside a sub-container as well.
    {
        PluginPatch patch("Nested");
        auto* inner = static_cast<CContainer*>(patch.Place(
            static_cast<CUG*>(CContainer::CreateForModuleType(BuiltIn("Container"))), "Inner"));
        patch.Place(new CUG(type), "Deep", inner);
        EXPECT_EQ(LoadMessages("Nested", patch.Write(), loaded),
                  std::vector<std::string>{Unsupported("Nested", type->GetName(), folder.File("Nested.so"))});
        EXPECT_FALSE(loaded);
    }

    // A disabled one never runs: the patch loads.
    EXPECT_TRUE(LoadMessages("Off", PatchWith(new CUG(type), true), loaded).empty());
    EXPECT_TRUE(loaded);
}

TEST_F(UnsupportedPatch, APatchOfBuiltModulesStillLoadsAndPlays) {
    bool loaded = false;
    EXPECT_TRUE(LoadMessages("Whole", PatchWith(nullptr), loaded).empty());
    EXPECT_TRUE(loaded);

    // The real plug-in: refused for a class this build lacks, loaded without it.
    const auto [one_class, one_type] = MissingClassOfOneType();
    if (!one_class.empty()) {
        const std::string path = folder.Install("Lacking", PatchWith(new StoredAs(BuiltIn(one_type), one_class)));
        vst2::VstPluginHost refused;
        EXPECT_FALSE(refused.Load(path));
        const test::ProcessResult info = test::RunProcess({KV_HOST_PATH, "info", path});
        EXPECT_EQ(info.exit_code, 1);
        EXPECT_NE(info.err.find(Unsupported("Lacking", one_type, path)), std::string::npos) << info.err;
    }
    vst2::VstPluginHost host;
    test::OpenPlugin(host, folder.Install("Whole", PatchWith(nullptr)));
    EXPECT_EQ(host.NumInputs(), 2);
}

}  // namespace
}  // namespace kv
