/*
 * Rewrites controller numbers in passing MIDI messages through the map shared with the learner.
 * The map is opened on the first Process call and followed through OnMapPinChange when its pins
 * change; OnMidiData does the look-up and forwards each message as it arrives. This side only
 * reads the map's entries, and all its closing calls ask for no file to be written.
 */
#include "plugins/midi_learn/ccmapper.h"

#include <cstdio>
#include <new>

#include "plugins/midi_learn/about_text.h"
#include "plugins/sdk2/module_exports2.h"

namespace midi_learn {

using namespace kv_sdk;
using kv_sdk2::KVPin2;

MidiLearnHubA::MidiLearnHubA(kv_sdk2::host_callback2 callback, void* host_ptr)
    : MidiLearnHub(callback, host_ptr, PN_ID, PN_INSTANCE) {}

MidiLearnHubA::~MidiLearnHubA() {
    // The remapper never writes the map file.
    CloseMap(false);
}

void MidiLearnHubA::Open() {
    KVModule_base2::Open();
    SetProcessFunction(&ProcessEntry<MidiLearnHubA, &MidiLearnHubA::Process>);
}

bool MidiLearnHubA::GetPinProperties(int index, pin_description* description) {
    switch (index) {
    case PN_MIDI_IN:
        description->direction = DR_IN;
        description->datatype = DT_MIDI;
        description->name = "MIDI In";
        return true;
    case PN_CHANNEL:
        description->variable = &m_channel;
        description->direction = DR_PARAMETER;
        description->datatype = DT_ENUM;
        description->name = "Channel";
        description->type_text = "ALL,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16";
        return true;
    case PN_MIDI_OUT:
        description->direction = DR_OUT;
        description->datatype = DT_MIDI;
        description->name = "MIDI Out";
        return true;
    default:
        return DescribeMapPin(index, description);
    }
}

void MidiLearnHubA::Process(int, int) {
    if (m_first_process) {
        // Cleared before the attempt, so a failure is not retried on every process call.
        m_first_process = false;
        if (!OpenSharedMap(false) && !m_reported_failure) {
            // The newer interface has no message service: one line, once.
            m_reported_failure = true;
            std::fprintf(stderr, "MidiLearnHub_A Module: Unable to initialize shared memory\n");
        }
    }
    // There is no signal to compute; the forwarding happens in OnMidiData.
    CallHost(kv_sdk2::HOST_SLEEP);
}

void MidiLearnHubA::OnInputStatusChange(KVPin2* pin) {
    OnMapPinChange(pin, false);
    CallHost(kv_sdk2::HOST_SLEEP);
}

void MidiLearnHubA::OnMidiData(int timeStamp, int message, short) {
    if (!m_map.IsOpen())
        return;
    const int status = message & 0xFF;
    // The status nibble counts channels from 0 and the pin from 1, so status 0xB0 matches setting
    // 1, while setting 0 accepts every channel.
    if (status >= 0xB0 && status <= 0xBF && (m_channel == 0 || m_channel == (status & 0x0F) + 1)) {
        // Only the second byte is replaced: if the map sends 21 to 7, 0x4015B0 becomes 0x4007B0,
        // with channel and value kept.
        const int controller = (message >> 8) & 0xFF;
        // A data byte above 127 is not a controller number: the message
        // passes as it came.
        if (controller < kControllers)
            message = (message & ~0xFF00) | (m_map.Map(controller) << 8);
    }
    // The time goes through uint32_t first, so a stamp with its top bit set is not sign-extended
    // when widened to a pointer.
    CallHost(kv_sdk2::HOST_SEND_MIDI, PN_MIDI_OUT, message,
             reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(timeStamp))));
}

}  // namespace midi_learn

namespace kv_sdk2 {

void FillModuleProperties(module_properties2* properties) {
    properties->id = "ZR_MidiLearnHub_A";
    properties->name = "ZR_MidiLearnHub_A 1.2+";
    properties->about = "ZR_MidiLearnHub_A v1.2\n" MIDI_LEARN_ABOUT_BODY;
}

KVModule_base2* NewModule2(host_callback2 callback, void* host_ptr) {
    return new (std::nothrow) midi_learn::MidiLearnHubA(callback, host_ptr);
}

}  // namespace kv_sdk2
