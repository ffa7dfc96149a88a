// bench_voice_cost: the Work A voice (saw -> low-pass SV filter swept by an
// ADSR -> linear VCA -> key pan) at several voice counts, and the CPU cost
// per voice as the slope between the first and the last count (every voice
// sounds: the counts stay within the container's polyphony).
//
//   bench_voice_cost [--decay S] [--block B] [--seconds S] [--cutoff khz|octave] N1 N2 ...
//
// --decay 0.2 (default) is Work A: after 210 ms the envelopes hold and the
// voice's control units sleep. --decay 59.49 is Work A-moving: every
// envelope, cutoff and gain moves for the whole render. Prints, per count,
// the render's CPU seconds, then the slope as ns per voice-sample and
// voices per core in real time at 48 kHz.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/leading_number.h"
#include "bench/worka/worka_units.h"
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

using namespace kv;
using namespace kv::bench;

namespace {

// Render's sample counts and the slope in main both use this rate, so a change here moves the
// audio and the reported figures together.
constexpr float kRate = 48000.0f;

// Counts CPU time of the whole process, all threads included, not elapsed time. Only the
// difference between two calls means anything, and time spent descheduled stays out of it.
double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Settings {
    double decay_seconds = 0.2;
    int block = 64;
    double seconds = 10.0;
    CutoffMap::Scale scale = CutoffMap::Scale::kKhz;
};

// Inverts the envelope's rate law, seconds = 2^((1200 V - 8000) / 1200), for a level change of
// 1.0. For 0.5 s: log2(0.5) + 6.667 = 5.667 V. The factor 1.00001 aims slightly long, so that
// truncating the ramp to whole samples does not lose one.
double RateVolts(double seconds_per_unit) { return std::log2(seconds_per_unit * 1.00001) + 8000.0 / 1200.0; }

std::string VoltsText(double volts) {
    char text[32];
    std::snprintf(text, sizeof text, "%.7g", volts);
    return text;
}

void Wire(ug_base* from, int out, ug_base* to, int in) {
    if (!ug_base::Connect(from->GetPlug(out), to->GetPlug(in))) throw std::runtime_error("a wire was refused");
}

// Gives each unconnected input its text from `values`, else the pin's default. Call it after all
// Wire calls: it skips connected plugs, so an override for a wired or output pin has no effect. If
// a pin is listed twice, the last entry wins.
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

// Renders the patch with `voices` voices; returns the CPU seconds of the
// host blocks alone.
double Render(const Settings& s, int voices) {
    test::ContainerEngine e(s.block);
    e.app.m_sample_rate = kRate;
    // One voice per note, so that no note goes unplayed and the slope divides by voices that
    // really sound.
    e.root->m_polyphony = static_cast<int16_t>(std::max(voices, 1));
    auto* feed = e.Add<test::MidiScript>();
    auto* cv = e.Add<ug_midi_to_cv>();
    auto* osc = e.Add<ug_oscillator2>();
    auto* adsr = e.Add<ug_adsr>();
    auto* map = e.Add<CutoffMap>(s.scale);
    auto* filter = e.Add<ug_filter_sv>();
    auto* vca = e.Add<ug_vca>();
    // The gain falls with the square root of the count, e.g. 0.5 for 4 voices, which keeps the mix
    // at a similar level as voices are added.
    auto* pan = e.Add<KeyPan>(static_cast<float>(1.0 / std::sqrt(std::max(voices, 1))));
    auto* mix_left = e.Add<ug_voice_combiner>();
    auto* mix_right = e.Add<ug_voice_combiner>();
    auto* capture = e.Add<StereoCapture>();
    Wire(feed, test::MidiScript::PN_MIDI_OUT, cv, ug_midi_to_cv::PN_MIDI_IN);
    Wire(cv, ug_midi_to_cv::PN_PITCH, osc, ug_oscillator2::PN_PITCH);
    Wire(cv, ug_midi_to_cv::PN_GATE, adsr, ug_adsr::PN_GATE);
    Wire(osc, ug_oscillator2::PN_AUDIO_OUT, filter, ug_filter_sv::PN_SIGNAL);
    // The envelope feeds both the cutoff here and the VCA's volume below, so one decay setting
    // decides how long both keep moving.
    Wire(adsr, ug_adsr::PN_SIGNAL_OUT, map, CutoffMap::PN_ENVELOPE);
    Wire(map, CutoffMap::PN_PITCH, filter, ug_filter_sv::PN_PITCH);
    Wire(filter, ug_filter_sv::PN_LOW_PASS, vca, ug_vca::PN_SIGNAL);
    Wire(adsr, ug_adsr::PN_SIGNAL_OUT, vca, ug_vca::PN_VOLUME);
    Wire(vca, ug_vca::PN_OUTPUT, pan, KeyPan::PN_SIGNAL);
    Wire(cv, ug_midi_to_cv::PN_PITCH, pan, KeyPan::PN_KEY_PITCH);
    Wire(pan, KeyPan::PN_LEFT, mix_left, ug_voice_combiner::PN_IN);
    Wire(pan, KeyPan::PN_RIGHT, mix_right, ug_voice_combiner::PN_IN);
    Wire(mix_left, ug_voice_combiner::PN_OUT, capture, StereoCapture::PN_LEFT);
    Wire(mix_right, ug_voice_combiner::PN_OUT, capture, StereoCapture::PN_RIGHT);
    SetInputs(feed);
    SetInputs(cv, {{ug_midi_to_cv::PN_CHANNEL, "-1"}, {ug_midi_to_cv::PN_BEND_RANGE, "1"}});
    SetInputs(osc, {{ug_oscillator2::PN_WAVEFORM, "1"}});
    // RateVolts takes seconds per full level change, so each time is divided by the distance
    // travelled. Decay falls from 1.0 to the 6 V sustain (0.6), a distance of 0.4: 0.2 s / 0.4 =
    // 0.5 s. Release covers 0.6: 0.3 s / 0.6 = 0.5 s.
    SetInputs(adsr, {{ug_adsr::PN_ATTACK, VoltsText(RateVolts(0.010))},
                     {ug_adsr::PN_DECAY, VoltsText(RateVolts(s.decay_seconds / 0.4))},
                     {ug_adsr::PN_SUSTAIN, "6"},
                     {ug_adsr::PN_RELEASE, VoltsText(RateVolts(0.300 / 0.6))},
                     {ug_adsr::PN_OVERALL_LEVEL, "10"}});
    SetInputs(map);
    // The filter's frequency scale must follow the scale given to CutoffMap, or the cutoff voltage
    // would be read in the wrong unit.
    SetInputs(filter, {{ug_filter_sv::PN_RESONANCE, "7"},
                       {ug_filter_sv::PN_FREQ_SCALE, s.scale == CutoffMap::Scale::kKhz ? "1" : "0"}});
    SetInputs(vca, {{ug_vca::PN_RESPONSE_CURVE, "2"}});
    for (ug_base* u : std::initializer_list<ug_base*>{pan, mix_left, mix_right, capture}) SetInputs(u);
    // Leaves exactly the 300 ms release before the end: a 10 s render releases at sample 465600.
    // Main's minimum of 1 s keeps this positive.
    const auto gate_off = static_cast<uint32_t>(std::lround((s.seconds - 0.3) * kRate));
    // Each channel carries 64 keys, rounded up, so 65 voices need two. Each further channel is
    // bent up by 2048 of 8192, a quarter of the 1-semitone range, so repeated keys differ in
    // pitch. With 200 voices the highest bend is 14336, within 14 bits.
    for (int c = 0; c < (voices + 63) / 64; ++c) {
        const int bend = 8192 + 2048 * c;
        feed->Send(0, test::BendWord(c, bend & 0x7F, (bend >> 7) & 0x7F));
    }
    // Voice 70, for example, is key 42 on channel 1. All notes start at sample 0.
    for (int i = 0; i < voices; ++i) feed->Send(0, test::NoteOnWord(i / 64, 36 + i % 64, 127));
    for (int i = 0; i < voices; ++i) feed->Send(gate_off, test::NoteOffWord(i / 64, 36 + i % 64));
    e.Build();
    e.Start();

    std::vector<float> left(static_cast<size_t>(s.block)), right(static_cast<size_t>(s.block));
    const auto total = static_cast<long>(s.seconds * kRate);
    // Started after Build and Start, so set-up is not charged to the voices.
    const double start = CpuSeconds();
    for (long done = 0; done < total; done += s.block) {
        // Every block overwrites the same two buffers; the audio is not kept.
        capture->SetDestination(left.data(), right.data());
        // The last block may be shorter: 480000 samples in blocks of 512 end with one of 256.
        e.master.Process(static_cast<int>(std::min<long>(s.block, total - done)));
    }
    return CpuSeconds() - start;
}

[[noreturn]] void Usage() {
    std::fprintf(stderr,
                 "usage: bench_voice_cost [--decay S] [--block B] [--seconds S] [--cutoff khz|octave] N1 N2 ...\n"
                 "  voice counts 1..200 (the container's polyphony limit)\n");
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    Settings s;
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the next argument by advancing the loop's index, so each option must call it
        // exactly once.
        const auto value = [&] {
            if (i + 1 >= argc) Usage();
            return std::string(argv[++i]);
        };
        if (arg == "--decay") s.decay_seconds = std::atof(value().c_str());
        else if (arg == "--block") s.block = std::atoi(value().c_str());
        else if (arg == "--seconds") s.seconds = std::atof(value().c_str());
        else if (arg == "--cutoff") s.scale = value() == "octave" ? CutoffMap::Scale::kOctave : CutoffMap::Scale::kKhz;
        else counts.push_back(std::atoi(arg.c_str()));
    }
    // The negated comparisons also refuse NaN, which would pass a plain `<` test.
    if (counts.empty() || s.block < 1 || s.block > 8192 || !(s.seconds >= 1.0) || !(s.decay_seconds > 0.0)) Usage();
    // This also catches unknown options: they are parsed as counts, and text such as "--foo" gives
    // 0.
    for (int n : counts)
        if (n < 1 || n > 200) Usage();

