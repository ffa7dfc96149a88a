/*
 * Plays plug-in instances in real time on one audio thread while their editors are open in X11
 * windows. RunEdit loads the inputs, builds the instances, starts the audio thread and then serves
 * as the GUI loop itself: it idles the editors, prints automation and waits on the X connection
 * until the next tick. While both threads run, the playing state and buffers belong to the audio
 * thread; atomics and a mutex carry what crosses over. The session ends when the windows are
 * closed, a signal arrives or the asked length has played, and the output files are finished after
 * the plug-ins are closed.
 */
#include "tools/kv_host/edit_job.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "modules/midi_files/smf_reader.h"
#include "platform/vst2/vst_plugin_host.h"
#include "tools/kv_host/audio_allocation_watch.h"
#include "tools/kv_host/midi_capture.h"
#include "tools/kv_host/midi_schedule.h"
#include "tools/kv_host/plugin_report.h"
#include "tools/kv_host/render_job.h"
#include "tools/kv_host/wav_io.h"

namespace kv::tools {
namespace {

using namespace kv::vst2;
using Clock = std::chrono::steady_clock;

// The handler does no more than set this flag, in the type a signal handler may write; the GUI
// loop polls it and ends the session in the normal way.
volatile sig_atomic_t g_stop_signal = 0;

extern "C" void OnStopSignal(int) { g_stop_signal = 1; }

int Fail(const std::string& message) {
    std::fprintf(stderr, "kv_host: %s\n", message.c_str());
    return 1;
}

// A clock that cannot be read counts as 0 seconds: it spoils a figure in the report but does not
// fail the job.
double CpuSeconds(clockid_t clock) {
    timespec ts{};
    if (clock_gettime(clock, &ts) != 0) return 0.0;
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The window size used when the plug-in gives no editor rectangle or an empty one.
constexpr int kDefaultWidth = 400;
constexpr int kDefaultHeight = 300;

// One plug-in instance with its window, what it plays and what it made.
struct Instance : VstHostRequests {
    int index = 0;
    VstPluginHost host{"Vistamor", "kv_host"};
    Display* display = nullptr;
    Window window = 0;
    bool editor_open = false;
    // A window can be mapped more than once, but its line is printed for the first time only.
    bool announced = false;
    // Set once the window is gone, whoever destroyed it, and not cleared again; the session ends
    // when it is set for every instance.
    bool closed = false;

    MidiSchedule schedule;  // a copy per instance: the events' offsets are written per block
    // The first event not yet played. It only moves forward, so each event is sent once.
    size_t next_event = 0;
    // Starts at 1 because RunEdit sets tempo 0 before the audio thread starts.
    size_t next_tempo = 1;
    // Raw bytes holding a VstEvents with slots for the fullest block of the schedule, so the audio
    // thread need not grow it.
    std::vector<uint8_t> events_storage;
    std::vector<std::vector<float>> in_buf, out_buf;
    // These point into in_buf and out_buf, whose vectors must keep their size once the pointers
    // are taken.
    std::vector<float*> in_ptr, out_ptr;
    WavWriter writer;
    // Cleared by the audio thread at the first failed write. The instance plays on, and RunEdit
    // reports the error after the session.
    bool writing = false;
    std::string out_path;
    std::string midi_out_path;
    MidiCapture capture;
    std::vector<VstMidiEvent> midi_out;
    size_t midi_dropped = 0;
    std::string error;  // set by the audio thread on a failed write

    // Automation reported by the plug-in (any thread), printed by the GUI loop.
    std::mutex automation_mutex;
    std::vector<VstAutomation> automation;

    // Returns true when the request was handled here; otherwise answer is left untouched.
    bool AnswerRequest(int32_t opcode, int32_t idx, intptr_t value, void*, float opt, intptr_t& answer) override {
        switch (opcode) {
            case audioMasterAutomate: {
                std::lock_guard<std::mutex> lock(automation_mutex);
                automation.push_back(VstAutomation{idx, opt});
                answer = 0;
                return true;
            }
            case audioMasterSizeWindow:
                // The editor asks for another size: only from the GUI
                // thread, the one that owns the window connection.
                if (!display || !window || idx < 1 || value < 1 || idx > 32767 || value > 32767) return false;
                // idx carries the width and value the height. The check above keeps out zero,
                // which X rejects as a window size, and a display still null before OpenWindow has
                // run.
                XResizeWindow(display, window, unsigned(idx), unsigned(value));
                answer = 1;
                return true;
            case audioMasterCanDo: return false;
            default: return false;
        }
    }
};

// The scale goes to the plug-in first, so that it is already set when the size is asked for and
// the editor opens. On failure no window is left behind.
bool OpenWindow(Display* display, Instance& inst, const std::string& name, int scale, std::string& error) {
    // A scale of 1 sends nothing, so plug-ins that do not know the request still open.
    if (scale > 1 && inst.host.Dispatch(effVendorSpecific, kDisplayScaleRequest, 0, nullptr, float(scale)) != 1) {
        error = inst.host.Path() + ": the plug-in takes no display scale (only Korvane plug-ins do)";
        return false;
    }
    int width = kDefaultWidth, height = kDefaultHeight;
    ERect* rect = nullptr;
    // The rectangle is used only if the plug-in filled in the pointer and both sides are positive:
    // left 0 and right 640 give a width of 640, while right equal to left keeps the default size.
    if (inst.host.Dispatch(effEditGetRect, 0, 0, &rect) && rect && rect->right > rect->left &&
        rect->bottom > rect->top) {
        width = rect->right - rect->left;
        height = rect->bottom - rect->top;
    }
    const int screen = DefaultScreen(display);
    inst.display = display;
    inst.window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, unsigned(width), unsigned(height),
                                      0, BlackPixel(display, screen), BlackPixel(display, screen));
    // Asks for the MapNotify and DestroyNotify events that PumpHostWindows acts on.
    XSelectInput(display, inst.window, StructureNotifyMask);
    const std::string title = "kv_host: " + Printable(name) + " [" + std::to_string(inst.index) + "]";
    XStoreName(display, inst.window, title.c_str());
    Atom delete_atom = XInternAtom(display, "WM_DELETE_WINDOW", False);
    // With this protocol set, the window manager sends a message when the user closes the window
    // instead of cutting the X connection.
    XSetWMProtocols(display, inst.window, &delete_atom, 1);
    // A fixed size, as the editor's rectangle is.
    XSizeHints hints{};
    hints.flags = PMinSize | PMaxSize;
    hints.min_width = hints.max_width = width;
    hints.min_height = hints.max_height = height;
    XSetWMNormalHints(display, inst.window, &hints);
    // The window must exist on the server before its ID is handed over, since an editor may use it
    // from an X connection of its own.
    XSync(display, False);
    if (inst.host.Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(inst.window))) == 0) {
        error = inst.host.Path() + ": the editor did not open";
        XDestroyWindow(display, inst.window);
        inst.window = 0;
        return false;
    }
    inst.editor_open = true;
    // Mapped only after the editor has opened, so a failed open shows no empty window.
    XMapWindow(display, inst.window);
    XFlush(display);
    return true;
}

