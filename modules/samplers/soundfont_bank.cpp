/*
 * Reads a SoundFont 2 file into raw byte tables plus one padded 16-bit sample store, and turns a
 * chosen bank and preset into playable zones. Load comes first: it fills the tables, resets the
 * selections and reserves the zone store. SelectBank and SelectPatch then follow a preset header
 * through its bags and generators to instruments and their bags, appending one Jzone per usable
 * sample to m_zones, which all slots share. FindZone searches that list by slot, key and velocity.
 * The panel queries walk the raw tables and leave the zones alone.
 */
#include "modules/samplers/soundfont_bank.h"

#include <algorithm>
#include <cstring>

#include "base/riff_file.h"

namespace kv {

namespace {

// The zones one preset may resolve to; a damaged file could otherwise ask
// for the product of its zone tables.
constexpr size_t kMaxZonesPerPreset = 4096;

uint16_t SfLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Each byte is widened before its shift, since a top byte of 0x80 or more shifted by 24 as an int
// would reach the sign bit.
uint32_t SfLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Record sizes as stored in the file. The tables stay raw bytes and are indexed by these strides,
// so no struct padding or alignment can interfere.
constexpr size_t kPhdrSize = 38, kBagSize = 4, kGenSize = 4, kInstSize = 22, kShdrSize = 46, kModSize = 10;

// The values a zone has before the file's generators overwrite them. Times are in timecents:
// -12000 is 2^-10 s, about 1 ms. A range keeps its low bound in the low byte and its high bound in
// the high byte, so 127 << 8 means 0..127.
Jzone DefaultZone() {
    Jzone z{};
    z.SetGenerator(SFG_INITIAL_FILTER_FC, 13500);
    for (int g : {21, 23, 25, 26, 27, 28, 30, 33, 34, 35, 36, 38}) z.SetGenerator(g, -12000);
    z.SetGenerator(SFG_KEY_RANGE, static_cast<int16_t>(127 << 8));
    z.SetGenerator(SFG_VEL_RANGE, static_cast<int16_t>(127 << 8));
    z.SetGenerator(SFG_KEYNUM, -1);
    z.SetGenerator(SFG_VELOCITY, -1);
    z.SetGenerator(SFG_OVERRIDING_ROOT_KEY, -1);
    z.SetGenerator(SFG_SCALE_TUNING, 100);
    return z;
}

// Intersects the range generator g of the zone with [low, high].
void IntersectRange(Jzone& z, int g, int low, int high) {
    // Ranges 0..48 and 36..60 give 36..48. Disjoint ranges such as 0..40 and 50..127 give low 50
    // and high 40, which no key can satisfy, so FindZone passes over the zone.
    const int lo = std::max(z.RangeLow(g), low);
    const int hi = std::min(z.RangeHigh(g), high);
    z.SetGenerator(g, static_cast<int16_t>(static_cast<uint16_t>(lo | hi << 8)));
}

}  // namespace

soundfont_bank::soundfont_bank() { s_live.fetch_add(1, std::memory_order_relaxed); }

soundfont_bank::~soundfont_bank() {
    FreeTables();
    s_live.fetch_sub(1, std::memory_order_relaxed);
}

// Accepts null. The holder that drops the count from 1 to 0 deletes the bank; acquire-release
// ordering makes the other holders' earlier writes visible to it before the destructor runs.
void soundfont_bank::Release(soundfont_bank* bank) {
    if (bank && bank->m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete bank;
}

void soundfont_bank::FreeTables() {
    // Swapping with an empty temporary gives the memory back, where clear() would keep the
    // capacity. The counts below must go to zero with the tables, because the index checks rely on
    // them.
    for (auto* t : {&m_pmod, &m_ibag, &m_inst, &m_pgen, &m_imod, &m_pbag, &m_shdr, &m_phdr, &m_igen})
        std::vector<uint8_t>().swap(*t);
    std::vector<int16_t>().swap(m_sample_data);
    m_samples_headers.clear();
    m_imod_count = m_ibag_count = m_inst_count = m_pgen_count = m_pbag_count = 0;
    m_pmod_count = m_phdr_count = m_shdr_count = m_smpl_count = m_igen_count = 0;
    m_sample_count = 0;
}

// Returns 0 on success, or 1 with the reason in m_error and the tables freed. The previous tables
// are gone even when the new file is refused.
int soundfont_bank::Load(std::istream& file) {
    FreeTables();
    m_error.clear();
    CRiffFile riff;
    uint32_t form = 0;
    if (riff.OpenStream(file, form) != 0 || form != FourCC("sfbk")) {
        m_error = "not a SoundFont 2 file";
        return 1;
    }
    // Stays -1 if there is no sample chunk, and the bank then loads with zero samples. The chunk
    // is matched without a buffer; its offset is used further down to read the data directly.
    int64_t smpl_offset = -1;
    riff.AddMatch({"Sample Data", "sdta", "smpl", nullptr, &m_smpl_count, 2, &smpl_offset});
    riff.AddMatch({"Preset Headers", "pdta", "phdr", &m_phdr, &m_phdr_count, kPhdrSize});
    riff.AddMatch({"Preset Bag Headers", "pdta", "pbag", &m_pbag, &m_pbag_count, kBagSize});
    riff.AddMatch({"Preset Layer Modulators", "pdta", "pmod", &m_pmod, &m_pmod_count, kModSize});
    riff.AddMatch({"Preset Layers", "pdta", "pgen", &m_pgen, &m_pgen_count, kGenSize});
    riff.AddMatch({"Instruments", "pdta", "inst", &m_inst, &m_inst_count, kInstSize});
    riff.AddMatch({"Inst Splits", "pdta", "ibag", &m_ibag, &m_ibag_count, kBagSize});
    riff.AddMatch({"Inst Split Modulators", "pdta", "imod", &m_imod, &m_imod_count, kModSize});
    riff.AddMatch({"Inst Split Split Gens", "pdta", "igen", &m_igen, &m_igen_count, kGenSize});
    riff.AddMatch({"Sample Headers", "pdta", "shdr", &m_shdr, &m_shdr_count, kShdrSize});
    if (riff.ReadChunks() != 0) {
        m_error = "the file is damaged: " + riff.Error();
        FreeTables();
        return 1;
    }

    // The samples, read straight into the padded store.
    m_sample_count = smpl_offset >= 0 ? m_smpl_count : 0;
    // Zeros surround the samples on both sides, so the file's sample n sits at index n +
    // kSamplePad.
    m_sample_data.assign(static_cast<size_t>(m_sample_count + 2 * kSamplePad), 0);
    if (m_sample_count > 0) {
        // Reading the chunks may have left the stream in a failed state, in which seekg would do
        // nothing.
        file.clear();
        file.seekg(smpl_offset);
        if (!file.read(reinterpret_cast<char*>(m_sample_data.data() + kSamplePad),
                       static_cast<std::streamsize>(m_sample_count * 2))) {
            m_error = "the file is damaged: the sample data can't be read";
            FreeTables();
            return 1;
        }
    }

    m_samples_headers.resize(static_cast<size_t>(m_shdr_count));
    for (int i = 0; i < m_shdr_count; ++i) {
        const uint8_t* p = m_shdr.data() + static_cast<size_t>(i) * kShdrSize;
        sf_sample_header& h = m_samples_headers[static_cast<size_t>(i)];
        std::memcpy(h.name, p, 20);
        h.start = SfLe32(p + 20);
        h.end = SfLe32(p + 24);
        h.loop_start = SfLe32(p + 28);
        h.loop_end = SfLe32(p + 32);
        h.sample_rate = SfLe32(p + 36);
        h.root_key = p[40];
        h.correction = static_cast<int8_t>(p[41]);
        h.link = SfLe16(p + 42);
        h.type = SfLe16(p + 44);
    }

    // Room for the largest preset on every channel, so that selections on
    // the audio thread never grow the store.
    size_t largest = 1;
    // A null output makes ResolveInto count without storing. If the largest preset resolves to 40
    // zones, kChannels * 40 are reserved, enough for that preset on every slot at once. The
    // terminal header is left out.
    for (int h = 0; h + 1 < m_phdr_count; ++h) largest = std::max(largest, ResolveInto(h, 0, nullptr));
    m_zones.clear();
    m_zones.reserve(kChannels * largest);
    for (auto& s : m_sel) {
        s.preset.store(kNone, std::memory_order_relaxed);
        s.bank.store(kNone, std::memory_order_relaxed);
    }
    return 0;
}

// ---- table access, every index checked -----------------------------------

soundfont_bank::generator soundfont_bank::PresetGenerator(int i) const {
    // The index is not checked here: it must come from PresetBagGenerators, whose range ends at or
    // before m_pgen_count. InstrumentGenerator depends on InstrumentBagGenerators in the same way.
    const uint8_t* p = m_pgen.data() + static_cast<size_t>(i) * kGenSize;
    return {SfLe16(p), static_cast<int16_t>(SfLe16(p + 2))};
}

soundfont_bank::generator soundfont_bank::InstrumentGenerator(int i) const {
    const uint8_t* p = m_igen.data() + static_cast<size_t>(i) * kGenSize;
    return {SfLe16(p), static_cast<int16_t>(SfLe16(p + 2))};
}

// Gives the half-open bag range [first, last). A header stores only its first bag and the next
// header's value is the end: 10 followed by 12 means bags 10 and 11. The terminal header has no
// successor and is refused. True with first == last is an empty preset.
bool soundfont_bank::PresetBags(int header, int& first, int& last) const {
    if (header < 0 || header + 1 >= m_phdr_count) return false;
    first = SfLe16(m_phdr.data() + static_cast<size_t>(header) * kPhdrSize + 24);
    last = SfLe16(m_phdr.data() + static_cast<size_t>(header + 1) * kPhdrSize + 24);
    // A bag needs its successor for the end of its generators.
    last = std::min(last, m_pbag_count - 1);
    return first <= last;
}

bool soundfont_bank::InstrumentBags(int instrument, int& first, int& last) const {
    if (instrument < 0 || instrument + 1 >= m_inst_count) return false;
    first = SfLe16(m_inst.data() + static_cast<size_t>(instrument) * kInstSize + 20);
    last = SfLe16(m_inst.data() + static_cast<size_t>(instrument + 1) * kInstSize + 20);
    last = std::min(last, m_ibag_count - 1);
    return first <= last;
}

bool soundfont_bank::PresetBagGenerators(int bag, int& first, int& last) const {
    if (bag < 0 || bag + 1 >= m_pbag_count) return false;
    first = SfLe16(m_pbag.data() + static_cast<size_t>(bag) * kBagSize);
    // Clamped to the full count, not count - 1 as for bags, because a generator needs no
    // successor.
    last = std::min<int>(SfLe16(m_pbag.data() + static_cast<size_t>(bag + 1) * kBagSize), m_pgen_count);
    return first <= last;
}

bool soundfont_bank::InstrumentBagGenerators(int bag, int& first, int& last) const {
    if (bag < 0 || bag + 1 >= m_ibag_count) return false;
    first = SfLe16(m_ibag.data() + static_cast<size_t>(bag) * kBagSize);
    last = std::min<int>(SfLe16(m_ibag.data() + static_cast<size_t>(bag + 1) * kBagSize), m_igen_count);
    return first <= last;
}

const sf_sample_header* soundfont_bank::GetSampleHeader(int index) const {
    // The last record is the format's terminal one, no sample.
    if (index < 0 || index + 1 >= m_shdr_count) return nullptr;
    return &m_samples_headers[static_cast<size_t>(index)];
}

bool soundfont_bank::SampleIsRam(int sample) const {
    const sf_sample_header* h = GetSampleHeader(sample);
    return h && !h->IsRom();
}

// ---- resolution ------------------------------------------------------------

size_t soundfont_bank::AppendInstrument(int instrument, int slot, std::vector<Jzone>* out) const {
    // Each bag starts from a copy of the template. If its last generator is the sample ID it
    // becomes a zone; otherwise it becomes the template for the bags after it, which is how an
    // instrument's global zone passes on its values. A bag without generators leaves the template
    // unchanged.
    int first = 0, last = 0;
    if (!InstrumentBags(instrument, first, last)) return 0;
    size_t added = 0;
    Jzone templ = DefaultZone();
    for (int bag = first; bag < last; ++bag) {
        int g0 = 0, g1 = 0;
        if (!InstrumentBagGenerators(bag, g0, g1)) continue;
        Jzone zone = templ;
        int last_oper = -1;
        for (int g = g0; g < g1; ++g) {
            const generator gen = InstrumentGenerator(g);
            // Operators outside the known range are not stored, yet they still count as the bag's
            // last one.
            if (gen.oper < SFG_COUNT) zone.SetGenerator(gen.oper, gen.amount);
            last_oper = gen.oper;
        }
        if (last_oper == SFG_SAMPLE_ID) {
            // A zone naming a sample outside the table is skipped.
            if (!GetSampleHeader(static_cast<uint16_t>(zone.GetGenerator(SFG_SAMPLE_ID)))) continue;
            // The slot tag that ResolvePreset removes by and FindZone matches on.
            zone.m[0] = static_cast<int16_t>(slot);
            if (out) {
                // Stops rather than grow the vector, since growing would allocate memory on the
                // audio thread.
                if (out->size() >= out->capacity()) return added;
                out->push_back(zone);
            }
            ++added;
        } else {
            templ = zone;
        }
    }
    return added;
}

size_t soundfont_bank::ResolveInto(int header, int slot, std::vector<Jzone>* out) const {
    int first = 0, last = 0;
    if (!PresetBags(header, first, last)) return 0;
    size_t added = 0;
    for (int bag = first; bag < last; ++bag) {
        int g0 = 0, g1 = 0;
        if (!PresetBagGenerators(bag, g0, g1)) continue;
        // Ranges intersect the zones of this preset zone only.
        size_t start = out ? out->size() : 0;
        // Walks backwards because a preset zone lists its ranges first and its instrument last.
        // The instrument's zones must exist before the ranges can narrow them.
        for (int g = g1 - 1; g >= g0; --g) {
            const generator gen = PresetGenerator(g);
            if (gen.oper == SFG_INSTRUMENT) {
                // Moves past zones added earlier, so ranges listed before this instrument narrow
                // its zones alone.
                if (out) start = out->size();
                // Tested before each instrument, so the last one may overshoot: 4000 plus 200
                // gives 4200, further instruments are skipped and 4096 is returned.
                if (added >= kMaxZonesPerPreset) continue;
                added += AppendInstrument(static_cast<uint16_t>(gen.amount), slot, out);
            } else if ((gen.oper == SFG_KEY_RANGE || gen.oper == SFG_VEL_RANGE) && out) {
                // An amount of 0x3C24 gives low 0x24 = 36 and high 0x3C = 60.
                const int lo = static_cast<uint16_t>(gen.amount) & 0xFF;
                const int hi = static_cast<uint16_t>(gen.amount) >> 8;
                for (size_t z = start; z < out->size(); ++z) IntersectRange((*out)[z], gen.oper, lo, hi);
            }
        }
    }
    return std::min(added, kMaxZonesPerPreset);
}

// The first match in file order wins. Returns -1 if there is none, which is also the result for a
// negative preset.
int soundfont_bank::FindPresetHeader(int bank, int preset) const {
    for (int h = 0; h + 1 < m_phdr_count; ++h) {
        const uint8_t* p = m_phdr.data() + static_cast<size_t>(h) * kPhdrSize;
        if (SfLe16(p + 20) == preset && SfLe16(p + 22) == bank) return h;
    }
    return -1;
}

bool soundfont_bank::ResolvePreset(int slot, int bank, int preset) {
    // The slot's old zones go first, even if the new preset turns out not to exist; FindZone then
    // returns null for the slot. Erasing keeps the reserved capacity.
    m_zones.erase(std::remove_if(m_zones.begin(), m_zones.end(), [slot](const Jzone& z) { return z.m[0] == slot; }),
                  m_zones.end());
    const int header = FindPresetHeader(bank, preset);
    if (header < 0) return false;
    ResolveInto(header, slot, &m_zones);
    return true;
}

void soundfont_bank::SelectPatch(int slot, int preset) {
    slot = Clamp(slot);
    // Selecting the current preset again does nothing. Numbers are compared as signed bytes, so
    // 200 becomes -56, matches no header and leaves the slot without zones.
    if (SelectedPreset(slot) == static_cast<int8_t>(preset)) return;
    m_sel[slot].preset.store(static_cast<uint8_t>(preset), std::memory_order_relaxed);
    ResolvePreset(slot, SelectedBank(slot), static_cast<int8_t>(preset));
}

void soundfont_bank::SelectBank(int slot, int bank) {
    slot = Clamp(slot);
    if (SelectedBank(slot) == (bank & 0xFF)) return;
    m_sel[slot].bank.store(static_cast<uint8_t>(bank), std::memory_order_relaxed);
    // Without a chosen preset only the bank is stored, and the next SelectPatch resolves with it.
    // Only the low byte counts: bank 256 selects 0.
    if (SelectedPreset(slot) >= 0) ResolvePreset(slot, bank & 0xFF, SelectedPreset(slot));
}

const Jzone* soundfont_bank::FindZone(int slot, int key, int velocity) const {
    // Searches from the end, so where zones overlap the one added last wins. The returned pointer
    // goes into m_zones and is good only until the next selection that resolves a preset.
    for (auto it = m_zones.rbegin(); it != m_zones.rend(); ++it) {
        const Jzone& z = *it;
        if (z.m[0] == slot && key >= z.RangeLow(SFG_KEY_RANGE) && key <= z.RangeHigh(SFG_KEY_RANGE) &&
            velocity >= z.RangeLow(SFG_VEL_RANGE) && velocity <= z.RangeHigh(SFG_VEL_RANGE))
            return &z;
    }
    return nullptr;
}

// ---- queries for the panel -------------------------------------------------

std::string soundfont_bank::GetPresetName(int bank, int preset) const {
    const int h = FindPresetHeader(bank, preset);
    if (h < 0) return {};
    const char* name = reinterpret_cast<const char*>(m_phdr.data() + static_cast<size_t>(h) * kPhdrSize);
    // A name may fill all 20 bytes with no terminator, so the length is bounded.
    return std::string(name, strnlen(name, 20));
}

// Returns 0 when the last instrument the preset names has a sample in RAM, 2 when it has only ROM
// samples, and 1 when no usable sample or preset is found.
int soundfont_bank::GetPresetStatus(int bank, int preset) const {
    const int h = FindPresetHeader(bank, preset);
    int first = 0, last = 0;
    if (h < 0 || !PresetBags(h, first, last)) return 1;
    int instrument = 0;
    for (int bag = first; bag < last; ++bag) {
        int g0 = 0, g1 = 0;
        if (!PresetBagGenerators(bag, g0, g1)) continue;
        for (int g = g0; g < g1; ++g)
            if (PresetGenerator(g).oper == SFG_INSTRUMENT) instrument = static_cast<uint16_t>(PresetGenerator(g).amount);
    }
    if (!InstrumentBags(instrument, first, last)) return 1;
    bool rom = false;
    for (int bag = first; bag < last; ++bag) {
        int g0 = 0, g1 = 0;
        if (!InstrumentBagGenerators(bag, g0, g1)) continue;
        for (int g = g0; g < g1; ++g) {
            const generator gen = InstrumentGenerator(g);
            if (gen.oper != SFG_SAMPLE_ID) continue;
            const sf_sample_header* s = GetSampleHeader(static_cast<uint16_t>(gen.amount));
            if (!s) continue;
            if (!s->IsRom()) return 0;
            rom = true;
        }
    }
    return rom ? 2 : 1;
}

// One RAM sample in any instrument of any preset of the bank is enough to return false. A bank
// with only ROM samples counts as empty, but with no preset table loaded the answer is false.
bool soundfont_bank::IsBankEmpty(int bank) const {
    if (m_phdr.empty()) return false;
    for (int h = 0; h + 1 < m_phdr_count; ++h) {
        if (SfLe16(m_phdr.data() + static_cast<size_t>(h) * kPhdrSize + 22) != bank) continue;
        int first = 0, last = 0;
        if (!PresetBags(h, first, last)) continue;
        for (int bag = first; bag < last; ++bag) {
            int g0 = 0, g1 = 0;
            if (!PresetBagGenerators(bag, g0, g1)) continue;
            for (int g = g0; g < g1; ++g) {
                if (PresetGenerator(g).oper != SFG_INSTRUMENT) continue;
                int i0 = 0, i1 = 0;
                if (!InstrumentBags(static_cast<uint16_t>(PresetGenerator(g).amount), i0, i1)) continue;
                for (int ib = i0; ib < i1; ++ib) {
                    int j0 = 0, j1 = 0;
                    if (!InstrumentBagGenerators(ib, j0, j1)) continue;
                    for (int j = j0; j < j1; ++j) {
                        const generator gen = InstrumentGenerator(j);
                        if (gen.oper == SFG_SAMPLE_ID && SampleIsRam(static_cast<uint16_t>(gen.amount))) return false;
                    }
                }
            }
        }
    }
    return true;
}

}  // namespace kv
