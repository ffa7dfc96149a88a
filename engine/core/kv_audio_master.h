#pragma once
// The engine master: owns the sample clock, cuts each host block into spans
// that end on multiples of the sub-block size, runs the active units of each
// span in execution order, and takes GUI requests through an 8-slot ring.
// The application makes one master each time sound starts.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/event_pool.h"
#include "engine/core/event_processor.h"
#include "platform/fpu/rounding_mode.h"

namespace kv {

class ug_base;
class EngineApp;
class EngineFile;
class EngineFileThread;
class CommandLauncher;
class EngineJobThread;
namespace vst2 {
struct VstTimeInfo;
}

// The engine's general random generator: integers 0..32767, for units that
// randomise values. The first oscillator that opens seeds it from the clock
// unless it was seeded before (tests seed it so runs repeat).
class EngineRandom {
public:
    void Seed(uint32_t seed) {
        m_state = seed;
        m_seeded = true;
    }
    bool IsSeeded() const { return m_seeded; }
    // Seeds from the time of day (whole seconds) unless seeded before: what
    // the units that randomise do as they open, so a seed set by a test
    // still holds and renders repeat.
    void SeedFromClockUnlessSeeded() {
        if (m_seeded) return;
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        Seed(static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count()));
    }
    int32_t Next() {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int32_t>((m_state >> 16) & 0x7FFFu);
    }

private:
    uint32_t m_state = 1;
    bool m_seeded = false;
};

class KvAudioMaster : public EventProcessor {
public:
    // The sub-block size before the first CalcSubBlockSize with a usable
    // host block size.
    static constexpr int kDefaultSubBlockSize = 512;
    static constexpr int kRingSlots = 8;
    static constexpr int kRingWaits = 50;  // 1 ms waits for a free slot

    // app may be null (no messages, no host time, sample rate 44100).
    explicit KvAudioMaster(EngineApp* app);
    // Not running any more; queued events are deleted. Delete the unit graph
    // before its master: units return their events to the master's pool.
    ~KvAudioMaster() override;

    // Set-up, before any unit is made: this engine's sub-block size from the
    // host block size n. Below 96 it is n; otherwise a divisor of n near 96.
    // n below 1 keeps the current size (kDefaultSubBlockSize at first).
    void CalcSubBlockSize(int host_block_size);
    // The rule alone: the size for n, or previous when n is below 1.
    static int SubBlockSizeFor(int host_block_size, int previous);
    int SubBlockSize() const { return m_sub_block_size; }

    // Set-up thread: resets the clocks and the list, then the root unit is
    // given this master and opened (it opens and lists every unit). A stop
    // requested before (RequestStop, e.g. by a unit refusing the graph while
    // it was built) stays recorded. 0.
    int Start(ug_base* root);
    // Set by the application once the engine has started.
    void SetRunning(bool running) { m_running.store(running); }
    bool IsRunning() const { return m_running.load(); }

    // Audio thread, once per host block: drains GUI requests (they become
    // events at the block's first sample) and runs the host-parameter hook,
    // then runs the spans.
    void Process(int sample_frames);
    void DrainUiQueue();

    // GUI thread (the ring's only producer): a request for a unit, delivered
    // as UET_UI_NOTIFY at the start of the next block. Before the first block
    // of an engine that is not running yet it is delivered at once, on this
    // thread; after the engine stopped running it is dropped (a stop
    // request does not drop it: the panel keeps working while sound goes on). A full ring (7 pending) is waited on for up to 50 x 1 ms, then
    // the new request is dropped.
    void PostUiNotify(ug_base* unit, int32_t code, int32_t value);
    // GUI thread: the same request for the unit and each of its voice
    // clones, in clone-chain order, taking one slot of the ring: a module
    // of 128 voices must not fill it 16 times over.
    void PostUiNotifyToClones(ug_base* unit, int32_t code, int32_t value);
    // Any thread: a unit cannot go on (a file it needs failed, its sequence
    // ended). The request is recorded (IsStopping) for the application;
    // the engine and the panel's requests go on as before.
    void RequestStop();
    bool IsStopping() const { return m_stopping.load(); }
    // Any thread: something waits for the audio thread's next drain (a GUI
    // request in the ring, or the host-parameter hook).
    bool DrainRequested() const { return m_drain_requested.load(); }
    // GUI thread (the ring's only producer): how many requests the ring
    // takes now without a wait (0..7). A producer that must not lose a
    // request to the full ring's drop rule posts only while this is enough.
    int FreeRingSlots() const {
        const int32_t pending = (m_producer.load(std::memory_order_relaxed) -
                                 m_consumer.load(std::memory_order_acquire) + kRingSlots) % kRingSlots;
        return kRingSlots - 1 - pending;
    }
    // Any thread (the host's parameter calls): the application's hook runs
    // on the audio thread at the start of the next block.
    void RequestHostParameterHook();

    // Audio thread (and set-up): the active list.
    void Activate(ug_base* unit);    // lists it unless suspended
    void ResumeUnit(ug_base* unit);  // lists it only if suspended
    void Deactivate(ug_base* unit);  // unlinks it; it keeps its next link
    // Links the unit after every unit whose sort order is at least its own.
    // A unit placed before the unit now running starts at the span's end.
    void InsertActive(ug_base* unit);
    bool IsListed(const ug_base* unit) const;
    ug_base* FirstActive() const { return m_active_head; }

