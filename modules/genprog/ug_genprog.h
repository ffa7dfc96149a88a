#pragma once
// "GenProg": the genetic programmer's listening unit. It plays a test note
// into the reference synth (through the container's "GenProg Trigger"),
// records a spectrogram of it from "Original" (100 frames of 256 bands on
// a logarithmic scale from 40 Hz to half the sample rate, one 1024-point
// transform every 512 samples), keeps it as the reference, then tests the
// clone ("Clone") the same way. In Program mode it then waits: the document
// side scores the test, installs the next candidate and posts UI event 3,
// after which the clone is tested again once it has been silent for 100
// samples. In Compare mode it asks the engine to stop after each clone
// test and retests whenever the clone has been silent for 100 samples.
//
// Audio thread, except the set-up calls named below. The two spectrogram
// arrays belong to the document module (Ctl_GenProg); the unit writes them
// without a lock while a test runs, and the document reads them after the
// refresh that ends each test.
#include <array>
#include <atomic>
#include <cstdint>
#include <new>
#include <vector>

#include "engine/core/ug_base.h"

namespace kv {

class ug_genprog_trigger;

class ug_genprog : public ug_base {
public:
    enum { PN_ORIGINAL, PN_CLONE, PN_MODE };
    enum { MODE_PROGRAM = 0, MODE_COMPARE = 1 };
    static constexpr int kFrames = 100;
    static constexpr int kBands = 256;
    static constexpr int kValues = kFrames * kBands;  // frame f, band b at f x 256 + b
    static constexpr int kOrder = 10;
    static constexpr int kPoints = 1 << kOrder;
    static constexpr int kBins = kPoints / 2;
    static constexpr int kTestKey = 38;
    static constexpr int kTestVelocity = 100;
    static constexpr int kTestLength = 10000;  // samples from note-on to note-off
    static constexpr int32_t kSilence = 100;   // silent samples before a retest
    static constexpr int kWaitStepMs = 10;
    static constexpr int kWaitSteps = 10;
    // The UI event that says the next candidate is in the clone.
    static constexpr int32_t kUiNextCandidate = 3;

    ug_genprog();
    static ug_base* CreateInstance() { return new (std::nothrow) ug_genprog(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // Finds the trigger (without one: the message, a stop request and
    // nothing more), builds the tables and starts the reference test.
    void Open() override;
    // Code 3: the next candidate is in place (silence countdown 100, the
    // done flag cleared); the rest as the base.
    void OnUiNotify(int32_t code, int32_t value) override;

    // Set-up (GUI thread, before Open): the document module's arrays of
    // kValues floats each: the latest test and the reference.
    void SetArrays(float* target, float* reference) {
        m_target = target;
        m_reference = reference;
    }

    // Process routines.
    // Each sample of the current input goes into the ring.
    void Record(int buffer_offset, int sample_frames);
    // Waits (up to 10 x 10 ms per call, less once GUI requests are pending)
    // while the countdown is below 0, counts silent samples and starts the
    // next clone test once the done flag is clear and 100 silent samples
    // have passed.
    void WaitForSilence(int buffer_offset, int sample_frames);

    // Deferred call: one frame of the spectrogram from the latest 1024
    // samples; after the 100th the test is finished.
    void CaptureFrame();
    // Tests a synth (1 the reference, 2 the clone): note, then frames.
    void StartCapture(int which);

    // Any thread: the clone tests finished in Program mode since Open. A
    // new count tells the document side that the latest test waits to be
    // scored (release order: the array is written before the count moves).
    uint32_t FinishedCloneTests() const { return m_clone_tests.load(std::memory_order_acquire); }

    // The band of each transform bin at a sample rate: -1 for ignored bins.
    static void BuildBandMap(float sample_rate, int32_t* map);
    // A band's level from its power: 16 x amplitude as decibels over -40,
    // scaled so that 16 x amplitude = 1 gives 1, and 0 at or below 1e-4.
    static float BandLevel(float power);

    // For tests.
    int Mode() const { return m_mode; }
    int32_t SilenceCountdown() const { return m_silence_countdown; }
    bool IsDone() const { return m_done; }
    int FrameCounter() const { return m_frame; }
    const int32_t* BandMap() const { return m_band_map.data(); }
    ug_genprog_trigger* Trigger() const { return m_trigger; }

private:
    void ClearRing();
    void Transform();

    std::array<float, kPoints> m_ring{};
    int32_t m_ring_position = 0;  // the next sample to write, also the oldest
    float* m_target = nullptr;
    float* m_reference = nullptr;
    bool m_done = false;
    int16_t m_mode = MODE_PROGRAM;
    // Set at Open and at each capture start, so that waits and retests
    // never read a value no event has set.
    int32_t m_silence_countdown = kSilence;
    bool m_reference_first = true;
    int m_order = kOrder;
    int m_frame = 0;
    int m_hop = 512;
    float m_rate = 2.0f;
    float* m_in_original = nullptr;
    float* m_in_clone = nullptr;
    float* m_input = nullptr;
    std::array<int32_t, kPoints> m_bit_reverse{};
    std::array<float, kPoints> m_re{};
    std::array<float, kPoints> m_im{};
    std::array<float, kPoints> m_window{};
    std::array<float, kPoints / 2> m_cos{};  // twiddles e^(-2 pi i k / N)
    std::array<float, kPoints / 2> m_sin{};
    ug_genprog_trigger* m_trigger = nullptr;
    std::array<int32_t, kBins> m_band_map{};
    std::atomic<uint32_t> m_clone_tests{0};
};

}  // namespace kv
