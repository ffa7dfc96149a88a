#include "engine/core/kv_audio_master.h"

#include "engine/jobs/command_launcher.h"
#include "engine/jobs/engine_jobs.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <system_error>
#include <limits>
#include <new>
#include <vector>

#include "base/refresh_queue.h"
#include "engine/core/engine_app.h"
#include "engine/jobs/engine_files.h"
#include "engine/core/ug_base.h"
#include "platform/clock/clock.h"
#include "platform/vst2/vst_time_info.h"

namespace kv {

KvAudioMaster::KvAudioMaster(EngineApp* app)
    : EventProcessor(nullptr), m_app(app), m_time_info(std::make_unique<vst2::VstTimeInfo>()) {
    m_master = this;
}

KvAudioMaster::~KvAudioMaster() {
    m_running.store(false);
    // Before the pool goes: the base class would free them too late.
    DeleteAllEvents();
    m_file_thread.reset();
    // Starts what units posted, asking the application, which outlives us.
    m_launcher.reset();
}

EngineFileThread* KvAudioMaster::FileThread() {
    if (!m_file_thread) m_file_thread.reset(new (std::nothrow) EngineFileThread());
    return m_file_thread.get();
}

CommandLauncher* KvAudioMaster::Launcher() {
    if (!m_launcher) {
        try {
            // The application decides which lines run (trusted patches
            // only); a refusal's message goes to the GUI like a unit's.
            m_launcher = std::make_unique<CommandLauncher>(
                m_app ? m_app->GetInstallDir() : std::string(), [this](std::string_view line) {
                    std::string message;
                    const bool may = m_app && m_app->MayRunCommand(line, message);
                    if (!message.empty()) SendMessageToGui(message);
                    return may;
                });
        } catch (...) {
            return nullptr;
        }
    }
    return m_launcher.get();
}

EngineJobThread* KvAudioMaster::Jobs() {
    if (!m_jobs) {
        try {
            m_jobs = std::make_unique<EngineJobThread>();
        } catch (...) {
            return nullptr;
        }
    }
    return m_jobs.get();
}

bool KvAudioMaster::ResolveAndOpenFile(EngineFile& file, std::string_view name, std::string_view default_extension) {
    const std::string path = m_app ? m_app->GetFullPath(name, default_extension) : std::string(name);
    if (!AcceptableFileName(name, true)) {
        file.Close();
        file.SetPath(path, name.empty() ? std::string()
                                        : path + ": not recorded: a file name may not go up a folder (\"..\")");
        return false;
    }
    // A relative name lands in its file type's folder, made when missing.
    const bool relative = !name.empty() && name.front() != '/' && name.front() != '\\' &&
                          !(name.size() >= 2 && name[1] == ':');
    std::vector<std::string> own_folders = m_app ? m_app->GetOwnFolders() : std::vector<std::string>();
    if (relative && m_app) {
        const std::string folder = m_app->GetFileTypeFolder(default_extension);
        if (!folder.empty() && path.compare(0, folder.size(), folder) == 0) {
            std::error_code error;
            std::filesystem::create_directories(folder, error);
        }
    }
    // A recording replaces only a file of its own kind.
    const std::string_view magic = default_extension == "mid" ? std::string_view("MThd") : std::string_view("RIFF????WAVE");
    return file.CreateRecording(path, FileThread(), magic, own_folders);
}

std::string EngineApp::GetFullPath(std::string_view name, std::string_view /*default_extension*/) {
    return std::string(name);
}

int KvAudioMaster::SubBlockSizeFor(int n, int previous) {
    if (n < 1) return previous;
    if (n < 96) return n;
    int b = 96;
    for (int k = n / 96; k >= 1; --k) {
        if (n % k == 0) {
            b = n / k;
            break;
        }
    }
    // A smaller divisor quotient that lies closer to 96 than the first choice.
    const int d = std::max(192 - b, 30);
    for (int k = n / 96 + 1; k < n / d; ++k) {
        if (n % k == 0) {
            b = n / k;
            break;
        }
    }
    return b;
}

void KvAudioMaster::CalcSubBlockSize(int host_block_size) {
    m_sub_block_size = SubBlockSizeFor(host_block_size, m_sub_block_size);
}

float KvAudioMaster::SampleRate() const { return m_app ? m_app->GetSampleRate() : 44100.0f; }

int KvAudioMaster::Start(ug_base* root) {
    m_clock = 0;
    m_block_start = 0;
    m_span_end = 0;
    m_host_block_start = 0;
    m_current_unit = nullptr;
    m_active_head = nullptr;
    // The stop flag stays: a unit that refused the graph while it was being
    // built (RequestStop on this master) keeps it recorded.
    m_ring_has_data.store(false);
    m_drain_requested.store(false);
    m_master = this;
    root->m_master = this;
    // Opening lists every unit. Inserting each at its place would walk the
    // list once per unit; instead they are put at the head as they come and
    // the list is sorted once, which gives the same order.
    m_listing_unsorted = true;
    try {
        root->Open();
    } catch (...) {
        SortListing();
        throw;
    }
    SortListing();
    return 0;
}

// Units of equal order keep the order in which they were (last) listed, as
// InsertActive would have placed them one by one into the sorted list.
void KvAudioMaster::SortListing() {
    m_listing_unsorted = false;
    struct listed {
        ug_base* unit;
        std::ptrdiff_t when;  // the head was listed last
    };
    std::vector<listed> units;
    for (ug_base* u = m_active_head; u; u = u->m_next_active)
        units.push_back({u, -static_cast<std::ptrdiff_t>(units.size())});
    std::sort(units.begin(), units.end(), [](const listed& a, const listed& b) {
        if (a.unit->m_sort_order != b.unit->m_sort_order) return a.unit->m_sort_order > b.unit->m_sort_order;
        return a.when < b.when;
    });
    ug_base* prev = nullptr;
    for (const listed& entry : units) {
        ug_base* u = entry.unit;
        u->m_prev_active = prev;
        (prev ? prev->m_next_active : m_active_head) = u;
        prev = u;
    }
    if (prev) prev->m_next_active = nullptr;
}

void KvAudioMaster::Process(int sample_frames) {
    // Denormals flushed and round-to-nearest unless a unit's routine was
    // installed with another mode; the host's mode and flags come back at
    // the end (platform/fpu/rounding_mode.h).
    const platform::BlockRoundingScope rounding(m_rounding);
    m_block_processed.store(true, std::memory_order_relaxed);
    if (m_drain_requested.load()) DrainUiQueue();
    m_host_block_start = m_clock;
    const uint32_t sub_block = static_cast<uint32_t>(m_sub_block_size);
    uint32_t end = m_block_start + sub_block;
    int remaining = sample_frames;
    while (remaining > 0) {
        uint32_t span = end - m_clock;
        if (span == 0) {
            m_block_start = end;
            end += sub_block;
            span = sub_block;
        }
        if (span > static_cast<uint32_t>(remaining)) span = static_cast<uint32_t>(remaining);
        m_span_end = m_clock + span;
        const int offset = static_cast<int>(m_clock - m_block_start);
        // The next link is read after the call: a unit may unlink itself.
        for (ug_base* u = m_active_head; u;) {
            m_current_unit = u;
            // Each unit runs in its routine's mode, never in the one the unit
            // before it left. Units of one module follow one another in the
            // list with the same routine: the thread's mode changes only
            // where the modes change.
            m_rounding.Use(u->RoundingMode());
            // Only a hint: while this unit runs, the next one's fields
            // (links, clock, events, routine) come into the cache. With
            // hundreds of voices they have left it since the last span, and
            // a miss on each would stall every call.
            if (const ug_base* next = u->m_next_active) {
                const char* bytes = reinterpret_cast<const char*>(next);
                __builtin_prefetch(bytes);
                __builtin_prefetch(bytes + 64);
                __builtin_prefetch(bytes + 128);
            }
            if (u->HasOwnProcessBlock())
                u->ProcessBlock(static_cast<int>(span));
            else
                u->RunSpan(offset, static_cast<int>(span));
            u = u->m_next_active;
        }
        m_current_unit = nullptr;
        m_clock += span;
        remaining -= static_cast<int>(span);
    }
}

void KvAudioMaster::DrainUiQueue() {
    m_drain_requested.store(false);
    if (m_ring_has_data.exchange(false)) {
        int32_t consumer = m_consumer.load(std::memory_order_relaxed);
        while (consumer != m_producer.load(std::memory_order_acquire)) {
            consumer = (consumer + 1) % kRingSlots;
            const ui_request r = m_ring[static_cast<size_t>(consumer)];
            // The slot is free again once its contents are copied out.
            m_consumer.store(consumer, std::memory_order_release);
            for (ug_base* u = r.unit; u; u = r.to_clones ? u->m_next_clone : nullptr)
                u->AddEvent(NewEvent(m_clock, UET_UI_NOTIFY, r.code, r.value), true);
        }
    }
    if (m_hook_pending.exchange(false) && m_app) m_app->ApplyHostParameters();
}

void KvAudioMaster::PostUiNotify(ug_base* unit, int32_t code, int32_t value) { Post(unit, code, value, false); }

void KvAudioMaster::PostUiNotifyToClones(ug_base* unit, int32_t code, int32_t value) {
    Post(unit, code, value, true);
}

void KvAudioMaster::Post(ug_base* unit, int32_t code, int32_t value, bool to_clones) {
    if (!m_running.load()) {
        // A new engine still being built: nothing processes yet, so the
        // request is handled here and now. One that stopped running is
        // being taken down with its units: the request goes with them.
        if (!m_block_processed.load())
            for (ug_base* u = unit; u; u = to_clones ? u->m_next_clone : nullptr) u->OnUiNotify(code, value);
        return;
    }
    m_ring_requests.fetch_add(1, std::memory_order_relaxed);
    const uint32_t now_ms = platform::MillisecondClock();
    const int32_t next = (m_producer.load(std::memory_order_relaxed) + 1) % kRingSlots;
    for (int i = 0; i < kRingWaits && next == m_consumer.load(std::memory_order_acquire); ++i) {
        m_ring_waits.fetch_add(1, std::memory_order_relaxed);
        platform::SleepMs(1);
    }
    if (next == m_consumer.load(std::memory_order_acquire)) return;  // still full: dropped
    m_ring[static_cast<size_t>(next)] = ui_request{unit, code, value, now_ms, to_clones};
    m_producer.store(next, std::memory_order_release);
    m_ring_has_data.store(true);
    m_drain_requested.store(true);
}

void KvAudioMaster::RequestStop() {
    m_stopping.store(true);
    m_drain_requested.store(true);
}

void KvAudioMaster::RequestHostParameterHook() {
    m_hook_pending.store(true);
    m_drain_requested.store(true);
}

bool KvAudioMaster::IsListed(const ug_base* unit) const {
    return unit->m_prev_active != nullptr || m_active_head == unit;
}

void KvAudioMaster::Activate(ug_base* unit) {
    if (!unit->m_suspended) InsertActive(unit);
}

void KvAudioMaster::ResumeUnit(ug_base* unit) {
    if (unit->m_suspended) InsertActive(unit);
}

void KvAudioMaster::Deactivate(ug_base* unit) {
    if (!IsListed(unit)) return;
    ug_base* prev = unit->m_prev_active;
    ug_base* next = unit->m_next_active;
    (prev ? prev->m_next_active : m_active_head) = next;
    if (next) next->m_prev_active = prev;
    unit->m_prev_active = nullptr;
    // m_next_active stays: the span loop goes on from it when the running
    // unit unlinks itself.
}

void KvAudioMaster::InsertActive(ug_base* unit) {
    if (IsListed(unit)) return;
    if (m_listing_unsorted) {
        // Start is opening the graph: no span runs, SortListing places it.
        unit->m_prev_active = nullptr;
        unit->m_next_active = m_active_head;
        if (m_active_head) m_active_head->m_prev_active = unit;
        m_active_head = unit;
        unit->m_clock = m_clock;
        return;
    }
    ug_base* after = nullptr;
    bool passed_current = false;
    for (ug_base* u = m_active_head; u && u->m_sort_order >= unit->m_sort_order; u = u->m_next_active) {
        if (u == m_current_unit) passed_current = true;
        after = u;
    }
    ug_base* before = after ? after->m_next_active : m_active_head;
    unit->m_prev_active = after;
    unit->m_next_active = before;
    (after ? after->m_next_active : m_active_head) = unit;
    if (before) before->m_prev_active = unit;
    // A unit placed before the running one does not run in this span.
    unit->m_clock = (m_current_unit && !passed_current) ? m_span_end : m_clock;
}

void KvAudioMaster::HandleEvent(ug_event* e) {
    if (e->m_type != UET_IO_FUNC || e->m_word == 0) return;
    deferred_call* call = e->Pointer<deferred_call>();
    if (call->m_object) {
        call->m_object->m_clock = m_clock;
        (call->m_object->*(call->m_function))();
    }
    DeletePayload(e);
}

namespace {

// The double as int32 when it is finite and in range.
bool ToInt32(double v, int32_t& out) {
    if (!std::isfinite(v) || v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min())
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

}  // namespace

vst2::VstTimeInfo* KvAudioMaster::GetTimeInfo(int32_t request_flags) {
    if (!m_app) return nullptr;
    const vst2::VstTimeInfo* host =
        m_app->GetHostTimeInfo(request_flags | vst2::kVstPpqPosValid | vst2::kVstBarsValid);
    if (!host) return nullptr;
    vst2::VstTimeInfo& t = *m_time_info;
    t = *host;
    // Negative when the host block began inside a sub-block; wrap-safe.
    const double offset = static_cast<double>(static_cast<int32_t>(m_block_start - m_host_block_start));
    t.samplePos += offset;
    // 24ths of a quarter note (MIDI clocks) per sample.
    const double q = t.tempo * 24.0 / (static_cast<double>(SampleRate()) * 60.0);
    if (!(std::isfinite(q) && q > 0.0)) return &t;
    const double pos24 = t.ppqPos * 24.0 + q * offset;
    if ((request_flags & vst2::kVstPpqPosValid) && std::isfinite(pos24)) {
        t.ppqPos = pos24 / 24.0;
        if (request_flags & vst2::kVstBarsValid) t.barStartPos = std::floor(t.ppqPos);
        // 0 or negative: the samples since the last MIDI clock.
        int32_t to_next = 0;
        if (ToInt32(std::trunc((std::floor(pos24) - pos24) / q), to_next)) t.samplesToNextClock = to_next;
        t.flags |= vst2::kVstPpqPosValid;
    }
    return &t;
}

void KvAudioMaster::SendMessageToGui(std::string_view text) {
    if (!m_app) return;
    RefreshQueue& queue = m_app->GetRefreshQueue();
    m_app->AppendMessage(text);
    // Kept or dropped, the GUI has something to show: a text or the count.
    if (Refreshable* r = m_app->GetMessageRefreshable()) queue.PushOnce(r);
}

}  // namespace kv
