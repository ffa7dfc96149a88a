// SoundFont 2 banks: the loader on a whole file image, then what the units
// do with a loaded bank: choose every preset, find zones, set up samples and
// play a little of each at a large step, looping and released.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "engine/core/ug_base.h"
#include "modules/samplers/soundfont_bank.h"
#include "modules/samplers/soundfont_user.h"

namespace {

// Makes HoldBank callable from the harness and supplies the interpolation table. m_interpolation
// points into the object itself, so a player must not be copied.
struct FuzzPlayer : kv::ug_soundfont_user {
    FuzzPlayer() {
        kv::FillSineCInterpolation(table);
        m_interpolation = table;
    }
    void Hold(kv::soundfont_bank* bank) { HoldBank(bank); }
    float table[kv::kSineCInterpolationSize];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::in | std::ios::binary);
    auto* bank = new kv::soundfont_bank();
    // The harness keeps its own reference until the final Release, which comes after the player
    // has gone out of scope and also covers a failed load.
    bank->AddRef();
    double sum = 0.0;
    if (bank->Load(in) == 0) {
        FuzzPlayer player;
        player.Hold(bank);
        int checked = 0;
        // Bank 128, the percussion bank by SoundFont convention, is included. The limit of 64
        // presets bounds the time one input can take.
        for (int b = 0; b <= 128 && checked < 64; ++b) {
            if (bank->IsBankEmpty(b)) continue;
            for (int p = 0; p < 128 && checked < 64; ++p) {
                if (bank->FindPresetHeader(b, p) < 0) continue;
                ++checked;
                sum += bank->GetPresetStatus(b, p) + static_cast<double>(bank->GetPresetName(b, p).size());
                // Presets share 16 slots: the first uses slot 1, the sixteenth slot 0, so later
                // ones replace earlier selections.
                const int slot = checked & 15;
                bank->SelectBank(slot, b);
                bank->SelectPatch(slot, p);
                // Tries 19 keys from 0 to 126, with a scattered third argument: key 7 gives 91,
                // key 14 gives 54.
                for (int key = 0; key < 128; key += 7) {
                    if (player.SelectSample(slot, key, (key * 13) & 127) != kv::ug_soundfont_user::SS_RAM) continue;
                    for (int i = 0; i < 200; ++i) {
                        sum += player.Interpolate(player.m_position, player.m_fraction);
                        if (player.m_stereo) sum += player.Interpolate(player.m_position + player.m_link_offset, player.m_fraction);
                        // Steps 0 to 99 use the fixed increment and the rest the maximum; looping
                        // ends at step 150. A false return means there is nothing more to play.
                        if (!player.Advance(i < 100 ? 0x3800000u : kv::ug_soundfont_user::kMaxStep, i < 150)) break;
                    }
                }
            }
        }
    }
    kv::soundfont_bank::Release(bank);
    // The volatile store keeps the optimizer from discarding the sample reads.
    volatile double keep = sum;
    (void)keep;
    return 0;
}
