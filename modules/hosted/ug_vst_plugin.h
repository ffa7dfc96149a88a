#pragma once
// The engine unit of "VST Plugin": runs a hosted VST 2 plug-in inside the
// patch. Audio passes through the plug-in's processReplacing (or process,
// into cleared outputs), the patch's MIDI reaches it as VstMidiEvent records
// and the MIDI it sends comes out of "MIDI Out". With "MIDI Automation",
// controllers assigned to its parameters move them instead of reaching it.
// "ProcessReplacing Fix" forces the accumulating call; "Data Alignment Fix"
// feeds the plug-in through private buffers in blocks of 32 samples (a
// constant latency of 32 samples).
//
// Audio thread, apart from construction, open and close. Nothing allocates
// while it runs: the event list and every buffer are made at open.
#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "engine/core/midi_buffer.h"
#include "engine/core/ug_base.h"
#include "platform/vst2/vst2.h"
#include "platform/vst2/vst_event_list.h"

namespace kv {

class VST_Wrapper;
class parameter_vst;

class ug_vst_plugin : public ug_base {
public:
    enum { PN_MIDI_IN, PN_CHANNEL, PN_MIDI_OUT, PN_SIGNAL_IN, PN_SIGNAL_OUT };
    static constexpr int kAlignBlock = 32;
    // GUI notification: the controller assignments changed.
    static constexpr int32_t kRebuildControllerMap = 8;

    ug_vst_plugin();
    ~ug_vst_plugin() override;
    static ug_base* CreateInstance() { return new (std::nothrow) ug_vst_plugin(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    void Open() override;
    void Close() override;
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;
    void ProcessBlock(int sample_frames) override;
    void OnUiNotify(int32_t code, int32_t value) override;
    void HandleEvent(ug_event* e) override;

    // Set by the document module once the unit exists (GUI thread).
    void SetWrapper(VST_Wrapper* wrapper) { m_wrapper = wrapper; }
    // The parameters controllers may drive (the document module's table);
    // read by RebuildControllerMap on the audio thread while the engine runs.
    void SetParameterTable(const std::vector<parameter_vst*>* table) { m_parameter_table = table; }

    // Audio thread, inside the plug-in's process call: its MIDI goes to
    // "MIDI Out" at the unit clock plus the event's delta.
    void OnEventsFromPlugin(const vst2::VstEvents* events);
    // True while the plug-in runs inside this unit on the calling thread.
    bool IsProcessingOnThisThread() const;

    // Builds the plug-in's event list from the pending "MIDI In" entries
    // before start + count (public for tests).
    void BuildVstEvents(uint32_t start, int count);
    const vst2::vst_event_list& Events() const { return m_events; }
    void RebuildControllerMap();
    // Controller n (0..127) drives at least one parameter.
    bool ControllerMapped(int n) const { return n >= 0 && n < 128 && !m_controller_map[static_cast<size_t>(n)].empty(); }
    uint16_t RpnNumber() const { return m_rpn; }
    uint16_t NrpnNumber() const { return m_nrpn; }

private:
    void RestartPlugin();
    void ChooseProcessFunction();
    void ReadMidiInput();
    void RunPlugin(float** in, float** out, int n, bool replacing);
    void TakeQueuedMidi();
    void ProcessReplace(int offset, int n);
    void ProcessClearAndAccumulate(int offset, int n);
    void ProcessAligned(int offset, int n, bool replacing);
    void ProcessAlignedReplace(int offset, int n) { ProcessAligned(offset, n, true); }
    void ProcessAlignedAccumulate(int offset, int n) { ProcessAligned(offset, n, false); }

    VST_Wrapper* m_wrapper = nullptr;
    const std::vector<parameter_vst*>* m_parameter_table = nullptr;
    midi_input m_midi_in;
    UMidiBuffer m_midi_out;
    int16_t m_channel = -1;
    bool m_replacing_fix = false;
    bool m_alignment_fix = false;
    bool m_midi_automation = false;
    int m_replacing_fix_index = -1;
    int m_alignment_fix_index = -1;
    vst2::vst_event_list m_events;
    std::vector<float*> m_inputs, m_outputs;            // the audio plugs' blocks
    std::vector<float*> m_plugin_in, m_plugin_out;      // handed to the plug-in
    std::vector<std::array<float, 2 * kAlignBlock>> m_staging, m_results;
    int m_staged = 0;
    int m_read_pos = 0;
    uint16_t m_rpn = 0xFFFF;
    uint16_t m_nrpn = 0xFFFF;
    std::array<std::vector<parameter_vst*>, 128> m_controller_map;
    std::vector<vst2::VstMidiEvent> m_queued_midi;  // reserved at open
};

}  // namespace kv
