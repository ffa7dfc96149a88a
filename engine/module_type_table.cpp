/*
 * Holds the built-in module types as one constant array and turns its rows into live objects
 * through plain creator functions. A row is only data: it carries one function pointer for the
 * unit and one for the document object, and a caller that has a row calls through them. A
 * compile-time scan ties the array to kBuiltInTypeCount, so a wrong row count stops the build. The
 * creators keep no state and depend on no order of calls; each either forwards to its class or
 * answers null. Several rows can share one creator, so changing a single body can change several
 * types at once.
 */
#include "engine/module_type_table.h"

#include <new>
#include <string_view>

#include "document/container.h"
#include "document/cug.h"
#include "engine/ug_adder.h"
#include "engine/ug_adder_midi.h"
#include "engine/ug_container.h"
#include "engine/ug_control_plugs.h"
#include "engine/ug_midi_to_cv.h"
#include "engine/ug_notesource.h"
#include "engine/ug_plugin.h"
#include "engine/ug_voice_combiner.h"
#include "engine/ug_voice_monitor.h"
#include "engine/ug_vst_in.h"
#include "engine/ug_vst_out.h"
#include "modules/audio/ug_8_stage.h"
#include "modules/audio/ug_adsr.h"
#include "modules/audio/ug_filter_sv.h"
#include "modules/audio/ug_oscillator2.h"
#include "modules/audio/ug_vca.h"
#include "modules/midi_io/ug_midi_automator.h"
#include "modules/midi_io/ug_midi_automator_out.h"
#include "parameters/ctl_slider.h"
#include "parameters/ug_slider.h"

