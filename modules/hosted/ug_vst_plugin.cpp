/*
 * Drives a hosted plug-in from the engine's block cycle. Open sizes the buffers, restarts the
 * plug-in and picks one of four process functions; a change of either fix parameter picks again.
 * For a block, ProcessBlock first turns mapped controllers into timed events and sends out waiting
 * plug-in MIDI, then the base class takes over. The chosen process function builds the event list
 * and ends in RunPlugin, while the controller events come back through HandleEvent, which moves
 * the parameters listed in m_controller_map.
 */
#include "modules/hosted/ug_vst_plugin.h"

#include <algorithm>
#include <cstring>

#include "base/midi_controller_list.h"
#include "engine/core/uplug.h"
#include "engine/graph/ug_container.h"
#include "modules/hosted/parameter_vst.h"
#include "modules/hosted/vst_wrapper.h"

namespace kv {

namespace {

// The unit whose plug-in runs on this thread, so that its requests are
// answered on the audio thread only.
thread_local const ug_vst_plugin* t_running_unit = nullptr;

// Puts the previous mark back on leaving instead of null, so the answer stays right when one
// unit's run is nested in another's on the same thread.
struct RunningScope {
    explicit RunningScope(const ug_vst_plugin* unit) : m_outer(t_running_unit) { t_running_unit = unit; }
    ~RunningScope() { t_running_unit = m_outer; }
    const ug_vst_plugin* m_outer;
};

}  // namespace

// Without a loaded plug-in ChooseProcessFunction returns early, so the unit stays on
// ProcessNothing.
ug_vst_plugin::ug_vst_plugin() : m_events(1024) {
    UseOwnProcessBlock();
    m_midi_out.SetSize(1024);
    SET_PROCESS(&ug_base::ProcessNothing);
}

ug_vst_plugin::~ug_vst_plugin() = default;

// The first five pins follow the PN_ enum, and Open finds the two fix parameters by counting back
// from the end, so a changed order would break these lookups. The audio pins bind no member: Open
// collects their sample pointers.
void ug_vst_plugin::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(&m_midi_in, "MIDI In", DR_IN, DT_MIDI, "", "", 0, "MIDI Input Plug");
    pins.emplace_back(&m_channel, "Channel", DR_IN, DT_ENUM, "0", "All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16", 3,
                      "MIDI Channel");
    pins.emplace_back(&m_midi_out, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0, "MIDI Output Plug");
    pins.emplace_back(nullptr, "Signal in", DR_IN, DT_AUDIO, "0", "", 0x41, "");
    pins.emplace_back(nullptr, "Signal Out", DR_OUT, DT_AUDIO, "", "", 0x40, "");
    pins.emplace_back(&m_replacing_fix, "ProcessReplacing Fix", DR_PARAMETER, DT_BOOL, "0", "", 0,
                      "Some Plugins malfunction in 'ProcessReplacing' mode. This works around the 'bug'");
    pins.emplace_back(&m_alignment_fix, "Data Alignment Fix", DR_PARAMETER, DT_BOOL, "0", "", 0,
                      "Some Plugins expect audio aligned in memory. This fixes the problem (with some performance "
                      "overhead)");
    pins.emplace_back(&m_midi_automation, "MIDI Automation", DR_PARAMETER, DT_BOOL, "0", "", 0,
                      "Enables Automation of incoming MIDI to plugin's paramters");
}

// The order matters: the buffers need their sizes before RestartPlugin, whose
// ChooseProcessFunction points into them, and the controller lists must be reserved before
// RebuildControllerMap, which drops entries beyond the capacity.
void ug_vst_plugin::Open() {
    ug_base::Open();
    m_inputs.clear();
    m_outputs.clear();
    for (UPlug* p : m_plugs) {
        if (p->m_datatype != DT_AUDIO) continue;
        (p->m_direction == DR_OUT ? m_outputs : m_inputs).push_back(p->GetSamplePtr());
    }
    // The plug-in may declare more channels than the module has plugs (a
    // plug-in changed since the document was made): spare channels read
    // silence and write into a scratch block.
    const size_t ins = std::max<size_t>(m_inputs.size(), m_wrapper ? size_t(m_wrapper->GetNumInputs()) : 0);
    // With 2 output plugs and 4 plug-in outputs, outs is 4 and channels 2 and 3 are spare.
    const size_t outs = std::max<size_t>(m_outputs.size(), m_wrapper ? size_t(m_wrapper->GetNumOutputs()) : 0);
    m_plugin_in.assign(ins, nullptr);
    m_plugin_out.assign(outs, nullptr);
    m_staging.assign(ins, {});
    m_results.assign(outs, {});
    m_staged = 0;
    m_read_pos = 0;
    m_replacing_fix_index = PlugCount() - 3;
    m_alignment_fix_index = PlugCount() - 2;
    m_queued_midi.clear();
    m_queued_midi.reserve(vst2::VstPluginHost::kMidiOutCapacity);
    const size_t params = m_parameter_table ? m_parameter_table->size() : 0;
    for (auto& list : m_controller_map) {
        list.clear();
        list.reserve(params);
    }
    RestartPlugin();
    RebuildControllerMap();
}

