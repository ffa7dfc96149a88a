/*
 * Runs a loop of listening tests on the audio thread. Open builds the tables, and StartCapture
 * begins a test: it clears the ring, has the trigger play a note and queues the first
 * CaptureFrame, while Record fills the ring from the chosen input. CaptureFrame turns the ring
 * into one row of m_target and queues itself again until the last frame, then goes on from
 * reference to clone or hands over to WaitForSilence, which starts the next clone test. SetArrays
 * has to come before the first frame, since CaptureFrame stops the chain when an array is missing.
 */
#include "modules/genprog/ug_genprog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/core/kv_audio_master.h"
#include "engine/core/uplug.h"
#include "engine/graph/ug_container.h"
#include "modules/genprog/ug_genprog_trigger.h"
#include "platform/clock/clock.h"

namespace kv {

namespace {
constexpr float kSilentLevel = 1e-6f;
constexpr double kLowestBandHz = 40.0;
}  // namespace

ug_genprog::ug_genprog() {
    m_flags |= UGF_NO_PROPAGATE | UGF_NEVER_SLEEP;
    SET_PROCESS(&ug_base::ProcessNothing);
}

// The pins stand in the order of PN_ORIGINAL, PN_CLONE and PN_MODE, and the Mode choices in the
// order of MODE_PROGRAM and MODE_COMPARE; keep both in step with the enums.
void ug_genprog::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Original", DR_IN, DT_AUDIO, "0", "", IOF_NO_POLY, "", &m_in_original);
    pins.emplace_back(nullptr, "Clone", DR_IN, DT_AUDIO, "0", "", IOF_NO_POLY, "", &m_in_clone);
    pins.emplace_back(&m_mode, "Mode", DR_PARAMETER, DT_ENUM, "0", "Program,Compare", 0, "");
}

void ug_genprog::BuildBandMap(float sample_rate, int32_t* map) {
    const double sr = sample_rate;
    const double span = std::log2(sr / 2.0) - std::log2(kLowestBandHz);
    for (int k = 0; k < kBins; ++k) {
        const double f = k * sr / kPoints;
        // Bin 0 has no logarithm and is left out here. The negated test also turns away a span
        // that is not a number.
        if (f <= 0.5 || !(span > 0.0)) {
            map[k] = -1;
            continue;
        }
        // At 44100 Hz the span is about 9.107 octaves: bin 1 (43.07 Hz) gives 2.996 and so band 2,
        // bin 2 (86.13 Hz) gives 31.1 and so band 31.
        const double p = (std::log2(f) - std::log2(kLowestBandHz)) / span * kBands;
        const double b = std::trunc(p);
        // Bins below 512 never reach band 256; the clamp keeps a row's
        // writes inside its 256 bands all the same.
        map[k] = b < 0.0 ? -1 : static_cast<int32_t>(std::min(b, static_cast<double>(kBands - 1)));
    }
}

float ug_genprog::BandLevel(float power) {
    // The floor keeps the logarithm finite for an empty band. A power of 1 gives 10 x log10(16) +
    // 40 = 52.04 and a level of 1.30, so levels are not capped at 1.
    const float a = std::max(std::sqrt(power), 1e-11f);
    return std::max(0.0f, (10.0f * std::log10(16.0f * a) + 40.0f) * 0.025f);
}

