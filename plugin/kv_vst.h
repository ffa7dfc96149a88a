#pragma once
// The plug-in's face to the VST host: the effect KvVst. It holds the
// application object, which reads the patch document of the plug-in
// library; the effect takes its programs, parameters, channel counts, flags
// and unique id from the document's plug-in container (the first container
// inside the root), hands host audio and MIDI to the "VST Input" and "VST
// Output" units, runs the engine master once per host block and returns
// the patch's MIDI to the host.
//
// Suspend and resume against the audio call: the effect's active flag says
// whether blocks reach the engine; a busy count is raised for the length of
// every audio call that may touch the engine. An audio call raises busy
// before it reads active; suspend and resume clear active before they wait
// for busy to fall to 0. Both are sequentially consistent atomics, so the
// engine is built and torn down only while no audio call uses it.
//
// Texts the effect writes: program names 23 characters, parameter names,
// labels and displays 31 (the interface documents 8, which cuts most
// names; Linux hosts give 64 bytes or more), effect name 31, vendor and
// product 63, pin labels 63 and 7. The vendor text is the fixed kVendor.
//
// Undo: a snapshot restore (the application's command manager) replaces
// the document's root and deletes the old one. The effect then takes the
// plug-in container, the parameters and the editor's document object from
// the new root (RebindToRoot); the host keeps its parameter numbering.
//
// Threads. GUI thread (the host's): construction, programs, chunks,
// names, editor, fxIdle, suspend, resume, setSampleRate, setBlockSize.
// Audio thread: processEvents, process, processReplacing and, from the
// engine master, ApplyPendingParameters. setParameter and getParameter: any
// thread. No allocation and no lock on the audio thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/app/app_effect.h"
#include "document/app/korvane_app_base.h"
#include "document/containers/param_info.h"
#include "engine/vst_io/vst_io_host.h"
#include "platform/vst2/vst_effect_base.h"
#include "platform/vst2/vst_event_list.h"

namespace kv {

class CContainer;
class kv_vst_editor;

class KvVst final : public vst2::VstEffectBase, public AppEffect, public VstIoHost, public HostAutomation {
public:
    // What getVendorString answers.
    static constexpr const char* kVendor = "Korvane";
    // The programs the effect announces before its document is read.
    static constexpr int32_t kInitialPrograms = 16;
    // Host MIDI events kept for one block, from every processEvents call
    // before it; the surplus (the newest) is dropped and counted by the
    // list that keeps them.
    static constexpr int32_t kHostEventCapacity = 4096;
    // MIDI events the effect hands to the host after one block.
    static constexpr int32_t kOutgoingEventCapacity = 4096;
    // The sample rates the effect accepts, in Hz.
    static constexpr float kMinSampleRate = 1000.0f;
    static constexpr float kMaxSampleRate = 768000.0f;

    // Reads the document of the plug-in library at library_path (empty:
    // the library this code was loaded from) and builds the effect from it.
    // A library without a readable document, or a document without a
    // plug-in container, leaves the effect marked failed
    // (constructionFailed): the entry then deletes it and answers null.
    explicit KvVst(vst2::audioMasterCallback host, const std::string& library_path = {});
    // Suspends, deletes the editor, the parameter records and the document.
    ~KvVst() override;

    // ---- programs (GUI thread) ----

    // 0 <= program < numPrograms selects it on the plug-in container; other
    // numbers do nothing.
    void setProgram(int32_t program) override;
    void setProgramName(const char* name) override;
    void getProgramName(char* name) override;
    // False (empty name) for an index outside 0..numPrograms - 1.
    bool getProgramNameIndexed(int32_t category, int32_t index, char* text) override;
    // Copies the current program into the destination; false for a
    // destination outside 0..numPrograms - 1.
    bool copyProgram(int32_t destination) override;
    // The plug-in container's parameter chunk (isPreset: the current
    // program only), written after the document is brought up to date
    // (BringDocumentUpToDate), so it holds the values the host and the
    // engine set without waiting for an idle. The bytes stay valid until the
    // next getChunk.
    int32_t getChunk(void** data, bool isPreset) override;
    // Restores a chunk. While the engine runs it is stopped, the chunk
    // restored and the engine built again, so every restored value reaches
    // its unit; restored values are never reported back to the host as
    // automation.
    int32_t setChunk(void* data, int32_t byteSize, bool isPreset) override;

