// A patch that needs a module this build has not got is refused, naming the
// module, instead of being called damaged: a stored class of the document
// format that this build lacks, or a module read whole whose unit class is
// not built in yet. A class that no version writes still reads as damage,
// and a patch of built classes loads as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/model/document_classes.h"
#include "engine/registry/module_info_list.h"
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
template <const RuntimeClass* Class>
class StoredAs : public CUG {
public:
    using CUG::CUG;
    const RuntimeClass* GetRuntimeClass() const override { return Class; }
};

constexpr RuntimeClass kFeedbackDelayClass{"CFeedbackDelay", 1, false, nullptr, &CUG::s_class};
constexpr RuntimeClass kMonitorClass{"Ctl_tty", 1, false, nullptr, &CUG::s_class};
constexpr RuntimeClass kForeignClass{"CFooBar", 1, false, nullptr, &CUG::s_class};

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
    if (DocumentFileClasses().Find("CFeedbackDelay") || DocumentFileClasses().Find("Ctl_tty"))
        GTEST_SKIP() << "the feedback delay and monitor classes are built in now: pick classes still missing";
    struct Case {
        const char* name;
        CUG* module;
        const char* subject;  // null: the document reads as damaged
    };
    const Case cases[] = {
        // A class of one module type names the type.
        {"Delay", new StoredAs<&kFeedbackDelayClass>(BuiltIn("Feedback Delay")), "Feedback Delay"},
        // A class of two types ("Monitor", "MIDI Monitor") names itself.
        {"Tty", new StoredAs<&kMonitorClass>(BuiltIn("Monitor")), "Ctl_tty"},
        {"Foo", new StoredAs<&kForeignClass>(BuiltIn("VCA")), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool loaded = true;
        const std::vector<std::string> texts = LoadMessages(c.name, PatchWith(c.module), loaded);
        EXPECT_FALSE(loaded);
        const std::string path = folder.File(std::string(c.name) + ".so");
        const std::string expected =
            c.subject ? Unsupported(c.name, c.subject, path)
                      : std::string(c.name) + ": Can't load plugin data, the file is damaged or incomplete. (" +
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

    // The real plug-in: refused for the feedback delay class, loaded without it.
    if (!DocumentFileClasses().Find("CFeedbackDelay")) {
        const std::string path =
            folder.Install("Delay", PatchWith(new StoredAs<&kFeedbackDelayClass>(BuiltIn("Feedback Delay"))));
        vst2::VstPluginHost refused;
        EXPECT_FALSE(refused.Load(path));
        const test::ProcessResult info = test::RunProcess({KV_HOST_PATH, "info", path});
        EXPECT_EQ(info.exit_code, 1);
        EXPECT_NE(info.err.find(Unsupported("Delay", "Feedback Delay", path)), std::string::npos) << info.err;
    }
    vst2::VstPluginHost host;
    test::OpenPlugin(host, folder.Install("Whole", PatchWith(nullptr)));
    EXPECT_EQ(host.NumInputs(), 2);
}

}  // namespace
}  // namespace kv
