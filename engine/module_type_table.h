#pragma once
// The built-in module types: one constant table that the module database
// registers at start-up, and the creator functions its rows name.
//
// A row's position is its type index, and documents store a built-in type
// as "BI" and that index, so no row may ever move, be removed or be put in
// between: new built-in types can only go at the end, before "***".
//
// Every row names its creators through the functions declared below, one
// per unit class and one per document class. A class that is not built into
// the plug-in yet has a placeholder creator (module_type_table.cpp) that
// answers null: its types make no unit (and no document object) until the
// class lands. Switching a class on is a one-line change of its creator's
// body there, for example
//     ug_base* CreateUnit_ug_vca() { return ug_vca::CreateInstance(); }
// (with the class's header included and its library linked), which
// switches on every row that uses the class at once. Rows never change
// for it.
#include <cstdint>

#include "engine/module_info.h"

namespace kv {

// One row of the type table, fields in registration order.
struct module_type_entry {
    const char* name;          // the stored name; "***" ends the table
    const char* group_text;    // menu group when group_string_id is 0
    int32_t name_string_id;    // string resource of the display name; 0 none
    int32_t group_string_id;   // string resource of the menu group; 0 none
    doc_creator create_doc;
    unit_creator create_unit;  // null: the type has no unit (panel decorations, wires)
    int32_t flags;             // module_flags
    const char* about_text;
};

// Number of built-in types; the table holds one more row, "***".
constexpr int32_t kBuiltInTypeCount = 126;
// The name of the row that ends the table.
inline constexpr const char* kTypeTableEnd = "***";

// The table: kBuiltInTypeCount rows, then the "***" row.
const module_type_entry* BuiltInTypeTable();

// Unit creators, one per unit class: a new unit made with the class's
// default constructor, not set up; null when allocation fails.
ug_base* CreateUnit_ug_oscillator2();
ug_base* CreateUnit_ug_wave_out();
ug_base* CreateUnit_ug_adsr();
ug_base* CreateUnit_ug_container();
ug_base* CreateUnit_ug_io_mod();
ug_base* CreateUnit_ug_slider();
ug_base* CreateUnit_ug_text_entry();
ug_base* CreateUnit_ug_combobox();
ug_base* CreateUnit_ug_midi_player();
ug_base* CreateUnit_ug_midi_to_cv();
ug_base* CreateUnit_ug_multiplier();
ug_base* CreateUnit_ug_filter_sv();
ug_base* CreateUnit_ug_vca();
ug_base* CreateUnit_ug_drum_trigger();
ug_base* CreateUnit_ug_patch_sel();
ug_base* CreateUnit_ug_midi_in();
ug_base* CreateUnit_ug_delay();
ug_base* CreateUnit_ug_adder_midi();
ug_base* CreateUnit_ug_clipper();
ug_base* CreateUnit_ug_monitor();
ug_base* CreateUnit_ug_filter_biquad();
ug_base* CreateUnit_UThrasher();
ug_base* CreateUnit_ug_obs_USwitch_v1();
ug_base* CreateUnit_ug_obs_USwitch2_v1();
ug_base* CreateUnit_ug_inverter();
ug_base* CreateUnit_ug_sample_player();
ug_base* CreateUnit_ug_notesource();
ug_base* CreateUnit_ug_wave_in();
ug_base* CreateUnit_ug_midi_out();
ug_base* CreateUnit_ug_midi_controllers();
ug_base* CreateUnit_ug_voice_monitor();
ug_base* CreateUnit_ug_obs_UPushButton();
ug_base* CreateUnit_ug_switch();
ug_base* CreateUnit_ug_cross_fade();
ug_base* CreateUnit_ug_pan();
ug_base* CreateUnit_ug_switch2();
ug_base* CreateUnit_ug_vst_plugin();
ug_base* CreateUnit_ug_peak_det();
ug_base* CreateUnit_ug_step_sequencer();
ug_base* CreateUnit_ug_led();
ug_base* CreateUnit_ug_wave_shaper();
ug_base* CreateUnit_ug_8_stage();
ug_base* CreateUnit_ug_rectifier();
ug_base* CreateUnit_ug_logic_AND();
ug_base* CreateUnit_ug_logic_OR();
ug_base* CreateUnit_ug_logic_XOR();
ug_base* CreateUnit_ug_logic_NAND();
ug_base* CreateUnit_ug_logic_not();
ug_base* CreateUnit_ug_logic_NOR();
ug_base* CreateUnit_ug_filter_1pole();
ug_base* CreateUnit_UFreqResp();
ug_base* CreateUnit_ug_peak_meter();
ug_base* CreateUnit_ug_fixed_values();
ug_base* CreateUnit_ug_scope();
ug_base* CreateUnit_ug_midi_keyboard();
ug_base* CreateUnit_ug_sample_hold();
ug_base* CreateUnit_ug_filter_allpass();
ug_base* CreateUnit_ug_freq_anal();
ug_base* CreateUnit_ug_adder();
ug_base* CreateUnit_ug_midi_monitor();
ug_base* CreateUnit_ug_genprog();
ug_base* CreateUnit_ug_genprog_trigger();
ug_base* CreateUnit_ug_test_tone();
ug_base* CreateUnit_ug_midi_recorder();
ug_base* CreateUnit_ug_logic_Bin_Count();
ug_base* CreateUnit_ug_logic_decade();
ug_base* CreateUnit_ug_cv_midi();
ug_base* CreateUnit_ug_logic_shift();
ug_base* CreateUnit_ug_sample_player2();
ug_base* CreateUnit_ug_oscillator_pd();
ug_base* CreateUnit_ug_monostable();
ug_base* CreateUnit_ug_midi_automator();
ug_base* CreateUnit_ug_midi_automator_out();
ug_base* CreateUnit_ug_midi_filter();
ug_base* CreateUnit_ug_logic_counter();
ug_base* CreateUnit_ug_vst_in();
ug_base* CreateUnit_ug_vst_out();
ug_base* CreateUnit_ug_envelope_ms();
ug_base* CreateUnit_ug_comparator();
ug_base* CreateUnit_ug_voltage_to_enum();
ug_base* CreateUnit_ug_volt_meter();
ug_base* CreateUnit_ug_filter_1pole_hp();
ug_base* CreateUnit_ug_quantiser();
ug_base* CreateUnit_ug_denormal_stop();
ug_base* CreateUnit_ug_denormal_detect();
ug_base* CreateUnit_ug_math_mult();
ug_base* CreateUnit_ug_math_div();
ug_base* CreateUnit_ug_math_sub();
ug_base* CreateUnit_ug_filter_eq_parametric();
ug_base* CreateUnit_ug_system_command();
ug_base* CreateUnit_ug_math_floor();
ug_base* CreateUnit_ug_math_ceil();
ug_base* CreateUnit_ug_plugin();
ug_base* CreateUnit_ug_osc_sf();
ug_base* CreateUnit_ug_soundcard_out();
ug_base* CreateUnit_ug_soundcard_in();
ug_base* CreateUnit_ug_delay2();
ug_base* CreateUnit_ug_voice_combiner();
ug_base* CreateUnit_ug_control_plugs();
ug_base* CreateUnit_ug_wave_player();
ug_base* CreateUnit_ug_wave_recorder();
ug_base* CreateUnit_ug_feedback_delay();
ug_base* CreateUnit_ug_feedback_delay_out();

// Document creators, one per document class: a new document object of the
// class for the given type; null when allocation fails.
CDocOb* CreateDoc_CUG(Module_Info* type);
CDocOb* CreateDoc_CContainer(Module_Info* type);
CDocOb* CreateDoc_Ctl_Slider(Module_Info* type);
CDocOb* CreateDoc_Ctl_Text(Module_Info* type);
CDocOb* CreateDoc_Ctl_Combo(Module_Info* type);
CDocOb* CreateDoc_Ctl_PatchSel(Module_Info* type);
CDocOb* CreateDoc_Ctl_tty(Module_Info* type);
CDocOb* CreateDoc_Ctl_PushButton(Module_Info* type);
CDocOb* CreateDoc_CPanelBox2(Module_Info* type);
CDocOb* CreateDoc_CSwitch(Module_Info* type);
CDocOb* CreateDoc_Ctl_VST_Plugin(Module_Info* type);
CDocOb* CreateDoc_CStepSeq2(Module_Info* type);
CDocOb* CreateDoc_CLED(Module_Info* type);
CDocOb* CreateDoc_CDrumSeq(Module_Info* type);
CDocOb* CreateDoc_Ctl_WaveShape(Module_Info* type);
CDocOb* CreateDoc_Ctl_LED(Module_Info* type);
CDocOb* CreateDoc_Ctl_FreqResp(Module_Info* type);
CDocOb* CreateDoc_Ctl_PeakMeter(Module_Info* type);
CDocOb* CreateDoc_Ctl_Scope(Module_Info* type);
CDocOb* CreateDoc_Ctl_Keyboard2(Module_Info* type);
CDocOb* CreateDoc_Ctl_FreqAn(Module_Info* type);
CDocOb* CreateDoc_Ctl_WaveShape2(Module_Info* type);
CDocOb* CreateDoc_Ctl_GenProg(Module_Info* type);
CDocOb* CreateDoc_Ctl_SamplePlay2(Module_Info* type);
CDocOb* CreateDoc_CMidiAutomator(Module_Info* type);
CDocOb* CreateDoc_Ctl_Env_Edit(Module_Info* type);
CDocOb* CreateDoc_CTabBox(Module_Info* type);
CDocOb* CreateDoc_Ctl_VoltMeter(Module_Info* type);
CDocOb* CreateDoc_CPortal(Module_Info* type);
CDocOb* CreateDoc_CPlugin(Module_Info* type);
CDocOb* CreateDoc_Cosc_sf(Module_Info* type);
CDocOb* CreateDoc_control_ob(Module_Info* type);
CDocOb* CreateDoc_control_group_ob(Module_Info* type);
CDocOb* CreateDoc_CControlPlugs(Module_Info* type);
CDocOb* CreateDoc_CFeedbackDelay(Module_Info* type);

}  // namespace kv
