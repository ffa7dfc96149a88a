#pragma once
// A module served by a classic module file. The document keeps the module
// file's id after the module record, so the type is found again when the
// document is read; when no registered module file has that id, the module
// takes the built-in "Plugin" placeholder (no unit, so it never runs) and
// keeps its id and plugs, which are saved back unchanged, so the module
// returns once the file is there again. Its feature 0, "Reload DLL", reloads
// the module file with the sound stopped around it.
//
// GUI thread (and the thread that reads a document).
#include <string>

#include "document/modules/cug.h"
#include "parameters/variable_holders.h"

namespace kv {

// An event that calls a member function of a document module.
class feature_event_cug : public generic_event {
public:
    using Action = void (CUG::*)();
    feature_event_cug(CUG* target, Action action) : m_target(target), m_action(action) {}
    void Fire() override {
        if (m_target && m_action) (m_target->*m_action)();
    }

private:
    CUG* m_target;
    Action m_action;
};

class CPlugin : public CUG {
public:
    // "CPlugin", schema 1; the archive creates it without a type.
    static const RuntimeClass s_class;
    // The document object of every module-file type (and of the "Plugin" type).
    static CDocOb* CreateForModuleType(Module_Info* type);

    // The plug-in id is the type's id when a type is given.
    explicit CPlugin(Module_Info* type = nullptr);

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // The module record, then the plug-in id. Reading ends with
    // LoadPluginType (the id).
    void Serialize(Archive& ar) override;
    // Index 0: the "Reload DLL" event.
    bool GetFeature(int index, generic_feature*& feature) override;
    // As above, with the feature's name.
    bool GetFeature(int index, std::string& name, generic_feature*& feature);
    // An information box with the type's about text.
    void ShowHelp() override;
    void RestoreOpenViews(int) override {}
    // True while the type is the placeholder, else the module's own flag.
    bool IsDisabled() const override;

    // The type whose id is `id` becomes the module's type; when there is
    // none, the "Plugin" placeholder, and "Can't load KV Plugin. >" + id is shown.
    void LoadPluginType(const std::string& id);
    // The "Reload DLL" action: the type's module file is loaded again and
    // asked for its module anew, with the sound stopped around it when it
    // runs; the container hears NC_CHILD_CHANGED with this module.
    void ReloadDll();

    const std::string& GetPluginId() const { return m_plugin_id; }

private:
    std::string m_plugin_id;
    feature_event_cug m_reload_feature;
};

}  // namespace kv
