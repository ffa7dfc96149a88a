#include "bench/worka/worka_render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "engine/engine_app.h"
#include "engine/kv_audio_master.h"
#include "engine/leading_number.h"
#include "engine/lookup_table.h"
#include "engine/module_info_list.h"
#include "engine/ug_container.h"
#include "engine/ug_midi_to_cv.h"
#include "engine/ug_voice_combiner.h"
#include "engine/uplug.h"
#include "modules/audio/ug_adsr.h"
#include "modules/audio/ug_filter_sv.h"
#include "modules/audio/ug_oscillator2.h"
#include "modules/audio/ug_vca.h"
#include "parameters/refresh_queue.h"
#include "tests/engine/support/midi_script.h"

namespace kv::bench {

namespace {

// The application object of an offline render: a fixed sample rate, the
// shared tables, and messages printed to stderr (none are expected).
class BenchApp : public EngineApp {
public:
    explicit BenchApp(float sample_rate) : m_sample_rate(sample_rate) {}
    float GetSampleRate() override { return m_sample_rate; }
    RefreshQueue& GetRefreshQueue() override { return m_queue; }
    bool AppendMessage_NoLock(const std::string& text) override {
        std::fprintf(stderr, "engine: %s\n", text.c_str());
        return true;
    }
    Refreshable* GetMessageRefreshable() override { return nullptr; }
    LookupTablePool& GetLookupTablePool() override { return m_tables; }

private:
    float m_sample_rate;
    RefreshQueue m_queue;
    LookupTablePool m_tables;
};

// The module database (the container makes its adders and voice monitors
// from the built-in types) over an empty folder of its own, so that no
// module file lying around is loaded.
class ModuleDatabase {
public:
    ModuleDatabase() {
        char pattern[] = "/tmp/kv-bench-worka-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a folder for the module database");
        m_folder = pattern;
        AttachModuleDatabase(m_folder + "/");
    }
    ~ModuleDatabase() {
        ReleaseModuleDatabase();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

private:
    std::string m_folder;
};

constexpr int32_t NoteOnWord(int channel, int key, int velocity) {
    return (0x90 | channel) | key << 8 | velocity << 16;
}
constexpr int32_t NoteOffWord(int channel, int key) { return (0x80 | channel) | key << 8 | 64 << 16; }
// 14-bit bend value, 8192 = centre.
constexpr int32_t BendWord(int channel, int value) {
    return (0xE0 | channel) | (value & 0x7F) << 8 | ((value >> 7) & 0x7F) << 16;
}

// The rate voltage for a level change of 1.0 (10 V) in seconds, by the
// envelope's rate law 2^((1200 V - 8000) / 1200) s. Aimed 10 ppm long: the
// envelope truncates the ramp length, and the single-precision steps of the
// law would otherwise make a 480-sample attack 479 samples.
double RateVolts(double seconds_per_unit) { return std::log2(seconds_per_unit * 1.00001) + 8000.0 / 1200.0; }

std::string VoltsText(double volts) {
    char text[32];
    std::snprintf(text, sizeof text, "%.7g", volts);
    return text;
}

// A value text as an audio pin stores it (volts / 10).
float SignalOfText(const std::string& text) { return ClampToFloat(ReadLeadingDecimal(text)) * 0.1f; }

// Ramp length as the envelope computes it: the distance over the per-sample
// step of the rate, truncated.
int32_t RampSamples(float from, float to, float rate_signal, float sample_rate) {
    const auto step = static_cast<float>(1.0 / (ug_envelope_base::RateSeconds(rate_signal) * sample_rate));
    const auto distance = static_cast<float>(static_cast<double>(to) - static_cast<double>(from));
    return std::max<int32_t>(1, static_cast<int32_t>(std::fabs(distance / step)));
}

}  // namespace

struct WorkARender::Engine {
    explicit Engine(const WorkASettings& s) : app(s.sample_rate), master(&app) {
        master.CalcSubBlockSize(s.host_block);
        root.reset(static_cast<ug_container*>(ug_container::CreateInstance()));
        Prepare(root.get());
    }
    // The unit graph goes before its master.
    ~Engine() { root.reset(); }

