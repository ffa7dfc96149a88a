#pragma once
// One row of a module's property panel that shows one aspect of a watched
// parameter as a parameter of its own, so that the ordinary parameter
// widgets edit it: its name (kind 30), its value read-only (31), its MIDI
// controller number (32) or its NRPN (33). The panel's row visual
// (ParamMsgMap) is this parameter plus an invisible visual.
//
// Edits write through the watched parameter; when the watched parameter
// announces a change of the row's aspect, the row announces a value change
// of its own (NC_VALUE_CHANGED, data 0) so the widget showing it redraws.
// Once the watched parameter is deleted the row shows an empty text and
// ignores edits.
//
// GUI thread.
#include <string>

#include "base/notifier.h"
#include "parameters/generic_parameter.h"

namespace kv {

enum param_msg_map_kind : int {
    PMM_NAME = 30,        // the watched parameter's name
    PMM_VALUE = 31,       // its display text, read-only
    PMM_CONTROLLER = 32,  // its MIDI controller number
    PMM_NRPN = 33,        // its NRPN
};

class ParamMsgMapRow : public generic_parameter {
public:
    // Watches the parameter (null: a row without one). The kind is one of
    // param_msg_map_kind.
    ParamMsgMapRow(generic_parameter* watched, int kind);
    // Stops watching; the generic_parameter part then announces NC_DELETED
    // to the row's own observers.
    ~ParamMsgMapRow() override;

    int GetDatatype() override;
    // 30: the watched name; 31: its display text; 32, 33: "%d" of its
    // controller or NRPN. Empty once the watched parameter is gone.
    std::string GetValueText() override;
    // 30: renames; 32, 33: sets the controller or NRPN (the text read as a
    // base-10 integer); 31: nothing.
    void SetValueText(const std::string& text) override;
    // 30: whether the watched parameter can be renamed; 31: false; 32, 33:
    // true.
    bool IsEditable() override;
    // 32: "<None>=-1," followed by the controller choice list, so -1 shows
    // "<None>"; 33: "range 0,16383"; else empty.
    std::string GetEnumList() override;
    std::string GetHint() override;
    std::string GetName() override { return "err"; }
    void SetName(const std::string&) override {}
    std::string GetFileExtension() override { return "err"; }
    float GetNormalised() override { return 0.0f; }
    void SetNormalised(float) override {}
    std::string GetUnitLabel() override { return {}; }
    bool HasPatchValues() override { return false; }
    bool CanRename() override { return false; }
    bool IsFileName() override { return false; }

    int GetKind() const { return m_kind; }
    generic_parameter* GetWatched() const { return m_watched; }

private:
    // Observes the watched parameter (a member, so that a class deriving
    // the row and another observer keeps one observer of each).
    class Watch : public Notifiable {
    public:
        explicit Watch(ParamMsgMapRow* row) : m_row(row) {}
        void OnNotify(Notifier* source, int code, intptr_t data) override;

    private:
        ParamMsgMapRow* m_row;
    };

    void OnWatchedNotify(Notifier* source, int code);

    generic_parameter* m_watched;
    int m_kind;
    Watch m_watch{this};
};

}  // namespace kv