void ug_genprog::Open() {
    ug_base::Open();
    m_silence_countdown = kSilence;
    m_done = false;
    m_clone_tests.store(0, std::memory_order_relaxed);

    // With several triggers in the container the last one found is used.
    m_trigger = nullptr;
    // The voice list the unit was added to is its container's.
    VoiceList* units = m_voice_list ? m_voice_list : static_cast<VoiceList*>(m_container);
    if (units)
        for (int32_t v = 0; v < units->VoiceCount(); ++v)
            if (Voice* voice = units->GetVoice(v))
                for (ug_base* unit : voice->Units())
                    if (auto* trigger = dynamic_cast<ug_genprog_trigger*>(unit)) m_trigger = trigger;
    if (!m_trigger) {
        Message("You need a 'GenProg Trigger unit' to trigger the two synths");
        if (m_master) m_master->RequestStop();
        SET_PROCESS(&ug_base::ProcessNothing);
        return;
    }

    m_ring_position = 0;
    m_frame = 0;
    m_order = kOrder;
    for (int a = 0; a < kPoints; ++a) {
        int reversed = 0;
        for (int bit = 0; bit < m_order; ++bit)
            if (a & (1 << bit)) reversed |= 1 << (m_order - 1 - bit);
        // With 10 bits, 1 becomes 512 and 3 becomes 768.
        m_bit_reverse[static_cast<size_t>(a)] = reversed;
        const float s = std::sin(static_cast<float>(a) * std::numbers::pi_v<float> / kPoints);
        // The squared sine is 0 at the oldest sample and 1 at sample 512, so the ends of a frame
        // fade out and do not smear the spectrum.
        m_window[static_cast<size_t>(a)] = s * s;
    }
    for (int k = 0; k < kPoints / 2; ++k) {
        const double angle = -2.0 * std::numbers::pi * k / kPoints;
        m_cos[static_cast<size_t>(k)] = static_cast<float>(std::cos(angle));
        m_sin[static_cast<size_t>(k)] = static_cast<float>(std::sin(angle));
    }
    BuildBandMap(SampleRate(), m_band_map.data());
    m_hop = static_cast<int>(std::trunc(kPoints / m_rate));

    m_reference_first = true;
    StartCapture(ug_genprog_trigger::SYNTH_ORIGINAL);
}

void ug_genprog::OnUiNotify(int32_t code, int32_t value) {
    if (code != kUiNextCandidate) {
        ug_base::OnUiNotify(code, value);
        return;
    }
    // The full countdown starts again, so silence heard before the new candidate was in place does
    // not count towards its test.
    m_silence_countdown = kSilence;
    m_done = false;
}

void ug_genprog::ClearRing() {
    m_ring.fill(0.0f);
    m_ring_position = 0;
}

void ug_genprog::StartCapture(int which) {
    m_done = false;
    m_silence_countdown = kSilence;
    ClearRing();
    m_input = which == ug_genprog_trigger::SYNTH_ORIGINAL ? m_in_original : m_in_clone;
    m_frame = 0;
    // The trigger answers its own clock, and the frames are timed from it. The 100 frames span
    // 51200 samples against a note of 10000, so the later ones hear the synth's release.
    const uint32_t t = m_trigger->SendNote(which, kTestKey, kTestVelocity, kTestLength);
    // The first frame comes one hop after the note, so half its samples are the zeros ClearRing
    // left and half are new sound.
    QueueFunctionCall(t + static_cast<uint32_t>(m_hop), static_cast<ug_func>(&ug_genprog::CaptureFrame));
    SET_PROCESS(&ug_genprog::Record);
}

void ug_genprog::Record(int buffer_offset, int sample_frames) {
    if (!m_input) return;
    const float* in = m_input + buffer_offset;
    int position = m_ring_position;
    for (int i = 0; i < sample_frames; ++i) {
        m_ring[static_cast<size_t>(position)] = in[i];
        // The mask wraps the position without a branch; it works because kPoints is a power of
        // two.
        position = (position + 1) & (kPoints - 1);
    }
    m_ring_position = position;
}

void ug_genprog::WaitForSilence(int buffer_offset, int sample_frames) {
    // The GUI is late with the next candidate: hold the audio thread a
    // little, but never more than 100 ms per call, and not once the GUI has
    // posted something for this engine.
    if (m_silence_countdown < 0) {
        for (int step = 0; step < kWaitSteps && !(m_master && m_master->DrainRequested()); ++step)
            platform::SleepMs(kWaitStepMs);
    }
    if (m_input) {
        const float* in = m_input + buffer_offset;
        int32_t countdown = m_silence_countdown;
        for (int i = 0; i < sample_frames; ++i) {
            --countdown;
            // One loud sample restarts the count. If sample 10 of a 64-sample buffer is the last
            // loud one, 53 silent ones follow and 47 remain to be counted.
            if (std::fabs(in[i]) > kSilentLevel) countdown = kSilence;
        }
        m_silence_countdown = countdown;
    } else {
        // Without an input buffer the whole span counts as silence.
        m_silence_countdown -= sample_frames;
    }
    // In Program mode m_done holds the retest back until OnUiNotify clears it, however long the
    // clone has been silent.
    if (!m_done && m_silence_countdown < 1) StartCapture(ug_genprog_trigger::SYNTH_CLONE);
}

