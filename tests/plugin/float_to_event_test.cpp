// A "Float to Event" binding drives a module plug-in's "Reload DLL": the
// button's press does nothing, its release reloads the module file once,
// with the sound stopped around it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/containers/container.h"
#include "document/file/korvane_doc_base.h"
#include "document/modules/cplugin.h"
#include "engine/registry/module_info_list.h"
#include "parameters/control_float_normalised.h"
#include "parameters/control_mapper_base.h"
#include "tests/document/support/test_document_context.h"
#include "tests/plugin/vst_effect_fixture.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// Notes the type's id each time the sound starts again.
class StartRecorder : public test::TestApplication {
public:
    void StartSound() override {
        TestApplication::StartSound();
        m_ids_at_start.push_back(m_type ? m_type->GetId() : "");
    }
    Module_Info* m_type = nullptr;
    std::vector<std::string> m_ids_at_start;
};

TEST(FloatToEvent, AButtonReleaseReloadsZintoneOnce) {
    test::TempDir dir("kv-float-to-event-");
    const std::string module_path = dir.File("Zintone.kvp");
    fs::copy_file(KV_ZINTONE_PATH, module_path);
    AttachModuleDatabase(dir.File("database/"));
    Module_Info_List* database = GetModuleDatabase();
    database->RegisterFile("", "Zintone.kvp", module_path);
    Module_Info* type = database->GetType(database->FindByName("Zintone"));
    ASSERT_NE(type, nullptr);
    ASSERT_EQ(type->GetId(), "zrmaker Zintone v 1.0");
    {
        StartRecorder app;
        app.m_type = type;
        app.m_running = true;
        CKorvaneDocVST doc(&app);
        ASSERT_TRUE(doc.NewDocument());
        auto* module = dynamic_cast<CPlugin*>(type->CreateDocObject());
        ASSERT_NE(module, nullptr);
        doc.GetRoot()->AddChild(module);

        generic_feature* reload = nullptr;
        ASSERT_TRUE(module->GetFeature(0, reload));
        // The button's value side, bound as a free control binds it.
        auto* button = new control_float_normalised;
        ASSERT_TRUE(ApplyBinding(reload, button, MAPPER_FLOAT_TO_EVENT));
        ASSERT_EQ(reload->GetControls().size(), 1u);  // the mapper's trigger

        button->SetValue(1.0f);  // press
        EXPECT_TRUE(app.m_calls.empty());
        // A different module file from now on: only a reload reads it.
        fs::copy_file(KV_UNISON_PATH, module_path, fs::copy_options::overwrite_existing);
        button->SetValue(0.0f);  // release
        EXPECT_EQ(app.m_calls, (std::vector<std::string>{"stop", "start"}));
        EXPECT_EQ(app.m_ids_at_start, std::vector<std::string>{"Midi_Unison_QX2003aPUB"});
        button->SetValue(0.0f);  // still released: nothing more
        EXPECT_EQ(app.m_calls.size(), 2u);

        // The button goes: its mapper goes with it and the event lists
        // nothing.
        delete button;
        EXPECT_TRUE(reload->GetControls().empty());
    }
    ReleaseModuleDatabase();
}

}  // namespace
}  // namespace kv