// The editor closes before the window it lives in is destroyed. Both steps are guarded by state
// that is cleared here, so a second call repeats neither.
void CloseWindow(Instance& inst) {
    if (inst.editor_open) inst.host.Dispatch(effEditClose);
    inst.editor_open = false;
    if (inst.window) XDestroyWindow(inst.display, inst.window);
    inst.window = 0;
    inst.closed = true;
}

// The audio thread's state shared with the GUI thread.
struct AudioShared {
    // Set by the GUI thread and looked at once per block, so the audio thread ends after the block
    // in hand and its sleep.
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    double thread_cpu = 0.0;  // written by the audio thread before done
    int64_t frames = 0;
    bool watch_allocations = false;  // set before the thread starts
    bool watched = false;            // the first second passed while watching
};

// Each pass plays one block in every instance at the same position, then sleeps until the block's
// time is up. A total_frames of 0 plays until stop is set.
void AudioThread(std::vector<std::unique_ptr<Instance>>& instances, const WavData& input, bool has_input,
                 uint32_t rate, int32_t block, int64_t total_frames, AudioShared& shared) {
    const double cpu_start = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    // The time one block lasts: 512 frames at 48000 Hz take about 10.67 ms.
    const auto period = std::chrono::duration<double>(double(block) / rate);
    auto next = Clock::now();
    int64_t pos = 0;
    while (!shared.stop.load(std::memory_order_relaxed)) {
        if (total_frames > 0 && pos >= total_frames) break;
        // The steady state starts a second into the sound: from then on
        // every block is watched.
        if (shared.watch_allocations && !shared.watched && pos >= int64_t(rate)) {
            AudioAllocationWatch::WatchThisThread(true);
            shared.watched = true;
        }
        // The last block is cut to what is left: 1000 frames in blocks of 512 play as 512 and 488.
        const int32_t n = total_frames > 0 ? int32_t(std::min<int64_t>(block, total_frames - pos)) : block;
        for (auto& ip : instances) {
            Instance& inst = *ip;
            MidiSchedule& s = inst.schedule;
            // Tempo changes take effect at block starts: with blocks of 512, a change at sample
            // 600 is set when pos reaches 1024.
            while (inst.next_tempo < s.tempo_samples.size() && s.tempo_samples[inst.next_tempo] <= pos)
                inst.host.SetTempo(s.tempo_bpm[inst.next_tempo++]);
            auto* events = reinterpret_cast<VstEvents*>(inst.events_storage.data());
            int32_t count = 0;
            // Takes the events that fall before the end of this block. An event at sample 600 in
            // the block starting at 512 gets the offset 88; one that is already late gets 0.
            while (inst.next_event < s.events.size() && s.samples[inst.next_event] < pos + n) {
                VstMidiEvent& e = s.events[inst.next_event];
                e.deltaFrames = int32_t(std::max<int64_t>(0, s.samples[inst.next_event] - pos));
                // The slot points at the instance's own event, which stays where it is because the
                // schedule does not change while playing.
                events->slots()[count++] = reinterpret_cast<VstEvent*>(&e);
                ++inst.next_event;
            }
            if (count > 0) {
                events->numEvents = count;
                events->reserved = 0;
                inst.host.ProcessEvents(events);
            }
            for (size_t c = 0; c < inst.in_buf.size(); ++c) {
                float* dst = inst.in_buf[c].data();
                // Silence first, so whatever the input file does not cover is already zero.
                std::fill(dst, dst + n, 0.0f);
                if (!has_input || input.channels.empty()) continue;
                // The file's channels repeat over the plug-in's inputs: a mono file feeds them
                // all, a stereo file feeds four inputs as left, right, left, right.
                const std::vector<float>& src = input.channels[c % input.channels.size()];
                if (pos < int64_t(src.size())) {
                    // The file may end inside the block: with 700 samples and pos 512, 188 are
                    // copied and the rest stays silent.
                    const size_t avail = std::min<size_t>(size_t(n), src.size() - size_t(pos));
                    std::copy(src.begin() + pos, src.begin() + pos + int64_t(avail), dst);
                }
            }
            // An output the plug-in does not write then gives silence instead of the previous
            // block's sound.
            for (auto& out : inst.out_buf) std::fill(out.begin(), out.begin() + n, 0.0f);
            inst.host.ProcessReplacing(inst.in_ptr.data(), inst.out_ptr.data(), n);
            inst.host.AdvanceTransport(n);
            // Clearing keeps the capacity reserved by RunEdit, so the list need not allocate
            // afresh in each block.
            inst.midi_out.clear();
            inst.midi_dropped += inst.host.TakeMidiOutput(inst.midi_out);
            if (!inst.midi_out_path.empty()) inst.capture.Add(pos, inst.midi_out);
            if (inst.writing && inst.error.empty() && !inst.writer.Write(inst.out_ptr.data(), size_t(n), inst.error))
                inst.writing = false;
        }
        pos += n;
        // The deadline advances from the last deadline, not from the present time, so small
        // wake-up delays do not add up.
        next += std::chrono::duration_cast<Clock::duration>(period);
        const auto now = Clock::now();
        // Far behind (the machine stalled): start the pace again from now
        // rather than rushing blocks out to catch up.
        if (now - next > std::chrono::milliseconds(200)) next = now;
        std::this_thread::sleep_until(next);
    }
    AudioAllocationWatch::WatchThisThread(false);
    shared.frames = pos;
    shared.thread_cpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpu_start;
    // Stored last with release order, so a thread that sees done with acquire also sees frames and
    // thread_cpu.
    shared.done.store(true, std::memory_order_release);
}