void ug_vst_plugin::Close() {
    if (m_wrapper && m_wrapper->IsLoaded()) m_wrapper->Suspend();
    ug_base::Close();
}

// Rate and block size go to the plug-in both before and after Resume. The process function is
// chosen last, which in aligned mode also empties the staging.
void ug_vst_plugin::RestartPlugin() {
    if (!m_wrapper || !m_wrapper->IsLoaded()) return;
    const int block = SubBlockSize();
    m_wrapper->SetSampleRate(SampleRate());
    m_wrapper->SetBlockSize(block);
    m_wrapper->Resume();
    m_wrapper->SetSampleRate(SampleRate());
    m_wrapper->SetBlockSize(block);
    for (UPlug* p : m_plugs)
        if (p->m_datatype == DT_AUDIO && p->m_direction == DR_OUT) p->TransmitState(m_clock, ST_RUN);
    ChooseProcessFunction();
}

// Replacing needs both the plug-in's support and the fix switched off. Passing through the aligned
// branch drops up to 31 staged samples and starts the latency over.
void ug_vst_plugin::ChooseProcessFunction() {
    if (!m_wrapper || !m_wrapper->IsLoaded()) return;
    const bool replacing = m_wrapper->CanReplacing() && !m_replacing_fix;
    if (!m_alignment_fix) {
        if (replacing)
            SET_PROCESS(&ug_vst_plugin::ProcessReplace);
        else
            SET_PROCESS(&ug_vst_plugin::ProcessClearAndAccumulate);
        return;
    }
    if (replacing)
        SET_PROCESS(&ug_vst_plugin::ProcessAlignedReplace);
    else
        SET_PROCESS(&ug_vst_plugin::ProcessAlignedAccumulate);
    // Starts clean: nothing staged, the first half of each result buffer
    // (the output while the first 32 samples are staged) silent.
    for (size_t c = 0; c < m_staging.size(); ++c) m_plugin_in[c] = m_staging[c].data();
    for (size_t c = 0; c < m_results.size(); ++c) {
        m_results[c].fill(0.0f);
        // The plug-in writes samples 32 to 63, leaving 0 to 31 for output not yet read.
        // ProcessAligned relies on these pointers and does not set them, unlike the direct modes.
        m_plugin_out[c] = m_results[c].data() + kAlignBlock;
    }
    m_staged = 0;
    m_read_pos = 0;
}

void ug_vst_plugin::InputStateChanged(uint32_t /*time*/, plug_connection* connection, state_type /*state*/) {
    if (!connection) return;
    UPlug* target = connection->m_target;
    const UPlug* replacing = GetPlug(m_replacing_fix_index);
    const UPlug* alignment = GetPlug(m_alignment_fix_index);
    if (target && (target == replacing || target == alignment)) ChooseProcessFunction();
}

// Controllers are read before the base class runs the block, so that their events are queued by
// then.
void ug_vst_plugin::ProcessBlock(int sample_frames) {
    if (m_midi_automation) ReadMidiInput();
    TakeQueuedMidi();
    ug_base::ProcessBlock(sample_frames);
}

void ug_vst_plugin::OnUiNotify(int32_t code, int32_t value) {
    if (code == kRebuildControllerMap) {
        RebuildControllerMap();
        return;
    }
    ug_base::OnUiNotify(code, value);
}

bool ug_vst_plugin::IsProcessingOnThisThread() const { return t_running_unit == this; }

