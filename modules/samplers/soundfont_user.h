#pragma once
// What the SoundFont units share: the zone and sample of the current note,
// copied at note-on (a bank or program change on another channel may
// rewrite the bank's zone store while the note plays), the playback
// position in 8.24 fixed point, loop handling and the 8-tap interpolation.
//
// Every sample position is checked against the bank's sample data when the
// note starts: a zone whose sample reaches outside it does not play, a link
// that does, plays mono, and a loop outside the sample or of length 0 or
// below plays as no loop. Audio thread.
#include <emmintrin.h>

#include <atomic>
#include <cstdint>

#include "modules/samplers/soundfont_bank.h"

namespace kv {

class Ctl_Soundfont_base;

class ug_soundfont_user {
public:
    // What SelectSample found.
    enum select_result { SS_NONE, SS_RAM, SS_ROM };
    // The largest step: 255 samples per output sample, so that fraction +
    // step never overflows 32 bits.
    static constexpr uint32_t kMaxStep = 0xFF000000u;

    virtual ~ug_soundfont_user();

    // Finds the zone for the key and velocity on the channel slot and sets
    // the sample up to play from its start. A left or right sample plays
    // with its partner only when the two form a pair (complementary types,
    // each linking the other, the same rate); otherwise it plays mono.
    select_result SelectSample(int slot, int key, int velocity);
    // The other half of the stereo pair that `sample` (header `index`)
    // belongs to; null when it has none.
    const sf_sample_header* StereoPartner(const sf_sample_header& sample, uint16_t index) const;
    // The sample value at position + fraction / 2^24 (-0.25 .. 0.25 for a
    // full-scale sample).
    // The 8 taps of phases fraction >> 19 and the next, blended by the
    // fraction's low 19 bits, four taps at a time (the sums' rounding
    // differs from tap-by-tap adding by units in the last place only).
    float Interpolate(int64_t position, uint32_t fraction) const {
        const int16_t* s = m_samples + position - 3;
        const float* t0 = m_interpolation + ((fraction >> 19) << 3);
        const float* t1 = t0 + 8;
        const float w = static_cast<float>(fraction & 0x7FFFF) * (1.0f / 524288.0f);
        const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        // Sign-extended to 32 bits: each 16-bit sample into a lane's high half, shifted down.
        const __m128 lo = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(raw, raw), 16));
        const __m128 hi = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(raw, raw), 16));
        const __m128 a = _mm_add_ps(_mm_mul_ps(lo, _mm_loadu_ps(t0)), _mm_mul_ps(hi, _mm_loadu_ps(t0 + 4)));
        const __m128 b = _mm_add_ps(_mm_mul_ps(lo, _mm_loadu_ps(t1)), _mm_mul_ps(hi, _mm_loadu_ps(t1 + 4)));
        __m128 v = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(1.0f - w), a), _mm_mul_ps(_mm_set1_ps(w), b));
        v = _mm_add_ps(v, _mm_movehl_ps(v, v));
        v = _mm_add_ss(v, _mm_shuffle_ps(v, v, 1));
        return _mm_cvtss_f32(v) * (1.0f / 131072.0f);
    }
    // A step in 8.24 fixed point from a rate ratio, clamped to 0..kMaxStep.
    static uint32_t RatioToStep(double ratio);

    // Moves on by the step; false when the sample has ended (mode 0 or 2,
    // or mode 3 once released, at the end). `looping` says whether mode 3
    // still loops.
    bool Advance(uint32_t step, bool held) {
        m_fraction += step;
        if (m_fraction <= 0xFFFFFF) return true;
        m_position += m_fraction >> 24;
        m_fraction &= 0xFFFFFF;
        if (m_position >= m_limit) {
            if (m_mode == 1 || (m_mode == 3 && held)) {
                m_position = m_loop_start + (m_position - m_loop_end) % (m_loop_end - m_loop_start);
            } else {
                m_limit = m_end;
                if (m_position >= m_end) return false;
            }
        }
        return true;
    }

    // Zero normal; 1 when the last note found only a ROM sample. Kept on the
    // module's primary unit and read by the panel.
    int Status() const { return m_status.load(std::memory_order_relaxed); }

    // The note's zone (a copy) and its samples; valid while m_has_zone.
    Jzone m_zone{};
    bool m_has_zone = false;
    sf_sample_header m_main;    // the right sample of a pair, or the mono one
    sf_sample_header m_linked;  // the left sample of a pair
    bool m_stereo = false;
    uint8_t m_mode = 0;
    uint32_t m_step = 0;
    uint32_t m_fraction = 0;
    int64_t m_position = 0;
    int64_t m_loop_start = 0, m_loop_end = 0, m_end = 0, m_limit = 0;
    int64_t m_link_offset = 0;
    soundfont_bank* m_bank = nullptr;  // one reference held
    const int16_t* m_samples = nullptr;
    const float* m_interpolation = nullptr;
    std::atomic<int32_t> m_status{0};

    // Holds `bank` (a new reference taken here) and chooses bank 128, the
    // percussion bank, for channel slot 9; a unit without a document is
    // given its bank this way.
    void AttachBank(soundfont_bank* bank);
    // The same with the document module's bank; none without a document.
    void AttachBank(const Ctl_Soundfont_base* doc);

protected:
    // Holds `bank` (a new reference) instead of the one held.
    void HoldBank(soundfont_bank* bank);
};

}  // namespace kv