// The list is swapped out under the lock and printed after it is released, so a plug-in thread
// reporting automation does not wait for the output.
void PrintAutomation(Instance& inst) {
    std::vector<VstAutomation> taken;
    {
        std::lock_guard<std::mutex> lock(inst.automation_mutex);
        taken.swap(inst.automation);
    }
    for (const VstAutomation& a : taken) std::printf("automate %d %d %.6f\n", inst.index, a.index, double(a.value));
    if (!taken.empty()) std::fflush(stdout);
}

// Handles the events of the session's own window connection: a window the
// window manager asks to close ends its editor, a mapped window is
// announced once. read: what has arrived on the connection is read in
// first; otherwise only what Xlib already holds is handled.
void PumpHostWindows(Display* display, std::vector<std::unique_ptr<Instance>>& instances, Atom delete_atom,
                     bool read) {
    // Reads what the connection has ready without waiting and without sending our own requests.
    if (read) XEventsQueued(display, QueuedAfterReading);
    // The length counts events Xlib already holds, so XNextEvent has one to return and does not
    // block.
    while (XQLength(display) > 0) {
        XEvent ev;
        XNextEvent(display, &ev);
        for (auto& ip : instances) {
            Instance& inst = *ip;
            // A closed instance is skipped, so the DestroyNotify that follows our own CloseWindow
            // does not close the editor a second time.
            if (inst.closed || ev.xany.window != inst.window) continue;
            if (ev.type == MapNotify && !inst.announced) {
                inst.announced = true;
                std::printf("window %d 0x%lx\n", inst.index, (unsigned long)inst.window);
                // Flushed at once, so a program reading the output through a pipe can use the
                // window ID while the session runs.
                std::fflush(stdout);
            } else if (ev.type == ClientMessage && Atom(ev.xclient.data.l[0]) == delete_atom) {
                CloseWindow(inst);
            } else if (ev.type == DestroyNotify) {
                // Destroyed by someone else: the editor's window went with it.
                if (inst.editor_open) inst.host.Dispatch(effEditClose);
                inst.editor_open = false;
                // The ID is no longer valid, and destroying it again would be an X error.
                inst.window = 0;
                inst.closed = true;
            }
        }
    }
}