    template <class T, class... Args>
    T* Add(Args&&... args) {
        T* unit = new T(std::forward<Args>(args)...);
        Prepare(unit);
        root->AddUnit(unit);
        unit->m_container = root.get();
        units.push_back(unit);
        return unit;
    }
    void Prepare(ug_base* unit) {
        unit->m_master = &master;
        unit->m_clock = master.SampleClock();
        unit->SetupFromInterface();
        unit->SetupPlugs();
    }
    static void Wire(ug_base* from, int out, ug_base* to, int in) {
        if (!ug_base::Connect(from->GetPlug(out), to->GetPlug(in)))
            throw std::runtime_error("a wire of the Work A patch was refused");
    }
    // As the document does: every input that no wire feeds takes its value
    // text (the given one, else the pin's default) as a fixed value.
    void SetInputs(ug_base* unit, const std::vector<std::pair<int, std::string>>& values = {}) {
        std::vector<InterfaceObject> pins;
        unit->ListInterface(pins);
        for (size_t i = 0; i < pins.size(); ++i) {
            UPlug* plug = unit->GetPlug(static_cast<int>(i));
            if (pins[i].m_direction == DR_OUT || plug->IsConnected()) continue;
            std::string text = pins[i].m_default;
            for (const auto& [pin, value] : values)
                if (pin == static_cast<int>(i)) text = value;
            plug->SetValueFromText(text);
        }
    }

