/*
 * Converts between a voltage per program and a widget's 0..1 position, with the "Lo Value" and "Hi
 * Value" plugs as the two ends. GetNormalised reads the voltage through the overridden
 * GetPatchDouble, so button snapping is applied before the position is worked out. SetNormalised
 * goes the other way and passes on the voltage without snapping it. For datatypes other than
 * DT_DOUBLE the conversions fall back to generic_parameter.
 */
#include "modules/controls/ctl_slider.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "base/conversions.h"
#include "base/leading_number.h"
#include "document/modules/plug2.h"

namespace kv {

namespace {

// A double as a 32-bit float, held to the float range (no infinity from a
// large number; not a number stays so, so that a position that is not a
// number reads "nan" and not a value).
float ToFloat(double value) {
    constexpr double kMax = std::numeric_limits<float>::max();
    return std::isnan(value) ? static_cast<float>(value) : static_cast<float>(std::clamp(value, -kMax, kMax));
}

}  // namespace

bool IsButtonAppearance(int appearance) {
    switch (appearance) {
        case SA_BUTTON:
        case SA_BUTTON_TOGGLE:
        case SA_PLAIN_BUTTON:
        case SA_SMALL_BUTTON:
        case SA_SMALL_BUTTON_TOGGLE: return true;
        default: return false;
    }
}

// With lo 0 and hi 10, 4.9 gives 0 and 5 gives 10. Only distances are compared, so lo may be the
// larger number; volts that are not a number give hi, since the comparison is then false.
double SnapToNearerEnd(double volts, double lo, double hi) {
    return std::fabs(volts - lo) < std::fabs(volts - hi) ? lo : hi;
}

const RuntimeClass Ctl_Slider::s_class{"Ctl_Slider", 1, false, &CreateSerializable<Ctl_Slider>,
                                       &CControl::s_class};

Ctl_Slider::Ctl_Slider(Module_Info* type) : CControl(type) { SetDatatype(DT_DOUBLE); }

CDocOb* Ctl_Slider::CreateForModuleType(Module_Info* type) { return new (std::nothrow) Ctl_Slider(type); }

void Ctl_Slider::BuildVisual(CVisualOb* frame) {
    CUG::BuildVisual(frame);
    BuildPanelVisual(frame);
}

bool Ctl_Slider::GetFeature(int index, generic_feature*& feature) {
    if (index != 0) return false;
    feature = &m_value_feature;
    return true;
}

double Ctl_Slider::PlugNumber(const char* name) {
    CPlug2* plug = FindPlugByName(name);
    return plug ? StringToDouble(plug->GetValueText()) : 0.0;
}

// A plug's number is never NaN (StringToDouble reads "nan" as 0).
float Ctl_Slider::PlugFloat(const char* name) { return ClampToFloat(PlugNumber(name)); }

int Ctl_Slider::GetAppearance() {
    CPlug2* plug = FindPlugByName("Appearance");
    return plug ? StringToLong(plug->GetValueText(), 10) : SA_PLAIN_SLIDER;
}

int Ctl_Slider::GetWidgetAppearance() {
    const int appearance = GetAppearance();
    return appearance >= SA_PLAIN_SLIDER && appearance <= SA_SMALL_BUTTON_TOGGLE ? appearance : SA_NONE;
}

bool Ctl_Slider::ShowsReadout() {
    CPlug2* plug = FindPlugByName("Show Readout");
    return !plug || StringToLong(plug->GetValueText(), 10) == 1;
}

void Ctl_Slider::OnPlugValueChanged(CPlug2* plug) {
    CControl::OnPlugValueChanged(plug);
    const std::string name = plug->GetName();
    if (name == "Lo Value" || name == "Hi Value") UpdateDisplays();
}

void Ctl_Slider::OnValueChanged(bool user) {
    CControl::OnValueChanged(user);
    m_value_feature.UpdateControls();
}

double Ctl_Slider::GetPatchDouble(int n) {
    const double volts = CControl::GetPatchDouble(n);
    // Snapping happens on reading and leaves the stored volts alone, so switching from a button
    // back to a knob shows the unsnapped value again.
    if (!IsButtonAppearance(GetAppearance())) return volts;
    return SnapToNearerEnd(volts, PlugNumber("Lo Value"), PlugNumber("Hi Value"));
}

void Ctl_Slider::SetRange(const plug_range& range) {
    if (CPlug2* lo = FindPlugByName("Lo Value")) lo->SetDefaultValue(FormatDecimals(range.m_low, 3));
    if (CPlug2* hi = FindPlugByName("Hi Value")) hi->SetDefaultValue(FormatDecimals(range.m_high, 3));
}

float Ctl_Slider::GetNormalised() {
    if (GetDatatype() != DT_DOUBLE) return generic_parameter::GetNormalised();
    const float lo = PlugFloat("Lo Value");
    const float hi = PlugFloat("Hi Value");
    const double volts = GetPatchDouble(-1);
    // Lo 0, Hi 10 and 2.5 V give 0.25. A reversed range works too: Lo 5, Hi -5 and 0 V give -5 /
    // -10 = 0.5.
    const double x = (volts - lo) / (static_cast<double>(hi) - lo);
    // Written as a negation so that a NaN is caught as well. When Hi equals Lo, volts above them
    // divide to plus infinity and give 1, while volts below give minus infinity and fall to the
    // next test, which returns 0.
    if (!(x <= 1.0)) return 1.0f;  // above 1, or not a number (Hi = Lo = the value)
    if (x < 0.0) return 0.0f;
    return static_cast<float>(x);
}

void Ctl_Slider::SetNormalised(float normalised) {
    if (GetDatatype() != DT_DOUBLE) {
        generic_parameter::SetNormalised(normalised);
        return;
    }
    // This test has to come before the limiting below: fmax(NaN, 0) is 0, so a NaN would otherwise
    // be stored as Lo.
    if (std::isnan(normalised)) return;
    const double x = std::fmin(std::fmax(static_cast<double>(normalised), 0.0), 1.0);
    const float lo = PlugFloat("Lo Value");
    const float hi = PlugFloat("Hi Value");
    // Lo -5, Hi 5 and x = 0.25 give -2.5 V. Hi is widened to double first because the difference
    // of two very large floats of opposite sign would overflow to infinity.
    SetPatchDouble(-1, lo + (static_cast<double>(hi) - lo) * x);
}

std::string Ctl_Slider::TextOfNormalised(float normalised) {
    if (GetDatatype() != DT_DOUBLE) return generic_parameter::TextOfNormalised(normalised);
    const float lo = PlugFloat("Lo Value");
    const float hi = PlugFloat("Hi Value");
    // The position is not held to 0..1 here as it is in SetNormalised: with Lo 0 and Hi 10, a
    // position of 1.5 reads "15.000".
    const float volts = ToFloat(lo + (static_cast<double>(hi) - lo) * normalised);
    return FormatDecimals(volts, 3);
}

}  // namespace kv
