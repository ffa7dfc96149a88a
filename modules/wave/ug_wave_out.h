#pragma once
// "Wave Recorder" and "Audio Out" (its "File" mode): the patch's audio into
// a WAV file from the sound start. After "Sample Time" seconds the unit
// stops appending and asks the engine to stop; the file then holds exactly
// trunc(rate x Sample Time) frames. At Close the header gets the final
// sizes, the unit can report how fast the rendering ran and hand the file
// to the system's player.
//
// The audio thread only stages bytes: the engine's file thread writes
// them; the file is created and completed on the set-up thread. "Audio
// Out" in "No Audio" renders the same time without writing (a speed test);
// in "Speaker" it does nothing, since the plug-in has no audio device.
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "engine/jobs/engine_files.h"
#include "modules/wave/ug_soundcard.h"

namespace kv {

class ug_wave_out : public ug_soundcard_out_base {
public:
    enum { PN_LEFT, PN_RIGHT, PN_FILE_NAME, PN_MODE_OR_FORMAT };
    enum { MODE_FILE, MODE_SPEAKER, MODE_NO_AUDIO };
    static constexpr size_t kHeaderBytes = 44;
    // The data never grows past what the 32-bit RIFF size can describe.
    static constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

    ug_wave_out();
    ~ug_wave_out() override;
    static ug_base* CreateInstance() { return new (std::nothrow) ug_wave_out(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // Set-up thread: creates the file (File) and schedules the stop.
    void Open() override;
    // Set-up thread: completes the header, reports, plays.
    void Close() override;
    // Audio thread: name, mode and format are read only at Open.
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;
    double GetElapsedSeconds() override;

    // The 44 header bytes for frames of this format.
    static void MakeHeader(uint32_t rate, int channels, int bits, uint64_t frames, uint8_t (&header)[kHeaderBytes]);
    // The 16-bit sample for x (1.0 = 10 V): limited to +-0.999 (NaN as
    // -0.999), times 32768, rounded to the nearest (ties to even).
    static int16_t To16Bit(float x);
    // The seconds-of-sound text of "Report Stats"; real time 0 gives no ratio.
    static std::string StatsText(double sound_seconds, double real_seconds);

protected:
    void ListPins(std::vector<InterfaceObject>& pins, bool recorder);
    int16_t m_mode = MODE_FILE;

private:
    template <int Channels, bool Float>
    void Write(int start, int count);
    void StopEngine();
    void WriteHeader();
    void ReportFailure();

    float* m_left = nullptr;
    float* m_right = nullptr;
    std::string m_file_name;
    double m_sample_time = 4.0;
    bool m_play_wavefile = true;
    bool m_report_stats = false;
    int16_t m_format = 0;

    EngineFile m_file;
    int m_channels = 1;
    int m_bits = 16;
    uint64_t m_frames_written = 0;
    uint64_t m_length_frames = 0;
    bool m_size_reported = false;
    uint32_t m_start_ms = 0;
    bool m_stats_due = false;
};

// "Wave Recorder": always "File"; "Format" fourth in its pin list.
class ug_wave_recorder : public ug_wave_out {
public:
    static ug_base* CreateInstance() { return new (std::nothrow) ug_wave_recorder(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override { ListPins(pins, true); }
};

}  // namespace kv
