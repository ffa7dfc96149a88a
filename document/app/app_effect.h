#pragma once
// What the plug-in's application object (CKorvaneAppVST) asks of the VST
// effect that holds it. The effect (KvVst) implements it; tests use a fake.
// Kept free of the effect's own headers so the document library does not
// depend on the VST shell.
//
// Life of the pair, as the effect runs it (GUI thread):
//   1. the effect constructs its CKorvaneAppVST member, then SetEffect(this);
//   2. InitInstance (false = failed construction), the plug-in container
//      (the document's GetRootContainer), program 0, WireVstIo, parameters;
//   3. host resume / suspend -> Resume() / Suspend() below, which call the
//      application's StartEngine / StopEngine;
//   4. destructor: Suspend(), then DeleteDocument, then the member dies.
#include <cstdint>

namespace kv {

class VstIoHost;
namespace vst2 {
struct VstTimeInfo;
}

class AppEffect {
public:
    // GUI thread: the host's block size in samples (its getBlockSize); the
    // application derives the engine's sub-block size from it at each start.
    virtual int GetBlockSize() = 0;

    // GUI thread (the effect's suspend): switch processing off, wait until
    // the audio call in progress has returned, then the application's
    // StopEngine. The application calls it from StopSound while the sound
    // runs, so an edit made afterwards never meets a running unit.
    virtual void Suspend() = 0;

    // GUI thread (the effect's resume): switch processing off, the same
    // wait, the application's SetSampleRate (the effect's rate), then
    // StartEngine on the document's root container; processing goes on again
    // only when that answered true. The application calls it from StartSound.
    virtual void Resume() = 0;

    // Audio thread, at the start of a block when the host changed parameters
    // (the application's ApplyHostParameters, from the engine master).
    virtual void ApplyPendingParameters() = 0;

    // The effect's side of the "VST Input" and "VST Output" units (host
    // buffers, replacing mode); the units find it through the application.
    virtual VstIoHost* GetVstIoHost() = 0;

    // Audio thread: the host's time information for the request flags, or
    // null when the host gives none. Valid until the next call.
    virtual const vst2::VstTimeInfo* GetHostTimeInfo(int32_t request_flags) = 0;

protected:
    ~AppEffect() = default;
};

}  // namespace kv
