#pragma once
// Host side of the VST 2 interface: loads one plug-in library, keeps its
// effect record, offers the dispatcher operations as typed calls and
// answers the plug-in's requests of its host.
//
// Threads: Load, Close and the set-up, program, parameter-text and chunk
// calls belong to one control thread; ProcessEvents, ProcessReplacing and the
// transport calls to the audio thread (which may be the same thread, as in
// kv_host). The collected MIDI output and automation are read on the audio
// thread between blocks, or on the control thread while no block runs.
// Nothing here throws: failures answer 0, false or an empty text.
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/vst2/vst2.h"

namespace kv::vst2 {

struct VstAutomation {
    int32_t index = 0;
    float value = 0.0f;
};

// An owner that answers some of the plug-in's requests itself. Asked
// first, on the thread the plug-in calls from (also from inside the entry
// while Load runs); true when it answered (the answer in `answer`).
class VstHostRequests {
public:
    virtual ~VstHostRequests() = default;
    virtual bool AnswerRequest(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt,
                               intptr_t& answer) = 0;
};

// The step at which the last Load failed.
enum class VstLoadStep { Loaded, Library, Entry, Effect };

class VstPluginHost {
public:
    // Bytes given to the plug-in for every text it writes: well above the
    // interface's limits, which plug-ins often overrun.
    static constexpr size_t kTextBuffer = 256;
    // MIDI events and automation kept between two reads; the surplus is counted and dropped.
    static constexpr size_t kMidiOutCapacity = 4096;
    static constexpr size_t kAutomationCapacity = 4096;
    // Version answered to audioMasterVersion.
    static constexpr intptr_t kHostVersion = 2400;

    // vendor and product are the texts the host reports about itself.
    explicit VstPluginHost(std::string vendor = "Vistamor", std::string product = "Korvane");
    ~VstPluginHost();
    VstPluginHost(const VstPluginHost&) = delete;
    VstPluginHost& operator=(const VstPluginHost&) = delete;

    // Loads the library (dlopen RTLD_NOW | RTLD_LOCAL), calls its entry
    // ("VSTPluginMain", else "main") and checks the effect's magic before
    // any dispatcher call. On failure the library is closed again and
    // Error() names the path and the reason.
    bool Load(const std::string& path);
    // Suspends a resumed plug-in, closes it (effClose) and unloads the library.
    void Close();
    bool IsLoaded() const { return m_effect != nullptr; }
    AEffect* Effect() const { return m_effect; }
    const std::string& Path() const { return m_path; }
    const std::string& Error() const { return m_error; }
    // Which step the last Load failed at, and the loader's own text for a
    // library that could not be loaded (dlerror).
    VstLoadStep FailedStep() const { return m_failed_step; }
    const std::string& LoaderError() const { return m_loader_error; }
    // Set before Load, cleared by passing null; must outlive the loaded plug-in.
    void SetRequestHandler(VstHostRequests* handler) { m_requests = handler; }

    // Any dispatcher request; 0 when nothing is loaded.
    intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);

    void Open();
    void SetSampleRate(float rate);
    void SetBlockSize(int32_t frames);
    // effMainsChanged 1 / 0.
    void Resume();
    void Suspend();
    bool IsResumed() const { return m_resumed; }
    void StartProcess();
    void StopProcess();

    // Fields of the effect record (0 when nothing is loaded).
    int32_t NumPrograms() const;
    int32_t NumParams() const;
    int32_t NumInputs() const;
    int32_t NumOutputs() const;
    int32_t Flags() const;
    int32_t UniqueId() const;
    int32_t Version() const;
    int32_t InitialDelay() const;
    bool CanReplacing() const;

    int32_t GetProgram();
    void SetProgram(int32_t program);
    std::string GetProgramName();
    void SetProgramName(const std::string& name);
    // The name of any program, without selecting it; false when the plug-in
    // does not answer (or the index is out of range).
    bool GetProgramNameIndexed(int32_t index, std::string& name);

    float GetParameter(int32_t index);
    void SetParameter(int32_t index, float value);
    std::string GetParamName(int32_t index);
    std::string GetParamLabel(int32_t index);
    std::string GetParamDisplay(int32_t index);
    bool CanBeAutomated(int32_t index);

    // The plug-in's state chunk, copied; empty when it gives none.
    std::vector<uint8_t> GetChunk(bool is_preset);
    // Hands a copy of data to the plug-in; its answer (1 for success with most plug-ins).
    intptr_t SetChunk(std::span<const uint8_t> data, bool is_preset);

    std::string GetEffectName();
    std::string GetVendorString();
    std::string GetProductString();
    int32_t GetVendorVersion();
    int32_t GetVstVersion();
    int32_t GetPlugCategory();
    // 1 yes, -1 no, 0 unknown.
    intptr_t CanDo(const std::string& text);

    // Audio thread.
    intptr_t ProcessEvents(VstEvents* events);
    // processReplacing when the plug-in offers it, else its accumulating
    // process into outputs cleared first.
    void ProcessReplacing(float** inputs, float** outputs, int32_t frames);

    // Transport reported through audioMasterGetTime (audio thread): the
    // position starts at 0 and moves on by AdvanceTransport after each block.
    void SetTempo(double bpm);
    void SetPlaying(bool playing);
    void AdvanceTransport(int32_t frames);
    const VstTimeInfo& TimeInfo() const { return m_time; }

    // MIDI events the plug-in sent with audioMasterProcessEvents since the
    // last call, appended to out; returns how many were dropped for lack of room.
    size_t TakeMidiOutput(std::vector<VstMidiEvent>& out);
    // Parameters the plug-in reported with audioMasterAutomate since the last call.
    std::vector<VstAutomation> TakeAutomations();
    // True once after the plug-in called audioMasterIOChanged.
    bool TakeIoChanged() { return m_io_changed.exchange(false); }

    // The request handler behind the static host callback.
    intptr_t HostCallback(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

private:
    std::string GetText(int32_t opcode, int32_t index);
    bool ValidParam(int32_t index) const;
    void FillTimeInfo();

    std::string m_vendor;
    std::string m_product;
    std::string m_path;
    std::string m_error;
    std::string m_loader_error;
    VstLoadStep m_failed_step = VstLoadStep::Loaded;
    VstHostRequests* m_requests = nullptr;
    void* m_library = nullptr;
    AEffect* m_effect = nullptr;
    bool m_resumed = false;
    bool m_processing = false;

    float m_sample_rate = 44100.0f;
    int32_t m_block_size = 512;
    double m_tempo = 120.0;
    bool m_playing = true;
    bool m_transport_changed = true;
    double m_sample_pos = 0.0;
    double m_ppq_pos = 0.0;
    VstTimeInfo m_time{};

    std::unique_ptr<VstMidiEvent[]> m_midi_out;
    std::atomic<size_t> m_midi_out_count{0};
    std::atomic<size_t> m_midi_out_dropped{0};
    std::unique_ptr<VstAutomation[]> m_automation;
    std::atomic<size_t> m_automation_count{0};
    std::atomic<bool> m_io_changed{false};
};

}  // namespace kv::vst2
