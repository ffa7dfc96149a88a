/*
 * Renders a plug-in offline: RunRender loads the inputs, opens the plug-in, sets its parameters
 * and then runs a loop over blocks until the planned number of samples is reached. In each block
 * tempo and MIDI events go in first, then audio is processed, then MIDI output and samples are
 * collected. The sample position drives the loop, and the schedule, the input file and the WAV
 * writer all follow it. An error inside the loop sets a result and leaves it, so that the plug-in
 * is still suspended and closed and the WAV abandoned.
 */
#include "tools/kv_host/render_job.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <vector>

#include "modules/midi_files/smf_reader.h"
#include "platform/vst2/vst_plugin_host.h"
#include "tools/kv_host/midi_capture.h"
#include "tools/kv_host/midi_schedule.h"
#include "tools/kv_host/plugin_report.h"
#include "tools/kv_host/wav_io.h"

namespace kv::tools {
namespace {

using namespace kv::vst2;
using Clock = std::chrono::steady_clock;

// Returns the failure exit code, so a caller can print and return in one statement, or keep the
// code until the plug-in has been shut down.
int Fail(const std::string& message) {
    std::fprintf(stderr, "kv_host: %s\n", message.c_str());
    return 1;
}

// Finds each setting's parameter and sets it, reporting what the plug-in
// then displays. False, with the reason printed, when a parameter is not
// there or a name is shared by several.
bool ApplyParameters(VstPluginHost& host, const std::string& plugin, const std::vector<ParameterSetting>& settings) {
    const int32_t count = host.NumParams();
    for (const ParameterSetting& s : settings) {
        int32_t index = s.index;
        if (s.by_name) {
            index = -1;
            int matches = 0;
            for (int32_t i = 0; i < count; ++i) {
                // The raw name is compared, not its Printable form: two names that differ only in
                // a control byte stay distinct.
                if (host.GetParamName(i) != s.name) continue;
                // The first match is kept, but the scan goes on so that the message can give the
                // number of parameters sharing the name.
                if (matches++ == 0) index = i;
            }
            if (matches == 0) {
                std::string names;
                // At most 64 names are listed, to keep the message readable for plug-ins with very
                // many parameters.
                for (int32_t i = 0; i < count && i < 64; ++i)
                    names += (i ? ", " : "") + ("\"" + Printable(host.GetParamName(i)) + "\"");
                if (count > 64) names += ", ...";
                Fail("--param " + s.text + ": " + plugin + " has no parameter named \"" + Printable(s.name) + "\"" +
                     (count > 0 ? " (its parameters: " + names + ")" : " (it has no parameters)"));
                return false;
            }
            if (matches > 1) {
                Fail("--param " + s.text + ": " + std::to_string(matches) + " parameters of " + plugin +
                     " are named \"" + Printable(s.name) + "\"; give the index instead");
                return false;
            }
        } else if (index < 0 || index >= count) {
            // The valid range is spelled out, as indexes start at 0: with 10 parameters, 9 is the
            // last one and 10 ends here.
            Fail("--param " + s.text + ": " + plugin + " has " +
                 (count > 0 ? std::to_string(count) + " parameters (0 to " + std::to_string(count - 1) + ")"
                            : std::string("no parameters")) +
                 ", so there is no parameter " + std::to_string(index));
            return false;
        }
        // Settings take effect one by one in the given order, so when a parameter is set twice the
        // later value stands. A failure further on does not undo earlier ones, but RunRender then
        // stops before the first block.
        host.SetParameter(index, s.value);
        std::printf("kv_host: parameter %d \"%s\" set to %.6f (display \"%s\" label \"%s\")\n", index,
                    Printable(host.GetParamName(index)).c_str(), double(s.value),
                    Printable(host.GetParamDisplay(index)).c_str(), Printable(host.GetParamLabel(index)).c_str());
    }
    return true;
}

// Full scale is 0 dBFS: a peak of 1.0 gives 0 and 0.5 gives about -6.02. Silence is answered with
// minus infinity without taking the logarithm of zero.
double Dbfs(float peak) { return peak > 0.0f ? 20.0 * std::log10(double(peak)) : -INFINITY; }

}  // namespace

bool LoadJobInputs(const std::string& midi_path, const std::string& input_path, uint32_t rate_option,
                   bool rate_given, SmfFile& midi, WavData& input, uint32_t& rate, std::string& error) {
    if (!midi_path.empty() && !SmfReader::ReadFile(midi_path, midi, error)) return false;
    // Set before the early return, so a job with MIDI only, or with no input at all, runs at the
    // option's rate.
    rate = rate_option;
    if (input_path.empty()) return true;
    if (!ReadWav(input_path, input, error)) return false;
    if (!rate_given) {
        rate = input.sample_rate;
        // Only a rate taken from the file is checked against the limits here; one given as an
        // option is compared with the file's instead.
        if (rate < kMinRenderRate || rate > kMaxRenderRate) {
            error = input_path + " is at " + std::to_string(rate) + " Hz; kv_host renders at " +
                    std::to_string(kMinRenderRate) + " to " + std::to_string(kMaxRenderRate) + " Hz";
            return false;
        }
    } else if (input.sample_rate != rate_option) {
        error = input_path + " is at " + std::to_string(input.sample_rate) + " Hz but --rate is " +
                std::to_string(rate_option) + " (kv_host does not resample)";
        return false;
    }
    return true;
}

int RunRender(const RenderOptions& o) {
    SmfFile midi;
    WavData input;
    uint32_t rate = 0;
    std::string error;
    // The inputs are read before the plug-in is loaded, both because a bad file can then be
    // reported early and because the plug-in must be told the final rate.
    if (!LoadJobInputs(o.midi_path, o.input_path, o.sample_rate, o.rate_given, midi, input, rate, error))
        return Fail(error);
    const bool has_midi = !o.midi_path.empty();
    const bool has_input = !o.input_path.empty();

    VstPluginHost host("Vistamor", "kv_host");
    if (!OpenPlugin(host, o.plugin, rate, o.block_size, error)) return Fail(error);
    const int32_t num_in = host.NumInputs();
    const int32_t num_out = host.NumOutputs();
    const bool write_wav = !o.output_path.empty();
    // These channel checks come before the WAV is opened, so a plug-in that cannot do the job
    // leaves no output file behind.
    if (num_out == 0 && write_wav) return Fail(o.plugin + ": the plug-in has no audio outputs");
    if (has_input && num_in == 0)
        return Fail(o.plugin + ": the plug-in has no audio inputs to take " + o.input_path);
    if (num_out > 256 || num_in > 256) return Fail(o.plugin + ": too many audio channels");
    if (has_midi && host.CanDo("receiveVstMidiEvent") < 0)
        std::fprintf(stderr, "kv_host: warning: %s says it takes no MIDI\n", o.plugin.c_str());

    if (!ApplyParameters(host, o.plugin, o.parameters)) return 1;
    host.TakeAutomations();  // a plug-in may echo the values set as automation

    MidiSchedule sched;
    if (has_midi) sched = Schedule(midi, rate, o.block_size);
    // The content lasts as long as the longer of the MIDI file and the input WAV. Absent inputs
    // count as 0.
    const int64_t content = std::max<int64_t>(has_midi ? sched.end_sample : 0, has_input ? int64_t(input.Frames()) : 0);
    // With no tail an event on the MIDI file's last tick sits on the first
    // sample after the content: the render then lasts one sample longer, so
    // the plug-in still gets it.
    const int64_t last_event = sched.samples.empty() ? 0 : sched.samples.back() + 1;
    // A given length wins over everything, even if it cuts the content short. Otherwise, at 48000
    // Hz, 96000 samples of content and a one-second tail give 144000; with no tail and an event at
    // sample 96000 the total is 96001.
    const int64_t total = o.seconds >= 0.0 ? std::llround(o.seconds * rate)
                                           : std::max<int64_t>(content + std::llround(o.tail_seconds * rate), last_event);

    WavWriter writer;
    if (write_wav && !writer.Open(o.output_path, rate, uint16_t(num_out), o.bits == 16 ? WavEncoding::Pcm16 : WavEncoding::Float32,
                     error))
        return Fail(error);

    // Every buffer is sized once, before the first block.
    const size_t block = size_t(o.block_size);
    // The pointers taken below refer to these vectors' storage, so the buffers must not be resized
    // while the render runs.
    std::vector<std::vector<float>> in_buf(num_in, std::vector<float>(block));
    std::vector<std::vector<float>> out_buf(num_out, std::vector<float>(block));
    std::vector<float*> in_ptr(num_in), out_ptr(num_out);
    for (int32_t c = 0; c < num_in; ++c) in_ptr[c] = in_buf[c].data();
    for (int32_t c = 0; c < num_out; ++c) out_ptr[c] = out_buf[c].data();
    // Room for the fullest block is enough because the loop and Schedule use the same grid: each
    // block before the last is full, so positions are multiples of the block size. Changing how
    // the loop steps means changing Schedule too.
    std::vector<uint8_t> events_storage(VstEventsBytes(sched.max_per_block));
    auto* events = reinterpret_cast<VstEvents*>(events_storage.data());
    std::vector<VstMidiEvent> midi_out;
    midi_out.reserve(VstPluginHost::kMidiOutCapacity);
    size_t midi_out_count = 0;
    size_t midi_out_dropped = 0;
    MidiCapture capture;
    const bool keep_midi = !o.midi_out_path.empty();

    host.TakeIoChanged();  // changes announced while opening are already in the counts read above
    host.Resume();
    host.StartProcess();
    // The first tempo holds from the start whatever its position, which is why next_tempo begins
    // at 1.
    if (!sched.tempo_bpm.empty()) host.SetTempo(sched.tempo_bpm[0]);

    // Only renders long enough to wait for show progress, and only to a
    // person: a pipe or a log file gets no carriage returns.
    const bool progress = double(total) > kProgressMinSeconds * rate && ::isatty(STDERR_FILENO) == 1;
    const auto started = Clock::now();
    auto last_progress = started;
    float peak = 0.0f;
    uint64_t non_finite = 0;
    size_t next_event = 0, next_tempo = 1;
    int result = 0;

    for (int64_t pos = 0; pos < total;) {
        // The last block may be shorter: 1000 samples in blocks of 512 run as 512 and 488.
        const int32_t n = int32_t(std::min<int64_t>(int64_t(block), total - pos));

        // Tempo changes only between blocks. With blocks of 512, a change at sample 700 takes
        // effect at 1024; if several have come due, the last one stands.
        while (next_tempo < sched.tempo_samples.size() && sched.tempo_samples[next_tempo] <= pos)
            host.SetTempo(sched.tempo_bpm[next_tempo++]);

        int32_t count = 0;
        while (next_event < sched.events.size() && sched.samples[next_event] < pos + n) {
            VstMidiEvent& e = sched.events[next_event];
            // The event's offset within this block: sample 1300 in the block starting at 1024
            // becomes 276.
            e.deltaFrames = int32_t(std::max<int64_t>(0, sched.samples[next_event] - pos));
            // The list holds pointers into sched.events, so that vector must stay unchanged while
            // the plug-in may read them.
            events->slots()[count++] = reinterpret_cast<VstEvent*>(&e);
            ++next_event;
        }
        if (count > 0) {
            events->numEvents = count;
            events->reserved = 0;
            // Sent before the audio of the same block, because the offsets refer to the
            // ProcessReplacing call that follows.
            host.ProcessEvents(events);
        }

        for (int32_t c = 0; c < num_in; ++c) {
            float* dst = in_buf[c].data();
            // Cleared in each block, as the buffers are reused: past the end of the file the input
            // is silence, not the previous block again.
            std::fill(dst, dst + n, 0.0f);
            if (!has_input || input.channels.empty()) continue;
            // Plug-in inputs take the file's channels in turn: a mono file feeds every input.
            const std::vector<float>& src = input.channels[size_t(c) % input.channels.size()];
            // A file of 1000 frames has 488 left at position 512, so the last 24 samples of that
            // block stay zero.
            if (pos < int64_t(src.size())) {
                size_t avail = std::min<size_t>(size_t(n), src.size() - size_t(pos));
                std::copy(src.begin() + pos, src.begin() + pos + int64_t(avail), dst);
            }
        }
        // A plug-in that leaves an output unwritten then gives silence there and not the samples
        // of an earlier block.
        for (int32_t c = 0; c < num_out; ++c) std::fill(out_buf[c].begin(), out_buf[c].begin() + n, 0.0f);

        host.ProcessReplacing(in_ptr.data(), out_ptr.data(), n);
        // Moved on after processing, so that during the call the transport still stands at the
        // start of the block.
        host.AdvanceTransport(n);

        // The buffers and the WAV header are fixed to the counts read at the start, so the render
        // cannot go on with others. An announcement that leaves both counts as they were is
        // ignored.
        if (host.TakeIoChanged() && (host.NumInputs() != num_in || host.NumOutputs() != num_out)) {
            result = Fail(o.plugin + ": the plug-in changed its channel counts during the render");
            break;
        }
        midi_out.clear();
        midi_out_dropped += host.TakeMidiOutput(midi_out);
        midi_out_count += midi_out.size();
        // The block's position goes along, since the events are collected block by block but the
        // file needs their place in the whole render.
        if (keep_midi) capture.Add(pos, midi_out);

        for (int32_t c = 0; c < num_out; ++c) {
            for (int32_t i = 0; i < n; ++i) {
                float v = out_buf[c][i];
                // These samples are counted and kept out of the peak, but the buffer is written to
                // the WAV as it is.
                if (!std::isfinite(v)) {
                    ++non_finite;
                    continue;
                }
                peak = std::max(peak, std::fabs(v));
            }
        }
        if (write_wav && !writer.Write(out_ptr.data(), size_t(n), error)) {
            result = Fail(error);
            break;
        }
        pos += n;

        if (progress) {
            auto now = Clock::now();
            // Updates come at most about five times a second, except that the final block also
            // prints, so that the line ends at 100%.
            if (now - last_progress >= std::chrono::milliseconds(200) || pos == total) {
                last_progress = now;
                std::fprintf(stderr, "\rkv_host: rendering %.1f / %.1f s (%d%%)", double(pos) / rate,
                             double(total) / rate, int(100 * pos / total));
                std::fflush(stderr);
            }
        }
    }
    if (progress && total > 0) std::fputc('\n', stderr);

    // The panel as it stands after the play: the plug-in runs its idle
    // (queued refreshes land) and writes the picture itself.
    if (result == 0 && !o.panel_png.empty() &&
        host.Dispatch(effVendorSpecific, kPanelPngRequest, 0, const_cast<char*>(o.panel_png.c_str()),
                      float(o.panel_scale)) != 1)
        result = Fail(o.plugin + ": the plug-in did not write its panel to " + o.panel_png +
                      " (only Korvane plug-ins answer this)");

    // Reached after a failed loop as well as a complete one. The panel request above has to come
    // first, while the plug-in is still running.
    host.Suspend();
    host.Close();
    if (result != 0) {
        if (write_wav) writer.Abandon();
        return result;
    }
    // Closing can still fail, so success is reported only after it.
    if (write_wav && !writer.Close(error)) return Fail(error);
    if (keep_midi) {
        size_t skipped = 0;
        // The input MIDI file is handed over when there is one, else null. Messages that cannot be
        // written are counted in skipped, which the summary subtracts from the total.
        const std::vector<uint8_t> bytes = capture.FileBytes(has_midi ? &midi : nullptr, rate, total, skipped);
        if (!WriteFileBytes(o.midi_out_path, bytes, error)) return Fail(error);
        std::printf("kv_host: wrote %zu MIDI events the plug-in sent to %s\n", capture.Count() - skipped,
                    o.midi_out_path.c_str());
        if (skipped > 0)
            std::printf("kv_host: warning: %zu events the plug-in sent were no MIDI message and were left out\n",
                        skipped);
    }

    // Measured from just before the first block until the files are written, so it includes the
    // panel picture and closing the plug-in. A 60-second render that takes 2 seconds shows as
    // 30.0x.
    const double wall = std::chrono::duration<double>(Clock::now() - started).count();
    const double seconds = double(total) / rate;
    if (write_wav)
        std::printf("kv_host: rendered %.3f s (%lld frames, %d channels, %s) to %s\n", seconds, (long long)total,
                    num_out, o.bits == 16 ? "16-bit PCM" : "32-bit float", o.output_path.c_str());
    else
        std::printf("kv_host: played %.3f s (%lld frames)\n", seconds, (long long)total);
    if (!o.panel_png.empty())
        std::printf("kv_host: wrote the panel (scale %d) to %s\n", o.panel_scale, o.panel_png.c_str());
    if (wall > 0.0)
        std::printf("kv_host: took %.3f s, %.1fx real time\n", wall, seconds / wall);
    std::printf("kv_host: peak %.2f dBFS\n", Dbfs(peak));
    if (has_midi) std::printf("kv_host: %zu MIDI events sent, %zu received\n", sched.events.size(), midi_out_count);
    if (midi_out_dropped > 0)
        std::printf("kv_host: warning: %zu MIDI events the plug-in sent did not fit the host's list and were lost\n",
                    midi_out_dropped);
    if (non_finite > 0)
        std::printf("kv_host: warning: %llu output samples were not finite (NaN or infinity)\n",
                    (unsigned long long)non_finite);
    return 0;
}

}  // namespace kv::tools
