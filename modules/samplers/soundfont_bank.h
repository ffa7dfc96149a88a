#pragma once
// A SoundFont 2 bank held in memory: the sample data and the preset,
// instrument and sample tables as stored in the file, and for each of the
// 16 MIDI channels the chosen bank and preset resolved into a flat list of
// playable zones (Jzone: the generator amounts of one instrument zone).
//
// The file is outside input. Load refuses a damaged RIFF walk; every table
// index is checked when presets are resolved (bad zones are skipped) and
// every sample position when a unit sets up a sample, so nothing reads
// outside the tables. The sample data has kSamplePad zero samples before
// and after it, so the 8-tap interpolation reads inside it at both ends.
//
// Threads: the document makes, loads and releases a bank on the GUI thread;
// units take references and select, resolve and search on the audio thread.
// The zone storage is reserved at load for the largest preset on every
// channel, so selecting on the audio thread never allocates. The reference
// count and the selection bytes are atomics (the panel reads selections).
#include <array>
#include <atomic>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace kv {

// The generators this system uses (numbers of the SoundFont 2 format).
enum sf_generator : int {
    SFG_START_OFFSET = 0,
    SFG_END_OFFSET = 1,
    SFG_LOOP_START_OFFSET = 2,
    SFG_LOOP_END_OFFSET = 3,
    SFG_START_COARSE_OFFSET = 4,
    SFG_INITIAL_FILTER_FC = 8,
    SFG_END_COARSE_OFFSET = 12,
    SFG_ATTACK_VOL_ENV = 34,
    SFG_DECAY_VOL_ENV = 36,
    SFG_SUSTAIN_VOL_ENV = 37,
    SFG_RELEASE_VOL_ENV = 38,
    SFG_INSTRUMENT = 41,
    SFG_KEY_RANGE = 43,
    SFG_VEL_RANGE = 44,
    SFG_LOOP_START_COARSE_OFFSET = 45,
    SFG_KEYNUM = 46,
    SFG_VELOCITY = 47,
    SFG_LOOP_END_COARSE_OFFSET = 50,
    SFG_COARSE_TUNE = 51,
    SFG_FINE_TUNE = 52,
    SFG_SAMPLE_ID = 53,
    SFG_SAMPLE_MODES = 54,
    SFG_SCALE_TUNING = 56,
    SFG_OVERRIDING_ROOT_KEY = 58,
    SFG_COUNT = 60,
};

// One resolved zone: element 0 the channel slot, element 1 + g generator g.
// Ranges hold the low bound in the low byte, the high bound in the high one.
struct Jzone {
    int16_t m[SFG_COUNT + 1];

    // Generator n; n above 59 reads element 1.
    int16_t GetGenerator(int n) const { return n >= 0 && n < SFG_COUNT ? m[n + 1] : m[1]; }
    void SetGenerator(int n, int16_t value) { m[n + 1] = value; }
    int RangeLow(int n) const { return static_cast<uint16_t>(GetGenerator(n)) & 0xFF; }
    int RangeHigh(int n) const { return (static_cast<uint16_t>(GetGenerator(n)) >> 8) & 0xFF; }
    int Slot() const { return m[0]; }
};

// A sample header ("shdr" record) decoded.
struct sf_sample_header {
    char name[21] = {};
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t loop_start = 0;
    uint32_t loop_end = 0;
    uint32_t sample_rate = 0;
    uint8_t root_key = 60;
    int8_t correction = 0;  // cents
    uint16_t link = 0;
    uint16_t type = 0;  // 1 mono, 2 right, 4 left; bit 15 ROM

    bool IsRom() const { return (type & 0x8000) != 0; }
};

class soundfont_bank {
public:
    static constexpr int kChannels = 16;
    static constexpr int kSamplePad = 8;
    static constexpr uint8_t kNone = 255;

    soundfont_bank();
    ~soundfont_bank();
    soundfont_bank(const soundfont_bank&) = delete;
    soundfont_bank& operator=(const soundfont_bank&) = delete;

    // Load thread. 0 on success; 1 when the stream is no RIFF file of form
    // "sfbk", or the file is short or damaged (Error() says why). Reserves
    // the zone storage. A failed load leaves no tables.
    int Load(std::istream& file);
    const std::string& Error() const { return m_error; }

    // Audio thread, or the GUI thread while no unit holds the bank. Change a
    // channel's choice and re-resolve its zones when needed; allocate nothing.
    void SelectBank(int slot, int bank);
    void SelectPatch(int slot, int preset);
    // The last zone of the slot whose key and velocity ranges hold the
    // values; null when none.
    const Jzone* FindZone(int slot, int key, int velocity) const;

