#pragma once
// What the document asks of a module that hosts another VST 2 plug-in
// ("VST Plugin"). The hosted-plug-in module family implements it; the
// container's insert of a found plug-in file and the "Sub Panel" (which
// lists hosted plug-ins beside containers) use it without knowing that
// family.
//
// GUI thread.
#include <string>

namespace kv {

class HostedPluginModule {
public:
    // Loads the plug-in file (a path relative to the plug-in folder, or
    // absolute) into the module.
    virtual void SetPluginFile(const std::string& path) = 0;
    // Settings some plug-ins need to behave, applied once after a load.
    virtual void ApplyCompatibilityFixes() = 0;

protected:
    ~HostedPluginModule() = default;
};

}  // namespace kv