// Sleeps until the next tick while watching the session's window
// connection: what arrives is handled at once, and a tick in which nothing
// arrives costs one wait, with no look at the connection of its own.
// flushed: the request number up to which our requests have gone out.
void SleepUntilTick(Display* display, std::vector<std::unique_ptr<Instance>>& instances, Atom delete_atom,
                    Clock::time_point until, unsigned long& flushed) {
    for (;;) {
        // Requests of ours (a window closed, or resized for an editor) go
        // out before the wait; a flush may read events in with it.
        if (NextRequest(display) != flushed) {
            XFlush(display);
            flushed = NextRequest(display);
        }
        // Events already read into Xlib's queue no longer make the socket readable, so ppoll would
        // sleep over them if they were not handled first.
        PumpHostWindows(display, instances, delete_atom, false);
        const auto now = Clock::now();
        if (now >= until || g_stop_signal) return;
        const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(until - now).count();
        timespec ts{};
        // timespec wants nanoseconds below one second: 1500000000 splits into 1 s and 500000000
        // ns.
        ts.tv_sec = time_t(wait / 1000000000);
        ts.tv_nsec = long(wait % 1000000000);
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        // 0: the tick; -1: a signal, which the loop looks at.
        if (ppoll(&fd, 1, &ts, nullptr) <= 0) return;
        // Something arrived before the tick: it is handled, and the loop waits again for the time
        // that remains.
        PumpHostWindows(display, instances, delete_atom, true);
    }
}

}  // namespace