    ModuleDatabase database;
    BenchApp app;
    KvAudioMaster master;
    std::unique_ptr<ug_container> root;
    std::vector<ug_base*> units;  // owned by the root container
};

WorkARender::WorkARender(const WorkASettings& s) : m_engine(std::make_unique<Engine>(s)) {
    Engine& e = *m_engine;
    const int voices = std::max(s.voices, 0);
    e.root->m_polyphony = static_cast<int16_t>(std::max(voices, 1));

    auto* feed = e.Add<test::MidiScript>();
    auto* cv = e.Add<ug_midi_to_cv>();
    auto* osc = e.Add<ug_oscillator2>();
    auto* adsr = e.Add<ug_adsr>();
    auto* map = e.Add<CutoffMap>(s.cutoff_scale);
    auto* filter = e.Add<ug_filter_sv>();
    auto* vca = e.Add<ug_vca>();
    // The peers' voice gain is 0.5 / sqrt(N) on a saw of +-1; ours peaks at
    // +-0.5 (5 V), so twice that gain gives their level.
    auto* pan = e.Add<KeyPan>(voices > 0 ? static_cast<float>(1.0 / std::sqrt(static_cast<double>(voices))) : 0.0f);
    auto* mix_left = e.Add<ug_voice_combiner>();
    auto* mix_right = e.Add<ug_voice_combiner>();
    m_capture = e.Add<StereoCapture>();

    Engine::Wire(feed, test::MidiScript::PN_MIDI_OUT, cv, ug_midi_to_cv::PN_MIDI_IN);
    Engine::Wire(cv, ug_midi_to_cv::PN_PITCH, osc, ug_oscillator2::PN_PITCH);
    Engine::Wire(cv, ug_midi_to_cv::PN_GATE, adsr, ug_adsr::PN_GATE);
    Engine::Wire(osc, ug_oscillator2::PN_AUDIO_OUT, filter, ug_filter_sv::PN_SIGNAL);
    Engine::Wire(adsr, ug_adsr::PN_SIGNAL_OUT, map, CutoffMap::PN_ENVELOPE);
    Engine::Wire(map, CutoffMap::PN_PITCH, filter, ug_filter_sv::PN_PITCH);
    Engine::Wire(filter, ug_filter_sv::PN_LOW_PASS, vca, ug_vca::PN_SIGNAL);
    Engine::Wire(adsr, ug_adsr::PN_SIGNAL_OUT, vca, ug_vca::PN_VOLUME);
    Engine::Wire(vca, ug_vca::PN_OUTPUT, pan, KeyPan::PN_SIGNAL);
    Engine::Wire(cv, ug_midi_to_cv::PN_PITCH, pan, KeyPan::PN_KEY_PITCH);
    Engine::Wire(pan, KeyPan::PN_LEFT, mix_left, ug_voice_combiner::PN_IN);
    Engine::Wire(pan, KeyPan::PN_RIGHT, mix_right, ug_voice_combiner::PN_IN);
    Engine::Wire(mix_left, ug_voice_combiner::PN_OUT, m_capture, StereoCapture::PN_LEFT);
    Engine::Wire(mix_right, ug_voice_combiner::PN_OUT, m_capture, StereoCapture::PN_RIGHT);

    // Envelope: linear segments; each rate voltage gives the time for a
    // level change of 1.0, so A moves 1.0 in 10 ms, D 0.4 in 200 ms and R
    // 0.6 in 300 ms.
    m_times.attack_volts = RateVolts(0.010 / 1.0);
    m_times.decay_volts = RateVolts(0.200 / 0.4);
    m_times.release_volts = RateVolts(0.300 / 0.6);
    const std::string attack = VoltsText(m_times.attack_volts);
    const std::string decay = VoltsText(m_times.decay_volts);
    const std::string release = VoltsText(m_times.release_volts);
    const float sustain = SignalOfText("6");
    m_times.attack_samples = RampSamples(0.0f, 1.0f, SignalOfText(attack), s.sample_rate);
    m_times.decay_samples = RampSamples(1.0f, sustain, SignalOfText(decay), s.sample_rate);
    m_times.release_samples = RampSamples(sustain, 0.0f, SignalOfText(release), s.sample_rate);

    e.SetInputs(feed);
    // All channels; a bend range of 1 semitone makes the quarter tones exact.
    e.SetInputs(cv, {{ug_midi_to_cv::PN_CHANNEL, "-1"}, {ug_midi_to_cv::PN_BEND_RANGE, "1"}});
    e.SetInputs(osc, {{ug_oscillator2::PN_WAVEFORM, "1"}});
    e.SetInputs(adsr, {{ug_adsr::PN_ATTACK, attack},
                       {ug_adsr::PN_DECAY, decay},
                       {ug_adsr::PN_SUSTAIN, "6"},
                       {ug_adsr::PN_RELEASE, release},
                       {ug_adsr::PN_OVERALL_LEVEL, "10"}});
    e.SetInputs(map);
    // Resonance 7 V: damping q = 2 - 2 x 0.7 = 0.6, Q = 1 / q = 1.667.
    e.SetInputs(filter, {{ug_filter_sv::PN_RESONANCE, "7"},
                         {ug_filter_sv::PN_FREQ_SCALE, s.cutoff_scale == CutoffMap::Scale::kKhz ? "1" : "0"}});
    e.SetInputs(vca, {{ug_vca::PN_RESPONSE_CURVE, "2"}});
    e.SetInputs(pan);
    e.SetInputs(mix_left);
    e.SetInputs(mix_right);
    e.SetInputs(m_capture);

    const auto gate_off = static_cast<uint32_t>(std::lround((s.seconds - kReleaseLeadSeconds) * s.sample_rate));
    const int channels = (voices + 63) / 64;
    for (int c = 0; c < channels; ++c) feed->Send(0, BendWord(c, 8192 + 2048 * c));
    for (int i = 0; i < voices; ++i) feed->Send(0, NoteOnWord(i / 64, 36 + i % 64, 127));
    for (int i = 0; i < voices; ++i) feed->Send(gate_off, NoteOffWord(i / 64, 36 + i % 64));

    e.root->PreparePolyphony();
    e.root->CalcSortOrders();
    e.root->BuildVoices();
    e.master.Start(e.root.get());
    e.master.SetRunning(true);
}

WorkARender::~WorkARender() = default;

void WorkARender::Process(float* left, float* right, int frames) {
    m_capture->SetDestination(left, right);
    m_engine->master.Process(frames);
}

int WorkARender::SubBlockSize() const { return m_engine->master.SubBlockSize(); }

int WorkARender::ActiveUnits() const {
    int n = 0;
    for (ug_base* u = m_engine->master.FirstActive(); u; u = u->m_next_active) ++n;
    return n;
}

}  // namespace kv::bench