    // ---- parameters (index valid for 0 <= i < numParams; other indices
    // give 0, an empty text, false or no effect, and so does a parameter
    // its record has forgotten) ----

    // Any thread. A changed value is stored; while the engine runs the
    // audio thread applies it at the start of the next block. Otherwise the
    // parameter takes it at once when the call comes on the GUI thread, and
    // at the next idle, suspend or resume when it comes on another thread.
    // Never echoed to the host as automation.
    void setParameter(int32_t index, float value) override;
    float getParameter(int32_t index) override;
    bool canParameterBeAutomated(int32_t index) override;
    void getParameterName(int32_t index, char* text) override;
    void getParameterLabel(int32_t index, char* label) override;
    void getParameterDisplay(int32_t index, char* text) override;

    // ---- names and properties (GUI thread) ----

    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    // The index-th audio output of the plug-in container: its name, flags
    // 3 (active, stereo) when the outputs are an even number of at least 2
    // and the document reports stereo pairs, else 1.
    bool getOutputProperties(int32_t index, vst2::VstPinProperties* properties) override;
    // "receiveVstMidiEvent" / "sendVstMidiEvent": 1 when the plug-in
    // container has a MIDI input / output, else -1; any other text 0.
    int32_t canDo(const char* text) override;
    // Our own vendor-specific requests (effVendorSpecific):
    //   'KvPn': writes what the panel shows to the PNG file named by ptr, at
    //           the scale in opt (1..8); answers 1 when written.
    //   'KvSc': the editor's display scale (opt, 1..8), while it is closed;
    //           1 when taken.
    static constexpr int32_t kPanelPngRequest = ('K' << 24) | ('v' << 16) | ('P' << 8) | 'n';
    static constexpr int32_t kDisplayScaleRequest = ('K' << 24) | ('v' << 16) | ('S' << 8) | 'c';
    intptr_t vendorSpecific(int32_t index, intptr_t value, void* ptr, float opt) override;

    // ---- set-up and life cycle (GUI thread) ----

    // A changed rate is stored and, while active, the effect is suspended
    // and resumed. A rate outside kMinSampleRate..kMaxSampleRate, or not a
    // number, is ignored: the previous rate stays.
    void setSampleRate(float sampleRate) override;
    // A size below 1 keeps the previous one (the engine's sub-block size
    // then stays what it was; 512 before the host gave any size).
    void setBlockSize(int32_t blockSize) override;
    // Processing off, wait for the audio call in progress, stop the engine;
    // host values the engine had not yet handed back reach the document.
    void suspend() override;
    // The same stop, then the engine is built and started on the
    // document's root container; processing goes on only when it runs (a
    // patch that cannot be built leaves the effect inactive).
    void resume() override;
    // While the editor is closed: the application's idle. 1.
    int32_t fxIdle() override;

    // ---- audio (audio thread) ----

    // Copies the MIDI events for the next block; 1. Events arriving while
    // inactive are dropped.
    int32_t processEvents(vst2::VstEvents* events) override;
    // Accumulating: adds the patch's output to what the host's buffers
    // hold. While inactive the buffers are left as they are.
    void process(float** inputs, float** outputs, int32_t sampleFrames) override;
    // Replacing: writes the patch's output. While inactive it writes
    // silence.
    void processReplacing(float** inputs, float** outputs, int32_t sampleFrames) override;

    // ---- AppEffect (the application's side) ----

    int GetBlockSize() override { return m_host_block_size; }
    void Suspend() override { suspend(); }
    void Resume() override { resume(); }
    // Audio thread: the host values set since the last block go to their
    // control units (last record first).
    void ApplyPendingParameters() override;
    VstIoHost* GetVstIoHost() override { return this; }
    const vst2::VstTimeInfo* GetHostTimeInfo(int32_t request_flags) override;

    // ---- VstIoHost (the I/O units' side) ----

    void SetInputUnit(ug_vst_in* unit) override { m_in = unit; }
    void ClearInputUnit(ug_vst_in* unit) override;
    void SetOutputUnit(ug_vst_out* unit) override { m_out = unit; }
    void ClearOutputUnit(ug_vst_out* unit) override;
    bool IsReplacingMode() const override { return m_replacing_mode.load(); }