    // Runs the payload of a UET_IO_FUNC event.
    void HandleEvent(ug_event* e) override;

    // The span being processed ends at this clock.
    uint32_t GetBlockEndClock() const { return m_span_end; }
    uint32_t HostBlockStart() const { return m_host_block_start; }
    ug_base* CurrentUnit() const { return m_current_unit; }

    // Audio thread: the host's time information re-based to the current
    // sub-block start (request flags as the host's get-time call); null when
    // the host gives none. With a tempo or sample rate that gives no usable
    // clock distance the musical positions are passed through as the host
    // gave them.
    vst2::VstTimeInfo* GetTimeInfo(int32_t request_flags);

    // Any thread, the audio thread included (no allocation, no output): queues
    // a text for the GUI thread to show at its next idle. When the
    // application's list is full the text is dropped and counted; the idle
    // reports the count.
    void SendMessageToGui(std::string_view text);
    // The hook behind GUI code 6; does nothing.
    void OnUnitNotify() {}
    // The host's audio thread drives Process; there is no engine thread.
    int RunAudioThread(ug_base* /*root*/) { return 0; }

    // Set-up thread: opens a unit's recording (EngineFile::CreateRecording:
    // written beside the target and renamed into place at close; never
    // through a symbolic link, never over a file of another kind than the
    // default extension's, "wav" or "mid"). The name comes from a document:
    // one with a ".." component is refused; a relative name lands in the
    // folder of its file type (EngineApp::GetFullPath), which is made when
    // missing; an absolute name stays where it points. The path, and why a
    // name was refused, stay in the file for messages. Blocks go through
    // this master's file thread, started here on first use.
    bool ResolveAndOpenFile(EngineFile& file, std::string_view name, std::string_view default_extension);
    // Set-up thread: the file thread, started on first use; it lives as long
    // as this master (units close their files before the master goes).
    EngineFileThread* FileThread();
    // Set-up thread: the launcher of operating-system commands, started on
    // first use with the application's install folder as the commands'
    // working folder; it lives as long as this master. Null when it could
    // not be made.
    CommandLauncher* Launcher();
    // Set-up thread: the thread that runs units' jobs off the audio thread,
    // started on first use; it lives as long as this master (units wait
    // for their jobs before they go). Null when it could not be made.
    EngineJobThread* Jobs();

    EventPool& Events() { return m_events; }
    EngineApp* App() const { return m_app; }
    float SampleRate() const;
    // Number of 1 ms waits producers made for a free ring slot.
    uint32_t RingWaitCount() const { return m_ring_waits.load(); }
    // Number of requests producers offered the ring of the running engine
    // (taken or dropped).
    uint32_t RingRequestCount() const { return m_ring_requests.load(); }

    uint32_t m_block_start = 0;  // the multiple of the sub-block size at or below the clock

    // Generator state that belongs to this engine, so a render repeats and
    // two plug-in instances never share a sequence (set-up thread while
    // units open, then the audio thread).
    // The white-noise word that every noise oscillator of the engine draws
    // from in turn; 0 at each sound start.
    uint32_t m_white_noise_state = 0;
    EngineRandom m_random;

    // Audio thread: puts a unit's rounding mode in force (a change only
    // where it differs from the one in force); the host gets its own mode
    // back at the end of the block (platform/fpu/rounding_mode.h).
    void UseRoundingMode(int mode) { m_rounding.Use(mode); }

private:
    // The block's rounding mode and denormal flags, the host's back after it.
    platform::BlockRounding m_rounding;

    struct ui_request {
        ug_base* unit = nullptr;
        int32_t code = 0;
        int32_t value = 0;
        uint32_t time_ms = 0;
        bool to_clones = false;  // also for each unit of the clone chain
    };
    void Post(ug_base* unit, int32_t code, int32_t value, bool to_clones);

    // The ring: slots are written by the producer before it publishes the
    // producer index (release) and read by the consumer after it loads that
    // index (acquire); the consumer frees a slot by publishing its index.
    std::array<ui_request, kRingSlots> m_ring{};
    std::atomic<int32_t> m_consumer{0};  // last slot read
    std::atomic<int32_t> m_producer{0};  // last slot written; empty when equal

    uint32_t m_span_end = 0;
    uint32_t m_host_block_start = 0;
    // Sequentially consistent: a request published between the consumer's
    // clearing of these flags and its reading of the ring is never stranded.
    std::atomic<bool> m_drain_requested{false};
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_ring_has_data{false};
    std::atomic<bool> m_hook_pending{false};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_block_processed{false};  // the clock has left 0
    std::atomic<uint32_t> m_ring_waits{0};
    std::atomic<uint32_t> m_ring_requests{0};

    // Orders the units that Start listed.
    void SortListing();

    ug_base* m_active_head = nullptr;
    ug_base* m_current_unit = nullptr;
    bool m_listing_unsorted = false;  // Start is opening units: listed at the head, sorted after
    EngineApp* m_app;
    std::unique_ptr<vst2::VstTimeInfo> m_time_info;
    int m_sub_block_size = kDefaultSubBlockSize;
    EventPool m_events;
    std::unique_ptr<EngineFileThread> m_file_thread;
    std::unique_ptr<CommandLauncher> m_launcher;
    std::unique_ptr<EngineJobThread> m_jobs;
};

}  // namespace kv
