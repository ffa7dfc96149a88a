/*
 * Builds a SoundFont 2 bank in memory and passes it through the bank's own loader. A test fills
 * the vectors of Sf2Build, Bytes() lays them out as one RIFF image, and LoadBank() streams that
 * image into a new soundfont_bank. Zones name instruments and samples by their position in these
 * vectors, so the index AddSample returns is the amount a sample generator carries. The result
 * holds one reference, which BankRef takes over and gives back at the end of the scope.
 */
#pragma once
// Small SoundFont 2 banks built in code: presets, instruments and samples
// written with the format's record layouts and terminal records, so a test
// shows exactly the case it checks. Indices are written as given, so
// damaged banks are built the same way.
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "modules/samplers/soundfont_bank.h"
#include "tests/support/riff_builder.h"

namespace kv::test {

// Four bytes in the file, operator first. The amount is written as its bit pattern, so -1 reads
// back as the index 0xFFFF.
struct SfGen {
    uint16_t oper;
    int16_t amount;
};
// Low bound in the low byte, high bound in the high byte: 36..96 becomes 0x6024. Both must fit a
// byte, as nothing is masked.
inline SfGen SfRange(uint16_t oper, int low, int high) {
    return {oper, static_cast<int16_t>(static_cast<uint16_t>(low | high << 8))};
}

// Generators are written in the order given; nothing sorts the range to the front or the index to
// the end.
struct SfZoneSpec {
    std::vector<SfGen> gens;
};
struct SfInstrumentSpec {
    std::string name;
    std::vector<SfZoneSpec> zones;
};
// The number comes before the bank, which matters for brace initialisers: {"Ranged", 3, 0, ...} is
// preset 3 of bank 0.
struct SfPresetSpec {
    std::string name;
    uint16_t preset = 0;
    uint16_t bank = 0;
    std::vector<SfZoneSpec> zones;
};
// Positions are frames counted from the start of the pooled sample data, not from the sample's own
// start. Tests also brace-initialise this, so the field order matters.
struct SfSampleSpec {
    std::string name;
    uint32_t start = 0, end = 0, loop_start = 0, loop_end = 0, rate = 44100;
    uint8_t root = 60;
    int8_t correction = 0;
    uint16_t link = 0, type = 1;
};

struct Sf2Build {
    std::vector<int16_t> samples;
    std::vector<SfSampleSpec> headers;
    std::vector<SfInstrumentSpec> instruments;
    std::vector<SfPresetSpec> presets;

    // Appends a sample of these values (46 zero samples after it, as the
    // format asks) and its header; the header's index.
    int AddSample(const std::vector<int16_t>& data, uint32_t rate = 44100, uint8_t root = 60, uint16_t type = 1,
                  uint16_t link = 0, uint32_t loop_start = 0, uint32_t loop_end = 0) {
        SfSampleSpec h;
        h.name = "s" + std::to_string(headers.size());
        // Taken before the data is appended, while the end is taken after it and is exclusive.
        // With 64 values per sample the second one runs from 64 + 46 = 110 to 174.
        h.start = static_cast<uint32_t>(samples.size());
        samples.insert(samples.end(), data.begin(), data.end());
        h.end = static_cast<uint32_t>(samples.size());
        samples.insert(samples.end(), 46, 0);
        // The loop arguments count from the sample's start and become absolute here. Left at 0,
        // they give an empty loop.
        h.loop_start = h.start + loop_start;
        h.loop_end = h.start + loop_end;
        h.rate = rate;
        h.root = root;
        h.type = type;
        h.link = link;
        headers.push_back(h);
        return static_cast<int>(headers.size()) - 1;
    }
    // A preset playing one instrument over all keys.
    void AddSimplePreset(const std::string& name, int bank, int preset, int instrument) {
        presets.push_back({name, static_cast<uint16_t>(preset), static_cast<uint16_t>(bank),
                           {{{{SFG_INSTRUMENT, static_cast<int16_t>(instrument)}}}}});
    }

    // A fixed field of 20 bytes, padded with zeros. A name of 20 characters or more fills it and
    // leaves no terminator.
    static void PutName(RiffBytes& out, const std::string& name) {
        char field[20] = {};
        std::memcpy(field, name.data(), name.size() < 20 ? name.size() : 20);
        out.insert(out.end(), field, field + 20);
    }