    // ---- HostAutomation (the parameter records' side) ----

    // GUI thread: a parameter the user moved is reported to the host,
    // except while a chunk is being restored.
    void setParameterAutomated(int index, float value) override;

    // ---- for tests and diagnostics ----

    bool IsActive() const { return m_active.load(); }
    CKorvaneAppVST& GetApp() { return m_app; }
    CContainer* GetPluginContainer() const { return m_plugin_container; }

private:
    // Raises the busy count for the length of an audio call.
    class BusyScope {
    public:
        explicit BusyScope(std::atomic<int32_t>& busy) : m_busy(busy) { m_busy.fetch_add(1); }
        ~BusyScope() { m_busy.fetch_sub(1); }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        std::atomic<int32_t>& m_busy;
    };

    void Build(const std::string& library_path);
    // GUI thread, after a snapshot restore replaced the document's root
    // (the sound is stopped, the old root deleted): the plug-in container
    // is the new root's; each host index takes the parameter with the id
    // it had when the effect was built (equal ids in the list order of
    // CollectParameters), or none when the restored patch lacks it; the
    // records cache the restored values; the current program and the
    // editor's document object follow the new container, and the host is
    // asked to read its displays again.
    void RebindToRoot();
    bool ValidProgram(int32_t program) const { return program >= 0 && program < numPrograms(); }
    // The record of a host parameter, null for an invalid index.
    param_info* Record(int32_t index) const;
    // The parameter behind a record; null for an invalid index or a
    // parameter that was deleted.
    generic_parameter* Parameter(int32_t index) const;
    // Processing off, the audio call in progress waited for, the engine
    // stopped, pending host values handed to the document.
    void Deactivate();
    void WaitWhileBusy() const;
    // GUI thread, while no engine runs: host values not yet in the document
    // go there.
    void SyncHostParameters();
    // GUI thread, before a chunk is written. Without an engine:
    // SyncHostParameters. With one, and without waiting on the audio
    // thread: the controls whose units queued a refresh take their units'
    // values, then the host values the audio thread has not handed to a
    // unit yet, and those of parameters without a control unit, are stored
    // in the document quietly (param_info::StoreInDocument); the audio
    // thread still delivers them.
    void BringDocumentUpToDate();
    // The application's idle, after the host values waiting for it.
    void AppIdle();
    // One host block through the engine; the effect is active and busy.
    void RunBlock(float** inputs, float** outputs, int32_t frames, bool replacing);
    // The output unit's messages of the block go to the host.
    void SendMidiToHost();

    CKorvaneAppVST m_app;
    CContainer* m_plugin_container = nullptr;  // the document's

    std::unique_ptr<param_info[]> m_params;
    int32_t m_param_count = 0;
    // Per host index, the parameter id its parameter had when the effect
    // was built: how a restored patch's parameters find their host index.
    std::vector<int> m_param_ids;
    // Set when a host value has not certainly reached the document: it went
    // the engine's way (applied by the audio thread, returned to the
    // document only through the unit's refresh), or it came on another
    // thread while no engine ran. Suspend, resume, idle and getChunk hand
    // it to the document on the GUI thread.
    std::unique_ptr<std::atomic<bool>[]> m_host_touched;
    std::atomic<bool> m_restoring_chunk{false};

    std::atomic<bool> m_active{false};
    std::atomic<int32_t> m_busy{0};
    std::atomic<bool> m_replacing_mode{true};
    // The mode of the first audio call after a resume, which the output
    // unit keeps: 0 none yet, 1 replacing, 2 accumulating. Audio thread,
    // reset by resume while inactive.
    int m_latched_mode = 0;
    int32_t m_host_block_size = 0;  // 0 until the host gives a size

    // Set and cleared by the I/O units while the effect is inactive; read by
    // the audio thread after the active flag.
    ug_vst_in* m_in = nullptr;
    ug_vst_out* m_out = nullptr;

    // The host's MIDI events for the next block, copied by processEvents
    // and emptied by the block (and by resume). Audio thread.
    vst2::vst_event_list m_incoming;
    vst2::vst_event_list m_outgoing;
};

}  // namespace kv
