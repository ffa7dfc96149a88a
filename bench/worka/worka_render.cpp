#include "bench/worka/worka_render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/leading_number.h"
#include "base/refresh_queue.h"
#include "builtin/builtin_modules.h"
#include "engine/core/kv_audio_master.h"
#include "engine/core/uplug.h"
#include "engine/graph/ug_container.h"
#include "engine/registry/module_info_list.h"
#include "engine/voices/ug_midi_to_cv.h"
#include "engine/voices/ug_voice_combiner.h"
#include "modules/amplifiers/ug_vca.h"
#include "modules/envelopes/ug_adsr.h"
#include "modules/filters/ug_filter_sv.h"
#include "modules/oscillators/ug_oscillator2.h"
#include "tests/engine/support/container_engine.h"
#include "tests/engine/support/midi_script.h"

namespace kv::bench {

namespace {

// The module database (the container makes its adders and voice monitors
// from the built-in types) over an empty folder of its own, so that no
// module file lying around is loaded. Made before the engine, whose own
// attach then only adds a user to it.
class ModuleDatabase {
public:
    ModuleDatabase() {
        char pattern[] = "/tmp/kv-bench-worka-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a folder for the module database");
        m_folder = pattern;
        RegisterBuiltinModules();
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

void Wire(ug_base* from, int out, ug_base* to, int in) {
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

}  // namespace

// The render's engine: the test rig's container engine over the bench's own
// module database, at the render's sample rate (the master reads it when
// it needs it, so setting it after construction is enough).
struct WorkARender::Engine {
    explicit Engine(const WorkASettings& s) : engine(s.host_block) { engine.app.m_sample_rate = s.sample_rate; }
    // The engine keeps its messages for a GUI that an offline render does
    // not have; none are expected, and any that came are printed here.
    ~Engine() {
        engine.app.m_queue.WithLock([this] {
            for (const std::string& text : engine.app.m_messages) std::fprintf(stderr, "engine: %s\n", text.c_str());
        });
    }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    ModuleDatabase database;
    test::ContainerEngine engine;
};

WorkARender::WorkARender(const WorkASettings& s) : m_engine(std::make_unique<Engine>(s)) {
    test::ContainerEngine& e = m_engine->engine;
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
    auto* pan = e.Add<KeyPan>(voices > 0 ? static_cast<float>(1.0 / std::sqrt(static_cast<double>(voices))) : 0.0f,
                              &m_meter);
    auto* mix_left = e.Add<ug_voice_combiner>();
    auto* mix_right = e.Add<ug_voice_combiner>();
    m_capture = e.Add<StereoCapture>();

    Wire(feed, test::MidiScript::PN_MIDI_OUT, cv, ug_midi_to_cv::PN_MIDI_IN);
    Wire(cv, ug_midi_to_cv::PN_PITCH, osc, ug_oscillator2::PN_PITCH);
    Wire(cv, ug_midi_to_cv::PN_GATE, adsr, ug_adsr::PN_GATE);
    Wire(osc, ug_oscillator2::PN_AUDIO_OUT, filter, ug_filter_sv::PN_SIGNAL);
    Wire(adsr, ug_adsr::PN_SIGNAL_OUT, map, CutoffMap::PN_ENVELOPE);
    Wire(map, CutoffMap::PN_PITCH, filter, ug_filter_sv::PN_PITCH);
    Wire(filter, ug_filter_sv::PN_LOW_PASS, vca, ug_vca::PN_SIGNAL);
    Wire(adsr, ug_adsr::PN_SIGNAL_OUT, vca, ug_vca::PN_VOLUME);
    Wire(vca, ug_vca::PN_OUTPUT, pan, KeyPan::PN_SIGNAL);
    Wire(cv, ug_midi_to_cv::PN_PITCH, pan, KeyPan::PN_KEY_PITCH);
    Wire(pan, KeyPan::PN_LEFT, mix_left, ug_voice_combiner::PN_IN);
    Wire(pan, KeyPan::PN_RIGHT, mix_right, ug_voice_combiner::PN_IN);
    Wire(mix_left, ug_voice_combiner::PN_OUT, m_capture, StereoCapture::PN_LEFT);
    Wire(mix_right, ug_voice_combiner::PN_OUT, m_capture, StereoCapture::PN_RIGHT);

    // Envelope: linear segments; each rate voltage gives the time for a
    // level change of 1.0, so A moves 1.0 in 10 ms, D 0.4 in 200 ms (or in
    // 59.49 s when moving) and R 0.6 in 300 ms.
    const double decay_seconds = s.moving ? s.seconds - kMovingDecayLeadSeconds : 0.200;
    if (decay_seconds <= 0.0) throw std::runtime_error("the render is too short for a moving decay");
    m_times.attack_volts = RateVolts(0.010 / 1.0);
    m_times.decay_volts = RateVolts(decay_seconds / 0.4);
    m_times.release_volts = RateVolts(0.300 / 0.6);
    const std::string attack = VoltsText(m_times.attack_volts);
    const std::string decay = VoltsText(m_times.decay_volts);
    const std::string release = VoltsText(m_times.release_volts);
    const float sustain = SignalOfText("6");
    m_times.attack_samples = RampSamples(0.0f, 1.0f, SignalOfText(attack), s.sample_rate);
    m_times.decay_samples = RampSamples(1.0f, sustain, SignalOfText(decay), s.sample_rate);
    m_times.release_samples = RampSamples(sustain, 0.0f, SignalOfText(release), s.sample_rate);

    SetInputs(feed);
    // All channels; a bend range of 1 semitone makes the quarter tones exact.
    SetInputs(cv, {{ug_midi_to_cv::PN_CHANNEL, "-1"}, {ug_midi_to_cv::PN_BEND_RANGE, "1"}});
    SetInputs(osc, {{ug_oscillator2::PN_WAVEFORM, "1"}});
    SetInputs(adsr, {{ug_adsr::PN_ATTACK, attack},
                     {ug_adsr::PN_DECAY, decay},
                     {ug_adsr::PN_SUSTAIN, "6"},
                     {ug_adsr::PN_RELEASE, release},
                     {ug_adsr::PN_OVERALL_LEVEL, "10"}});
    SetInputs(map);
    // Resonance 7 V: damping q = 2 - 2 x 0.7 = 0.6, Q = 1 / q = 1.667.
    SetInputs(filter, {{ug_filter_sv::PN_RESONANCE, "7"},
                       {ug_filter_sv::PN_FREQ_SCALE, s.cutoff_scale == CutoffMap::Scale::kKhz ? "1" : "0"}});
    SetInputs(vca, {{ug_vca::PN_RESPONSE_CURVE, "2"}});
    SetInputs(pan);
    SetInputs(mix_left);
    SetInputs(mix_right);
    SetInputs(m_capture);

    const auto gate_off = static_cast<uint32_t>(std::lround((s.seconds - kReleaseLeadSeconds) * s.sample_rate));
    const int channels = (voices + 63) / 64;
    for (int c = 0; c < channels; ++c) {
        // 14-bit bend value, 8192 = centre.
        const int bend = 8192 + 2048 * c;
        feed->Send(0, test::BendWord(c, bend & 0x7F, (bend >> 7) & 0x7F));
    }
    for (int i = 0; i < voices; ++i) feed->Send(0, test::NoteOnWord(i / 64, 36 + i % 64, 127));
    for (int i = 0; i < voices; ++i) feed->Send(gate_off, test::NoteOffWord(i / 64, 36 + i % 64));

    e.Build();
    e.Start();
}

WorkARender::~WorkARender() = default;

void WorkARender::Process(float* left, float* right, int frames) {
    m_capture->SetDestination(left, right);
    m_engine->engine.master.Process(frames);
}

int WorkARender::SubBlockSize() const { return m_engine->engine.master.SubBlockSize(); }

int WorkARender::ActiveUnits() const {
    int n = 0;
    for (ug_base* u = m_engine->engine.master.FirstActive(); u; u = u->m_next_active) ++n;
    return n;
}

}  // namespace kv::bench