// Puts the instance number before the extension: "out.wav" becomes "out.1.wav" for index 1. A
// single instance, or an empty path, keeps the path as given.
std::string InstancePath(const std::string& path, int index, int count) {
    if (count <= 1 || path.empty()) return path;
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    const std::string tag = "." + std::to_string(index);
    // A dot counts as an extension only inside the last path component and not as its first
    // character: "a.b/out" becomes "a.b/out.1" and ".take" becomes ".take.1".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1 || dot == 0)
        return path + tag;
    return path.substr(0, dot) + tag + path.substr(dot);
}

// Returns 0 on success and 1 on failure. Once the display is open, a failure is kept in result
// instead of returning, so that the shared tear-down below still runs for the instances already
// built.
int RunEdit(const EditOptions& o) {
    SmfFile midi;
    WavData input;
    uint32_t rate = 0;
    std::string error;
    if (!LoadJobInputs(o.midi_path, o.input_path, o.sample_rate, o.rate_given, midi, input, rate, error))
        return Fail(error);
    const bool has_midi = !o.midi_path.empty();
    const bool has_input = !o.input_path.empty();

    Display* display = XOpenDisplay(nullptr);
    if (!display) return Fail("cannot open the X display (is DISPLAY set?); edit needs one, e.g. under xvfb-run");
    const Atom delete_atom = XInternAtom(display, "WM_DELETE_WINDOW", False);

    // The instances share one copy of the library: loading the same path
    // again only counts it up, and each entry call makes another effect.
    std::vector<std::unique_ptr<Instance>> instances;
    MidiSchedule schedule;
    if (has_midi) schedule = Schedule(midi, rate, o.block_size);
    int result = 0;
    for (int i = 0; i < o.instances && result == 0; ++i) {
        auto inst = std::make_unique<Instance>();
        inst->index = i;
        // Set before the plug-in opens, so requests it makes while opening already have a handler.
        inst->host.SetRequestHandler(inst.get());
        if (!OpenPlugin(inst->host, o.plugin, rate, o.block_size, error)) {
            result = Fail(error);
            break;
        }
        if (!(inst->host.Flags() & effFlagsHasEditor)) {
            result = Fail(o.plugin + ": the plug-in has no editor");
            break;
        }
        const int32_t num_in = inst->host.NumInputs(), num_out = inst->host.NumOutputs();
        // Checked before the counts are used as sizes, since a negative one would turn into a huge
        // size_t.
        if (num_in > 256 || num_out > 256 || num_in < 0 || num_out < 0) {
            result = Fail(o.plugin + ": too many audio channels");
            break;
        }
        if (has_input && num_in == 0) {
            result = Fail(o.plugin + ": the plug-in has no audio inputs to take " + o.input_path);
            break;
        }
        inst->schedule = schedule;
        inst->events_storage.assign(VstEventsBytes(schedule.max_per_block), 0);
        inst->in_buf.assign(size_t(num_in), std::vector<float>(size_t(o.block_size)));
        inst->out_buf.assign(size_t(num_out), std::vector<float>(size_t(o.block_size)));
        // The pointers are taken only now that the outer vectors have their final size.
        for (auto& b : inst->in_buf) inst->in_ptr.push_back(b.data());
        for (auto& b : inst->out_buf) inst->out_ptr.push_back(b.data());
        inst->midi_out.reserve(VstPluginHost::kMidiOutCapacity);
        inst->midi_out_path = InstancePath(o.midi_out_path, i, o.instances);
        if (!o.output_path.empty()) {
            if (num_out == 0) {
                result = Fail(o.plugin + ": the plug-in has no audio outputs to write to " + o.output_path);
                break;
            }
            inst->out_path = InstancePath(o.output_path, i, o.instances);
            // Opened before the editor, so an output path that cannot be used fails before this
            // instance shows a window.
            if (!inst->writer.Open(inst->out_path, rate, uint16_t(num_out), WavEncoding::Float32, error)) {
                result = Fail(error);
                break;
            }
            inst->writing = true;
        }
        if (!OpenWindow(display, *inst, inst->host.GetEffectName().empty() ? o.plugin : inst->host.GetEffectName(),
                        o.scale, error)) {
            result = Fail(error);
            // The plug-in is open at this point, so the instance joins the list and the tear-down
            // below closes it like the others.
            instances.push_back(std::move(inst));
            break;
        }
        instances.push_back(std::move(inst));
    }

    struct sigaction action {};
    struct sigaction old_term {}, old_int {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Cleared before the handlers go in, so a signal from an earlier session does not end this
    // one.
    g_stop_signal = 0;
    sigaction(SIGTERM, &action, &old_term);
    sigaction(SIGINT, &action, &old_int);

    AudioShared shared;
    shared.watch_allocations = o.alloc_report;
    // Probed before the audio thread exists, so that its counting cannot disturb the check.
    if (o.alloc_report && result == 0 && !AudioAllocationWatch::Probe())
        result = Fail("--alloc-report: this build of kv_host cannot see allocations");
    double idle_cpu = 0.0;  // the GUI thread's time inside effEditIdle
    double gui_cpu = 0.0;   // the GUI thread's own time over the session
    const double wall_start_cpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const auto wall_start = Clock::now();
    std::thread audio;
    if (result == 0) {
        for (auto& inst : instances) {
            inst->host.TakeIoChanged();
            inst->host.Resume();
            inst->host.StartProcess();
            if (!inst->schedule.tempo_bpm.empty()) inst->host.SetTempo(inst->schedule.tempo_bpm[0]);
        }
        // 0 means no limit, so a very short positive length is raised to one frame: 0.00001 s at
        // 48000 Hz rounds to 0 and would otherwise play without end.
        const int64_t total = o.seconds > 0.0 ? std::max<int64_t>(1, std::llround(o.seconds * rate)) : 0;
        // The references stay valid because every path from here joins the thread before these
        // locals go away.
        audio = std::thread(AudioThread, std::ref(instances), std::cref(input), has_input, rate, o.block_size, total,
                            std::ref(shared));

        // The GUI thread: the windows' events, the editors' idle and the
        // automation lines, at the idle rate.
        const auto tick = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / o.idle_hz));
        auto next = Clock::now();
        const double gui_start = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        // Requests have been made by now, so 0 differs from the next request number and the first
        // wait begins with a flush.
        unsigned long flushed = 0;
        PumpHostWindows(display, instances, delete_atom, true);
        for (;;) {
            // Thread CPU time is measured, so time an editor spends sleeping in its idle call is
            // not counted.
            const double idle_start = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
            for (auto& inst : instances)
                if (inst->editor_open) inst->host.Dispatch(effEditIdle);
            idle_cpu += CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - idle_start;
            for (auto& inst : instances) PrintAutomation(*inst);
            const bool any_open = std::any_of(instances.begin(), instances.end(),
                                              [](const auto& inst) { return !inst->closed; });
            if (!any_open || g_stop_signal || shared.done.load(std::memory_order_acquire)) break;
            next += tick;
            const auto now = Clock::now();
            // After a slow pass the missed ticks are dropped, and the next one is due at once.
            if (next < now) next = now;
            SleepUntilTick(display, instances, delete_atom, next, flushed);
        }
        // Read on this thread before the join, so it leaves out the tear-down.
        gui_cpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - gui_start;
        shared.stop.store(true);
        // After the join the instances and the plain fields of shared can be read without locks.
        audio.join();
    }
    const double wall = std::chrono::duration<double>(Clock::now() - wall_start).count();
    const double process_cpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - wall_start_cpu;

    // The editors close before their plug-ins do. Automation is printed once more for what came in
    // after the last tick.
    for (auto& inst : instances) {
        if (!inst->closed) CloseWindow(*inst);
        PrintAutomation(*inst);
    }
    // Waits until the server has handled the window requests before the plug-ins are closed.
    XSync(display, False);
    for (auto& inst : instances) {
        // After a failed set-up the instances were not resumed, so there is nothing to stop and
        // they are just closed.
        if (inst->host.IsResumed()) {
            inst->host.StopProcess();
            inst->host.Suspend();
        }
        inst->host.Close();
    }
    XCloseDisplay(display);
    sigaction(SIGTERM, &old_term, nullptr);
    sigaction(SIGINT, &old_int, nullptr);

    for (auto& inst : instances) {
        // The first failure decides the result; later write errors are not printed on top of it.
        if (!inst->error.empty() && result == 0) result = Fail(inst->error);
        if (!inst->out_path.empty()) {
            if (result != 0) {
                // A failed session abandons the sound file. As result carries over, a failure at
                // one instance also abandons the files of those after it.
                inst->writer.Abandon();
                continue;
            }
            if (!inst->writer.Close(error)) {
                result = Fail(error);
                continue;
            }
            std::printf("kv_host: wrote %.3f s of instance %d to %s\n", double(shared.frames) / rate, inst->index,
                        inst->out_path.c_str());
        }
        if (result == 0 && !inst->midi_out_path.empty()) {
            // FileBytes puts the number of events it left out here, so 10 captured events with 2
            // skipped are reported as 8.
            size_t skipped = 0;
            const std::vector<uint8_t> bytes =
                inst->capture.FileBytes(has_midi ? &midi : nullptr, rate, shared.frames, skipped);
            if (!WriteFileBytes(inst->midi_out_path, bytes, error)) {
                result = Fail(error);
                continue;
            }
            std::printf("kv_host: wrote %zu MIDI events of instance %d to %s\n", inst->capture.Count() - skipped,
                        inst->index, inst->midi_out_path.c_str());
        }
        if (inst->midi_dropped > 0)
            std::printf("kv_host: warning: %zu MIDI events instance %d sent did not fit the host's list and were lost\n",
                        inst->midi_dropped, inst->index);
    }
    // watched tells a session that ended within the first second from one that was watched and
    // made no allocations.
    if (o.alloc_report && result == 0) {
        if (shared.watched)
            std::printf("kv_host: audio thread after the first second: %ld allocations, %ld frees\n",
                        AudioAllocationWatch::Allocations(), AudioAllocationWatch::Frees());
        else
            std::printf("kv_host: audio thread after the first second: not reached (the sound was shorter)\n");
    }
    if (o.cpu_report && wall > 0.0) {
        // The GUI thread's own clock covers the editors' idle and this
        // host's window pump and wake-ups; what neither it nor the audio
        // thread ran is the other threads' (the plug-in's workers, start-up
        // and tear-down).
        const double other = std::max(0.0, process_cpu - shared.thread_cpu - gui_cpu);
        // Per cent of one core over the session's length: 0.5 s of CPU in 10 s is 5 %. Several
        // busy threads can take the process above 100 %.
        auto share = [wall](double seconds) { return 100.0 * seconds / wall; };
        std::printf(
            "kv_host: cpu over %.3f s: process %.3f s (%.2f %% of one core), audio thread %.3f s (%.2f %%), "
            "GUI thread %.3f s (%.2f %%), of which in effEditIdle %.3f s (%.3f %%), other threads %.3f s "
            "(%.2f %%)\n",
            wall, process_cpu, share(process_cpu), shared.thread_cpu, share(shared.thread_cpu), gui_cpu, share(gui_cpu),
            idle_cpu, share(idle_cpu), other, share(other));
    }
    return result;
}

}  // namespace kv::tools