void ug_genprog::Transform() {
    // Iterative radix-2 transform; the input is already in bit-reversed
    // order (CaptureFrame writes it there).
    for (int half = 1; half < kPoints; half <<= 1) {
        // The stride through the twiddle tables goes from 512 in the first pass to 1 in the last;
        // j * step stays below 512, the size of the tables.
        const int step = kPoints / (half * 2);
        for (int start = 0; start < kPoints; start += half * 2) {
            for (int j = 0; j < half; ++j) {
                const float wr = m_cos[static_cast<size_t>(j * step)];
                const float wi = m_sin[static_cast<size_t>(j * step)];
                const auto top = static_cast<size_t>(start + j);
                const auto bottom = static_cast<size_t>(start + j + half);
                const float tr = wr * m_re[bottom] - wi * m_im[bottom];
                const float ti = wr * m_im[bottom] + wi * m_re[bottom];
                // The bottom value is worked out first, because it needs the top value from before
                // the two additions below.
                m_re[bottom] = m_re[top] - tr;
                m_im[bottom] = m_im[top] - ti;
                m_re[top] += tr;
                m_im[top] += ti;
            }
        }
    }
    // A sine of amplitude 1 centred on a bin comes out at 0.25: half of it lies in the mirrored
    // bin, and the window averages one half. The upper bins only mirror the lower ones for real
    // input, so they are left unscaled.
    constexpr float scale = 1.0f / kPoints;
    for (int k = 0; k < kBins; ++k) {
        m_re[static_cast<size_t>(k)] *= scale;
        m_im[static_cast<size_t>(k)] *= scale;
    }
}

void ug_genprog::CaptureFrame() {
    if (!m_target || !m_reference || m_frame < 0 || m_frame >= kFrames) return;
    // The latest 1024 samples, oldest first, windowed, each stored at its
    // bit-reversed index for the transform.
    for (int i = 0; i < kPoints; ++i) {
        const auto slot = static_cast<size_t>(m_bit_reverse[static_cast<size_t>(i)]);
        m_re[slot] = m_ring[static_cast<size_t>((m_ring_position + i) & (kPoints - 1))] * m_window[static_cast<size_t>(i)];
        m_im[slot] = 0.0f;
    }
    Transform();

    float* row = m_target + static_cast<ptrdiff_t>(m_frame) * kBands;
    std::fill(row, row + kBands, 0.0f);
    int c = -1;  // the last band filled
    for (int k = 0; k < kBins; ++k) {
        const int b = m_band_map[static_cast<size_t>(k)];
        if (b < 0) continue;
        const float power = m_re[static_cast<size_t>(k)] * m_re[static_cast<size_t>(k)] +
                            m_im[static_cast<size_t>(k)] * m_im[static_cast<size_t>(k)];
        if (c < b) {
            // At low frequencies one bin feeds several narrow bands.
            const float share = power / static_cast<float>(b - c);
            for (int j = c + 1; j <= b; ++j) row[j] = share;
            c = b;
        } else {
            // The map never falls as k rises, so here b equals c: at high frequencies several bins
            // add up in one band.
            row[c] += power;
        }
    }
    for (int b = 0; b < kBands; ++b) row[b] = BandLevel(row[b]);

    ++m_frame;
    if (m_frame < kFrames) {
        QueueFunctionCall(m_clock + static_cast<uint32_t>(m_hop), static_cast<ug_func>(&ug_genprog::CaptureFrame));
        return;
    }
    if (m_reference_first) {
        // The reference needs its own copy, since the clone test that follows writes its rows into
        // the same m_target.
        std::memcpy(m_reference, m_target, sizeof(float) * kValues);
        m_reference_first = false;
        QueueGuiUpdate();
        StartCapture(ug_genprog_trigger::SYNTH_CLONE);
        return;
    }
    if (m_mode == MODE_COMPARE) {
        // Compare mode leaves m_done clear, so WaitForSilence needs no UI event to start a retest.
        if (m_master) m_master->RequestStop();
    } else {
        m_done = true;
        // Counted before the refresh is queued, so a refresh that runs at
        // once already sees the new test.
        m_clone_tests.fetch_add(1, std::memory_order_release);
    }
    QueueGuiUpdate();
    SET_PROCESS(&ug_genprog::WaitForSilence);
}

}  // namespace kv
