/*
 * Ties a document module to a module file by the type's id. Reading takes the module record first
 * and the id after it, then looks the type up in the module database. The type found there, or the
 * placeholder, decides whether the module can run and what the reload feature acts on.
 */
#include "document/modules/cplugin.h"

#include <new>

#include "base/notifier.h"
#include "document/archive/archive.h"
#include "document/archive/runtime_class.h"
#include "document/model/document_seam.h"
#include "engine/module_host/module_info_plugin.h"
#include "engine/registry/module_info_list.h"
#include "platform/messages/message_sink.h"

namespace kv {

const RuntimeClass CPlugin::s_class{"CPlugin", 1, false, &CreateSerializable<CPlugin>, &CUG::s_class};

CDocOb* CPlugin::CreateForModuleType(Module_Info* type) { return new (std::nothrow) CPlugin(type); }

// The action is cast to a CUG member; that is valid because Fire calls it on this same object,
// which is a CPlugin.
CPlugin::CPlugin(Module_Info* type)
    : CUG(type), m_reload_feature(this, static_cast<feature_event_cug::Action>(&CPlugin::ReloadDll)) {
    if (type) m_plugin_id = type->GetId();
}

void CPlugin::Serialize(Archive& ar) {
    CUG::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteString(m_plugin_id);
        return;
    }
    LoadPluginType(ar.ReadString());
}

void CPlugin::LoadPluginType(const std::string& id) {
    m_plugin_id = id;
    Module_Info_List* database = GetModuleDatabase();
    Module_Info* type = database ? database->FindById(id) : nullptr;
    if (type) {
        m_type = type;
        return;
    }
    // When even the placeholder is not found, the type left by CUG::Serialize stays.
    if (Module_Info* placeholder = FindBuiltInType("Plugin")) m_type = placeholder;
    platform::MessageBox("Can't load KV Plugin. >" + id, "Korvane", platform::MsgButtons::Ok);
}

// Leaves out the engine-only test of CUG::IsDisabled, which concerns built-in types.
bool CPlugin::IsDisabled() const { return HasPlaceholderType() || m_disabled; }

bool CPlugin::GetFeature(int index, generic_feature*& feature) {
    std::string name;
    return GetFeature(index, name, feature);
}

bool CPlugin::GetFeature(int index, std::string& name, generic_feature*& feature) {
    if (index != 0) return false;
    name = "Reload DLL";
    feature = &m_reload_feature;
    return true;
}

void CPlugin::ShowHelp() {
    platform::MessageBox(m_type ? m_type->GetAbout() : std::string(), "Korvane", platform::MsgButtons::Ok,
                         platform::MsgIcon::Information);
}

void CPlugin::ReloadDll() {
    ApplicationContext* app = GetApp();
    // Noted before the stop, so a sound that was off stays off after the reload.
    const bool running = app && app->IsSoundRunning();
    if (running) app->StopSound();
    // The placeholder has no module file to reload.
    if (auto* plugin_type = dynamic_cast<Module_Info_Plugin*>(m_type)) plugin_type->Reload();
    if (running) app->StartSound();
    // Converted to CDocOb first, so the container gets the same address that the notifications in
    // CUG send.
    NotifyContainer(NC_CHILD_CHANGED, reinterpret_cast<intptr_t>(static_cast<CDocOb*>(this)));
}

}  // namespace kv
