#pragma once
// What the VST input and output units ("VST Input", "VST Output") need of
// the effect that runs their patch, kept free of the VST 2 declarations: the
// effect implements it and converts between the host's records and the
// units' plain buffers.
//
// One host block, as the effect drives it (audio thread, effect active):
//   1. output unit: SetHostBuffers (the host's output channels);
//      input unit: SetHostBuffers (the host's input channels);
//   2. input unit: AddHostMidi for each host MIDI event in host order, then
//      WakeMidiReceivers;
//   3. the engine master processes the block;
//   4. output unit: CollectMidiForHost (block frames); the effect converts
//      HostMidi() into the host's event records and sends them.
#include <cstdint>

namespace kv {

class KvAudioMaster;
class ug_vst_in;
class ug_vst_out;

class VstIoHost {
public:
    virtual ~VstIoHost() = default;

    // Set-up thread (sound start and stop, while the effect is inactive):
    // a unit registers itself when it opens; when it closes (or is deleted
    // without closing) it asks to be forgotten, which the effect does only
    // while that unit is still the registered one.
    virtual void SetInputUnit(ug_vst_in* unit) = 0;
    virtual void ClearInputUnit(ug_vst_in* unit) = 0;
    virtual void SetOutputUnit(ug_vst_out* unit) = 0;
    virtual void ClearOutputUnit(ug_vst_out* unit) = 0;

    // Audio thread: true unless the host's accumulating call (process) has
    // run since the last resume. The output unit reads it on its first block
    // after opening and keeps that choice until it is opened again.
    virtual bool IsReplacingMode() const = 0;
};

// The application object of the plug-in implements this beside EngineApp,
// so that the units of its engine find the effect.
class VstIoHostSource {
public:
    virtual VstIoHost* GetVstIoHost() = 0;

protected:
    ~VstIoHostSource() = default;
};

// The effect of the application that owns the master; null without an
// application or when the application runs no effect.
VstIoHost* FindVstIoHost(const KvAudioMaster* master);

}  // namespace kv
