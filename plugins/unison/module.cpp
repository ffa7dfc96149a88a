/*
 * Multiplies notes by sending the same message several times from OnMidiData, each copy with the
 * time stamp of the original. GetPinProperties hands out the addresses of the members holding the
 * pin values, and OnMidiData reads channel and voice count afresh for each message.
 */
#include "plugins/unison/module.h"

#include <algorithm>
#include <new>

namespace unison {

using namespace kv_sdk;

namespace {

constexpr SdkOptions kSdkOptions{0, PinCountRule::HostOrDescribedCopyLast};

}  // namespace

Module::Module(host_callback callback) : KVModule_base(callback, kSdkOptions) {}

bool Module::GetModuleProperties(module_properties* properties) {
    properties->name = "QX_Unison_Voice";
    properties->id = "Midi_Unison_QX2003aPUB";
    properties->about =
        "QX Unison Voice v 1.0\n"
        "Place it between a MIDI input and the MIDI to CV module: each note plays on "
        "\"Voices in Unison\" voices. Pair it with the unison detune module to spread them.";
    properties->flags = 0;
    return true;
}

bool Module::GetPinProperties(int index, pin_description* d) {
    // Suits the three enum inputs; the MIDI cases override what differs.
    d->direction = DR_IN;
    d->datatype = DT_ENUM;
    switch (index) {
    case PN_MIDI_IN: d->datatype = DT_MIDI; d->name = "MIDI In"; return true;
    case PN_CHANNEL:
        // OnMidiData compares this value with the channel bits 0 to 15, so the entry shown as 1
        // has to stand for 0, the value after All=-1.
        d->variable = &m_channel; d->name = "Channel(All,1-16)"; d->default_value = "-1";
        d->type_text = "All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16";
        return true;
    case PN_VOICES:
        d->variable = &m_voices; d->name = "Voices in Unison"; d->default_value = "1";
        d->type_text = "1=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16";
        return true;
    case PN_CHANNEL_MODE:
        d->variable = &m_channel_mode; d->name = "Unison Channel Mode"; d->default_value = "0";
        d->type_text = "Same";
        return true;
    case PN_MIDI_OUT: d->direction = DR_OUT; d->datatype = DT_MIDI; d->name = "MIDI Out"; return true;
    default: return false;
    }
}

void Module::Open() {
    KVModule_base::Open();
    SetProcessRoutine(static_cast<ProcessRoutine>(&Module::ProcessNothing));
}

void Module::ProcessNothing(int /*bufferOffset*/, int /*sampleFrames*/) {}

void Module::OnMidiData(int timeStamp, int message, short /*pin*/) {
    const uint32_t time = static_cast<uint32_t>(timeStamp);
    const int status = message & 0xFF;
    const int kind = status & 0xF0;
    const bool chosen = m_channel == kAllChannels || (status & 0x0F) == m_channel;
    // Note-offs are multiplied like note-ons so that the two stay balanced. With m_channel 3 and
    // m_voices 4, status 0x93 goes out four times, while 0x94 or a controller 0xB3 goes out once.
    // The clamp keeps a count of 0 from swallowing notes.
    const int copies = (kind == 0x80 || kind == 0x90) && chosen ? std::clamp<int>(m_voices, 1, 16) : 1;
    KVPin* out = Pin(PN_MIDI_OUT);
    for (int i = 0; i < copies; ++i) out->TransmitMidi(time, message);
}

}  // namespace unison

namespace kv_sdk {

KVModule_base* NewModule(host_callback callback) {
    return new (std::nothrow) unison::Module(callback);
}

}  // namespace kv_sdk