// MIDI the plug-in sent outside its process call waits in the wrapper's
// fixed queue; it comes out at the start of the next block.
void ug_vst_plugin::TakeQueuedMidi() {
    if (!m_wrapper) return;
    m_queued_midi.clear();
    m_wrapper->TakeQueuedMidi(m_queued_midi);
    if (m_queued_midi.empty()) return;
    bool added = false;
    for (const vst2::VstMidiEvent& e : m_queued_midi) {
        // Packs status and data from the low byte up: 0x90, 0x3C, 0x64 becomes 0x643C90. Without
        // the casts a status byte held as signed char would be negative and set the upper bits.
        const int32_t message = uint8_t(e.midiData[0]) | (uint8_t(e.midiData[1]) << 8) | (uint8_t(e.midiData[2]) << 16);
        added |= m_midi_out.Add(m_clock, message);
    }
    if (added) GetPlug(PN_MIDI_OUT)->WakeReceivers();
}

void ug_vst_plugin::OnEventsFromPlugin(const vst2::VstEvents* events) {
    if (!events) return;
    bool added = false;
    for (int32_t i = 0; i < events->numEvents; ++i) {
        const vst2::VstEvent* e = events->slots()[i];
        if (!e || e->type != vst2::kVstMidiType) continue;
        const auto* midi = reinterpret_cast<const vst2::VstMidiEvent*>(e);
        // A negative delta would date the message before the unit clock, so it counts as 0.
        const int32_t delta = std::max(midi->deltaFrames, 0);
        const int32_t message =
            uint8_t(midi->midiData[0]) | (uint8_t(midi->midiData[1]) << 8) | (uint8_t(midi->midiData[2]) << 16);
        added |= m_midi_out.Add(m_clock + static_cast<uint32_t>(delta), message);
    }
    if (added) GetPlug(PN_MIDI_OUT)->WakeReceivers();
}

// Lists, per controller number, the parameters it may move, so HandleEvent needs no search.
// Without a table the lists stay empty and ControllerMapped answers false.
void ug_vst_plugin::RebuildControllerMap() {
    for (auto& list : m_controller_map) list.clear();
    if (!m_parameter_table) return;
    auto join = [this](size_t n, parameter_vst* p) {
        auto& list = m_controller_map[n];
        if (list.size() < list.capacity()) list.push_back(p);  // reserved at open: never allocates
    };
    for (auto it = m_parameter_table->rbegin(); it != m_parameter_table->rend(); ++it) {
        parameter_vst* p = *it;
        if (!p) continue;
        const int c = p->GetMidiController();
        if (c < 0 || c > 127) continue;
        join(size_t(c), p);
        // Controllers 32 to 63 carry the low 7 bits for 0 to 31: a parameter on 7 also joins 39.
        if (c < 32) join(size_t(c + 32), p);
        // A parameter on 99 (NRPN) or 101 (RPN) is moved by data entry, so it also joins 6 and 38.
        // HandleEvent checks whether its number is selected.
        if (c == 99 || c == 101) {
            join(size_t(c - 1), p);
            join(6, p);
            join(38, p);
        }
    }
}

// Looks ahead through the pending MIDI and puts the read position back at the end, so
// BuildVstEvents still finds the same messages.
void ug_vst_plugin::ReadMidiInput() {
    const midi_input saved = m_midi_in;
    while (!m_midi_in.IsEmpty()) {
        const midi_buffer_entry entry = m_midi_in.Next();
        int status = entry.m_message & 0xFF;
        if ((status & 0xF0) == 0xF0) continue;
        // A negative channel lets all through. With one chosen, others are dropped and the channel
        // bits cleared: for value 2, 0xB2 becomes 0xB0.
        if (m_channel >= 0) {
            if ((status & 0x0F) != m_channel) continue;
            status &= 0xF0;
        }
        if ((status & 0xF0) != 0xB0) continue;
        if (m_channel >= 0 && status != 0xB0) continue;
        const int controller = (entry.m_message >> 8) & 0x7F;
        // The (N)RPN selectors always count while a parameter listens to data
        // entry: selecting another RPN must deselect the NRPN (and back), or
        // data entry meant for it would move the parameter.
        const bool selector = controller >= 98 && controller <= 101 && ControllerMapped(6);
        if (!ControllerMapped(controller) && !selector) continue;
        // With the alignment fix an entry at 100 moves its parameter at 132, matching the audio's
        // latency of 32 samples.
        const uint32_t time = entry.m_time + (m_alignment_fix ? kAlignBlock : 0);
        AddEvent(NewEvent(time, UET_MIDI_CONTROLLER, controller, (entry.m_message >> 16) & 0x7F), true);
    }
    m_midi_in = saved;
}

