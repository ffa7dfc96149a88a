// Modules served by module files in documents (CPlugin): written and read
// back with the module file registered and without it, the "Reload DLL"
// feature, and the module database's rules for module-file ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/archive/archive.h"
#include "document/containers/container.h"
#include "document/file/korvane_doc_base.h"
#include "document/modules/cplugin.h"
#include "document/modules/plug2.h"
#include "engine/module_host/module_info_plugin.h"
#include "engine/registry/module_info_list.h"
#include "platform/messages/message_sink.h"
#include "tests/document/support/test_document_context.h"
#include "tests/plugin/vst_effect_fixture.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

constexpr const char* kRampletId = "zrmaker Ramplet2 module";

class CPluginDocuments : public ::testing::Test {
protected:
    void SetUp() override { m_module_path = m_dir.File("Ramplet.kvp"); fs::copy_file(KV_RAMPLET_PATH, m_module_path); }
    void TearDown() override { Detach(); }

    // A fresh module database, with the module file registered or not.
    Module_Info* Attach(bool with_module) {
        Detach();
        AttachModuleDatabase(m_dir.File("database" + std::to_string(m_next++) + "/"));
        m_attached = true;
        if (!with_module) return nullptr;
        Module_Info_List* database = GetModuleDatabase();
        database->RegisterFile("", "Ramplet.kvp", m_module_path);
        return database->GetType(database->FindByName("Ramplet"));
    }
    void Detach() {
        if (m_attached) ReleaseModuleDatabase();
        m_attached = false;
    }

    // The patch: the module named "Env" with its "Rate" at 3 V.
    Bytes WritePatch(Module_Info* type) {
        test::PluginPatch patch("Doc");
        CDocOb* made = type->CreateDocObject();
        auto* module = dynamic_cast<CPlugin*>(made);
        EXPECT_NE(module, nullptr);
        if (!module) {
            delete made;
            return {};
        }
        patch.Place(module, "Env");
        test::PlugOf(module, "Rate")->SetValueText("3");
        return patch.Write();
    }

    // Reads a document; its "Env" module (null when there is none).
    CPlugin* Read(const Bytes& bytes) {
        m_doc = std::make_unique<CKorvaneDocVST>(nullptr);
        Archive ar(bytes, DocumentFileClasses());
        EXPECT_TRUE(m_doc->ReadDocument(ar, false));
        return FindModule(m_doc->GetRoot(), "Env");
    }
    static CPlugin* FindModule(CContainer* container, const std::string& name) {
        if (!container) return nullptr;
        for (CDocOb* child : container->GetChildren()) {
            if (child->GetName() == name) return dynamic_cast<CPlugin*>(child);
            if (auto* inner = dynamic_cast<CContainer*>(child))
                if (CPlugin* found = FindModule(inner, name)) return found;
        }
        return nullptr;
    }

    test::TempDir m_dir{"kv-cplugin-"};
    std::string m_module_path;
    std::unique_ptr<CKorvaneDocVST> m_doc;  // goes before the database
    bool m_attached = false;
    int m_next = 0;
};

TEST_F(CPluginDocuments, WithTheModuleFileTheModuleReadsBackWithItsTypeAndId) {
    Module_Info* type = Attach(true);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->GetId(), kRampletId);
    const Bytes bytes = WritePatch(type);
    platform::MessageRecorder messages;
    CPlugin* module = Read(bytes);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->GetType(), type);
    EXPECT_EQ(module->GetPluginId(), kRampletId);
    EXPECT_FALSE(module->IsDisabled());
    EXPECT_EQ(test::PlugOf(module, "Rate")->GetValueText(), "3");
    EXPECT_TRUE(messages.Texts().empty());
    // Saved again: the record holds the same id.
    const Bytes again = m_doc->WriteDocumentBytes();
    const std::string id = kRampletId;
    EXPECT_NE(std::search(again.begin(), again.end(), id.begin(), id.end()), again.end());
    EXPECT_EQ(Read(again)->GetType(), type);
}

TEST_F(CPluginDocuments, WithoutTheModuleFileTheModuleWaitsAsAPlaceholderAndComesBack) {
    const Bytes written = WritePatch(Attach(true));
    Attach(false);
    Bytes saved;
    {
        platform::MessageRecorder messages;
        CPlugin* module = Read(written);
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Can't load KV Plugin. >" + std::string(kRampletId)});
        EXPECT_EQ(module->GetType(), FindBuiltInType("Plugin"));
        EXPECT_TRUE(module->IsDisabled());
        EXPECT_FALSE(module->GetDisabledFlag());
        EXPECT_EQ(module->GetPluginId(), kRampletId);
        EXPECT_EQ(module->CreateUnitGenerator(), nullptr);
        // The plugs stay as stored (the placeholder type knows no pin names).
        ASSERT_EQ(module->PlugCount(), 10);
        EXPECT_EQ(module->GetPlug(3)->GetValueText(), "3");
        saved = m_doc->WriteDocumentBytes();
        m_doc.reset();
    }
    Module_Info* type = Attach(true);
    platform::MessageRecorder messages;
    CPlugin* module = Read(saved);
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(messages.Texts().empty());
    EXPECT_EQ(module->GetType(), type);
    EXPECT_FALSE(module->IsDisabled());
    EXPECT_EQ(test::PlugOf(module, "Rate")->GetValueText(), "3");
}

