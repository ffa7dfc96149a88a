/*
 * Passes reads and writes of a parameter through the module to its plug-in; the value itself isn't
 * kept here. Controller input gathers as two 7-bit halves in m_value14 and reaches the plug-in
 * only through SendController14. The second class offers the current program's number and name
 * through the same interface, taking both from the module.
 */
#include "modules/hosted/parameter_vst.h"

#include <cstdio>

#include "base/conversions.h"
#include "base/midi_controller_list.h"
#include "engine/core/interface_object.h"
#include "modules/hosted/ctl_vst_plugin.h"

namespace kv {

bool parameter_vst::IsAutomatable() { return m_module->Wrapper().CanBeAutomated(m_index); }

void parameter_vst::SetMidiController(int controller) {
    m_controller = controller;
    m_module->RequestControllerMapRebuild();
}

float parameter_vst::GetNormalised() { return m_module->Wrapper().GetParameter(m_index); }

void parameter_vst::SetNormalised(float normalised) {
    m_module->Wrapper().SetParameter(m_index, normalised);
    NotifyValueChanged();
}

std::string parameter_vst::GetValueText() {
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(GetNormalised()));
    return text;
}

void parameter_vst::SetValueText(const std::string& text) {
    m_module->Wrapper().SetParameter(m_index, static_cast<float>(StringToDouble(text)));
}

std::string parameter_vst::GetDisplayText() { return m_module->Wrapper().GetParameterDisplay(m_index); }
std::string parameter_vst::GetUnitLabel() { return m_module->Wrapper().GetParameterLabel(m_index); }
std::string parameter_vst::GetName() { return m_module->Wrapper().GetParameterName(m_index); }
int parameter_vst::GetDatatype() { return DT_NORMALISED; }

void parameter_vst::SetController14Msb(int value) { m_value14 = Set14BitMsb(m_value14, value & 0x7F); }
void parameter_vst::SetController14Lsb(int value) { m_value14 = Set14BitLsb(m_value14, value & 0x7F); }

void parameter_vst::SendController14() {
    // High half 127 with low half 0 makes 127 * 128 = 16256, which gives 1.0. The mark follows the
    // call, so a refresh that takes it runs after the plug-in was given the value.
    m_module->Wrapper().SetParameter(m_index, Controller14ToNormalised(m_value14));
    MarkChangedByEngine();
}

// ---- parameter_vst_xtra ----

std::string parameter_vst_xtra::GetName() {
    // Here m_index holds the kind, not a plug-in parameter index; handed to the wrapper, it would
    // address the plug-in's parameter 0 or 1.
    switch (m_index) {
        case kProgram: return "Program";
        case kProgramName: return "Program Name";
        default: return "???";
    }
}

int parameter_vst_xtra::GetDatatype() { return m_index == kProgram ? DT_ENUM : DT_TEXT; }

std::string parameter_vst_xtra::GetValueText() {
    if (m_index == kProgram) return IntToString(m_module->GetProgram());
    return m_module->GetProgramName();
}

void parameter_vst_xtra::SetValueText(const std::string& text) {
    if (m_index == kProgram)
        m_module->SetProgram(StringToLong(text));
    else
        m_module->SetProgramName(text);
}

std::string parameter_vst_xtra::GetEnumList() {
    if (m_index != kProgramName) return {};
    VST_Wrapper& wrapper = m_module->Wrapper();
    const int count = wrapper.CachedProgramCount();
    std::string list;
    for (int i = 0; i < count; ++i) {
        if (i > 0) list += ",";
        list += wrapper.GetCachedProgramName(i);
        // Only the first name gets the suffix: Init, Bass and Lead give "Init=0,Bass,Lead". An
        // empty first name gets none.
        if (i == 0 && !list.empty()) list += "=0";
    }
    return list;
}

int parameter_vst_xtra::GetMaximum() { return m_module->GetProgramCount(); }

}  // namespace kv
