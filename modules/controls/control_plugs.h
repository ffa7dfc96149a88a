#pragma once
// The "Control Plugs" module's document object. Its plugs are its own
// (CPlugControled, each with a value holder that panel controls bind to).
// Its unit measures the audio inputs and passes text inputs on; this object
// mirrors both back into the plugs on the GUI thread, so the controls bound
// to those plugs show them, and offers the plugs as bindable features.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/my_thread_safe_string.h"
#include "document/modules/cug.h"
#include "engine/voices/ug_control_plugs.h"

namespace kv {

class CControlPlugs : public CUG, public ControlPlugsTarget {
public:
    // "CControlPlugs", schema 1; stores exactly the CUG record.
    static const RuntimeClass s_class;
    // The context command the module takes and ignores.
    static constexpr int kCmdIgnored = 34922;

    // One text input's entry. The list changes only while the engine is
    // built (no unit runs); the text and flag cross threads.
    struct text_entry {
        int32_t plug_index = 0;
        std::atomic<bool> changed{false};
        MyThreadSafeString text;
    };

    explicit CControlPlugs(Module_Info* type = nullptr) : CUG(type) {}
    static CDocOb* CreateForModuleType(Module_Info* type);
    ~CControlPlugs() override;

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // Kind 0 "Input", 1 "Output", 3 "Parameter": a new plug of that kind and
    // datatype with the default text, appended to the plugs.
    CPlug2* AddControledPlug(int kind, int datatype, const std::string& default_text);

    // The CUG unit; when one was made the text entries are rebuilt (one per
    // DT_TEXT input, in plug order) and the unit reports to this object.
    ug_base* CreateUnitGenerator() override;
    void ForgetUnitGenerator() override;
    // Audio thread: every entry of the plug takes the text and is marked
    // changed. Stored under the text's own lock (texts change rarely; the
    // lock is held for one copy on either side).
    void SetEntryText(int plug_index, const std::string& text) override;
    // GUI thread: changed measurements go to their number plugs, changed
    // texts to their text plugs, each only when it differs.
    void Refresh() override;
    // 0 <= index < plugs - 1: the value holder of plug index + 1 (plug 0 is
    // the hidden first pin). Anything else: false.
    bool GetFeature(int index, generic_feature*& feature) override;
    // The name of the plug GetFeature(index) offers; "" when none.
    std::string GetFeatureName(int index) const;
    void OnCommand(int unused, int command) override;

    const std::vector<std::unique_ptr<text_entry>>& GetTextEntries() const { return m_entries; }

private:
    void RebuildEntries();

    std::vector<std::unique_ptr<text_entry>> m_entries;
};

}  // namespace kv
