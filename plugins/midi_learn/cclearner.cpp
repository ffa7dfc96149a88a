/*
 * Learns which external controller should drive which panel control and stores the pair in the
 * shared map. OnMidiData records movements from the two MIDI inputs in two Capture objects, but
 * only while learning is on. ProcessLearn watches the edges of the two control inputs, and once
 * both captures report a change it writes the pair and ends learning. OnInputStatusChange chooses
 * between processing continuously and processing one more block before sleep.
 */
#include "plugins/midi_learn/cclearner.h"

#include <algorithm>
#include <new>

#include "plugins/midi_learn/about_text.h"
#include "plugins/sdk2/module_exports2.h"

namespace midi_learn {

using namespace kv_sdk;
using kv_sdk2::KVPin2;

namespace {

constexpr float kStatusLearning = 1.0f;
// Controllers 32..63 carry the low halves of 14-bit controllers: they
// follow their high half and never count as a movement.
bool IsLowHalfController(int controller) { return controller >= 32 && controller <= 63; }

}  // namespace

// Compares with the last message seen, which survives from one learning session to the next. If
// controller 7 last had value 64, another 7/64 is ignored while 7/65 counts as a movement.
void MidiLearnHubB::Capture::See(int new_controller, int new_value) {
    if (new_controller != controller) {
        controller = new_controller;
        changed = true;
    }
    if (new_value != value) {
        value = new_value;
        changed = true;
    }
}

MidiLearnHubB::MidiLearnHubB(kv_sdk2::host_callback2 callback, void* host_ptr)
    : MidiLearnHub(callback, host_ptr, PN_ID, PN_INSTANCE) {}

MidiLearnHubB::~MidiLearnHubB() {
    try {
        // Closing with true saves the map, which can throw; an exception leaving a destructor
        // would end the program, so it is caught here.
        CloseMap(true);
    } catch (...) {
        // Out of memory while building the file's path: the map stays unsaved.
        m_map.Close();
    }
}

void MidiLearnHubB::Open() {
    KVModule_base2::Open();
    SetProcessFunction(&ProcessEntry<MidiLearnHubB, &MidiLearnHubB::ProcessLearn>);
}

bool MidiLearnHubB::GetPinProperties(int index, pin_description* description) {
    switch (index) {
    case PN_MIDI_IN:
    case PN_AUTOMATOR_IN:
        description->direction = DR_IN;
        description->datatype = DT_MIDI;
        description->name = index == PN_MIDI_IN ? "MIDI In" : "MIDI Automator In";
        return true;
    case PN_LEARN:
    case PN_RESET_ALL:
        description->variable = index == PN_LEARN ? &m_learn : &m_reset;
        description->direction = DR_IN;
        description->datatype = DT_AUDIO;
        description->name = index == PN_LEARN ? "Learn" : "Reset All";
        description->flags = IOF_NO_POLY;
        return true;
    case PN_STATUS:
        description->variable = &m_status_out;
        description->direction = DR_OUT;
        description->datatype = DT_AUDIO;
        description->name = "Status";
        return true;
    default:
        // The ID and instance pins are described by the base class, as is the answer for an
        // unknown index.
        return DescribeMapPin(index, description);
    }
}

void MidiLearnHubB::OnInputStatusChange(KVPin2* pin) {
    // Letting go of a map writes its file.
    OnMapPinChange(pin, true);
    const KVPin2* learn = Pin(PN_LEARN);
    const int learn_state = learn ? learn->State() : ST_STOP;
    const auto clock = static_cast<uint32_t>(CallHost(kv_sdk2::HOST_GET_SAMPLE_CLOCK));
    // The status output takes over the state of the "Learn" input. The clock travels in a pointer
    // argument, hence the widening through uintptr_t.
    CallHost(kv_sdk2::HOST_SET_PIN_STATUS, PN_STATUS, learn_state,
             reinterpret_cast<void*>(static_cast<uintptr_t>(clock)));
    if (learn_state == ST_RUN) {
        SetProcessFunction(&ProcessEntry<MidiLearnHubB, &MidiLearnHubB::ProcessLearn>);
    } else {
        // One more block is processed so that the new input values are seen and the status buffer
        // is filled before sleeping.
        m_countdown = BlockSize();
        SetProcessFunction(&ProcessEntry<MidiLearnHubB, &MidiLearnHubB::ProcessCountdown>);
    }
}

void MidiLearnHubB::ProcessLearn(int bufferOffset, int sampleFrames) {
    // Returning here leaves the previous input values untouched, so an input raised meanwhile
    // still counts as an edge if it is high when processing resumes.
    if (!m_map.IsOpen() || !m_learn || !m_reset || !m_status_out || bufferOffset < 0)
        return;
    // The pins' buffers hold one block.
    const int end = std::min(bufferOffset + std::max(sampleFrames, 0), BlockSize());
    for (int i = bufferOffset; i < end; ++i) {
        const float learn = m_learn[i];
        const float reset = m_reset[i];
        // An edge is a positive value after exactly 0. Reset wins when both inputs rise on the
        // same sample, and that learn edge is then used up.
        if (reset > 0.0f && m_prev_reset == 0.0f) {
            ResetAll();
        } else if (learn > 0.0f && m_prev_learn == 0.0f) {
            // A second rise while learning cancels it without storing a pair.
            if (m_learning) {
                m_learning = false;
                m_status = 0.0f;
            } else {
                m_learning = true;
                m_status = kStatusLearning;
                // Only movements after this point may form the pair; a flag left set would
                // complete it too early.
                m_external.changed = false;
                m_panel.changed = false;
            }
        }
        // The two movements may come in either order, and the latest controller on each side wins.
        // External 21 and panel 7 store 21 -> 7.
        if (m_learning && m_external.changed && m_panel.changed) {
            m_map.Set(m_external.controller, m_panel.controller);
            StopLearning();
        }
        m_status_out[i] = m_status;
        m_prev_learn = learn;
        m_prev_reset = reset;
    }
}

void MidiLearnHubB::ProcessCountdown(int bufferOffset, int sampleFrames) {
    ProcessLearn(bufferOffset, sampleFrames);
    m_countdown -= sampleFrames;
    if (m_countdown <= 0)
        CallHost(kv_sdk2::HOST_SLEEP);
}

void MidiLearnHubB::OnMidiData(int, int message, short pin) {
    if (!m_learning)
        return;
    const int status = message & 0xFF;
    if (status < 0xB0 || status > 0xBF)
        return;
    // The full byte is kept rather than masked to seven bits, so an invalid value is rejected
    // below instead of passing for another controller.
    const int controller = (message >> 8) & 0xFF;
    const int value = (message >> 16) & 0xFF;
    // A data byte above 127 is no controller number and would index past the map.
    if (controller >= kControllers || IsLowHalfController(controller))
        return;
    if (pin == PN_MIDI_IN)
        m_external.See(controller, value);
    else if (pin == PN_AUTOMATOR_IN)
        m_panel.See(controller, value);
}

void MidiLearnHubB::ResetAll() {
    m_map.SetIdentity();
    StopLearning();
}

// Shared by pairing and reset, so both leave no half-finished capture behind.
void MidiLearnHubB::StopLearning() {
    m_learning = false;
    m_status = 0.0f;
    m_external.changed = false;
    m_panel.changed = false;
    SendStatusRun();
}

// The status value can drop while "Learn" itself does not change, so the output is announced as
// running here instead of waiting for an input change.
void MidiLearnHubB::SendStatusRun() {
    const auto clock = static_cast<uint32_t>(CallHost(kv_sdk2::HOST_GET_SAMPLE_CLOCK));
    CallHost(kv_sdk2::HOST_SET_PIN_STATUS, PN_STATUS, ST_RUN,
             reinterpret_cast<void*>(static_cast<uintptr_t>(clock)));
}

}  // namespace midi_learn

namespace kv_sdk2 {

void FillModuleProperties(module_properties2* properties) {
    properties->id = "ZR_MidiLearnHub_B";
    properties->name = "ZR_MidiLearnHub_B 1.2+";
    properties->about = "ZR_MidiLearnHub_B v1.2\n" MIDI_LEARN_ABOUT_BODY;
}

KVModule_base2* NewModule2(host_callback2 callback, void* host_ptr) {
    return new (std::nothrow) midi_learn::MidiLearnHubB(callback, host_ptr);
}

}  // namespace kv_sdk2