// The application stand-in notes what the type's id is when the sound
// starts again.
class ReloadApp : public test::TestApplication {
public:
    void StartSound() override {
        TestApplication::StartSound();
        m_id_at_start = m_type ? m_type->GetId() : "";
    }
    Module_Info* m_type = nullptr;
    std::string m_id_at_start;
};

class ChildChanges : public Notifiable {
public:
    void OnNotify(Notifier*, int code, intptr_t data) override {
        if (code == NC_CHILD_CHANGED) m_changed.push_back(data);
    }
    std::vector<intptr_t> m_changed;
};

// "Reload DLL" while the sound runs: stop, the module file loaded again
// (here replaced on disk, so its module answers anew), start; the container
// hears of the change.
TEST_F(CPluginDocuments, ReloadDllReloadsTheModuleFileWithTheSoundStoppedAroundIt) {
    Module_Info* type = Attach(true);
    ASSERT_NE(type, nullptr);
    ReloadApp app;
    app.m_type = type;
    app.m_running = true;
    CKorvaneDocVST doc(&app);
    ASSERT_TRUE(doc.NewDocument());
    auto* module = dynamic_cast<CPlugin*>(type->CreateDocObject());
    ASSERT_NE(module, nullptr);
    doc.GetRoot()->AddChild(module);
    ChildChanges changes;
    doc.GetRoot()->AddNotifiable(&changes);

    std::string name;
    generic_feature* feature = nullptr;
    EXPECT_FALSE(module->GetFeature(1, name, feature));
    ASSERT_TRUE(module->GetFeature(0, name, feature));
    EXPECT_EQ(name, "Reload DLL");
    event_trigger_control button;
    ASSERT_TRUE(button.Bind(feature));

    fs::copy_file(KV_UNISON_PATH, m_module_path, fs::copy_options::overwrite_existing);
    button.Trigger();
    EXPECT_EQ(app.m_calls, (std::vector<std::string>{"stop", "start"}));
    EXPECT_EQ(app.m_id_at_start, "Midi_Unison_QX2003aPUB");
    EXPECT_EQ(changes.m_changed, std::vector<intptr_t>{reinterpret_cast<intptr_t>(static_cast<CDocOb*>(module))});

    // Stopped sound stays stopped.
    app.m_running = false;
    app.m_calls.clear();
    button.Trigger();
    EXPECT_TRUE(app.m_calls.empty());
    doc.GetRoot()->RemoveNotifiable(&changes);
}

TEST_F(CPluginDocuments, TheReloadFeatureUnbindsItsButtonWhenTheModuleGoes) {
    Module_Info* type = Attach(true);
    ASSERT_NE(type, nullptr);
    auto* module = dynamic_cast<CPlugin*>(type->CreateDocObject());
    ASSERT_NE(module, nullptr);
    generic_feature* feature = nullptr;
    ASSERT_TRUE(module->GetFeature(0, feature));
    event_trigger_control button;
    ASSERT_TRUE(button.Bind(feature));
    delete module;
    EXPECT_EQ(button.GetFeature(), nullptr);
    button.Trigger();  // nothing left to fire
}

// A module file claiming a built-in id would replace that built-in type in
// every document read: it is refused with one message naming the file. A
// module file that cannot be loaded has the id "", which finds no type.
TEST_F(CPluginDocuments, ModuleFilesWithABuiltInIdOrNoIdFindNoDocumentModule) {
    Attach(false);
    Module_Info_List* database = GetModuleDatabase();
    const int32_t before = database->TypeCount();
    const std::string impostor = m_dir.File("Impostor.kvp");
    fs::copy_file(KVTEST_BUILTIN_ID_PATH, impostor);
    {
        platform::MessageRecorder messages;
        database->RegisterFile("", "Impostor.kvp", impostor);
        ASSERT_EQ(messages.Texts().size(), 1u);
        EXPECT_NE(messages.Texts()[0].find(impostor), std::string::npos) << messages.Texts()[0];
    }
    EXPECT_EQ(database->TypeCount(), before);
    EXPECT_EQ(database->FindById("BI5"), database->GetType(5));

    const std::string broken = m_dir.File("Broken.kvp");
    ASSERT_TRUE(test::WriteText(broken, "not a library"));
    {
        platform::MessageRecorder messages;
        database->RegisterFile("", "Broken.kvp", broken);
    }
    ASSERT_EQ(database->TypeCount(), before + 1);
    EXPECT_EQ(database->GetType(before)->GetId(), "");
    EXPECT_EQ(database->FindById(""), nullptr);
}

}  // namespace
}  // namespace kv
