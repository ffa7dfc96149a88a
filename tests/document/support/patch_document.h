#pragma once
// A patch document as its author makes it through the document API: the
// root "Main" holding the plug-in container, modules inside it, wired to
// each other and, through the container's inside face, to the host. The
// application and the plug-in tests each add their own way of making
// modules and of handing the document over.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "document/containers/container.h"
#include "document/file/korvane_doc_base.h"
#include "document/modules/cug.h"
#include "document/modules/plug2.h"
#include "engine/registry/module_info.h"
#include "tests/document/support/module_plugs.h"

namespace kv::test {

class PatchDocument {
public:
    // The plug-in container is made from `container_type` (the built-in
    // "Container") and named `name`.
    PatchDocument(Module_Info* container_type, const std::string& name) {
        EXPECT_TRUE(m_document.NewDocument());
        root = m_document.GetRoot();
        if (!root) return;
        plugin = root->AddChild(static_cast<CContainer*>(CContainer::CreateForModuleType(container_type)));
        plugin->SetName(name);
    }

    // Takes a made module into a container (the plug-in container unless
    // given), named.
    CUG* Place(CUG* module, const std::string& name, CContainer* where = nullptr) {
        (where ? where : plugin)->AddChild(module);
        module->SetName(name);
        return module;
    }
    // The spare of the plug-in container's inside face: wiring a module to
    // it gives the container a new outer plug of the module's direction.
    CPlug2* InnerSpare() { return plugin->GetIoModule()->FindLastContainerIOPlug(); }
    // A host input (audio channel or MIDI) into the module's plug.
    void FromHost(CUG* module, const std::string& plug) { Wire(InnerSpare(), PlugOf(module, plug)); }
    // The module's plug out to the host.
    void ToHost(CUG* module, const std::string& plug) { Wire(PlugOf(module, plug), InnerSpare()); }

    CKorvaneDocVST& Document() { return m_document; }
    // The document file's bytes.
    std::vector<uint8_t> Write() { return m_document.WriteDocumentBytes(); }

    CContainer* root = nullptr;
    CContainer* plugin = nullptr;

private:
    CKorvaneDocVST m_document{nullptr};
};

}  // namespace kv::test