namespace kv {

namespace {

// Rows in type-index order (the index is in the comment). Field order:
// name, group text, name string id, group string id, document creator,
// unit creator, flags, about text.
constexpr module_type_entry kTypeTable[kBuiltInTypeCount + 1] = {
    /*   0 */ {"Oscillator", "", 32819, 32820, CreateDoc_CUG, CreateUnit_ug_oscillator2, 0x100, ""},
    /*   1 */ {"Audio Out", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_wave_out, 0x108, ""},
    /*   2 */ {"ADSR", "", 32821, 32820, CreateDoc_CUG, CreateUnit_ug_adsr, 0x100, ""},
    /*   3 */ {"Container", "", 0, 0, CreateDoc_CContainer, CreateUnit_ug_container, 0x103, ""},
    /*   4 */ {"IO Mod", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_io_mod, 0x106, ""},
    /*   5 */ {"Slider", "", 0, 0, CreateDoc_Ctl_Slider, CreateUnit_ug_slider, 0x180, ""},
    /*   6 */ {"Text Entry", "", 0, 0, CreateDoc_Ctl_Text, CreateUnit_ug_text_entry, 0x180, ""},
    /*   7 */ {"List Entry", "", 0, 0, CreateDoc_Ctl_Combo, CreateUnit_ug_combobox, 0x180, ""},
    /*   8 */ {"MIDI Player", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_midi_player, 0x100, ""},
    /*   9 */ {"Midi to CV", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_midi_to_cv, 0x120, ""},
    /*  10 */ {"SAMPLE Adder", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_oscillator2, 0x8, ""},
    /*  11 */ {"Level Adj", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_multiplier, 0x100, ""},
    /*  12 */ {"SV Filter", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_filter_sv, 0x100, ""},
    /*  13 */ {"VCA", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_vca, 0x100, ""},
    /*  14 */ {"Drum Trigger", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_drum_trigger, 0x120, ""},
    /*  15 */ {"Patch Select", "", 0, 0, CreateDoc_Ctl_PatchSel, CreateUnit_ug_patch_sel, 0x100, ""},
    /*  16 */ {"MIDI In", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_midi_in, 0x100, ""},
    /*  17 */ {"Delay", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_delay, 0x100, ""},
    /*  18 */ {"MIDI Adder(obsolete)", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_adder_midi, 0x8, ""},
    /*  19 */ {"Clipper", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_clipper, 0x100, ""},
    /*  20 */ {"Monitor", "", 0, 0, CreateDoc_Ctl_tty, CreateUnit_ug_monitor, 0x180, ""},
    /*  21 */ {"Filter2 obsolete", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_filter_biquad, 0x100, ""},
    /*  22 */ {"Thrasher", "", 0, 0, CreateDoc_CUG, CreateUnit_UThrasher, 0x100, ""},
    /*  23 */ {"Switch", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_obs_USwitch_v1, 0x108, ""},
    /*  24 */ {"Switch2", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_obs_USwitch2_v1, 0x108, ""},
    /*  25 */ {"Filter obs", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_filter_biquad, 0x108, ""},
    /*  26 */ {"Inverter", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_inverter, 0x100, ""},
    /*  27 */ {"Sample Player obsolete", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_sample_player, 0x128, ""},
    /*  28 */ {"Notesource", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_notesource, 0x8, ""},
    /*  29 */ {"Audio In", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_wave_in, 0x108, ""},
    /*  30 */ {"MIDI Out", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_midi_out, 0x100, ""},
    /*  31 */ {"Controllers", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_midi_controllers, 0x100, ""},
    /*  32 */ {"VoiceMonitor", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_voice_monitor, 0x108, ""},
    /*  33 */ {"Button", "", 0, 0, CreateDoc_Ctl_PushButton, CreateUnit_ug_obs_UPushButton, 0x188, ""},
    /*  34 */ {"Z-Filter obsolete", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_switch, 0x100, ""},
    /*  35 */ {"Panel Group", "", 0, 0, CreateDoc_CPanelBox2, nullptr, 0x80, ""},
    /*  36 */ {"X-Mix", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_cross_fade, 0x100, ""},
    /*  37 */ {"Pan", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_pan, 0x100, ""},
    /*  38 */ {"Switch (1->Many)", "", 0, 0, CreateDoc_CSwitch, CreateUnit_ug_switch, 0x100, ""},
    /*  39 */ {"Switch (Many->1)", "", 0, 0, CreateDoc_CSwitch, CreateUnit_ug_switch2, 0x100, ""},
    /*  40 */ {"VST Plugin", "", 0, 0, CreateDoc_Ctl_VST_Plugin, CreateUnit_ug_vst_plugin, 0x108, ""},
    /*  41 */ {"Peak Follower", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_peak_det, 0x100, ""},
    /*  42 */ {"Line", "", 0, 0, CreateDoc_CUG, nullptr, 0x108, ""},
    /*  43 */ {"Group", "", 0, 0, CreateDoc_CUG, nullptr, 0x88, ""},
    /*  44 */ {"Step Sequencer", "", 0, 0, CreateDoc_CStepSeq2, CreateUnit_ug_step_sequencer, 0x180, ""},
    /*  45 */ {"LED Indicator", "", 0, 0, CreateDoc_CLED, CreateUnit_ug_led, 0x8, ""},
    /*  46 */ {"Drum Sequencer", "", 0, 0, CreateDoc_CDrumSeq, CreateUnit_ug_step_sequencer, 0x180, ""},
    /*  47 */ {"WaveShaper", "", 0, 0, CreateDoc_Ctl_WaveShape, CreateUnit_ug_wave_shaper, 0x180, ""},
    /*  48 */ {"Moog Filter", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_filter_biquad, 0x100, ""},
    /*  49 */ {"LED Indicator", "", 0, 0, CreateDoc_Ctl_LED, CreateUnit_ug_led, 0x180, ""},
    /*  50 */ {"8 Stage Env", "", 32823, 32820, CreateDoc_CUG, CreateUnit_ug_8_stage, 0x100, ""},
    /*  51 */ {"Rectifier", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_rectifier, 0x100, ""},
    /*  52 */ {"AND Gate", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_logic_AND, 0x100, ""},
    /*  53 */ {"OR Gate", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_logic_OR, 0x100, ""},
    /*  54 */ {"XOR Gate", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_logic_XOR, 0x100, ""},
    /*  55 */ {"NAND Gate", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_logic_NAND, 0x100, ""},
    /*  56 */ {"NOT Gate", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_logic_not, 0x100, ""},
    /*  57 */ {"NOR Gate", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_logic_NOR, 0x100, ""},
    /*  58 */ {"1 Pole LP", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_filter_1pole, 0x100, ""},
    /*  59 */ {"Freq Response Test", "", 0, 0, CreateDoc_Ctl_FreqResp, CreateUnit_UFreqResp, 0x100, ""},
    /*  60 */ {"Peak Meter", "", 0, 0, CreateDoc_Ctl_PeakMeter, CreateUnit_ug_peak_meter, 0x180, ""},
    /*  61 */ {"Ring Modulator", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_multiplier, 0x100, ""},
    /*  62 */ {"Fixed Values", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_fixed_values, 0x100, ""},
    /*  63 */ {"Scope", "", 0, 0, CreateDoc_Ctl_Scope, CreateUnit_ug_scope, 0x180, ""},
    /*  64 */ {"KeyBoard", "", 0, 0, CreateDoc_Ctl_Keyboard2, CreateUnit_ug_midi_keyboard, 0x180, ""},
    /*  65 */ {"Sample and Hold", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_sample_hold, 0x100, ""},
    /*  66 */ {"Phaser", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_inverter, 0x100, ""},
    /*  67 */ {"All Pass", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_filter_allpass, 0x100, ""},
    /*  68 */ {"Freq Analyser", "", 0, 0, CreateDoc_Ctl_FreqAn, CreateUnit_ug_freq_anal, 0x180, ""},
    /*  69 */ {"UConverter_SB", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_inverter, 0x8, ""},
    /*  70 */ {"UConverter_BS", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_inverter, 0x8, ""},
    /*  71 */ {"Float Adder", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_adder, 0x8, ""},
    /*  72 */ {"UConverter_SB_Midi", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_inverter, 0x8, ""},
    /*  73 */ {"UConverter_BS_Midi", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_inverter, 0x8, ""},
    /*  74 */ {"MIDI Adder2", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_adder_midi, 0x8, ""},
    /*  75 */ {"Tester", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_inverter, 0x100, ""},
    /*  76 */ {"WaveShaper2", "", 0, 0, CreateDoc_Ctl_WaveShape2, CreateUnit_ug_wave_shaper, 0x180, ""},
    /*  77 */ {"MIDI Monitor", "", 0, 0, CreateDoc_Ctl_tty, CreateUnit_ug_midi_monitor, 0x180, ""},
    /*  78 */ {"GenProg", "", 0, 0, CreateDoc_Ctl_GenProg, CreateUnit_ug_genprog, 0x100, ""},
    /*  79 */ {"GenProg Trigger", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_genprog_trigger, 0x100, ""},
    /*  80 */ {"1 KHz Tone", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_test_tone, 0x100, ""},
    /*  81 */ {"MIDI Recorder", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_midi_recorder, 0x100, ""},
    /*  82 */ {"Binary Counter", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_logic_Bin_Count, 0x100, ""},
    /*  83 */ {"Decade Counter", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_logic_decade, 0x100, ""},
    /*  84 */ {"Trigger to MIDI", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_cv_midi, 0x100, ""},
    /*  85 */ {"Shift Register", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_logic_shift, 0x100, ""},
    /*  86 */ {"Soundfont Player", "", 0, 0, CreateDoc_Ctl_SamplePlay2, CreateUnit_ug_sample_player2, 0x1A0, ""},
    /*  87 */ {"Phase Dist Osc", "", 32822, 32820, CreateDoc_CUG, CreateUnit_ug_oscillator_pd, 0x100, ""},
    /*  88 */ {"New Osc", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_oscillator2, 0x100, ""},
    /*  89 */ {"Monostable", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_monostable, 0x100, ""},
    /*  90 */ {"MIDI Automator", "", 0, 0, CreateDoc_CMidiAutomator, CreateUnit_ug_midi_automator, 0x500, ""},
    /*  91 */ {"MIDI Automator Output", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_midi_automator_out, 0x8, ""},
    /*  92 */ {"MIDI Filter", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_midi_filter, 0x100, ""},
    /*  93 */ {"Step Counter", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_logic_counter, 0x100, ""},
    /*  94 */ {"VST Input", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_vst_in, 0x8, ""},
    /*  95 */ {"VST Output", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_vst_out, 0x8, ""},
    /*  96 */ {"Multistage Env", "", 0, 0, CreateDoc_Ctl_Env_Edit, CreateUnit_ug_envelope_ms, 0x180, ""},
    /*  97 */ {"Tabbed Box", "", 0, 0, CreateDoc_CTabBox, nullptr, 0x80, ""},
    /*  98 */ {"Comparator", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_comparator, 0x100, ""},
    /*  99 */ {"Voltage To List", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_voltage_to_enum, 0x100, ""},
    /* 100 */ {"Volt Meter", "", 0, 0, CreateDoc_Ctl_VoltMeter, CreateUnit_ug_volt_meter, 0x180, ""},
    /* 101 */ {"1 Pole HP", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_filter_1pole_hp, 0x100, ""},
    /* 102 */ {"Sub Panel", "", 0, 0, CreateDoc_CPortal, nullptr, 0x80, ""},
    /* 103 */ {"Quantiser", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_quantiser, 0x100, ""},
    /* 104 */ {"Denormal Cleaner", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_denormal_stop, 0x100, ""},
    /* 105 */ {"Denormal Detector", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_denormal_detect, 0x100, ""},
    /* 106 */ {"Multiply", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_math_mult, 0x100, ""},
    /* 107 */ {"Divide", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_math_div, 0x100, ""},
    /* 108 */ {"Subtract", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_math_sub, 0x100, ""},
    /* 109 */ {"Parametric EQ", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_filter_eq_parametric, 0x100, ""},
    /* 110 */ {"OS Command", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_system_command, 0x100, ""},
    /* 111 */ {"Floor", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_math_floor, 0x100, ""},
    /* 112 */ {"Ceil", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_math_ceil, 0x100, ""},
    /* 113 */ {"Plugin", "", 0, 0, CreateDoc_CPlugin, CreateUnit_ug_plugin, 0x100, ""},
    /* 114 */ {"Soundfont Oscillator", "", 32825, 32820, CreateDoc_Cosc_sf, CreateUnit_ug_osc_sf, 0x180, ""},
    /* 115 */ {"Sound Out", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_soundcard_out, 0x100, ""},
    /* 116 */ {"Sound In", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_soundcard_in, 0x100, ""},
    /* 117 */ {"Delay2", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_delay2, 0x100, ""},
    /* 118 */ {"Voice Combiner", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_voice_combiner, 0x100, ""},
    /* 119 */ {"Free Control", "", 0, 0, CreateDoc_control_ob, nullptr, 0x80, ""},
    /* 120 */ {"Control Group", "", 0, 0, CreateDoc_control_group_ob, nullptr, 0x88, ""},
    /* 121 */ {"Control Plugs", "", 0, 0, CreateDoc_CControlPlugs, CreateUnit_ug_control_plugs, 0x100, ""},
    /* 122 */ {"Wave Player", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_wave_player, 0x100, ""},
    /* 123 */ {"Wave Recorder", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_wave_recorder, 0x100, ""},
    /* 124 */ {"Feedback Delay", "", 0, 0, CreateDoc_CFeedbackDelay, CreateUnit_ug_feedback_delay, 0x100, ""},
    /* 125 */ {"Feedback Delay Output", "", 0, 0, CreateDoc_CUG, CreateUnit_ug_feedback_delay_out, 0x8, ""},
    {"***", "", 0, 0, nullptr, nullptr, 0, ""},
};

// Exactly kBuiltInTypeCount rows before the end row: a row added or lost by
// mistake would shift every later type index.
constexpr bool EndRowIsLast() {
    // Looks for the end name in rows 0 to 125, where it must not occur, because a reader that
    // stops at the first "***" would miss every type behind it. If one row were lost, the end row
    // would move up to index 125, and the last pass of this loop would find it and answer false.
    // The names are wrapped in string_view so that their characters are compared; comparing the
    // bare pointers would compare addresses.
    for (int32_t i = 0; i < kBuiltInTypeCount; ++i)
        if (std::string_view(kTypeTable[i].name) == kTypeTableEnd) return false;
    // Index 126, the last element, must be the end row. If that row were left out, the element
    // would be zero-filled and its name null; a string_view cannot be built from null in a
    // constant expression, so the build would stop here too.
    return std::string_view(kTypeTable[kBuiltInTypeCount].name) == kTypeTableEnd;
}
// Catches a wrong number of rows while compiling. One row too many already fails earlier, as 128
// initialisers do not fit 127 elements. Raising kBuiltInTypeCount to 127 without adding a row
// leaves "***" at index 126, inside the scanned range, and fails here. Two swapped rows, or one
// removed and another added, keep the count and pass, so the order itself has to be checked
// against the index comments by hand.
static_assert(EndRowIsLast(), "the type table must hold kBuiltInTypeCount rows, then \"***\"");

}  // namespace

// Hands out the address of the constant array itself, which is valid for the whole run and must
// not be freed. No length comes with it: a caller counts to kBuiltInTypeCount or stops at the
// "***" name. It must not call through the end row, whose two creators are null pointers.
const module_type_entry* BuiltInTypeTable() { return kTypeTable; }

// ---- creators of classes not built into the plug-in yet ------------------
// Each answers null, so its types make no unit or document object. When a
// class lands, its creator's body calls the class's own creator instead
// (see module_type_table.h); the rows stay as they are.

ug_base* CreateUnit_ug_oscillator2() { return ug_oscillator2::CreateInstance(); }
// A caller meets two kinds of null. Here the function exists and answers null, while rows 35, 42,
// 43, 97, 102, 119 and 120 hold a null pointer instead of a unit creator. So the pointer has to be
// tested before the call and the result after it. Placeholders and working creators stand mixed
// below, in the order in which the table first names them, which helps to find the place for a new
// one.
ug_base* CreateUnit_ug_wave_out() { return nullptr; }
// Used by row 2 alone, whose document side is the general CUG object, so this type gets both a
// document object and a unit.
ug_base* CreateUnit_ug_adsr() { return ug_adsr::CreateInstance(); }
ug_base* CreateUnit_ug_container() { return ug_container::CreateInstance(); }
// No header named after ug_io_mod is included above, so its declaration arrives through one of the
// other headers. Keep that in mind before removing an include that looks unneeded.
ug_base* CreateUnit_ug_io_mod() { return ug_io_mod::CreateInstance(); }
// Its partner in row 5 is CreateDoc_Ctl_Slider, which also forwards to a real class. Rows 6 and 7,
// the next two entry controls, still get null from both of their creators.
ug_base* CreateUnit_ug_slider() { return ug_slider::CreateInstance(); }
ug_base* CreateUnit_ug_text_entry() { return nullptr; }
ug_base* CreateUnit_ug_combobox() { return nullptr; }
ug_base* CreateUnit_ug_midi_player() { return nullptr; }
ug_base* CreateUnit_ug_midi_to_cv() { return ug_midi_to_cv::CreateInstance(); }
// Serves rows 11 (Level Adj) and 61 (Ring Modulator). Both name CreateDoc_CUG, so a document
// object can be made for them although the unit is null; code that pairs the two must accept one
// without the other.
ug_base* CreateUnit_ug_multiplier() { return nullptr; }
ug_base* CreateUnit_ug_filter_sv() { return ug_filter_sv::CreateInstance(); }
ug_base* CreateUnit_ug_vca() { return ug_vca::CreateInstance(); }
ug_base* CreateUnit_ug_drum_trigger() { return nullptr; }
ug_base* CreateUnit_ug_patch_sel() { return nullptr; }
ug_base* CreateUnit_ug_midi_in() { return nullptr; }
ug_base* CreateUnit_ug_delay() { return nullptr; }
// Serves row 18, which is marked obsolete, as well as row 74. The old row uses the same class as
// the newer one, so a change to ug_adder_midi reaches both.
ug_base* CreateUnit_ug_adder_midi() { return ug_adder_midi::CreateInstance(); }
ug_base* CreateUnit_ug_clipper() { return nullptr; }
ug_base* CreateUnit_ug_monitor() { return nullptr; }
// Three rows depend on this body: 21, 25 and 48. Once it returns a unit, the two obsolete filters
// start working together with Moog Filter.
ug_base* CreateUnit_ug_filter_biquad() { return nullptr; }
ug_base* CreateUnit_UThrasher() { return nullptr; }
ug_base* CreateUnit_ug_obs_USwitch_v1() { return nullptr; }
ug_base* CreateUnit_ug_obs_USwitch2_v1() { return nullptr; }
// The most widely shared unit creator: rows 26, 66, 69, 70, 72, 73 and 75 name it, among them
// Phaser, Tester and the four UConverter types. A creator takes no argument and so cannot tell
// which row it is called for. Giving this one a real body would therefore make the same class of
// unit for all seven types, not only for Inverter.
ug_base* CreateUnit_ug_inverter() { return nullptr; }
ug_base* CreateUnit_ug_sample_player() { return nullptr; }
ug_base* CreateUnit_ug_notesource() { return ug_notesource::CreateInstance(); }
ug_base* CreateUnit_ug_wave_in() { return nullptr; }
ug_base* CreateUnit_ug_midi_out() { return nullptr; }
ug_base* CreateUnit_ug_midi_controllers() { return nullptr; }
ug_base* CreateUnit_ug_voice_monitor() { return ug_voice_monitor::CreateInstance(); }
ug_base* CreateUnit_ug_obs_UPushButton() { return nullptr; }
// Named by row 34 (Z-Filter obsolete) as well as row 38 (Switch (1->Many)). The two rows differ on
// the document side: row 34 makes a CUG, while row 38 goes to CreateDoc_CSwitch and gets null.
ug_base* CreateUnit_ug_switch() { return nullptr; }
ug_base* CreateUnit_ug_cross_fade() { return nullptr; }
ug_base* CreateUnit_ug_pan() { return nullptr; }
ug_base* CreateUnit_ug_switch2() { return nullptr; }
ug_base* CreateUnit_ug_vst_plugin() { return nullptr; }
ug_base* CreateUnit_ug_peak_det() { return nullptr; }
// Shared by rows 44 and 46. Their document creators differ, CreateDoc_CStepSeq2 and
// CreateDoc_CDrumSeq, so the step and drum sequencers are separate classes in the document but one
// class of unit.
ug_base* CreateUnit_ug_step_sequencer() { return nullptr; }
// Rows 45 and 49 bear the same name, "LED Indicator", and share this unit creator, but name
// different document creators and flags. A lookup by name alone cannot tell them apart; the index
// can.
ug_base* CreateUnit_ug_led() { return nullptr; }
// Shared by rows 47 and 76, which differ in their document creators, CreateDoc_Ctl_WaveShape and
// CreateDoc_Ctl_WaveShape2.
ug_base* CreateUnit_ug_wave_shaper() { return nullptr; }
ug_base* CreateUnit_ug_8_stage() { return ug_8_stage::CreateInstance(); }
ug_base* CreateUnit_ug_rectifier() { return nullptr; }
ug_base* CreateUnit_ug_logic_AND() { return nullptr; }
ug_base* CreateUnit_ug_logic_OR() { return nullptr; }
ug_base* CreateUnit_ug_logic_XOR() { return nullptr; }
ug_base* CreateUnit_ug_logic_NAND() { return nullptr; }
ug_base* CreateUnit_ug_logic_not() { return nullptr; }
ug_base* CreateUnit_ug_logic_NOR() { return nullptr; }
ug_base* CreateUnit_ug_filter_1pole() { return nullptr; }
ug_base* CreateUnit_UFreqResp() { return nullptr; }
ug_base* CreateUnit_ug_peak_meter() { return nullptr; }
ug_base* CreateUnit_ug_fixed_values() { return nullptr; }
ug_base* CreateUnit_ug_scope() { return nullptr; }
ug_base* CreateUnit_ug_midi_keyboard() { return nullptr; }
ug_base* CreateUnit_ug_sample_hold() { return nullptr; }
ug_base* CreateUnit_ug_filter_allpass() { return nullptr; }
ug_base* CreateUnit_ug_freq_anal() { return nullptr; }
// Row 71 only. The neighbouring converter rows 69, 70, 72 and 73 go through CreateUnit_ug_inverter
// and get null, so this adder is the one type in rows 69 to 73 that yields a unit.
ug_base* CreateUnit_ug_adder() { return ug_adder::CreateInstance(); }
ug_base* CreateUnit_ug_midi_monitor() { return nullptr; }
ug_base* CreateUnit_ug_genprog() { return nullptr; }
ug_base* CreateUnit_ug_genprog_trigger() { return nullptr; }
ug_base* CreateUnit_ug_test_tone() { return nullptr; }
ug_base* CreateUnit_ug_midi_recorder() { return nullptr; }
ug_base* CreateUnit_ug_logic_Bin_Count() { return nullptr; }
ug_base* CreateUnit_ug_logic_decade() { return nullptr; }
ug_base* CreateUnit_ug_cv_midi() { return nullptr; }
ug_base* CreateUnit_ug_logic_shift() { return nullptr; }
ug_base* CreateUnit_ug_sample_player2() { return nullptr; }
ug_base* CreateUnit_ug_oscillator_pd() { return nullptr; }
ug_base* CreateUnit_ug_monostable() { return nullptr; }
// The unit is real, but row 90 pairs it with CreateDoc_CMidiAutomator, which answers null. The
// output half, row 91, names CreateDoc_CUG and so has both sides.
ug_base* CreateUnit_ug_midi_automator() { return ug_midi_automator::CreateInstance(); }
ug_base* CreateUnit_ug_midi_automator_out() { return ug_midi_automator_out::CreateInstance(); }
ug_base* CreateUnit_ug_midi_filter() { return nullptr; }
ug_base* CreateUnit_ug_logic_counter() { return nullptr; }
ug_base* CreateUnit_ug_vst_in() { return ug_vst_in::CreateInstance(); }
ug_base* CreateUnit_ug_vst_out() { return ug_vst_out::CreateInstance(); }
ug_base* CreateUnit_ug_envelope_ms() { return nullptr; }
ug_base* CreateUnit_ug_comparator() { return nullptr; }
ug_base* CreateUnit_ug_voltage_to_enum() { return nullptr; }
ug_base* CreateUnit_ug_volt_meter() { return nullptr; }
ug_base* CreateUnit_ug_filter_1pole_hp() { return nullptr; }
ug_base* CreateUnit_ug_quantiser() { return nullptr; }
ug_base* CreateUnit_ug_denormal_stop() { return nullptr; }
ug_base* CreateUnit_ug_denormal_detect() { return nullptr; }
ug_base* CreateUnit_ug_math_mult() { return nullptr; }
ug_base* CreateUnit_ug_math_div() { return nullptr; }
ug_base* CreateUnit_ug_math_sub() { return nullptr; }
ug_base* CreateUnit_ug_filter_eq_parametric() { return nullptr; }
ug_base* CreateUnit_ug_system_command() { return nullptr; }
ug_base* CreateUnit_ug_math_floor() { return nullptr; }
ug_base* CreateUnit_ug_math_ceil() { return nullptr; }
// Makes the unit for row 113 with no module behind it: no record and no type are set, so
// HasModule() is false and it lists the placeholder pins. Units for real module files are bound
// afterwards by Module_Info_Plugin::BindInstance, which this creator does not call.
ug_base* CreateUnit_ug_plugin() { return ug_plugin::CreateInstance(); }
ug_base* CreateUnit_ug_osc_sf() { return nullptr; }
ug_base* CreateUnit_ug_soundcard_out() { return nullptr; }
ug_base* CreateUnit_ug_soundcard_in() { return nullptr; }
ug_base* CreateUnit_ug_delay2() { return nullptr; }
// Row 118 pairs this with CreateDoc_CUG, so both the document object and the unit can be made.
ug_base* CreateUnit_ug_voice_combiner() { return ug_voice_combiner::CreateInstance(); }
ug_base* CreateUnit_ug_control_plugs() { return ug_control_plugs::CreateInstance(); }
ug_base* CreateUnit_ug_wave_player() { return nullptr; }
ug_base* CreateUnit_ug_wave_recorder() { return nullptr; }
ug_base* CreateUnit_ug_feedback_delay() { return nullptr; }
ug_base* CreateUnit_ug_feedback_delay_out() { return nullptr; }

// The document creator most rows name. Unlike a unit creator it receives the type, so one class
// can serve many rows and still know which one it stands for. The nothrow form makes a failed
// allocation answer null instead of throwing, which keeps the promise in the header. Nothing here
// keeps the new object, so it belongs to the caller. Rows 42 and 43 use it with a null unit
// creator: they exist in the document only.
CDocOb* CreateDoc_CUG(Module_Info* type) { return new (std::nothrow) CUG(type); }
// Goes through the class's own factory rather than a plain new as for CUG; any set-up a container
// needs from its type belongs in that factory, not here.
CDocOb* CreateDoc_CContainer(Module_Info* type) { return CContainer::CreateForModuleType(type); }
CDocOb* CreateDoc_Ctl_Slider(Module_Info* type) { return Ctl_Slider::CreateForModuleType(type); }
// The parameter stays unnamed in the placeholders because they do not use it, but it must stay in
// the signature: the table stores these functions as doc_creator pointers. Name it when a body
// starts to pass the type on.
CDocOb* CreateDoc_Ctl_Text(Module_Info*) { return nullptr; }
CDocOb* CreateDoc_Ctl_Combo(Module_Info*) { return nullptr; }
CDocOb* CreateDoc_Ctl_PatchSel(Module_Info*) { return nullptr; }
// Shared by rows 20 (Monitor) and 77 (MIDI Monitor), whose unit creators are separate functions.
CDocOb* CreateDoc_Ctl_tty(Module_Info*) { return nullptr; }
CDocOb* CreateDoc_Ctl_PushButton(Module_Info*) { return nullptr; }
// Row 35 has a null unit creator as well, so this type makes nothing at all for now. The same
// holds for rows 97, 102, 119 and 120 with their creators further down.
CDocOb* CreateDoc_CPanelBox2(Module_Info*) { return nullptr; }
// Covers both switch directions, rows 38 and 39; the type passed in is what would tell the two
// apart.
CDocOb* CreateDoc_CSwitch(Module_Info*) { return nullptr; }
CDocOb* CreateDoc_Ctl_VST_Plugin(Module_Info*) { return nullptr; }
CDocOb* CreateDoc_CStepSeq2(Module_Info*) { return nullptr; }
CDocOb* CreateDoc_CLED(Module_Info*) { return nullptr; }
CDocOb* CreateDoc_CDrumSeq(Module_Info*) { return nullptr; }
CDocOb* CreateDoc_Ctl_WaveShape(Module_Info*) { return nullptr; }
CDocOb* CreateDoc_Ctl_LED(Module_Info*) { return nullptr; }
CDocOb* CreateDoc_Ctl_FreqResp(Module_Info*) { return nullptr; }
CDocOb* CreateDoc_Ctl_PeakMeter(Module_Info*) { return nullptr; }
CDocOb* CreateDoc_Ctl_Scope(Module_Info*) { return nullptr; }
CDocOb* CreateDoc_Ctl_Keyboard2(Module_Info*) { return nullptr; }
CDocOb* CreateDoc_Ctl_FreqAn(Module_Info*) { return nullptr; }
CDocOb* CreateDoc_Ctl_WaveShape2(Module_Info*) { return nullptr; }
CDocOb* CreateDoc_Ctl_GenProg(Module_Info*) { return nullptr; }
CDocOb* CreateDoc_Ctl_SamplePlay2(Module_Info*) { return nullptr; }
CDocOb* CreateDoc_CMidiAutomator(Module_Info*) { return nullptr; }
CDocOb* CreateDoc_Ctl_Env_Edit(Module_Info*) { return nullptr; }
CDocOb* CreateDoc_CTabBox(Module_Info*) { return nullptr; }
CDocOb* CreateDoc_Ctl_VoltMeter(Module_Info*) { return nullptr; }
CDocOb* CreateDoc_CPortal(Module_Info*) { return nullptr; }
// Null although the unit creator of row 113 works, so a "Plugin" unit can be made but no document
// object to go with it.
CDocOb* CreateDoc_CPlugin(Module_Info*) { return nullptr; }
CDocOb* CreateDoc_Cosc_sf(Module_Info*) { return nullptr; }
CDocOb* CreateDoc_control_ob(Module_Info*) { return nullptr; }
CDocOb* CreateDoc_control_group_ob(Module_Info*) { return nullptr; }
// Row 121 is in the same state as rows 90 and 113: its unit can be made, its document object
// cannot.
CDocOb* CreateDoc_CControlPlugs(Module_Info*) { return nullptr; }
// Row 124 gets null on both sides. Its output half, row 125, names CreateDoc_CUG and so gets a
// document object, though its unit is null too.
CDocOb* CreateDoc_CFeedbackDelay(Module_Info*) { return nullptr; }

}  // namespace kv
