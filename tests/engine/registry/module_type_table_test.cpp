// The built-in type table, row by row, as documents rely on it: a type's
// position is its stored identifier, so every row is checked here against a
// transcription that is kept apart from the table itself.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/module_info_list.h"
#include "engine/module_type_table.h"

namespace kv {
namespace {

struct golden_row {
    int32_t index;
    const char* name;          // stored name
    const char* display_name;  // GetName
    const char* group;         // GetMenuGroup
    int32_t flags;
    unit_creator unit;         // null: the type has no unit
    doc_creator doc;
};

const golden_row kGolden[] = {
    {0, "Oscillator", "Oscillator", "Waveform", 0x100, CreateUnit_ug_oscillator2, CreateDoc_CUG},
    {1, "Audio Out", "Audio Out", "", 0x108, CreateUnit_ug_wave_out, CreateDoc_CUG},
    {2, "ADSR", "ADSR", "Waveform", 0x100, CreateUnit_ug_adsr, CreateDoc_CUG},
    {3, "Container", "Container", "", 0x103, CreateUnit_ug_container, CreateDoc_CContainer},
    {4, "IO Mod", "IO Mod", "", 0x106, CreateUnit_ug_io_mod, CreateDoc_CUG},
    {5, "Slider", "Slider", "", 0x180, CreateUnit_ug_slider, CreateDoc_Ctl_Slider},
    {6, "Text Entry", "Text Entry", "", 0x180, CreateUnit_ug_text_entry, CreateDoc_Ctl_Text},
    {7, "List Entry", "List Entry", "", 0x180, CreateUnit_ug_combobox, CreateDoc_Ctl_Combo},
    {8, "MIDI Player", "MIDI Player", "", 0x100, CreateUnit_ug_midi_player, CreateDoc_CUG},
    {9, "Midi to CV", "Midi to CV", "", 0x120, CreateUnit_ug_midi_to_cv, CreateDoc_CUG},
    {10, "SAMPLE Adder", "SAMPLE Adder", "", 0x8, CreateUnit_ug_oscillator2, CreateDoc_CUG},
    {11, "Level Adj", "Level Adj", "", 0x100, CreateUnit_ug_multiplier, CreateDoc_CUG},
    {12, "SV Filter", "SV Filter", "", 0x100, CreateUnit_ug_filter_sv, CreateDoc_CUG},
    {13, "VCA", "VCA", "", 0x100, CreateUnit_ug_vca, CreateDoc_CUG},
    {14, "Drum Trigger", "Drum Trigger", "", 0x120, CreateUnit_ug_drum_trigger, CreateDoc_CUG},
    {15, "Patch Select", "Patch Select", "", 0x100, CreateUnit_ug_patch_sel, CreateDoc_Ctl_PatchSel},
    {16, "MIDI In", "MIDI In", "", 0x100, CreateUnit_ug_midi_in, CreateDoc_CUG},
    {17, "Delay", "Delay", "", 0x100, CreateUnit_ug_delay, CreateDoc_CUG},
    {18, "MIDI Adder(obsolete)", "MIDI Adder(obsolete)", "", 0x8, CreateUnit_ug_adder_midi, CreateDoc_CUG},
    {19, "Clipper", "Clipper", "", 0x100, CreateUnit_ug_clipper, CreateDoc_CUG},
    {20, "Monitor", "Monitor", "", 0x180, CreateUnit_ug_monitor, CreateDoc_Ctl_tty},
    {21, "Filter2 obsolete", "Filter2 obsolete", "", 0x100, CreateUnit_ug_filter_biquad, CreateDoc_CUG},
    {22, "Thrasher", "Thrasher", "", 0x100, CreateUnit_UThrasher, CreateDoc_CUG},
    {23, "Switch", "Switch", "", 0x108, CreateUnit_ug_obs_USwitch_v1, CreateDoc_CUG},
    {24, "Switch2", "Switch2", "", 0x108, CreateUnit_ug_obs_USwitch2_v1, CreateDoc_CUG},
    {25, "Filter obs", "Filter obs", "", 0x108, CreateUnit_ug_filter_biquad, CreateDoc_CUG},
    {26, "Inverter", "Inverter", "", 0x100, CreateUnit_ug_inverter, CreateDoc_CUG},
    {27, "Sample Player obsolete", "Sample Player obsolete", "", 0x128, CreateUnit_ug_sample_player, CreateDoc_CUG},
    {28, "Notesource", "Notesource", "", 0x8, CreateUnit_ug_notesource, CreateDoc_CUG},
    {29, "Audio In", "Audio In", "", 0x108, CreateUnit_ug_wave_in, CreateDoc_CUG},
    {30, "MIDI Out", "MIDI Out", "", 0x100, CreateUnit_ug_midi_out, CreateDoc_CUG},
    {31, "Controllers", "Controllers", "", 0x100, CreateUnit_ug_midi_controllers, CreateDoc_CUG},
    {32, "VoiceMonitor", "VoiceMonitor", "", 0x108, CreateUnit_ug_voice_monitor, CreateDoc_CUG},
    {33, "Button", "Button", "", 0x188, CreateUnit_ug_obs_UPushButton, CreateDoc_Ctl_PushButton},
    {34, "Z-Filter obsolete", "Z-Filter obsolete", "", 0x100, CreateUnit_ug_switch, CreateDoc_CUG},
    {35, "Panel Group", "Panel Group", "", 0x80, nullptr, CreateDoc_CPanelBox2},
    {36, "X-Mix", "X-Mix", "", 0x100, CreateUnit_ug_cross_fade, CreateDoc_CUG},
    {37, "Pan", "Pan", "", 0x100, CreateUnit_ug_pan, CreateDoc_CUG},
    {38, "Switch (1->Many)", "Switch (1->Many)", "", 0x100, CreateUnit_ug_switch, CreateDoc_CSwitch},
    {39, "Switch (Many->1)", "Switch (Many->1)", "", 0x100, CreateUnit_ug_switch2, CreateDoc_CSwitch},
    {40, "VST Plugin", "VST Plugin", "", 0x108, CreateUnit_ug_vst_plugin, CreateDoc_Ctl_VST_Plugin},
    {41, "Peak Follower", "Peak Follower", "", 0x100, CreateUnit_ug_peak_det, CreateDoc_CUG},
    {42, "Line", "Line", "", 0x108, nullptr, CreateDoc_CUG},
    {43, "Group", "Group", "", 0x88, nullptr, CreateDoc_CUG},
    {44, "Step Sequencer", "Step Sequencer", "", 0x180, CreateUnit_ug_step_sequencer, CreateDoc_CStepSeq2},
    {45, "LED Indicator", "LED Indicator", "", 0x8, CreateUnit_ug_led, CreateDoc_CLED},
    {46, "Drum Sequencer", "Drum Sequencer", "", 0x180, CreateUnit_ug_step_sequencer, CreateDoc_CDrumSeq},
    {47, "WaveShaper", "WaveShaper", "", 0x180, CreateUnit_ug_wave_shaper, CreateDoc_Ctl_WaveShape},
    {48, "Moog Filter", "Moog Filter", "", 0x100, CreateUnit_ug_filter_biquad, CreateDoc_CUG},
    {49, "LED Indicator", "LED Indicator", "", 0x180, CreateUnit_ug_led, CreateDoc_Ctl_LED},
    {50, "8 Stage Env", "", "Waveform", 0x100, CreateUnit_ug_8_stage, CreateDoc_CUG},
    {51, "Rectifier", "Rectifier", "", 0x100, CreateUnit_ug_rectifier, CreateDoc_CUG},
    {52, "AND Gate", "AND Gate", "", 0x100, CreateUnit_ug_logic_AND, CreateDoc_CUG},
    {53, "OR Gate", "OR Gate", "", 0x100, CreateUnit_ug_logic_OR, CreateDoc_CUG},
    {54, "XOR Gate", "XOR Gate", "", 0x100, CreateUnit_ug_logic_XOR, CreateDoc_CUG},
    {55, "NAND Gate", "NAND Gate", "", 0x100, CreateUnit_ug_logic_NAND, CreateDoc_CUG},
    {56, "NOT Gate", "NOT Gate", "", 0x100, CreateUnit_ug_logic_not, CreateDoc_CUG},
    {57, "NOR Gate", "NOR Gate", "", 0x100, CreateUnit_ug_logic_NOR, CreateDoc_CUG},
    {58, "1 Pole LP", "1 Pole LP", "", 0x100, CreateUnit_ug_filter_1pole, CreateDoc_CUG},
    {59, "Freq Response Test", "Freq Response Test", "", 0x100, CreateUnit_UFreqResp, CreateDoc_Ctl_FreqResp},
    {60, "Peak Meter", "Peak Meter", "", 0x180, CreateUnit_ug_peak_meter, CreateDoc_Ctl_PeakMeter},
    {61, "Ring Modulator", "Ring Modulator", "", 0x100, CreateUnit_ug_multiplier, CreateDoc_CUG},
    {62, "Fixed Values", "Fixed Values", "", 0x100, CreateUnit_ug_fixed_values, CreateDoc_CUG},
    {63, "Scope", "Scope", "", 0x180, CreateUnit_ug_scope, CreateDoc_Ctl_Scope},
    {64, "KeyBoard", "KeyBoard", "", 0x180, CreateUnit_ug_midi_keyboard, CreateDoc_Ctl_Keyboard2},
    {65, "Sample and Hold", "Sample and Hold", "", 0x100, CreateUnit_ug_sample_hold, CreateDoc_CUG},
    {66, "Phaser", "Phaser", "", 0x100, CreateUnit_ug_inverter, CreateDoc_CUG},
    {67, "All Pass", "All Pass", "", 0x100, CreateUnit_ug_filter_allpass, CreateDoc_CUG},
    {68, "Freq Analyser", "Freq Analyser", "", 0x180, CreateUnit_ug_freq_anal, CreateDoc_Ctl_FreqAn},
    {69, "UConverter_SB", "UConverter_SB", "", 0x8, CreateUnit_ug_inverter, CreateDoc_CUG},
    {70, "UConverter_BS", "UConverter_BS", "", 0x8, CreateUnit_ug_inverter, CreateDoc_CUG},
    {71, "Float Adder", "Float Adder", "", 0x8, CreateUnit_ug_adder, CreateDoc_CUG},
    {72, "UConverter_SB_Midi", "UConverter_SB_Midi", "", 0x8, CreateUnit_ug_inverter, CreateDoc_CUG},
    {73, "UConverter_BS_Midi", "UConverter_BS_Midi", "", 0x8, CreateUnit_ug_inverter, CreateDoc_CUG},
    {74, "MIDI Adder2", "MIDI Adder2", "", 0x8, CreateUnit_ug_adder_midi, CreateDoc_CUG},
    {75, "Tester", "Tester", "", 0x100, CreateUnit_ug_inverter, CreateDoc_CUG},
    {76, "WaveShaper2", "WaveShaper2", "", 0x180, CreateUnit_ug_wave_shaper, CreateDoc_Ctl_WaveShape2},
    {77, "MIDI Monitor", "MIDI Monitor", "", 0x180, CreateUnit_ug_midi_monitor, CreateDoc_Ctl_tty},
    {78, "GenProg", "GenProg", "", 0x100, CreateUnit_ug_genprog, CreateDoc_Ctl_GenProg},
    {79, "GenProg Trigger", "GenProg Trigger", "", 0x100, CreateUnit_ug_genprog_trigger, CreateDoc_CUG},
    {80, "1 KHz Tone", "1 KHz Tone", "", 0x100, CreateUnit_ug_test_tone, CreateDoc_CUG},
    {81, "MIDI Recorder", "MIDI Recorder", "", 0x100, CreateUnit_ug_midi_recorder, CreateDoc_CUG},
    {82, "Binary Counter", "Binary Counter", "", 0x100, CreateUnit_ug_logic_Bin_Count, CreateDoc_CUG},
    {83, "Decade Counter", "Decade Counter", "", 0x100, CreateUnit_ug_logic_decade, CreateDoc_CUG},
    {84, "Trigger to MIDI", "Trigger to MIDI", "", 0x100, CreateUnit_ug_cv_midi, CreateDoc_CUG},
    {85, "Shift Register", "Shift Register", "", 0x100, CreateUnit_ug_logic_shift, CreateDoc_CUG},
    {86, "Soundfont Player", "Soundfont Player", "", 0x1A0, CreateUnit_ug_sample_player2, CreateDoc_Ctl_SamplePlay2},
    {87, "Phase Dist Osc", "Phase Dist Osc", "Waveform", 0x100, CreateUnit_ug_oscillator_pd, CreateDoc_CUG},
    {88, "New Osc", "New Osc", "", 0x100, CreateUnit_ug_oscillator2, CreateDoc_CUG},
    {89, "Monostable", "Monostable", "", 0x100, CreateUnit_ug_monostable, CreateDoc_CUG},
    {90, "MIDI Automator", "MIDI Automator", "", 0x500, CreateUnit_ug_midi_automator, CreateDoc_CMidiAutomator},
    {91, "MIDI Automator Output", "MIDI Automator Output", "", 0x8, CreateUnit_ug_midi_automator_out, CreateDoc_CUG},
    {92, "MIDI Filter", "MIDI Filter", "", 0x100, CreateUnit_ug_midi_filter, CreateDoc_CUG},
    {93, "Step Counter", "Step Counter", "", 0x100, CreateUnit_ug_logic_counter, CreateDoc_CUG},
    {94, "VST Input", "VST Input", "", 0x8, CreateUnit_ug_vst_in, CreateDoc_CUG},
    {95, "VST Output", "VST Output", "", 0x8, CreateUnit_ug_vst_out, CreateDoc_CUG},
    {96, "Multistage Env", "Multistage Env", "", 0x180, CreateUnit_ug_envelope_ms, CreateDoc_Ctl_Env_Edit},
    {97, "Tabbed Box", "Tabbed Box", "", 0x80, nullptr, CreateDoc_CTabBox},
    {98, "Comparator", "Comparator", "", 0x100, CreateUnit_ug_comparator, CreateDoc_CUG},
    {99, "Voltage To List", "Voltage To List", "", 0x100, CreateUnit_ug_voltage_to_enum, CreateDoc_CUG},
    {100, "Volt Meter", "Volt Meter", "", 0x180, CreateUnit_ug_volt_meter, CreateDoc_Ctl_VoltMeter},
    {101, "1 Pole HP", "1 Pole HP", "", 0x100, CreateUnit_ug_filter_1pole_hp, CreateDoc_CUG},
    {102, "Sub Panel", "Sub Panel", "", 0x80, nullptr, CreateDoc_CPortal},
    {103, "Quantiser", "Quantiser", "", 0x100, CreateUnit_ug_quantiser, CreateDoc_CUG},
    {104, "Denormal Cleaner", "Denormal Cleaner", "", 0x100, CreateUnit_ug_denormal_stop, CreateDoc_CUG},
    {105, "Denormal Detector", "Denormal Detector", "", 0x100, CreateUnit_ug_denormal_detect, CreateDoc_CUG},
    {106, "Multiply", "Multiply", "", 0x100, CreateUnit_ug_math_mult, CreateDoc_CUG},
    {107, "Divide", "Divide", "", 0x100, CreateUnit_ug_math_div, CreateDoc_CUG},
    {108, "Subtract", "Subtract", "", 0x100, CreateUnit_ug_math_sub, CreateDoc_CUG},
    {109, "Parametric EQ", "Parametric EQ", "", 0x100, CreateUnit_ug_filter_eq_parametric, CreateDoc_CUG},
    {110, "OS Command", "OS Command", "", 0x100, CreateUnit_ug_system_command, CreateDoc_CUG},
    {111, "Floor", "Floor", "", 0x100, CreateUnit_ug_math_floor, CreateDoc_CUG},
    {112, "Ceil", "Ceil", "", 0x100, CreateUnit_ug_math_ceil, CreateDoc_CUG},
    {113, "Plugin", "Plugin", "", 0x100, CreateUnit_ug_plugin, CreateDoc_CPlugin},
    {114, "Soundfont Oscillator", "Soundfont Osc", "Waveform", 0x180, CreateUnit_ug_osc_sf, CreateDoc_Cosc_sf},
    {115, "Sound Out", "Sound Out", "", 0x100, CreateUnit_ug_soundcard_out, CreateDoc_CUG},
    {116, "Sound In", "Sound In", "", 0x100, CreateUnit_ug_soundcard_in, CreateDoc_CUG},
    {117, "Delay2", "Delay2", "", 0x100, CreateUnit_ug_delay2, CreateDoc_CUG},
    {118, "Voice Combiner", "Voice Combiner", "", 0x100, CreateUnit_ug_voice_combiner, CreateDoc_CUG},
    {119, "Free Control", "Free Control", "", 0x80, nullptr, CreateDoc_control_ob},
    {120, "Control Group", "Control Group", "", 0x88, nullptr, CreateDoc_control_group_ob},
    {121, "Control Plugs", "Control Plugs", "", 0x100, CreateUnit_ug_control_plugs, CreateDoc_CControlPlugs},
    {122, "Wave Player", "Wave Player", "", 0x100, CreateUnit_ug_wave_player, CreateDoc_CUG},
    {123, "Wave Recorder", "Wave Recorder", "", 0x100, CreateUnit_ug_wave_recorder, CreateDoc_CUG},
    {124, "Feedback Delay", "Feedback Delay", "", 0x100, CreateUnit_ug_feedback_delay, CreateDoc_CFeedbackDelay},
    {125, "Feedback Delay Output", "Feedback Delay Output", "", 0x8, CreateUnit_ug_feedback_delay_out, CreateDoc_CUG},
};

class TypeTableTest : public ::testing::Test {
protected:
    void SetUp() override { m_db.Init("/opt/plugins/", "/opt/plugins/Synth.so"); }
    Module_Info_List m_db;
};

TEST_F(TypeTableTest, EveryRowAsDocumentsStoreIt) {
    ASSERT_EQ(std::size(kGolden), 126u);
    ASSERT_EQ(m_db.TypeCount(), 126);
    ASSERT_EQ(m_db.BuiltInCount(), 126);
    const module_type_entry* table = BuiltInTypeTable();
    for (const golden_row& g : kGolden) {
        SCOPED_TRACE(std::to_string(g.index) + " " + g.name);
        const Module_Info* type = m_db.GetType(g.index);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->GetTypeIndex(), g.index);
        EXPECT_EQ(type->GetStoredName(), g.name);
        EXPECT_EQ(type->GetName(), g.display_name);
        EXPECT_EQ(type->GetMenuGroup(), g.group);
        EXPECT_EQ(type->GetFlags(), g.flags);
        EXPECT_EQ(type->HasUnitCreator(), g.unit != nullptr);
        EXPECT_EQ(type->GetUnitCreator(), g.unit);
        EXPECT_EQ(type->GetDocCreator(), g.doc);
        EXPECT_EQ(type->GetId(), "BI" + std::to_string(g.index));
        EXPECT_EQ(type->GetAbout(), "");
        const module_type_entry& row = table[g.index];
        EXPECT_STREQ(row.name, g.name);
        EXPECT_STREQ(row.group_text, "");
        EXPECT_STREQ(row.about_text, "");
    }
    EXPECT_STREQ(table[126].name, "***");
}

TEST_F(TypeTableTest, OnlyFiveRowsCarryStringIds) {
    struct ids {
        int32_t index, name_id, group_id;
    };
    const ids expected[] = {{0, 32819, 32820}, {2, 32821, 32820}, {50, 32823, 32820},
                           {87, 32822, 32820}, {114, 32825, 32820}};
    std::set<int32_t> with_ids;
    for (const ids& e : expected) {
        with_ids.insert(e.index);
        EXPECT_EQ(m_db.GetType(e.index)->GetNameStringId(), e.name_id) << e.index;
        EXPECT_EQ(m_db.GetType(e.index)->GetGroupStringId(), e.group_id) << e.index;
    }
    for (int32_t i = 0; i < m_db.TypeCount(); ++i) {
        if (with_ids.count(i)) continue;
        EXPECT_EQ(m_db.GetType(i)->GetNameStringId(), 0) << i;
        EXPECT_EQ(m_db.GetType(i)->GetGroupStringId(), 0) << i;
    }
}

// Panel decorations and wires make no unit when the sound starts and list
// no pins.
TEST_F(TypeTableTest, TypesWithoutUnitMakeNoneAndListNoPins) {
    for (int32_t i : {35, 42, 43, 97, 102, 119, 120}) {
        EXPECT_FALSE(m_db.GetType(i)->HasUnitCreator()) << i;
        EXPECT_EQ(m_db.GetType(i)->CreateUnit(), nullptr) << i;
        EXPECT_TRUE(m_db.GetType(i)->GetPins().empty()) << i;
    }
}

}  // namespace
}  // namespace kv