    RiffBytes Bytes() const {
        RiffBytes phdr, pbag, pgen, inst, ibag, igen, shdr, smpl;
        // A zone's bag holds the index of its first generator, so it is written before the
        // generators are: two zones of two generators get 0 and 2.
        const auto put_gens = [](RiffBytes& bags, RiffBytes& gens, const std::vector<SfZoneSpec>& zones) {
            for (const SfZoneSpec& z : zones) {
                PutLe16(bags, static_cast<uint16_t>(gens.size() / 4));
                PutLe16(bags, 0);
                for (const SfGen& g : z.gens) {
                    PutLe16(gens, g.oper);
                    PutLe16(gens, static_cast<uint16_t>(g.amount));
                }
            }
        };
        for (const SfPresetSpec& p : presets) {
            PutName(phdr, p.name);
            PutLe16(phdr, p.preset);
            PutLe16(phdr, p.bank);
            PutLe16(phdr, static_cast<uint16_t>(pbag.size() / 4));
            PutLe32(phdr, 0);
            PutLe32(phdr, 0);
            PutLe32(phdr, 0);
            put_gens(pbag, pgen, p.zones);
        }
        // The terminal record's bag index marks where the last preset's zones end. It must be
        // taken before the terminal bag is added below.
        PutName(phdr, "EOP");
        PutLe16(phdr, 0);
        PutLe16(phdr, 0);
        PutLe16(phdr, static_cast<uint16_t>(pbag.size() / 4));
        phdr.insert(phdr.end(), 12, 0);
        PutLe16(pbag, static_cast<uint16_t>(pgen.size() / 4));
        PutLe16(pbag, 0);
        pgen.insert(pgen.end(), 4, 0);
        for (const SfInstrumentSpec& i : instruments) {
            PutName(inst, i.name);
            PutLe16(inst, static_cast<uint16_t>(ibag.size() / 4));
            put_gens(ibag, igen, i.zones);
        }
        PutName(inst, "EOI");
        PutLe16(inst, static_cast<uint16_t>(ibag.size() / 4));
        PutLe16(ibag, static_cast<uint16_t>(igen.size() / 4));
        PutLe16(ibag, 0);
        igen.insert(igen.end(), 4, 0);
        for (const SfSampleSpec& h : headers) {
            PutName(shdr, h.name);
            for (uint32_t v : {h.start, h.end, h.loop_start, h.loop_end, h.rate}) PutLe32(shdr, v);
            shdr.push_back(h.root);
            shdr.push_back(static_cast<uint8_t>(h.correction));
            PutLe16(shdr, h.link);
            PutLe16(shdr, h.type);
        }
        PutName(shdr, "EOS");
        shdr.insert(shdr.end(), 26, 0);
        for (int16_t s : samples) PutLe16(smpl, static_cast<uint16_t>(s));
        // One all-zero modulator record, the terminal one, shared by both modulator chunks; each
        // bag points at modulator 0.
        const RiffBytes modulators(10, 0);
        return RiffForm("sfbk", RiffCat({RiffList("INFO", RiffChunk("ifil", {2, 0, 1, 0})),
                                         RiffList("sdta", RiffChunk("smpl", smpl)),
                                         RiffList("pdta", RiffCat({RiffChunk("phdr", phdr), RiffChunk("pbag", pbag),
                                                                   RiffChunk("pmod", modulators), RiffChunk("pgen", pgen),
                                                                   RiffChunk("inst", inst), RiffChunk("ibag", ibag),
                                                                   RiffChunk("imod", modulators), RiffChunk("igen", igen),
                                                                   RiffChunk("shdr", shdr)}))}));
    }

    // A loaded bank holding one reference (the caller releases it); null
    // when the load fails.
    soundfont_bank* Load() const { return LoadBank(Bytes()); }

    static soundfont_bank* LoadBank(const RiffBytes& bytes, std::string* error = nullptr) {
        std::istringstream in(std::string(bytes.begin(), bytes.end()), std::ios::in | std::ios::binary);
        auto* bank = new soundfont_bank();
        // Taken before loading, so that the Release on failure drops the only reference. The error
        // text is copied out first, because the bank may be gone afterwards.
        bank->AddRef();
        if (bank->Load(in) != 0) {
            if (error) *error = bank->Error();
            soundfont_bank::Release(bank);
            return nullptr;
        }
        return bank;
    }
};

// Releases a bank at the end of a scope.
struct BankRef {
    // Takes over the caller's reference without adding one.
    explicit BankRef(soundfont_bank* b = nullptr) : bank(b) {}
    ~BankRef() { soundfont_bank::Release(bank); }
    // A copy would release the same reference a second time.
    BankRef(const BankRef&) = delete;
    BankRef& operator=(const BankRef&) = delete;
    soundfont_bank* operator->() const { return bank; }
    soundfont_bank* get() const { return bank; }
    soundfont_bank* bank;
};

}  // namespace kv::test
