// The built-in type table, row by row, as documents rely on it: a type's
// position is its stored identifier, so every row is checked here against a
// transcription that is kept apart from the table itself.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "engine/core/ug_base.h"
#include "engine/registry/module_creators.h"
#include "engine/registry/module_info_list.h"
#include "engine/registry/module_type_table.h"

namespace kv {
namespace {

// Compares the type list that Init fills, and the raw table behind it, with a hand-kept
// transcription and a few short lists of exceptions. A fixture loads a fresh list before each
// test; the tests then look types up by position and read the matching raw row at the same
// position. One test covers stored data, two cover the rows that differ by string ids or by having
// no unit, and the last checks which class names have a working creator. That last test depends on
// the process-wide creators, which must have been registered before the tests run.
struct golden_row {
    int32_t index;
    // Not a unique key: rows 45 and 49 are both stored as "LED Indicator", so lookups here go by
    // index.
    const char* name;          // stored name
    // Equal to the stored name except in two rows: 50, where it is empty, and 114, where
    // "Soundfont Oscillator" is shown as "Soundfont Osc".
    const char* display_name;  // GetName
    // Filled only in rows 0, 2, 50, 87 and 114, the same five that carry string ids.
    const char* group;         // GetMenuGroup
    // Compared as a whole value, so one bit too many or too few fails the row.
    int32_t flags;
    // Rows may share a class: ug_oscillator2 serves rows 0, 10 and 88, so a unit class does not
    // identify a type.
    const char* unit;          // unit class; null: the type has no unit
    // Set in each row, also where the unit is null; the last test relies on this when it looks the
    // name up without a null check.
    const char* doc;           // document class
};

// Tests go by the index field, not by the place of a row in this array. A new type belongs after
// the last row, since inserting one would shift the identifiers of those behind it. The counts of
// 126 and the end-marker position in the first test then have to change with it.
const golden_row kGolden[] = {
    {0, "Oscillator", "Oscillator", "Waveform", 0x100, "ug_oscillator2", "CUG"},
    {1, "Audio Out", "Audio Out", "", 0x108, "ug_wave_out", "CUG"},
    {2, "ADSR", "ADSR", "Waveform", 0x100, "ug_adsr", "CUG"},
    {3, "Container", "Container", "", 0x103, "ug_container", "CContainer"},
    {4, "IO Mod", "IO Mod", "", 0x106, "ug_io_mod", "CUG"},
    {5, "Slider", "Slider", "", 0x180, "ug_slider", "Ctl_Slider"},
    {6, "Text Entry", "Text Entry", "", 0x180, "ug_text_entry", "Ctl_Text"},
    {7, "List Entry", "List Entry", "", 0x180, "ug_combobox", "Ctl_Combo"},
    {8, "MIDI Player", "MIDI Player", "", 0x100, "ug_midi_player", "CUG"},
    {9, "Midi to CV", "Midi to CV", "", 0x120, "ug_midi_to_cv", "CUG"},
    {10, "SAMPLE Adder", "SAMPLE Adder", "", 0x8, "ug_oscillator2", "CUG"},
    {11, "Level Adj", "Level Adj", "", 0x100, "ug_multiplier", "CUG"},
    {12, "SV Filter", "SV Filter", "", 0x100, "ug_filter_sv", "CUG"},
    {13, "VCA", "VCA", "", 0x100, "ug_vca", "CUG"},
    {14, "Drum Trigger", "Drum Trigger", "", 0x120, "ug_drum_trigger", "CUG"},
    {15, "Patch Select", "Patch Select", "", 0x100, "ug_patch_sel", "Ctl_PatchSel"},
    {16, "MIDI In", "MIDI In", "", 0x100, "ug_midi_in", "CUG"},
    {17, "Delay", "Delay", "", 0x100, "ug_delay", "CUG"},
    {18, "MIDI Adder(obsolete)", "MIDI Adder(obsolete)", "", 0x8, "ug_adder_midi", "CUG"},
    {19, "Clipper", "Clipper", "", 0x100, "ug_clipper", "CUG"},
    {20, "Monitor", "Monitor", "", 0x180, "ug_monitor", "Ctl_tty"},
    {21, "Filter2 obsolete", "Filter2 obsolete", "", 0x100, "ug_filter_biquad", "CUG"},
    {22, "Thrasher", "Thrasher", "", 0x100, "UThrasher", "CUG"},
    {23, "Switch", "Switch", "", 0x108, "ug_obs_USwitch_v1", "CUG"},
    {24, "Switch2", "Switch2", "", 0x108, "ug_obs_USwitch2_v1", "CUG"},
    {25, "Filter obs", "Filter obs", "", 0x108, "ug_filter_biquad", "CUG"},
    {26, "Inverter", "Inverter", "", 0x100, "ug_inverter", "CUG"},
    {27, "Sample Player obsolete", "Sample Player obsolete", "", 0x128, "ug_sample_player", "CUG"},
    {28, "Notesource", "Notesource", "", 0x8, "ug_notesource", "CUG"},
    {29, "Audio In", "Audio In", "", 0x108, "ug_wave_in", "CUG"},
    {30, "MIDI Out", "MIDI Out", "", 0x100, "ug_midi_out", "CUG"},
    {31, "Controllers", "Controllers", "", 0x100, "ug_midi_controllers", "CUG"},
    {32, "VoiceMonitor", "VoiceMonitor", "", 0x108, "ug_voice_monitor", "CUG"},
    {33, "Button", "Button", "", 0x188, "ug_obs_UPushButton", "Ctl_PushButton"},
    {34, "Z-Filter obsolete", "Z-Filter obsolete", "", 0x100, "ug_switch", "CUG"},
    {35, "Panel Group", "Panel Group", "", 0x80, nullptr, "CPanelBox2"},
    {36, "X-Mix", "X-Mix", "", 0x100, "ug_cross_fade", "CUG"},
    {37, "Pan", "Pan", "", 0x100, "ug_pan", "CUG"},
    {38, "Switch (1->Many)", "Switch (1->Many)", "", 0x100, "ug_switch", "CSwitch"},
    {39, "Switch (Many->1)", "Switch (Many->1)", "", 0x100, "ug_switch2", "CSwitch"},
    {40, "VST Plugin", "VST Plugin", "", 0x108, "ug_vst_plugin", "Ctl_VST_Plugin"},
    {41, "Peak Follower", "Peak Follower", "", 0x100, "ug_peak_det", "CUG"},
    {42, "Line", "Line", "", 0x108, nullptr, "CUG"},
    {43, "Group", "Group", "", 0x88, nullptr, "CUG"},
    {44, "Step Sequencer", "Step Sequencer", "", 0x180, "ug_step_sequencer", "CStepSeq2"},
    {45, "LED Indicator", "LED Indicator", "", 0x8, "ug_led", "CLED"},
    {46, "Drum Sequencer", "Drum Sequencer", "", 0x180, "ug_step_sequencer", "CDrumSeq"},
    {47, "WaveShaper", "WaveShaper", "", 0x180, "ug_wave_shaper", "Ctl_WaveShape"},
    {48, "Moog Filter", "Moog Filter", "", 0x100, "ug_filter_biquad", "CUG"},
    {49, "LED Indicator", "LED Indicator", "", 0x180, "ug_led", "Ctl_LED"},
    {50, "8 Stage Env", "", "Waveform", 0x100, "ug_8_stage", "CUG"},
    {51, "Rectifier", "Rectifier", "", 0x100, "ug_rectifier", "CUG"},
    {52, "AND Gate", "AND Gate", "", 0x100, "ug_logic_AND", "CUG"},
    {53, "OR Gate", "OR Gate", "", 0x100, "ug_logic_OR", "CUG"},
    {54, "XOR Gate", "XOR Gate", "", 0x100, "ug_logic_XOR", "CUG"},
    {55, "NAND Gate", "NAND Gate", "", 0x100, "ug_logic_NAND", "CUG"},
    {56, "NOT Gate", "NOT Gate", "", 0x100, "ug_logic_not", "CUG"},
    {57, "NOR Gate", "NOR Gate", "", 0x100, "ug_logic_NOR", "CUG"},
    {58, "1 Pole LP", "1 Pole LP", "", 0x100, "ug_filter_1pole", "CUG"},
    {59, "Freq Response Test", "Freq Response Test", "", 0x100, "UFreqResp", "Ctl_FreqResp"},
    {60, "Peak Meter", "Peak Meter", "", 0x180, "ug_peak_meter", "Ctl_PeakMeter"},
    {61, "Ring Modulator", "Ring Modulator", "", 0x100, "ug_multiplier", "CUG"},
    {62, "Fixed Values", "Fixed Values", "", 0x100, "ug_fixed_values", "CUG"},
    {63, "Scope", "Scope", "", 0x180, "ug_scope", "Ctl_Scope"},
    {64, "KeyBoard", "KeyBoard", "", 0x180, "ug_midi_keyboard", "Ctl_Keyboard2"},
    {65, "Sample and Hold", "Sample and Hold", "", 0x100, "ug_sample_hold", "CUG"},
    {66, "Phaser", "Phaser", "", 0x100, "ug_inverter", "CUG"},
    {67, "All Pass", "All Pass", "", 0x100, "ug_filter_allpass", "CUG"},
    {68, "Freq Analyser", "Freq Analyser", "", 0x180, "ug_freq_anal", "Ctl_FreqAn"},
    {69, "UConverter_SB", "UConverter_SB", "", 0x8, "ug_inverter", "CUG"},
    {70, "UConverter_BS", "UConverter_BS", "", 0x8, "ug_inverter", "CUG"},
    {71, "Float Adder", "Float Adder", "", 0x8, "ug_adder", "CUG"},
    {72, "UConverter_SB_Midi", "UConverter_SB_Midi", "", 0x8, "ug_inverter", "CUG"},
    {73, "UConverter_BS_Midi", "UConverter_BS_Midi", "", 0x8, "ug_inverter", "CUG"},
    {74, "MIDI Adder2", "MIDI Adder2", "", 0x8, "ug_adder_midi", "CUG"},
    {75, "Tester", "Tester", "", 0x100, "ug_inverter", "CUG"},
    {76, "WaveShaper2", "WaveShaper2", "", 0x180, "ug_wave_shaper", "Ctl_WaveShape2"},
    {77, "MIDI Monitor", "MIDI Monitor", "", 0x180, "ug_midi_monitor", "Ctl_tty"},
    {78, "GenProg", "GenProg", "", 0x100, "ug_genprog", "Ctl_GenProg"},
    {79, "GenProg Trigger", "GenProg Trigger", "", 0x100, "ug_genprog_trigger", "CUG"},
    {80, "1 KHz Tone", "1 KHz Tone", "", 0x100, "ug_test_tone", "CUG"},
    {81, "MIDI Recorder", "MIDI Recorder", "", 0x100, "ug_midi_recorder", "CUG"},
    {82, "Binary Counter", "Binary Counter", "", 0x100, "ug_logic_Bin_Count", "CUG"},
    {83, "Decade Counter", "Decade Counter", "", 0x100, "ug_logic_decade", "CUG"},
    {84, "Trigger to MIDI", "Trigger to MIDI", "", 0x100, "ug_cv_midi", "CUG"},
    {85, "Shift Register", "Shift Register", "", 0x100, "ug_logic_shift", "CUG"},
    {86, "Soundfont Player", "Soundfont Player", "", 0x1A0, "ug_sample_player2", "Ctl_SamplePlay2"},
    {87, "Phase Dist Osc", "Phase Dist Osc", "Waveform", 0x100, "ug_oscillator_pd", "CUG"},
    {88, "New Osc", "New Osc", "", 0x100, "ug_oscillator2", "CUG"},
    {89, "Monostable", "Monostable", "", 0x100, "ug_monostable", "CUG"},
    {90, "MIDI Automator", "MIDI Automator", "", 0x500, "ug_midi_automator", "CMidiAutomator"},
    {91, "MIDI Automator Output", "MIDI Automator Output", "", 0x8, "ug_midi_automator_out", "CUG"},
    {92, "MIDI Filter", "MIDI Filter", "", 0x100, "ug_midi_filter", "CUG"},
    {93, "Step Counter", "Step Counter", "", 0x100, "ug_logic_counter", "CUG"},
    {94, "VST Input", "VST Input", "", 0x8, "ug_vst_in", "CUG"},
    {95, "VST Output", "VST Output", "", 0x8, "ug_vst_out", "CUG"},
    {96, "Multistage Env", "Multistage Env", "", 0x180, "ug_envelope_ms", "Ctl_Env_Edit"},
    {97, "Tabbed Box", "Tabbed Box", "", 0x80, nullptr, "CTabBox"},
    {98, "Comparator", "Comparator", "", 0x100, "ug_comparator", "CUG"},
    {99, "Voltage To List", "Voltage To List", "", 0x100, "ug_voltage_to_enum", "CUG"},
    {100, "Volt Meter", "Volt Meter", "", 0x180, "ug_volt_meter", "Ctl_VoltMeter"},
    {101, "1 Pole HP", "1 Pole HP", "", 0x100, "ug_filter_1pole_hp", "CUG"},
    {102, "Sub Panel", "Sub Panel", "", 0x80, nullptr, "CPortal"},
    {103, "Quantiser", "Quantiser", "", 0x100, "ug_quantiser", "CUG"},
    {104, "Denormal Cleaner", "Denormal Cleaner", "", 0x100, "ug_denormal_stop", "CUG"},
    {105, "Denormal Detector", "Denormal Detector", "", 0x100, "ug_denormal_detect", "CUG"},
    {106, "Multiply", "Multiply", "", 0x100, "ug_math_mult", "CUG"},
    {107, "Divide", "Divide", "", 0x100, "ug_math_div", "CUG"},
    {108, "Subtract", "Subtract", "", 0x100, "ug_math_sub", "CUG"},
    {109, "Parametric EQ", "Parametric EQ", "", 0x100, "ug_filter_eq_parametric", "CUG"},
    {110, "OS Command", "OS Command", "", 0x100, "ug_system_command", "CUG"},
    {111, "Floor", "Floor", "", 0x100, "ug_math_floor", "CUG"},
    {112, "Ceil", "Ceil", "", 0x100, "ug_math_ceil", "CUG"},
    {113, "Plugin", "Plugin", "", 0x100, "ug_plugin", "CPlugin"},
    {114, "Soundfont Oscillator", "Soundfont Osc", "Waveform", 0x180, "ug_osc_sf", "Cosc_sf"},
    {115, "Sound Out", "Sound Out", "", 0x100, "ug_soundcard_out", "CUG"},
    {116, "Sound In", "Sound In", "", 0x100, "ug_soundcard_in", "CUG"},
    {117, "Delay2", "Delay2", "", 0x100, "ug_delay2", "CUG"},
    {118, "Voice Combiner", "Voice Combiner", "", 0x100, "ug_voice_combiner", "CUG"},
    {119, "Free Control", "Free Control", "", 0x80, nullptr, "control_ob"},
    {120, "Control Group", "Control Group", "", 0x88, nullptr, "control_group_ob"},
    {121, "Control Plugs", "Control Plugs", "", 0x100, "ug_control_plugs", "CControlPlugs"},
    {122, "Wave Player", "Wave Player", "", 0x100, "ug_wave_player", "CUG"},
    {123, "Wave Recorder", "Wave Recorder", "", 0x100, "ug_wave_recorder", "CUG"},
    {124, "Feedback Delay", "Feedback Delay", "", 0x100, "ug_feedback_delay", "CFeedbackDelay"},
    {125, "Feedback Delay Output", "Feedback Delay Output", "", 0x8, "ug_feedback_delay_out", "CUG"},
};

// GoogleTest builds a new fixture object for each test, so no test sees a type list that another
// one has used.
class TypeTableTest : public ::testing::Test {
protected:
    // Runs before each test body, so GetType can be used there at once. With these two paths the
    // list is expected to hold the built-in types and nothing else, which the first test checks by
    // comparing both counts with 126.
    void SetUp() override { m_db.Init("/opt/plugins/", "/opt/plugins/Synth.so"); }
    Module_Info_List m_db;
};

TEST_F(TypeTableTest, EveryRowAsDocumentsStoreIt) {
    // These three checks stop the test when they fail, because the loop below indexes the table
    // and the list with positions up to 125. The first one also notices a row dropped from the
    // transcription, which the loop alone would pass over in silence.
    ASSERT_EQ(std::size(kGolden), 126u);
    ASSERT_EQ(m_db.TypeCount(), 126);
    ASSERT_EQ(m_db.BuiltInCount(), 126);
    const module_type_entry* table = BuiltInTypeTable();
    for (const golden_row& g : kGolden) {
        // Adds the position and name to each failure message of this pass. The name alone would be
        // ambiguous for "LED Indicator", so the message reads "45 LED Indicator" or "49 LED
        // Indicator".
        SCOPED_TRACE(std::to_string(g.index) + " " + g.name);
        const Module_Info* type = m_db.GetType(g.index);
        // Ends the test at a missing type, since the lines below dereference the pointer.
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->GetTypeIndex(), g.index);
        EXPECT_EQ(type->GetStoredName(), g.name);
        EXPECT_EQ(type->GetName(), g.display_name);
        EXPECT_EQ(type->GetMenuGroup(), g.group);
        EXPECT_EQ(type->GetFlags(), g.flags);
        // Says only that the row names a unit class, not that the class can be made. Row 20 names
        // ug_monitor and must answer true here, although the last test expects its CreateUnit to
        // give null.
        EXPECT_EQ(type->HasUnitCreator(), g.unit != nullptr);
        // For the rows without a unit this passes null as the class name, so the lookup has to
        // accept null and give the same creator that the type holds.
        EXPECT_EQ(type->GetUnitCreator(), BuiltInCreators().UnitCreator(g.unit));
        EXPECT_EQ(type->GetDocCreator(), BuiltInCreators().DocCreator(g.doc));
        // The text id is derived from the position, so row 114 must give "BI114"; moving a row
        // would change this id as well.
        EXPECT_EQ(type->GetId(), "BI" + std::to_string(g.index));
        EXPECT_EQ(type->GetAbout(), "");
        // The raw row is checked next to the type made from it. If only the checks above fail, the
        // table text is right and the difference arises on the way into the list.
        const module_type_entry& row = table[g.index];
        EXPECT_STREQ(row.name, g.name);
        // EXPECT_STREQ takes null pointers: two nulls are equal, and null differs from any text,
        // even an empty one. A row without a unit must therefore hold null and not "".
        EXPECT_STREQ(row.unit_class, g.unit);
        EXPECT_STREQ(row.doc_class, g.doc);
        // Empty also in the five rows whose menu group is "Waveform", so that text does not come
        // from this field; those rows carry a group string id instead.
        EXPECT_STREQ(row.group_text, "");
        EXPECT_STREQ(row.about_text, "");
    }
    // One entry past the last type, at position 126, stands an end marker. It is not a type and is
    // not part of the counts above.
    EXPECT_STREQ(table[126].name, "***");
}

TEST_F(TypeTableTest, OnlyFiveRowsCarryStringIds) {
    struct ids {
        int32_t index, name_id, group_id;
    };
    // The five rows share group id 32820 but have a name id each. The name ids do not follow row
    // order: row 50 has 32823, while the later row 87 has 32822.
    const ids expected[] = {{0, 32819, 32820}, {2, 32821, 32820}, {50, 32823, 32820},
                           {87, 32822, 32820}, {114, 32825, 32820}};
    std::set<int32_t> with_ids;
    for (const ids& e : expected) {
        with_ids.insert(e.index);
        EXPECT_EQ(m_db.GetType(e.index)->GetNameStringId(), e.name_id) << e.index;
        EXPECT_EQ(m_db.GetType(e.index)->GetGroupStringId(), e.group_id) << e.index;
    }
    // The other 121 rows must have 0 for both ids. Rows already checked are skipped, as their ids
    // are not zero and would fail here.
    for (int32_t i = 0; i < m_db.TypeCount(); ++i) {
        if (with_ids.count(i)) continue;
        EXPECT_EQ(m_db.GetType(i)->GetNameStringId(), 0) << i;
        EXPECT_EQ(m_db.GetType(i)->GetGroupStringId(), 0) << i;
    }
}

// Panel decorations and wires make no unit when the sound starts and list
// no pins.
TEST_F(TypeTableTest, TypesWithoutUnitMakeNoneAndListNoPins) {
    // These are the seven rows whose unit is null in the transcription; a new type without a unit
    // has to be added here by hand.
    for (int32_t i : {35, 42, 43, 97, 102, 119, 120}) {
        EXPECT_FALSE(m_db.GetType(i)->HasUnitCreator()) << i;
        // Asking such a type for a unit is allowed and must give null, so a caller has to test the
        // result before using it.
        EXPECT_EQ(m_db.GetType(i)->CreateUnit(), nullptr) << i;
        EXPECT_TRUE(m_db.GetType(i)->GetPins().empty()) << i;
    }
}

// The classes built into the plug-in today, bound by their families'
// registration (the test main registers them, as the plug-in does): every
// row naming one of them makes a unit or document object, every other row
// makes none. A family that forgets a binding, or binds a misspelt name,
// fails here.
TEST_F(TypeTableTest, TheFamiliesSwitchOnExactlyTheBuiltClasses) {
    // Names are matched exactly, including case. A unit class that becomes available must be added
    // here, or its rows fail for being bound unexpectedly. The table also names ug_monitor,
    // ug_freq_anal and ug_midi_monitor, which are absent here and so must stay unbound.
    const std::set<std::string> built_units = {
        "ug_8_stage", "ug_adder", "ug_adder_midi", "ug_adsr", "ug_container", "ug_control_plugs",
        "ug_cv_midi", "ug_delay", "ug_delay2", "ug_drum_trigger", "ug_feedback_delay",
        "ug_feedback_delay_out", "ug_filter_1pole", "ug_filter_1pole_hp", "ug_filter_allpass",
        "ug_filter_biquad", "ug_filter_eq_parametric", "ug_filter_sv", "ug_io_mod", "ug_midi_automator",
        "ug_midi_automator_out", "ug_midi_controllers", "ug_midi_filter", "ug_midi_in", "ug_midi_keyboard",
        "UFreqResp", "ug_clipper", "ug_comparator", "ug_cross_fade", "ug_denormal_detect",
        "ug_denormal_stop", "ug_envelope_ms", "ug_fixed_values", "ug_inverter", "ug_logic_AND",
        "ug_logic_Bin_Count", "ug_logic_counter", "ug_logic_decade", "ug_logic_NAND", "ug_logic_NOR",
        "ug_logic_not", "ug_logic_OR", "ug_logic_shift", "ug_logic_XOR", "ug_math_ceil",
        "ug_math_div", "ug_math_floor", "ug_math_mult", "ug_math_sub", "ug_midi_out",
        "ug_midi_player", "ug_midi_recorder", "ug_midi_to_cv", "ug_monostable", "ug_multiplier",
        "ug_notesource", "ug_osc_sf", "ug_oscillator2", "ug_oscillator_pd", "ug_pan",
        "ug_patch_sel", "ug_peak_det", "ug_plugin", "ug_quantiser", "ug_rectifier",
        "ug_sample_hold", "ug_sample_player", "ug_sample_player2", "ug_slider", "ug_step_sequencer",
        "ug_switch", "ug_switch2", "ug_test_tone", "ug_vca", "ug_voice_combiner",
        "ug_voice_monitor", "ug_voltage_to_enum", "ug_vst_in", "ug_vst_out", "ug_vst_plugin",
        "ug_wave_shaper", "UThrasher", "ug_wave_in", "ug_wave_player", "ug_wave_out", "ug_wave_recorder",
        "ug_soundcard_in", "ug_soundcard_out", "ug_obs_USwitch_v1", "ug_obs_USwitch2_v1", "ug_obs_UPushButton",
        "ug_system_command", "ug_genprog", "ug_genprog_trigger", "ug_combobox", "ug_text_entry", "ug_led",
        "ug_peak_meter", "ug_volt_meter", "ug_scope"};
    // Kept apart from the units because one row can have one without the other: row 64 has a built
    // unit, ug_midi_keyboard, but its document class Ctl_Keyboard2 is not listed.
    const std::set<std::string> built_docs = {
        "CContainer", "CControlPlugs", "CDrumSeq", "CFeedbackDelay", "CLED",
        "CMidiAutomator", "CPanelBox2", "CPlugin", "CPortal", "CStepSeq2",
        "CSwitch", "CTabBox", "CUG", "Cosc_sf", "Ctl_Env_Edit",
        "Ctl_FreqResp", "Ctl_PatchSel", "Ctl_SamplePlay2", "Ctl_Slider", "Ctl_VST_Plugin",
        "control_group_ob", "control_ob", "Ctl_PushButton", "Ctl_WaveShape", "Ctl_WaveShape2",
        "Ctl_GenProg", "Ctl_Combo", "Ctl_Text", "Ctl_LED", "Ctl_PeakMeter", "Ctl_VoltMeter", "Ctl_Scope"};
    const module_type_entry* table = BuiltInTypeTable();
    std::set<std::string> units_seen, docs_seen;
    // Stops before the end marker, which names no type to look up.
    for (int32_t i = 0; i < kBuiltInTypeCount; ++i) {
        const module_type_entry& row = table[i];
        SCOPED_TRACE(std::to_string(i) + " " + row.name);
        // Needed because the lookups below build a std::string from the name, which is undefined
        // for a null pointer.
        if (row.unit_class) {
            const bool built = built_units.count(row.unit_class) != 0;
            EXPECT_EQ(BuiltInCreators().IsUnitBound(row.unit_class), built);
            // The unique_ptr takes over the unit that CreateUnit returns and deletes it at the end
            // of the block, so units do not pile up over the loop.
            std::unique_ptr<ug_base> unit(m_db.GetType(i)->CreateUnit());
            // Goes further than the binding check above: a bound name whose creator returns null
            // passes there and fails here.
            EXPECT_EQ(unit != nullptr, built);
            if (built) units_seen.insert(row.unit_class);
        }
        // Document classes are checked by their binding only; no document object is made in this
        // test.
        const bool doc_built = built_docs.count(row.doc_class) != 0;
        EXPECT_EQ(BuiltInCreators().IsDocBound(row.doc_class), doc_built);
        if (doc_built) docs_seen.insert(row.doc_class);
    }
    // Every built class is named by a row (a binding under a name no row
    // uses switches nothing on).
    EXPECT_EQ(units_seen, built_units);
    // Names enter the seen sets only if they are in the built sets, so a difference can only be a
    // listed name that no row uses. Ctl_Scope, for example, is seen through row 63 alone; if that
    // row named another class, this comparison would fail.
    EXPECT_EQ(docs_seen, built_docs);
}

}  // namespace
}  // namespace kv