// Selectors (98 to 101) just change the selected number and return; other controllers move the
// parameters listed for them.
void ug_vst_plugin::HandleEvent(ug_event* e) {
    if (e->m_type != UET_MIDI_CONTROLLER) {
        ug_base::HandleEvent(e);
        return;
    }
    const int n = e->m_value1;
    const int v = e->m_value2 & 0x7F;
    switch (n) {
        // 0xFFFF means none selected; it lies above the 14-bit range, so the first half received
        // starts from 0. In MIDI's scheme MSB 1 and LSB 5 select 1 * 128 + 5 = 133.
        case 99: m_nrpn = Set14BitMsb(m_nrpn == 0xFFFF ? 0 : m_nrpn, v); m_rpn = 0xFFFF; return;
        case 98: m_nrpn = Set14BitLsb(m_nrpn == 0xFFFF ? 0 : m_nrpn, v); m_rpn = 0xFFFF; return;
        case 101: m_rpn = Set14BitMsb(m_rpn == 0xFFFF ? 0 : m_rpn, v); m_nrpn = 0xFFFF; return;
        case 100: m_rpn = Set14BitLsb(m_rpn == 0xFFFF ? 0 : m_rpn, v); m_nrpn = 0xFFFF; return;
        default: break;
    }
    if (n < 0 || n > 127) return;
    bool moved = false;
    for (parameter_vst* p : m_controller_map[size_t(n)]) {
        int k = p->GetMidiController();
        // While its number is selected, an (N)RPN parameter counts as sitting on controller 6, so
        // 6 sets the high part and 38 (6 + 32) the low part. Otherwise k stays 99 or 101 and data
        // entry skips it.
        if ((k == 99 && p->GetMidiNrpn() == m_nrpn) || (k == 101 && p->GetMidiNrpn() == m_rpn)) k = 6;
        if (n == k) {
            p->SetController14Msb(v);
        } else if (k < 32 && n == k + 32) {
            p->SetController14Lsb(v);
        } else {
            continue;
        }
        p->SendController14();
        moved = true;
    }
    if (moved) QueueGuiUpdate();
}

// Relies on entries being in time order: the first one past the range ends the loop and stays
// pending. With start 1000 and count 32, an entry at 1031 gets delta 31 and one at 1032 waits.
void ug_vst_plugin::BuildVstEvents(uint32_t start, int count) {
    m_events.Clear();
    while (!m_midi_in.IsEmpty()) {
        const midi_buffer_entry entry = m_midi_in.Peek();
        // The unsigned difference read as signed survives a wrap of the clock and makes a late
        // entry negative, which is clamped to 0 below.
        const int32_t delta = static_cast<int32_t>(entry.m_time - start);
        if (delta >= count) break;
        m_midi_in.Next();
        int status = entry.m_message & 0xFF;
        if ((status & 0xF0) == 0xF0) continue;
        if (m_channel >= 0) {
            if ((status & 0x0F) != m_channel) continue;
            status &= 0xF0;
        }
        const int data1 = (entry.m_message >> 8) & 0xFF;
        int data2 = (entry.m_message >> 16) & 0xFF;
        const int kind = status & 0xF0;
        // Program change and channel pressure have one data byte, so the third is set to a fixed
        // value.
        if (kind == 0xC0 || kind == 0xD0) data2 = 0xFF;
        if (m_midi_automation && status == 0xB0 && ControllerMapped(data1 & 0x7F)) continue;
        m_events.AddMidi(std::max(delta, 0), uint8_t(status), uint8_t(data1), uint8_t(data2));
    }
}

// Events go before the audio they belong to. Their list is not touched until the next
// BuildVstEvents, so its pointers hold through the audio call.
void ug_vst_plugin::RunPlugin(float** in, float** out, int n, bool replacing) {
    vst2::AEffect* effect = m_wrapper->Effect();
    if (!effect) return;
    RunningScope scope(this);
    if (!m_events.Empty()) m_wrapper->Dispatch(vst2::effProcessEvents, 0, 0, m_events.Events());
    // An exception from the audio call ends here instead of unwinding into the engine; the outputs
    // keep what was written until then.
    try {
        if (replacing) {
            effect->processReplacing(effect, in, out, n);
        } else {
            // The accumulating call adds to what the buffers hold, so they are cleared first; a
            // plug-in without that entry leaves silence.
            for (size_t c = 0; c < m_plugin_out.size(); ++c) std::fill(out[c], out[c] + n, 0.0f);
            if (effect->process) effect->process(effect, in, out, n);
        }
    } catch (...) {
    }
}

