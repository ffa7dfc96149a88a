#pragma once
// The one interface of everything a user can edit, that is saved with a
// program, that the host can automate or that a MIDI controller can drive:
// document plugs, panel-control modules, the MIDI-assignment rows and the
// adapters over container, document-object, sequencer and hosted-plug-in
// settings.
//
// Values cross it in two forms only: as text (numbers with '.' as decimal
// separator, whatever the locale) and as a normalised float in 0..1. Every
// implementer keeps its own storage; widgets, mappers and host-parameter
// records only call the operations below and observe the parameter through
// its Notifier base.
//
// GUI thread, or the host thread that sets parameters while no engine runs.
// No locks; notifications are delivered synchronously on the calling thread.
#include <memory>
#include <string>
#include <vector>

#include "base/iterator.h"
#include "base/notifier.h"
#include "parameters/default_widget_spec.h"
#include "parameters/gp_array.h"

namespace kv {

class CVisualOb;

class generic_parameter : public Notifier {
public:
    generic_parameter() = default;
    // Notifies NC_DELETED (data 0) first, so that observers drop their
    // pointer; they must not call back into the parameter from there.
    ~generic_parameter() override;
    generic_parameter(const generic_parameter&) = delete;
    generic_parameter& operator=(const generic_parameter&) = delete;

    virtual bool IsAutomatable() { return false; }
    // -1: none. 99 addresses by NRPN, 101 by RPN.
    virtual int GetMidiController() { return -1; }
    virtual int GetMidiNrpn() { return -1; }
    virtual void SetMidiController(int) {}
    virtual void SetMidiNrpn(int) {}
    // A new visual bound to the parameter, which the caller's visual owns;
    // null for DT_MIDI and datatype codes above 7. The widgets are the
    // panel GUI's: the base asks the factory that the GUI installs (see
    // SetDefaultVisualFactory) and answers null while there is none.
    virtual CVisualOb* CreateDefaultVisual();
    // The default widget when the datatype does not decide it: the base
    // answers DW_BY_DATATYPE. A parameter that answers another kind gets
    // that widget whatever its datatype.
    virtual default_widget_spec GetDefaultWidgetSpec() { return {}; }
    // By datatype: DT_ENUM (value - min) / (max - min) with GetMinimum and
    // GetMaximum (0 when they are equal); DT_DOUBLE volts x 0.1; DT_BOOL 1
    // for the text "1", else 0; every other datatype 0.
    virtual float GetNormalised();
    // DT_ENUM: the value floor((max - min) x + min + 0.5) over the choice
    // list's own range, written "%d"; DT_BOOL: "1" above 0.5, else "0"
    // (0.5 itself is false); every other datatype: no effect.
    virtual void SetNormalised(float normalised);
    virtual std::string GetUnitLabel() = 0;
    // The value is stored per program.
    virtual bool HasPatchValues() = 0;
    virtual bool CanRename() = 0;
    // False: shown read-only.
    virtual bool IsEditable() = 0;
    virtual std::string GetValueText() = 0;
    // The display text a normalised value would have, without changing the
    // parameter: DT_ENUM the item text of the value SetNormalised would
    // store; DT_BOOL "true" above 0.5, else "false"; every other datatype
    // the current value text.
    virtual std::string TextOfNormalised(float normalised);
    // DT_ENUM: the item text of the value (read as a base-10 integer), ""
    // when no item has it, the number for a range list; DT_BOOL "true" for
    // "1", else "false"; every other datatype the value text.
    virtual std::string GetDisplayText();
    // An empty text clears the value.
    virtual void SetValueText(const std::string& text) = 0;
    virtual std::string GetName() = 0;
    virtual void SetName(const std::string& name) = 0;
    // A datatype code (DT_ENUM .. DT_NORMALISED, engine/interface_object.h).
    virtual int GetDatatype() = 0;
    // The choice list (parameters/enum_list.h); "" when none.
    virtual std::string GetEnumList() = 0;
    // Smallest and largest value of GetEnumList (GetEnumListRange).
    virtual int GetMinimum();
    virtual int GetMaximum();
    // The tooltip.
    virtual std::string GetHint() = 0;
    // For file-name values: the default extension.
    virtual std::string GetFileExtension() = 0;
    // The value names a file (a browse button is offered).
    virtual bool IsFileName() = 0;
    // The persistent id under which saved parameter data finds the
    // parameter; 0 for parameters without one.
    virtual int GetParameterId() { return 0; }

    // The genetic programmer's candidate values for this parameter: a new
    // array of `count` values of the current datatype, owned by the caller
    // (gp_array.cpp). Null for a parameter whose values cannot be bred.
    virtual std::unique_ptr<gp_array> CreatePatchArray(int count);
    // Fills the array from its generator, candidate 0 first: DT_ENUM one
    // draw u per candidate and u x (max - min) + min + 0.5 truncated (min
    // without a draw when GetMinimum equals GetMaximum, both read once);
    // DT_DOUBLE u x 10 volts; other datatypes nothing.
    virtual void RandomiseValues(gp_array& array);

    // Another name of TextOfNormalised.
    std::string NormalisedToText(float normalised) { return TextOfNormalised(normalised); }

    // NC_VALUE_CHANGED, data 0: a change the user made (the host may record
    // it as automation).
    void NotifyValueChanged();
    // NC_VALUE_CHANGED, data 1: a change from the engine, the host or a
    // program change, never reported back to the host.
    void NotifyValueChangedQuiet();
    // NC_CHOICES_CHANGED, data 0.
    void NotifyChoicesChanged();
    // NC_ENABLE_CHANGED, data 0: the editable state changed.
    void NotifyEnableChanged();
};

// Makes a parameter's default widget. The panel GUI installs one at
// start-up (GUI thread, before any view is built); null removes it.
using default_visual_factory = CVisualOb* (*)(generic_parameter& parameter);
void SetDefaultVisualFactory(default_visual_factory factory);

// Walks a list of parameters in list order. The list must outlive the
// iterator and stay unchanged while it walks.
class it_parameter_list : public GenericIterator<generic_parameter> {
public:
    explicit it_parameter_list(const std::vector<generic_parameter*>& parameters)
        : m_parameters(parameters) {}

    void First() override { m_index = 0; }
    void Next() override { ++m_index; }
    bool IsDone() override { return m_index >= m_parameters.size(); }
    generic_parameter* CurrentItem() override {
        return IsDone() ? nullptr : m_parameters[m_index];
    }

private:
    const std::vector<generic_parameter*>& m_parameters;
    std::size_t m_index = 0;
};

}  // namespace kv
