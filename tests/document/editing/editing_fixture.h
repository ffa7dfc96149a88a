#pragma once
// A document for the editing tests: the plug-in's document class with a
// root "Main" (with its IO module), an application that records sound
// stops and starts and knows an install folder, a command manager for
// undo, messages recorded, and the insert jitter fixed at 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/containers/container.h"
#include "document/file/command_mgr.h"
#include "document/file/korvane_doc_base.h"
#include "platform/messages/message_sink.h"
#include "tests/document/file/doc_test_support.h"
#include "tests/tools/temp_files.h"

namespace kv::test {

class EditApp : public TestApplication {
public:
    std::string GetInstallFolder() override { return m_install_folder; }
    std::string m_install_folder;
};

struct EditTypes {
    ContainerTypes base;
    Module_Info* adder = nullptr;  // an auto-duplicating "Input"
};

class EditingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_types.base = AttachContainerTypes("/tmp/kv-editing-test/");
        s_types.adder = AddTestType("T Adder", MTF_STRUCTURE, AdderPins());
    }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    EditingTest() : m_doc(&m_app), m_mgr(&m_app) {
        m_app.m_document = &m_doc;
        m_app.m_install_folder = m_folder.Path() + "/";
        CContainer* root = NewContainer(s_types.base);
        root->SetName("Main");
        m_doc.SetRoot(root);
        CContainer::ClearCopiedSelection();
        // (7 & 15) - 7: no jitter.
        CContainer::SetInsertRandomSource([] { return 7; });
    }
    ~EditingTest() override {
        CContainer::SetInsertRandomSource(nullptr);
        CContainer::ClearCopiedSelection();
    }

    CContainer* Root() { return m_doc.GetRoot(); }
    CUG* AddModule(Module_Info* type, const std::string& name, int x = 0, int y = 0, CContainer* into = nullptr) {
        CUG* module = (into ? into : Root())->AddChild(new CUG(type));
        module->SetName(name);
        module->MoveTo(x, y, VIEW_STRUCTURE);
        return module;
    }
    std::vector<std::uint8_t> Snapshot() { return m_doc.WriteSnapshot(); }
    // The modules of that name in the container.
    std::vector<CUG*> Named(CContainer* container, const std::string& name) {
        std::vector<CUG*> found;
        for (CUG* module : container->GetChildModules())
            if (module->GetName() == name) found.push_back(module);
        return found;
    }
    int CountWires(const CContainer* container) {
        int n = 0;
        for (CDocOb* child : container->GetChildren()) n += dynamic_cast<CLine2*>(child) != nullptr;
        return n;
    }
    std::vector<CDocOb*> SelectedChildren(CContainer* container) {
        std::vector<CDocOb*> found;
        for (CDocOb* child : container->GetChildren())
            if (child->GetSelectedFlag()) found.push_back(child);
        return found;
    }
    static int TypeIndex(const std::string& name) { return GetModuleDatabase()->FindByName(name); }

    static EditTypes s_types;
    TempDir m_folder{"kv_editing_"};
    EditApp m_app;
    RecordingDoc m_doc;
    CommandMgr m_mgr;
    platform::MessageRecorder m_messages;
};

inline EditTypes EditingTest::s_types;

}  // namespace kv::test
