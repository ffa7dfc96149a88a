/*
 * Holds the single registry of stored classes and, apart from it, a fixed table that words the
 * refusal of a class the registry lacks. The registry starts empty and is filled through
 * DocumentClassRegistry, while readers get the same object as const from DocumentClasses. The
 * table never consults the registry, so a class added to one does not appear in the other.
 */
#include "document/model/document_classes.h"

namespace kv {

ClassRegistry& DocumentClassRegistry() {
    // Built on the first call, so a registration function can use it whatever the order in which
    // static objects of other files are initialised.
    static ClassRegistry registry;
    return registry;
}

const ClassRegistry& DocumentClasses() { return DocumentClassRegistry(); }

namespace {

// Every class name the document format uses, with the built-in module type
// whose objects it stores when that is a single type ("" otherwise: a class
// shared by several types, a base class, or no module at all).
struct format_class {
    // Both views point at string literals, which live as long as the program.
    std::string_view name;
    std::string_view type;
};

// Several classes may share one type name: "CLED" and "Ctl_LED" both give "LED Indicator". The
// search is linear, so the order of the rows does not affect the result.
constexpr format_class kFormatClasses[] = {
    {"CAnimBitmap", ""},
    {"CContainer", "Container"},
    {"CControl", ""},
    {"CControlPlugs", "Control Plugs"},
    {"CDocOb", ""},
    {"CDrumSeq", "Drum Sequencer"},
    {"CFeedbackDelay", "Feedback Delay"},
    {"CGraphicObject", ""},
    {"CLED", "LED Indicator"},
    {"CLine", ""},
    {"CLine2", ""},
    {"CMidiAutomator", "MIDI Automator"},
    {"CPanelBox", ""},
    {"CPanelBox2", "Panel Group"},
    {"CPattSeq", ""},
    {"CPlug2", ""},
    {"CPlugControled", ""},
    {"CPlugIO2", ""},
    {"CPlugNameable", ""},
    {"CPlugin", "Plugin"},
    {"CPortal", "Sub Panel"},
    {"CSkinBitmap", ""},
    {"CStepSeq", ""},
    {"CStepSeq2", "Step Sequencer"},
    {"CSwitch", ""},
    {"CTabBox", "Tabbed Box"},
    {"CUG", ""},
    {"CUG_with_patches", ""},
    {"Cosc_sf", "Soundfont Oscillator"},
    {"Ctl_Combo", "List Entry"},
    {"Ctl_Env_Edit", "Multistage Env"},
    {"Ctl_FreqAn", "Freq Analyser"},
    {"Ctl_FreqResp", "Freq Response Test"},
    {"Ctl_GenProg", "GenProg"},
    {"Ctl_Keyboard", ""},
    {"Ctl_Keyboard2", "KeyBoard"},
    {"Ctl_LED", "LED Indicator"},
    {"Ctl_PatchSel", "Patch Select"},
    {"Ctl_PeakMeter", "Peak Meter"},
    {"Ctl_PushButton", "Button"},
    {"Ctl_SamplePlay2", "Soundfont Player"},
    {"Ctl_Scope", "Scope"},
    {"Ctl_SelfDrawing", ""},
    {"Ctl_Slider", "Slider"},
    {"Ctl_Soundfont_base", ""},
    {"Ctl_Text", "Text Entry"},
    {"Ctl_VST_Plugin", "VST Plugin"},
    {"Ctl_VoltMeter", "Volt Meter"},
    {"Ctl_WaveShape", "WaveShaper"},
    {"Ctl_WaveShape2", "WaveShaper2"},
    {"Ctl_tty", ""},
    {"SkinFontInfo", ""},
    {"SkinInfo", ""},
    {"control_group_ob", "Control Group"},
    {"control_ob", "Free Control"},
    {"imbedded_file", ""},
};

}  // namespace

// The match is exact, including case: "Ctl_Slider" gives "Slider", "CUG" has no type and gives
// "CUG", and "ctl_slider" gives an empty string.
std::string UnsupportedClassSubject(std::string_view class_name) {
    for (const format_class& c : kFormatClasses) {
        if (c.name == class_name) return std::string(c.type.empty() ? c.name : c.type);
    }
    return {};
}

}  // namespace kv
