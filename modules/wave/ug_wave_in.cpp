/*
 * Plays a WAV file from memory under a gate. Open loads the file and installs ProcessGate, which
 * cuts each block at the gate's edges and hands the pieces to m_playback, either silence or
 * Interpolate. Interpolate steps through m_buffer and calls FillBuffer when it runs low; the end
 * of the data turns m_playback back to silence. A new file name travels through a Request slot to
 * LoadJob, and the result comes back through m_loaded for TakeLoadedFile to swap in between
 * blocks.
 */
#include "modules/wave/ug_wave_in.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <istream>

#include "engine/jobs/engine_files.h"
#include "engine/jobs/engine_jobs.h"
#include "engine/core/kv_audio_master.h"
#include "engine/core/uplug.h"
#include "engine/registry/module_info_list.h"

namespace kv {

ug_wave_in::ug_wave_in()
    : m_playback(&ug_wave_in::ProcessSilence), m_buffer(new float[kBufferFloats]()) {}

// Posted jobs hold raw pointers to this unit and its request slots, so they must end before the
// members go.
ug_wave_in::~ug_wave_in() { FinishJobs(); }

void ug_wave_in::ListInterface(std::vector<InterfaceObject>& pins) { ListPins(pins, true); }

void ug_wave_in::ListPins(std::vector<InterfaceObject>& pins, bool with_mode) {
    pins.emplace_back(nullptr, "Gate", DR_IN, DT_AUDIO, "1", "", 0x1, "Triggers wave file playback", &m_gate);
    pins.emplace_back(nullptr, "Pitch Shift", DR_IN, DT_AUDIO, "5", "100, 0, 10, 0", 0x1,
                      "1 Volt per Octave, 5V = Original Pitch", &m_pitch);
    pins.emplace_back(nullptr, "Left Out", DR_OUT, DT_AUDIO, "", "", 0, "", &m_left);
    pins.emplace_back(nullptr, "Right Out", DR_OUT, DT_AUDIO, "", "", 0, "", &m_right);
    pins.emplace_back(&m_file_name, "File Name", DR_IN, DT_TEXT, "Wavefile", "wav", IOF_FILENAME,
                      "Enter the .WAV filename.  Check the menu 'Audio - Preferences' for the default directory.");
    if (with_mode)
        pins.emplace_back(&m_mode, "Mode", DR_IN, DT_ENUM, "1", "File,Soundcard In", 0,
                          "Selects either live audio or Wave file playback");
}

void ug_wave_in::Open() {
    ug_base::Open();
    m_module_name = GetModuleName();
    m_jobs = m_master ? m_master->Jobs() : nullptr;
    m_table = GetInterpolationTable();
    // The voices of one module open one after another on this thread:
    // the first makes the share, the others join it.
    auto* family = dynamic_cast<ug_wave_in*>(FirstOfCloneChain());
    // Without a first voice of this type, the unit acts as its own family and makes its own share.
    if (!family) family = this;
    if (!family->m_share) family->m_share = std::make_shared<FileShare>();
    m_share = family->m_share;
    // The player lists no "Mode" pin, so its m_mode keeps the initial 0 and it reads files.
    m_file_mode = m_mode == 0;
    m_awaiting_file = false;
    if (m_file_mode) {
        OpenFile();
        // The name tried, so that its state change at the first block
        // neither reads it again nor repeats a refusal.
        if (m_file_name.size() < kMaxNameBytes) std::memcpy(m_tried, m_file_name.c_str(), m_file_name.size() + 1);
        m_playback = &ug_wave_in::ProcessSilence;
        SET_PROCESS(&ug_wave_in::ProcessGate);
    } else {
        SET_PROCESS(&ug_base::ProcessNothing);
    }
}

int ug_wave_in::OpenFile() {
    if (m_file_name == m_last_name && m_wav) return 0;
    // Name and file are cleared before loading, so an empty or refused name leaves the unit with
    // no file rather than the previous one.
    m_last_name.clear();
    m_wav.reset();
    if (m_file_name.empty()) return 0;
    m_wav = LoadShared(m_file_name);
    if (!m_wav) return 1;
    m_channels = m_wav->channels;
    m_last_name = m_file_name;
    return 0;
}

std::unique_ptr<WavFile> ug_wave_in::LoadFile(const std::string& name) {
    const Module_Info_List* database = GetModuleDatabase();
    std::unique_ptr<std::istream> in;
    // Names come from documents: none may climb out of the WAV folder.
    if (database && AcceptableFileName(name, true)) in = database->OpenFileOrEmbedded(name, "wav");
    auto wav = std::make_unique<WavFile>();
    // A name that was not accepted or gave no stream counts as kNotRiff, so it reaches the same
    // refusal message as a bad file.
    const WavRead result = in ? ReadWavFile(*in, *wav) : WavRead::kNotRiff;
    if (result == WavRead::kOk) return wav;
    if (m_master) m_master->SendMessageToGui(m_module_name + " : " + WavRefusalText(result, name));
    return nullptr;
}

// The lock is held during the whole read, so a second voice asking for the same name waits and
// then finds the finished copy. The share keeps a weak reference: once the last voice lets go, the
// file is freed and the next request reads it again. A failed load leaves the share's entry as it
// was.
ug_wave_in::shared_wav ug_wave_in::LoadShared(const std::string& name) {
    if (!m_share) return LoadFile(name);
    const std::lock_guard<std::mutex> hold(m_share->lock);
    if (m_share->name == name)
        if (shared_wav file = m_share->file.lock()) return file;
    shared_wav file = LoadFile(name);
    if (file) {
        m_share->name = name;
        m_share->file = file;
    }
    return file;
}

void ug_wave_in::LoadJob(void* request) {
    auto* r = static_cast<Request*>(request);
    ug_wave_in* self = r->unit;
    auto loaded = std::make_unique<Loaded>();
    loaded->name = r->name;
    // The name has been copied out, so the slot is released before the slow read and can take
    // another request meanwhile.
    r->busy.store(false);
    if (!loaded->name.empty()) loaded->wav = self->LoadShared(loaded->name);
    // A result the unit has not taken yet is replaced by this newer one.
    delete self->m_loaded.exchange(loaded.release());
}

void ug_wave_in::FreeJob(void* loaded) { delete static_cast<Loaded*>(loaded); }

void ug_wave_in::TakeLoadedFile() {
    // The old file goes back to the job thread: only with a free slot.
    if (!m_loaded.load(std::memory_order_relaxed) || !m_jobs || !m_jobs->HasRoom()) return;
    Loaded* loaded = m_loaded.exchange(nullptr);
    if (!loaded) return;
    // The swaps put the old file and name into the result, which FreeJob then deletes on the job
    // thread. Assigning instead could free the old file here, on the audio thread.
    std::swap(m_wav, loaded->wav);
    std::swap(m_last_name, loaded->name);
    m_awaiting_file = false;
    m_jobs->Post(&ug_wave_in::FreeJob, loaded);
    m_playback = &ug_wave_in::ProcessSilence;
    if (m_wav) {
        m_channels = m_wav->channels;
        SET_PROCESS(&ug_wave_in::ProcessGate);
    } else if (!m_last_name.empty()) {
        SET_PROCESS(&ug_wave_in::ProcessSilence);  // refused: the gate is not watched
    }
}

// The wait must come before the delete: a job still running could store a result afterwards, and
// nobody would free it.
void ug_wave_in::FinishJobs() {
    if (m_jobs) m_jobs->WaitForPosted();
    delete m_loaded.exchange(nullptr);
}

void ug_wave_in::Close() {
    FinishJobs();
    ug_base::Close();
}

void ug_wave_in::InputStateChanged(uint32_t /*time*/, plug_connection* connection, state_type state) {
    const UPlug* target = connection->m_target;
    if (target == GetPlug(PN_GATE)) {
        // A state above 1 keeps ProcessGate scanning block after block. Any other becomes 1, which
        // scans one block for a last edge and then drops to 0, where the gate is no longer read.
        m_gate_watch = state > 1 ? int(state) : 1;
    } else if (target == GetPlug(PN_PITCH)) {
        if (m_wav) {
            m_pitch_state = state;
            // A held pitch takes effect here and in StartPlayback; Interpolate recomputes the
            // increment per sample only while the state is ST_RUN.
            m_increment = CalcIncrement(GetPlug(PN_PITCH)->GetCurrentValue(), SampleRate(), m_wav->sample_rate,
                                        m_increment);
        }
    } else if (target == GetPlug(PN_FILE_NAME)) {
        // Files are read off the audio thread: the job thread reads the
        // new name; the unit is silent until it takes the result.
        if (m_file_mode && m_file_name != m_tried && m_jobs && m_jobs->HasRoom() &&
            m_file_name.size() < kMaxNameBytes) {
            Request* request = nullptr;
            for (Request& r : m_requests)
                if (!r.busy.load()) request = &r;
            if (request) {
                m_playback = &ug_wave_in::ProcessSilence;
                // After a refused file the unit runs ProcessSilence directly. ProcessGate has to
                // be back, since it is what calls TakeLoadedFile.
                SET_PROCESS(&ug_wave_in::ProcessGate);
                std::memcpy(m_tried, m_file_name.c_str(), m_file_name.size() + 1);
                // The job works from this copy, not from m_file_name. It is written before busy is
                // set and the job posted, and LoadJob clears busy once it has read it.
                std::memcpy(request->name, m_file_name.c_str(), m_file_name.size() + 1);
                request->unit = this;
                request->busy.store(true);
                m_awaiting_file = true;  // until it comes, a gate rise starts nothing
                m_jobs->Post(&ug_wave_in::LoadJob, request);
            }
        }
    } else if (target == GetPlug(PN_MODE)) {
        // Changes within the first samples pass without a message, and clones stay quiet so that
        // the voices do not repeat it.
        if (m_clock > 5 && !(m_flags & UGF_CLONE)) Message("For change to take effect, Restart sound");
    }
}

// At p = 0.5, engine 48000 and file 44100, the ratio is 1, the step 349.53 is cut to 349, and 349
// x 44100 = 15390900, about 0.917 of a frame per output sample. At p = 0.6, one volt higher, the
// step is 699 and the increment 30825900. An engine rate that is zero, negative or NaN also
// returns previous.
int32_t ug_wave_in::CalcIncrement(float p, float engine_rate, uint32_t file_rate, int32_t previous) {
    if (std::isnan(p) || !(engine_rate > 0.0f)) return previous;
    const double ratio = std::pow(2.0, (double(p) - 0.5) * 120.0 * (1.0 / 12.0));
    const double step = ratio / double(engine_rate) * 16777216.0;
    // The negated test also catches an infinite or NaN step, whose conversion to an integer would
    // be undefined.
    if (!(step < double(kMaxIncrement))) return static_cast<int32_t>(kMaxIncrement - 1);
    // The step is below 2^31 and the file rate below 2^32, so the product fits in 63 bits.
    const int64_t increment = static_cast<int64_t>(step) * int64_t(file_rate);
    return static_cast<int32_t>(increment < kMaxIncrement ? increment : kMaxIncrement - 1);
}

// Renders the block in pieces so that a gate edge acts on its exact sample. With start 0, count 64
// and a rise at sample 20, samples 0 to 19 come from the old m_playback, StartPlayback runs at
// clock + 20, and samples 20 to 63 come from the new one. A fall also splits the block but leaves
// m_playback alone; the gate then matters through FillBuffer's loop test.
void ug_wave_in::ProcessGate(int start, int count) {
    TakeLoadedFile();
    if (m_gate_watch == 0) {
        (this->*m_playback)(start, count);
        return;
    }
    const uint32_t clock = m_clock;
    int from = start;
    const int end = start + count;
    for (int i = start; i < end; ++i) {
        const bool high = m_gate[i] > 0.0f;  // NaN is low
        if (high == m_gate_level) continue;
        if (i > from) {
            // Interpolate stamps its stop events as m_clock plus the offset within its piece, so
            // m_clock must stand at the piece's first sample. It is put back after the last piece.
            m_clock = clock + uint32_t(from - start);
            (this->*m_playback)(from, i - from);
        }
        m_gate_level = high;
        from = i;
        m_clock = clock + uint32_t(i - start);
        if (high) StartPlayback(m_clock);
    }
    m_clock = clock + uint32_t(from - start);
    (this->*m_playback)(from, end - from);
    m_clock = clock;
    if (m_gate_watch == 1) m_gate_watch = 0;
}

// Restarts from the first byte even when the file is already playing. Does nothing without a file
// or while a requested one is still on its way.
void ug_wave_in::StartPlayback(uint32_t time) {
    if (!m_wav || m_awaiting_file) return;
    m_playback = m_channels == 1 ? &ug_wave_in::Interpolate<1> : &ug_wave_in::Interpolate<2>;
    m_accumulator = 0;
    m_read_pos = 0;
    // FillBuffer moves the buffer's tail to the front as history. Zeros there keep the end of an
    // earlier playback out of the first taps.
    std::memset(m_buffer.get() + kBufferFloats - 16, 0, 16 * sizeof(float));
    FillBuffer(true);  // the gate has just risen
    // Set after FillBuffer, which subtracts a load from m_read_ptr. The first file frame lies just
    // behind the eight history frames.
    m_read_ptr = 8 * m_channels;
    // The interpolator reads four frames past the current one, so a refill is due once those would
    // leave the buffer.
    m_refill_at = kBufferFloats - 4 * m_channels;
    GetPlug(PN_LEFT_OUT)->TransmitState(time, ST_RUN);
    GetPlug(PN_RIGHT_OUT)->TransmitState(time, ST_RUN);
    m_increment = CalcIncrement(GetPlug(PN_PITCH)->GetCurrentValue(), SampleRate(), m_wav->sample_rate, m_increment);
}

bool ug_wave_in::FillBuffer(bool gate_high) {
    const int64_t length = static_cast<int64_t>(m_wav->data.size());
    // The last load is padded with zeros, so the end is noticed at the refill after it, once that
    // load has been played.
    if (m_read_pos >= length) {
        m_playback = &ug_wave_in::ProcessSilence;
        return true;
    }
    float* buffer = m_buffer.get();
    const int history = 8 * m_channels;
    std::memmove(buffer, buffer + kBufferFloats - history, size_t(history) * sizeof(float));
    const int n = kBufferFloats - history;
    const int64_t bytes_per_sample = m_wav->BytesPerSample();
    uint8_t* raw = reinterpret_cast<uint8_t*>(buffer + history);
    const uint8_t* data = m_wav->data.data();
    const int64_t wanted = n * bytes_per_sample;
    int64_t got = 0;
    const int64_t loop_start = m_wav->loop_start;
    const int64_t loop_end = m_wav->loop_end;
    // The loop bounds are byte offsets, with loop_end exclusive. With a loop from 1000 to 3000 and
    // 8176 bytes wanted from position 0, the pieces are 3000, 2000, 2000 and 1176 bytes, leaving
    // m_read_pos at 2176. The gate is looked at only during a refill, so repeats already in the
    // buffer still play after it falls.
    if (loop_end < length && loop_start < loop_end && m_read_pos < loop_end && gate_high) {
        while (got < wanted) {
            const int64_t piece = std::min(wanted - got, loop_end - m_read_pos);
            std::memcpy(raw + got, data + m_read_pos, size_t(piece));
            got += piece;
            m_read_pos += piece;
            if (m_read_pos >= loop_end) m_read_pos = loop_start;
        }
    } else {
        got = std::min(wanted, length - m_read_pos);
        std::memcpy(raw, data + m_read_pos, size_t(got));
        m_read_pos += got;
    }
    const int samples = static_cast<int>(got / bytes_per_sample);
    // In place, last first: the stored samples are no wider than floats.
    float* out = buffer + history;
    // Widths other than 8 and 16 are not converted: the copied bytes are used as floats as they
    // stand.
    if (m_wav->bits == 8) {
        for (int i = samples - 1; i >= 0; --i) out[i] = (float(raw[i]) - 128.0f) * (1.0f / 256.0f);
    } else if (m_wav->bits == 16) {
        for (int i = samples - 1; i >= 0; --i) {
            int16_t x;
            std::memcpy(&x, raw + 2 * i, 2);
            out[i] = float(x) * (1.0f / 32768.0f);
        }
    }
    // Keeps the pointer on the same frame after the move. In mono n is 4088, so 4092 becomes 4,
    // which still has three frames before it for the taps.
    m_read_ptr -= n;
    std::fill(out + samples, buffer + kBufferFloats, 0.0f);
    return false;
}

// Advances the position first and then computes the output, so a refill always comes before the
// taps are read.
template <int Channels>
void ug_wave_in::Interpolate(int start, int count) {
    const float* pitch = m_pitch;
    const float rate = SampleRate();
    const uint32_t file_rate = m_wav->sample_rate;
    const float* buffer = m_buffer.get();
    for (int j = start; j < start + count; ++j) {
        if (m_pitch_state == ST_RUN) m_increment = CalcIncrement(pitch[j], rate, file_rate, m_increment);
        // The top 8 bits are whole frames, the low 24 the fraction. A fraction of 0.75 plus an
        // increment of 1.5 gives 2.25: two frames on, with 0.25 left in the accumulator.
        const uint32_t acc = uint32_t(m_accumulator) + uint32_t(m_increment);
        m_read_ptr += int(acc >> 24) * Channels;
        m_accumulator = int32_t(acc & 0xFFFFFF);
        // A large step may pass more than one load.
        while (m_read_ptr >= m_refill_at) {
            if (FillBuffer(m_gate[j] > 0.0f)) {
                const uint32_t time = m_clock + uint32_t(j - start);
                GetPlug(PN_LEFT_OUT)->TransmitState(time, ST_STOP);
                GetPlug(PN_RIGHT_OUT)->TransmitState(time, ST_STOP);
                for (int k = j; k < start + count; ++k) m_left[k] = m_right[k] = 0.0f;
                return;
            }
        }
        const uint32_t f = uint32_t(m_accumulator);
        // The top 5 fraction bits choose one of 32 rows of 8 taps and the other 19 bits blend it
        // with the next row. A fraction of 0.25 gives row 8 with r = 0. From row 31 the blend
        // reads row 32, so the table needs 33 rows.
        const float* t0 = m_table + ((f >> 19) << 3);
        const float* t1 = t0 + 8;
        const float r = float(f & 0x7FFFF);
        // The taps cover three frames before the current one, the frame itself and four after it.
        const float* frame = buffer + m_read_ptr - 3 * Channels;
        for (int c = 0; c < Channels; ++c) {
            float s0 = 0.0f;
            float s1 = 0.0f;
            for (int t = 0; t < 8; ++t) {
                const float x = frame[t * Channels + c];
                s0 += t0[t] * x;
                s1 += t1[t] * x;
            }
            // The two weights add up to 2^19; dividing by 2^20 is what halves the level.
            const float value = (s0 * (524288.0f - r) + s1 * r) * (1.0f / 1048576.0f);
            if (c == 0) {
                m_left[j] = value;
                if (Channels == 1) m_right[j] = value;
            } else {
                m_right[j] = value;
            }
        }
    }
}

template void ug_wave_in::Interpolate<1>(int, int);
template void ug_wave_in::Interpolate<2>(int, int);

void ug_wave_in::ProcessSilence(int start, int count) {
    for (int j = start; j < start + count; ++j) m_left[j] = m_right[j] = 0.0f;
}

}  // namespace kv
