#pragma once
// The "Slider" panel control: the document side of the module whose unit is
// ug_slider. Its value is a voltage per program (CControl storage, doubles in
// volts); a widget sees it as a 0..1 position between the "Lo Value" and
// "Hi Value" plugs. Button appearances snap to the nearer end. The slider
// keeps no copy of its settings: it reads its plugs by name whenever it needs
// them.
//
// GUI thread, as CControl.
#include <string>

#include "document/containers/control.h"
#include "parameters/variable_holders.h"

namespace kv {

// A 0..1 value that a document object offers as a bindable feature, read and
// written through the object's own normalised parameter operations
// (GetNormalised / SetNormalised). The object tells the bound controls of a
// change (UpdateControls); the feature lives and dies with the object, and
// its destructor unbinds every control still bound to it.
class variable_float_normalised_addin : public variable_float_normalised {
public:
    explicit variable_float_normalised_addin(generic_parameter* owner) : m_owner(owner) {}
    void SetValue(float value) override { m_owner->SetNormalised(value); }
    float GetValue() override { return m_owner->GetNormalised(); }

private:
    generic_parameter* m_owner;
};

// The appearances of the "Appearance" choice list; any other value shows no
// widget.
enum slider_appearance : int {
    SA_NONE = -1,
    SA_PLAIN_SLIDER = 0,
    SA_VERT_SLIDER = 1,
    SA_HORIZ_SLIDER = 2,
    SA_KNOB = 3,
    SA_BUTTON = 4,
    SA_BUTTON_TOGGLE = 5,
    SA_PLAIN_BUTTON = 6,
    SA_SMALL_KNOB = 7,
    SA_SMALL_BUTTON = 8,
    SA_SMALL_BUTTON_TOGGLE = 9,
};

// The button appearances (4, 5, 6, 8, 9): their values snap to an end.
bool IsButtonAppearance(int appearance);
// Whichever of lo and hi is nearer to volts; hi when both are equally near.
double SnapToNearerEnd(double volts, double lo, double hi);

class Ctl_Slider : public CControl {
public:
    // "Ctl_Slider", schema 1; the archive creates it without a type.
    static const RuntimeClass s_class;

    // Datatype DT_DOUBLE: one voltage per program, 0 V to start with.
    explicit Ctl_Slider(Module_Info* type = nullptr);
    // The module-type table's document creator for "Slider"; null when
    // allocation fails.
    static CDocOb* CreateForModuleType(Module_Info* type);

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // The module's title (CUG), then the panel GUI's widget chosen by
    // GetWidgetAppearance and the readout.
    void BuildVisual(CVisualOb* frame) override;
    void UpgradeFrom(int /*file_version*/) override {}
    // Index 0: the "Value" feature (the position, 0..1); else none.
    bool GetFeature(int index, generic_feature*& feature) override;
    // CControl's handling; then "Lo Value" and "Hi Value" update the
    // displays, since every position depends on them.
    void OnPlugValueChanged(CPlug2* plug) override;
    // CControl's announcement, then the "Value" feature's bound controls.
    void OnValueChanged(bool user) override;
    // The stored volts; a button appearance answers the nearer of Lo and Hi
    // (Hi on a tie).
    double GetPatchDouble(int n) override;
    // "Lo Value" := the range's fourth number, then "Hi Value" := its
    // third, each as "%.3f".
    void SetRange(const plug_range& range) override;

    bool IsAutomatable() override { return true; }
    // (v - Lo) / (Hi - Lo) of the current program's (snapped) volts, Lo and
    // Hi as 32-bit floats; above 1 or not a number gives 1, below 0 gives 0.
    float GetNormalised() override;
    // Stores Lo + (Hi - Lo) x for the current program (x held to 0..1; a
    // value that is not a number changes nothing).
    void SetNormalised(float normalised) override;
    // "%.3f" of Lo + (Hi - Lo) x as a 32-bit float.
    std::string TextOfNormalised(float normalised) override;

    // "Appearance" as a number; 0 without the plug.
    int GetAppearance();
    // The widget to show: the appearance, or SA_NONE for values outside the
    // list.
    int GetWidgetAppearance();
    // "Show Readout" reads 1 (or the plug is missing).
    bool ShowsReadout();
    variable_float_normalised& GetValueFeature() { return m_value_feature; }

private:
    // A plug's text as a number; 0 without the plug.
    double PlugNumber(const char* name);
    // The same held as a 32-bit float (beyond its range: its largest value).
    float PlugFloat(const char* name);

    variable_float_normalised_addin m_value_feature{this};
};

}  // namespace kv
