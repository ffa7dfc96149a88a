/*
 * Picks the sample a note plays and works out where it starts, loops and ends, for units that
 * share a bank. A unit first takes a bank through AttachBank, which swaps the reference it holds.
 * SelectSample then copies the matching zone and headers and turns file positions into checked
 * limits. Advance and Interpolate rely on those limits without testing the data again, so they
 * need a SelectSample that returned SS_RAM.
 */
#include "modules/samplers/soundfont_user.h"

#include <algorithm>

#include "modules/samplers/ctl_soundfont.h"

namespace kv {

ug_soundfont_user::~ug_soundfont_user() { soundfont_bank::Release(m_bank); }

void ug_soundfont_user::HoldBank(soundfont_bank* bank) {
    // The new reference is taken before the old one is released: reattaching the bank already
    // held, at a count of 1, would otherwise delete it.
    if (bank) bank->AddRef();
    soundfont_bank::Release(m_bank);
    m_bank = bank;
    m_samples = bank ? bank->SampleData() : nullptr;
    m_has_zone = false;
}

void ug_soundfont_user::AttachBank(soundfont_bank* bank) {
    HoldBank(bank);
    if (m_bank) m_bank->SelectBank(9, 128);
}

void ug_soundfont_user::AttachBank(const Ctl_Soundfont_base* doc) {
    soundfont_bank* bank = doc ? doc->AcquireBank() : nullptr;
    AttachBank(bank);
    soundfont_bank::Release(bank);  // the unit holds its own reference now
}

uint32_t ug_soundfont_user::RatioToStep(double ratio) {
    const double step = ratio * 16777216.0;
    // The negated test also sends NaN to 0. A ratio of 1.5 becomes 25165824, one and a half
    // samples in 8.24.
    if (!(step > 0.0)) return 0;
    if (step >= static_cast<double>(kMaxStep)) return kMaxStep;
    return static_cast<uint32_t>(step);
}

const sf_sample_header* ug_soundfont_user::StereoPartner(const sf_sample_header& sample, uint16_t index) const {
    // Many banks leave the link of a left or right sample pointing at some
    // unrelated sample (often sample 0): only a true pair plays stereo.
    constexpr uint16_t kRight = 2, kLeft = 4;
    const uint16_t kind = sample.type & 0x7FFF;
    if (kind != kRight && kind != kLeft) return nullptr;
    const sf_sample_header* partner = m_bank->GetSampleHeader(sample.link);
    if (!partner || partner == &sample || partner->IsRom()) return nullptr;
    const uint16_t partner_kind = partner->type & 0x7FFF;
    if (partner_kind != (kind == kRight ? kLeft : kRight) || partner->link != index ||
        partner->sample_rate != sample.sample_rate)
        return nullptr;
    return partner;
}

ug_soundfont_user::select_result ug_soundfont_user::SelectSample(int slot, int key, int velocity) {
    m_has_zone = false;
    if (!m_bank) return SS_NONE;
    const Jzone* zone = m_bank->FindZone(slot, key, velocity);
    if (!zone) return SS_NONE;
    m_zone = *zone;
    const auto main_index = static_cast<uint16_t>(m_zone.GetGenerator(SFG_SAMPLE_ID));
    const sf_sample_header* main = m_bank->GetSampleHeader(main_index);
    if (!main) return SS_NONE;
    if (main->IsRom()) return SS_ROM;
    const sf_sample_header* linked = StereoPartner(*main, main_index);
    // From here main is the right half, whichever half the zone named, so the zone's offsets below
    // are added to the right header.
    if (linked && (main->type & 4)) std::swap(main, linked);
    const auto g = [this](int n) { return static_cast<int64_t>(m_zone.GetGenerator(n)); };
    const int64_t count = m_bank->SampleCount();
    // A coarse offset counts 32768 samples: start 1000, fine 20 and coarse 1 give 33788. The
    // 64-bit sums cannot wrap, so a negative result is still caught below.
    const int64_t start = static_cast<int64_t>(main->start) + g(SFG_START_OFFSET) + 32768 * g(SFG_START_COARSE_OFFSET);
    int64_t loop_start =
        static_cast<int64_t>(main->loop_start) + g(SFG_LOOP_START_OFFSET) + 32768 * g(SFG_LOOP_START_COARSE_OFFSET);
    int64_t loop_end =
        static_cast<int64_t>(main->loop_end) + g(SFG_LOOP_END_OFFSET) + 32768 * g(SFG_LOOP_END_COARSE_OFFSET);
    const int64_t end = static_cast<int64_t>(main->end) + g(SFG_END_OFFSET) + 32768 * g(SFG_END_COARSE_OFFSET);
    if (start < 0 || end > count || start >= end || main->sample_rate == 0) return SS_NONE;
    m_main = *main;
    m_mode = static_cast<uint8_t>(g(SFG_SAMPLE_MODES) & 3);
    if (!(m_mode & 1)) loop_end = end;
    // A loop outside the sample, or of no length, plays as no loop.
    if ((m_mode & 1) && (loop_start < 0 || loop_end > end || loop_end <= loop_start)) {
        m_mode = 0;
        loop_end = end;
    }
    // The partner is read at every position the main sample plays, a loop
    // that starts before the sample's start included: all of them must lie
    // inside the partner's data too.
    m_stereo = false;
    if (linked) {
        // With main starting at 1000 and its partner at 5000 the offset is 4000, so position 1200
        // reads the partner at 5200.
        const int64_t offset = static_cast<int64_t>(linked->start) - static_cast<int64_t>(main->start);
        const int64_t lowest = (m_mode & 1) ? std::min(start, loop_start) : start;
        if (lowest + offset >= 0 && end + offset <= count) {
            m_linked = *linked;
            m_link_offset = offset;
            m_stereo = true;
        }
    }
    m_position = start;
    m_fraction = 0;
    m_loop_start = loop_start;
    m_loop_end = loop_end;
    m_end = end;
    // Advance acts only from this position on: the loop end while looping, otherwise the sample's
    // end.
    m_limit = std::min(loop_end, end);
    m_has_zone = true;
    return SS_RAM;
}

}  // namespace kv