// Hands over the plugs' own blocks, shifted to the offset, without a copy; a channel without a
// block gets its private buffer.
void ug_vst_plugin::ProcessReplace(int offset, int n) {
    for (size_t c = 0; c < m_plugin_in.size(); ++c)
        m_plugin_in[c] = c < m_inputs.size() && m_inputs[c] ? m_inputs[c] + offset : m_staging[c].data();
    for (size_t c = 0; c < m_plugin_out.size(); ++c)
        m_plugin_out[c] = c < m_outputs.size() && m_outputs[c] ? m_outputs[c] + offset : m_results[c].data();
    // Spare channels hold at most one block of 2 x 32 samples.
    if ((m_plugin_in.size() > m_inputs.size() || m_plugin_out.size() > m_outputs.size()) && n > 2 * kAlignBlock) {
        ProcessReplace(offset, 2 * kAlignBlock);
        ProcessReplace(offset + 2 * kAlignBlock, n - 2 * kAlignBlock);
        return;
    }
    BuildVstEvents(m_clock, n);
    RunPlugin(m_plugin_in.data(), m_plugin_out.data(), n, true);
}

void ug_vst_plugin::ProcessClearAndAccumulate(int offset, int n) {
    for (size_t c = 0; c < m_plugin_in.size(); ++c)
        m_plugin_in[c] = c < m_inputs.size() && m_inputs[c] ? m_inputs[c] + offset : m_staging[c].data();
    for (size_t c = 0; c < m_plugin_out.size(); ++c)
        m_plugin_out[c] = c < m_outputs.size() && m_outputs[c] ? m_outputs[c] + offset : m_results[c].data();
    if ((m_plugin_in.size() > m_inputs.size() || m_plugin_out.size() > m_outputs.size()) && n > 2 * kAlignBlock) {
        ProcessClearAndAccumulate(offset, 2 * kAlignBlock);
        ProcessClearAndAccumulate(offset + 2 * kAlignBlock, n - 2 * kAlignBlock);
        return;
    }
    BuildVstEvents(m_clock, n);
    RunPlugin(m_plugin_in.data(), m_plugin_out.data(), n, false);
}

// The plug-in runs on exactly 32 samples whatever n is, and after each pass m_read_pos equals
// m_staged. From a clean start with n = 20, 20 samples are staged and 20 of silence go out. The
// next 20 split: 12 complete the block and take the last 12 of silence, the plug-in runs, and 8
// take its first 8 results.
void ug_vst_plugin::ProcessAligned(int offset, int n, bool replacing) {
    int taken = 0;
    while (taken < n) {
        // 1. stage input
        const int k = std::min(kAlignBlock - m_staged, n - taken);
        for (size_t c = 0; c < m_staging.size(); ++c) {
            float* to = m_staging[c].data() + m_staged;
            if (c < m_inputs.size() && m_inputs[c])
                std::memcpy(to, m_inputs[c] + offset + taken, size_t(k) * sizeof(float));
            else
                std::fill(to, to + k, 0.0f);
        }
        // Clock of the oldest staged sample, taken before m_staged grows. With m_clock 1020 and 20
        // samples staged it is 1000, so event deltas count from the start of the plug-in's block.
        const uint32_t first_staged = m_clock + uint32_t(taken) - uint32_t(m_staged);
        m_staged += k;
        int valid_end = kAlignBlock;
        // 2. a full block goes through the plug-in into the second halves
        if (m_staged == kAlignBlock) {
            BuildVstEvents(first_staged, kAlignBlock);
            RunPlugin(m_plugin_in.data(), m_plugin_out.data(), kAlignBlock, replacing);
            m_staged = 0;
            valid_end = 2 * kAlignBlock;
        }
        // 3. output what the outputs still need, from the read position
        const int available = valid_end - m_read_pos;
        const int out = std::min(available, k);
        for (size_t c = 0; c < m_results.size() && c < m_outputs.size(); ++c)
            if (m_outputs[c]) std::memcpy(m_outputs[c] + offset + taken, m_results[c].data() + m_read_pos, size_t(out) * sizeof(float));
        m_read_pos += out;
        // the unread rest moves so that it ends at sample 32
        const int rest = valid_end - m_read_pos;
        // Source and target can coincide, hence memmove: 12 unread samples at 20 stay at 20. After
        // a full block, 32 to 63 move to 0, freeing the second half for the next run.
        for (auto& r : m_results) std::memmove(r.data() + kAlignBlock - rest, r.data() + m_read_pos, size_t(rest) * sizeof(float));
        m_read_pos = kAlignBlock - rest;
        taken += k;
    }
}

}  // namespace kv
