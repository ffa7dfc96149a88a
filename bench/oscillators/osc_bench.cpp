// bench_oscillators [--seconds S] [--rounds R] [--no-peers]
//
// The cost of one phase-distortion oscillator and one test tone per
// sample, measured as Work A measures a voice: N instances render S seconds
// (default 10) at 48 kHz, N = 64 and 256, and the CPU time's slope from 64
// to 256 divided by the samples is the cost per instance-sample (start-up
// and shared sources cancel). Cases: 64- and 512-sample host blocks; the
// oscillator with a static depth and with a depth swept by one shared LFO.
// In the same run Csound renders the same work (`pdhalf` on a `phasor`
// through a cosine table; `oscili` for the tone; ksmps = the block, no
// audio output) when `csound` is on the PATH. Prints ns per instance-sample,
// medians of R rounds (default 3), and the ratios ours / Csound.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/uplug.h"
#include "modules/oscillators/ug_oscillator_pd.h"
#include "modules/oscillators/ug_test_tone.h"
#include "tests/engine/support/test_engine.h"

using namespace kv;
using namespace kv::test;

namespace {

constexpr float kRate = 48000.0f;

// One LFO shared by every oscillator's depth: 0.5 Hz between 0 and 9 V.
class Lfo : public TestUnit {
public:
    Lfo() { m_sort_order = 1 << 20; }
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(nullptr, "Out", DR_OUT, DT_AUDIO, "0", "", 0, "");
    }
    void Open() override {
        SET_PROCESS(&Lfo::Run);
        ug_base::Open();
        GetPlug(0)->TransmitState(m_clock, ST_RUN);
    }
    void Run(int offset, int n) {
        float* out = GetPlug(0)->GetSamplePtr() + offset;
        for (int i = 0; i < n; ++i) {
            out[i] = 0.45f + 0.45f * std::sin(m_angle);
            m_angle += static_cast<float>(2.0 * 3.141592653589793 * 0.5 / kRate);
        }
    }

private:
    float m_angle = 0.0f;
};

enum class Kind { PdStatic, PdSwept, Tone };

double CpuSeconds(const rusage& u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

double ThreadCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return CpuSeconds(u);
}

// CPU seconds of rendering `seconds` with n instances.
double Ours(Kind kind, int n, int block, double seconds) {
    TestEngine engine(block);
    engine.app.m_sample_rate = kRate;
    Lfo* lfo = kind == Kind::PdSwept ? engine.Add<Lfo>() : nullptr;
    for (int i = 0; i < n; ++i) {
        if (kind == Kind::Tone) {
            engine.Add<ug_test_tone>();
            continue;
        }
        auto* osc = engine.Add<ug_oscillator_pd>();
        // Pitches spread over two octaves around 220 Hz; Saw and Square
        // alternating, as a patch would use it.
        osc->GetPlug(ug_oscillator_pd::PN_PITCH)->SetValueFromText(std::to_string(4.0 + (i % 24) / 12.0));
        osc->GetPlug(ug_oscillator_pd::PN_WAVE1)->SetValueFromText("0");
        osc->GetPlug(ug_oscillator_pd::PN_WAVE2)->SetValueFromText("1");
        osc->GetPlug(ug_oscillator_pd::PN_FREQ_SCALE)->SetValueFromText("0");
        if (lfo)
            ug_base::Connect(lfo->GetPlug(0), osc->GetPlug(ug_oscillator_pd::PN_DEPTH));
        else
            osc->GetPlug(ug_oscillator_pd::PN_DEPTH)->SetValueFromText("6");
    }
    engine.Start();
    const long blocks = std::lround(seconds * kRate / block);
    const double start = ThreadCpu();
    for (long b = 0; b < blocks; ++b) engine.Run(block);
    return ThreadCpu() - start;
}

// CPU seconds of Csound rendering the same work (no audio output), or a
// negative number when it cannot run.
double Csound(Kind kind, int n, int block, double seconds) {
    const std::string path = "/tmp/kv-bench-osc-" + std::to_string(getpid()) + ".csd";
    {
        std::ofstream csd(path);
        csd << "<CsoundSynthesizer>\n<CsOptions>\n-n -d -m0\n</CsOptions>\n<CsInstruments>\n"
            << "sr = " << static_cast<int>(kRate) << "\nksmps = " << block << "\nnchnls = 1\n0dbfs = 1\n"
            << "giCos ftgen 1, 0, 8192, 11, 1\ngkDepth init -0.6\n"
            << "instr 1\n"
            << (kind == Kind::PdSwept ? "  gkDepth = -0.45 - 0.45 * sin(2 * $M_PI * 0.5 * times:k())\n" : "")
            << "endin\n"
            << "instr 2\n"
            << (kind == Kind::Tone ? "  a1 oscili 0.5, 1000, 1\n"
                                   : "  aph phasor p4\n  apd pdhalf aph, gkDepth\n  a1 tablei apd, 1, 1, 0, 1\n")
            << "endin\n</CsInstruments>\n<CsScore>\ni1 0 " << seconds << "\n";
        for (int i = 0; i < n; ++i) csd << "i2 0 " << seconds << " " << 220.0 * std::pow(2.0, (i % 24) / 12.0) << "\n";
        csd << "</CsScore>\n</CsoundSynthesizer>\n";
    }
    rusage before{};
    getrusage(RUSAGE_CHILDREN, &before);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execlp("csound", "csound", path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0) return -1.0;
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &after);
    std::remove(path.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1.0;
    return CpuSeconds(after) - CpuSeconds(before);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 10.0;
    int rounds = 3;
    bool peers = true;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--no-peers"))
            peers = false;
    }
    peers = peers && std::system("command -v csound >/dev/null 2>&1") == 0;
    struct Case {
        const char* name;
        Kind kind;
    };
    const Case cases[] = {{"phase dist, static depth", Kind::PdStatic},
                          {"phase dist, swept depth", Kind::PdSwept},
                          {"test tone", Kind::Tone}};
    std::printf("%-26s %5s %12s %12s %8s\n", "unit", "block", "ours ns", peers ? "csound ns" : "", peers ? "ratio" : "");
    for (const Case& c : cases) {
        for (int block : {64, 512}) {
            std::vector<double> ours, theirs;
            for (int r = 0; r < rounds; ++r) {
                const double samples = seconds * kRate * (256 - 64);
                ours.push_back((Ours(c.kind, 256, block, seconds) - Ours(c.kind, 64, block, seconds)) / samples * 1e9);
                if (peers) {
                    const double hi = Csound(c.kind, 256, block, seconds);
                    const double lo = Csound(c.kind, 64, block, seconds);
                    if (hi >= 0.0 && lo >= 0.0) theirs.push_back((hi - lo) / samples * 1e9);
                }
            }
            const double mine = Median(ours);
            if (theirs.empty()) {
                std::printf("%-26s %5d %12.2f\n", c.name, block, mine);
            } else {
                const double peer = Median(theirs);
                std::printf("%-26s %5d %12.2f %12.2f %8.2f\n", c.name, block, mine, peer, mine / peer);
            }
            std::fflush(stdout);
        }
    }
    return 0;
}
