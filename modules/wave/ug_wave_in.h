#pragma once
// "Wave Player" and "Audio In" (its "File" mode): a rise of "Gate" plays a
// WAV file from its start; "Pitch Shift" sets the speed, one octave per
// volt with the file's own pitch at 5 V; a "smpl" sustain loop repeats
// while the gate is above 0 V. The file is read whole into memory at Open,
// off the audio thread, once for all the voices of a module: they share
// the loaded file, and whoever drops the last reference does so off the
// audio thread. Playback reads it through a 4096-float buffer and
// an 8-tap windowed-sinc interpolator, at half the file's level (a full
// scale 16-bit file plays at +-5 V).
//
// "Audio In" in its "Soundcard In" mode outputs silence: the plug-in has
// no audio device.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "modules/wave/ug_soundcard.h"
#include "modules/wave/wav_file.h"

namespace kv {

class ug_wave_in : public ug_soundcard_in_base {
public:
    enum { PN_GATE, PN_PITCH, PN_LEFT_OUT, PN_RIGHT_OUT, PN_FILE_NAME, PN_MODE };
    static constexpr int kBufferFloats = 4096;
    // Below 2^31 with room for one more frame step in the accumulator.
    static constexpr int64_t kMaxIncrement = (int64_t(1) << 31) - (int64_t(1) << 24);

    ug_wave_in();
    // Waits for its file jobs.
    ~ug_wave_in() override;
    static ug_base* CreateInstance() { return new (std::nothrow) ug_wave_in(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // Set-up thread: in "File" mode reads the file named by "File Name".
    void Open() override;
    // Audio thread.
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;
    // Set-up thread: waits for the file jobs, frees a file not taken.
    void Close() override;

    // The 8.24 phase increment for a pitch input p (5 V = 0.5) at the
    // engine and file rates: the per-engine-sample step truncated first,
    // then times the file rate, in 64 bits and kept below kMaxIncrement.
    // previous is kept for a NaN pitch.
    static int32_t CalcIncrement(float p, float engine_rate, uint32_t file_rate, int32_t previous);
    // The loaded file (null when none); for tests.
    const WavFile* File() const { return m_wav.get(); }
    // How many holders share the loaded file (0 without one); for tests.
    long FileUseCount() const { return m_wav.use_count(); }

protected:
    void ListPins(std::vector<InterfaceObject>& pins, bool with_mode);

private:
    using playback_func = void (ug_wave_in::*)(int start, int count);
    static constexpr size_t kMaxNameBytes = 1024;
    using shared_wav = std::shared_ptr<const WavFile>;
    // A file read by the job thread for the unit: null wav when refused.
    struct Loaded {
        shared_wav wav;
        std::string name;
    };
    // The file a module's voices last loaded, shared by all of them (set-up
    // and job threads, under the lock): a voice asking for the same name
    // while another voice still holds it takes that copy.
    struct FileShare {
        std::mutex lock;
        std::string name;
        std::weak_ptr<const WavFile> file;
    };

    // Set-up or job thread: the file of that name, or null after the
    // refusal message.
    std::unique_ptr<WavFile> LoadFile(const std::string& name);
    // Set-up or job thread: the voices' shared copy of the file when one
    // is loaded, else LoadFile's.
    shared_wav LoadShared(const std::string& name);
    // Job thread: reads the requested name, leaves the result for the unit.
    static void LoadJob(void* unit);
    static void FreeJob(void* loaded);
    // Audio thread: takes a file the job thread read.
    void TakeLoadedFile();
    void FinishJobs();

    // 0 on success (or an empty name), 1 when the file was refused.
    int OpenFile();
    void ProcessGate(int start, int count);
    void StartPlayback(uint32_t time);
    // True at the end of the data; gate_high says whether the loop applies.
    bool FillBuffer(bool gate_high);
    template <int Channels>
    void Interpolate(int start, int count);
    void ProcessSilence(int start, int count);

    std::string m_file_name;
    std::string m_last_name;
    int16_t m_mode = 0;
    bool m_file_mode = false;

    float* m_gate = nullptr;
    float* m_pitch = nullptr;
    float* m_left = nullptr;
    float* m_right = nullptr;

    bool m_gate_level = false;
    int m_gate_watch = 0;
    state_type m_pitch_state = ST_STOP;

    shared_wav m_wav;
    std::shared_ptr<FileShare> m_share;  // the same object on every voice of the module
    class EngineJobThread* m_jobs = nullptr;
    std::string m_module_name;              // for the job thread's messages
    char m_tried[kMaxNameBytes] = {};       // the last name opened or requested (audio thread)
    // A name handed to the job thread; busy until its job has read it.
    struct Request {
        ug_wave_in* unit = nullptr;
        std::atomic<bool> busy{false};
        char name[kMaxNameBytes] = {};
    };
    static constexpr int kRequests = 4;
    Request m_requests[kRequests];
    std::atomic<Loaded*> m_loaded{nullptr};
    bool m_awaiting_file = false;
    int64_t m_read_pos = 0;  // bytes from the data start

    int32_t m_increment = 0;
    int32_t m_accumulator = 0;
    int m_read_ptr = 0;        // float index in the buffer, first channel of a frame
    int m_refill_at = 0;
    int m_channels = 1;
    const float* m_table = nullptr;
    playback_func m_playback;
    std::unique_ptr<float[]> m_buffer;
};

// "Wave Player": the same without "Mode"; always plays files.
class ug_wave_player : public ug_wave_in {
public:
    static ug_base* CreateInstance() { return new (std::nothrow) ug_wave_player(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override { ListPins(pins, false); }
};

}  // namespace kv