    // mkdtemp fills in the X characters in place, so this must be a writable array. The empty
    // folder keeps stray module files out of the database.
    char folder[] = "/tmp/kv-bench-voices-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    RegisterBuiltinModules();
    AttachModuleDatabase(std::string(folder) + "/");
    std::vector<double> cpu;
    for (int n : counts) {
        cpu.push_back(Render(s, n));
        std::printf("voices %d  block %d  decay %.2f s  render %.1f s  cpu %.3f s\n", n, s.block, s.decay_seconds,
                    s.seconds, cpu.back());
    }
    // The difference cancels the cost that does not depend on the count; counts between first and
    // last are only printed. Equal end counts would divide by zero. Example for 10 s: 0.5 s at 50
    // voices and 2.0 s at 200 give 0.01 s per voice, 20.83 ns per voice-sample and 1000 voices per
    // core.
    if (counts.size() >= 2 && counts.back() != counts.front()) {
        const double per_voice = (cpu.back() - cpu.front()) / (counts.back() - counts.front());
        const double ns = per_voice / (s.seconds * kRate) * 1e9;
        std::printf("slope %d->%d: %.2f ns per voice-sample, %.0f voices per core in real time\n", counts.front(),
                    counts.back(), ns, 1e9 / (ns * kRate));
    }
    // The database is released before its folder is deleted.
    ReleaseModuleDatabase();
    std::filesystem::remove_all(folder);
    return 0;
}