    // Null for an index outside the table (the terminal record included).
    const sf_sample_header* GetSampleHeader(int index) const;
    int SampleHeaderCount() const { return static_cast<int>(m_samples_headers.size()); }
    // The first of the file's samples (index 0); kSamplePad zeros before it
    // and after the last one.
    const int16_t* SampleData() const { return m_sample_data.data() + kSamplePad; }
    int64_t SampleCount() const { return m_sample_count; }

    // The index of the preset header, -1 when none.
    int FindPresetHeader(int bank, int preset) const;
    // The preset's name up to its first zero byte (at most 20 characters);
    // empty when there is no such preset.
    std::string GetPresetName(int bank, int preset) const;
    // 0 playable, 1 empty (or missing), 2 only ROM samples.
    int GetPresetStatus(int bank, int preset) const;
    // No preset of the bank has a RAM sample; false without a preset table.
    bool IsBankEmpty(int bank) const;
    int PresetCount() const { return m_phdr_count > 0 ? m_phdr_count - 1 : 0; }

    // Selections; preset -1 and bank 255 mean none.
    int SelectedPreset(int slot) const { return static_cast<int8_t>(m_sel[Clamp(slot)].preset.load(std::memory_order_relaxed)); }
    int SelectedBank(int slot) const { return m_sel[Clamp(slot)].bank.load(std::memory_order_relaxed); }
    bool ChannelEnabled(int slot) const { return m_sel[Clamp(slot)].enabled.load(std::memory_order_relaxed) != 0; }
    void SetChannelEnabled(int slot, bool on) { m_sel[Clamp(slot)].enabled.store(on ? 1 : 0, std::memory_order_relaxed); }

    // Zones of every channel, for tests and diagnostics.
    const std::vector<Jzone>& Zones() const { return m_zones; }
    size_t ZoneCapacity() const { return m_zones.capacity(); }

    // Holders: AddRef when taking the bank, Release when dropping it; the
    // holder whose Release brings the count to 0 deletes the bank. Any thread.
    void AddRef() { m_refs.fetch_add(1, std::memory_order_relaxed); }
    static void Release(soundfont_bank* bank);
    int RefCount() const { return m_refs.load(std::memory_order_relaxed); }
    // Banks alive in this process (for tests: where and when banks are freed).
    static int LiveCount() { return s_live.load(std::memory_order_relaxed); }

private:
    struct selection {
        std::atomic<uint8_t> preset{kNone};
        std::atomic<uint8_t> bank{kNone};
        std::atomic<uint8_t> enabled{1};
    };
    struct generator {
        uint16_t oper;
        int16_t amount;
    };

    static int Clamp(int slot) { return slot & (kChannels - 1); }
    void FreeTables();
    bool ResolvePreset(int slot, int bank, int preset);
    // Appends (or, without `out`, counts) the zones of a preset; the count.
    size_t ResolveInto(int header, int slot, std::vector<Jzone>* out) const;
    size_t AppendInstrument(int instrument, int slot, std::vector<Jzone>* out) const;
    // The generator range [first, last) of a bag, clamped to the table; false
    // for a bag outside its table or a range that goes backwards.
    bool PresetBagGenerators(int bag, int& first, int& last) const;
    bool InstrumentBagGenerators(int bag, int& first, int& last) const;
    generator PresetGenerator(int i) const;
    generator InstrumentGenerator(int i) const;
    // The instrument's bag range; false when the index is outside the table.
    bool InstrumentBags(int instrument, int& first, int& last) const;
    bool PresetBags(int header, int& first, int& last) const;
    bool SampleIsRam(int sample) const;

    int32_t m_imod_count = 0, m_ibag_count = 0, m_inst_count = 0, m_pgen_count = 0, m_pbag_count = 0;
    int32_t m_pmod_count = 0, m_phdr_count = 0, m_shdr_count = 0, m_smpl_count = 0, m_igen_count = 0;
    std::vector<uint8_t> m_pmod, m_ibag, m_inst, m_pgen, m_imod, m_pbag, m_shdr, m_phdr, m_igen;
    std::vector<int16_t> m_sample_data;  // padded
    int64_t m_sample_count = 0;
    std::vector<sf_sample_header> m_samples_headers;

    std::array<selection, kChannels> m_sel;
    std::atomic<int32_t> m_refs{0};
    static inline std::atomic<int> s_live{0};
    std::vector<Jzone> m_zones;
    std::string m_error;
};

}  // namespace kv
