#pragma once
// Files that units write while the sound runs (MIDI and WAV recorders).
// The audio thread never touches a file: it copies bytes into the file's
// staging block, and full blocks go through a preallocated queue to the
// engine's file thread, which writes them in order. Opening, the first
// bytes (placeholder headers) and the final header happen on the set-up
// thread, where the engine opens and closes its units.
//
// File names come from documents, so they are checked before they become
// paths (AcceptableFileName), and a recording never follows a symbolic link
// nor replaces a file that is not of its own kind (CreateRecording).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kv {

// Whether a file name taken from a document may be used: not empty, no
// ".." component (it would leave the folder that a relative name lands
// in), and, unless allow_absolute, neither an absolute path ('/' or '\'
// first) nor a Windows drive ("C:"). '\' counts as a separator.
bool AcceptableFileName(std::string_view name, bool allow_absolute);

class EngineFileThread;

// An output file written through the engine's file thread. One thread at a
// time uses it: the set-up thread opens and closes it, the audio thread
// writes between.
class EngineFile {
public:
    // The bytes a file stages before they go to the file thread as one block.
    static constexpr size_t kBlockBytes = 4096;

    EngineFile() = default;
    EngineFile(const EngineFile&) = delete;
    EngineFile& operator=(const EngineFile&) = delete;
    // Waits for its queued blocks and closes the file.
    ~EngineFile();

    // Set-up thread: opens path for writing straight into it (created, or
    // truncated when it is a file); the path stays for messages whether it
    // opened or not. Blocks go to thread, which must outlive the file's
    // writes. For what the caller made or checked itself; a recording whose
    // name comes from a document goes through CreateRecording.
    bool Create(const std::string& path, EngineFileThread* thread);
    // Set-up thread: a recording for path, which is written to a temporary
    // file beside it and takes the path's place only when Close finds it
    // complete (a recording that fails leaves what was there whole). Refused,
    // with the reason in Refusal(), when the name is a symbolic link, when
    // something that is not a regular file is there, when the file there
    // does not start with `magic` (a recording replaces only a file of its
    // own kind; '?' in magic matches any byte), or when a folder on the way
    // is a symbolic link that leads outside `own_folders`.
    bool CreateRecording(const std::string& path, EngineFileThread* thread, std::string_view magic,
                         const std::vector<std::string>& own_folders);
    // Set-up thread: keeps a path that was refused without opening it, and
    // why ("" when it merely failed to open).
    void SetPath(std::string path, std::string refusal = {}) {
        m_path = std::move(path);
        m_refusal = std::move(refusal);
    }
    bool IsOpen() const { return m_fd >= 0; }
    const std::string& Path() const { return m_path; }
    // Why the last CreateRecording refused the name ("PATH: not recorded:
    // REASON"); "" when it did not.
    const std::string& Refusal() const { return m_refusal; }

    // Set-up thread, before any Write: writes straight to the file.
    bool WriteNow(const void* data, size_t size);
    // Audio thread: stages bytes; each full block goes to the file thread.
    // False once any write of this file failed (a full queue counts as a
    // failure): from then on nothing more is written.
    bool Write(const void* data, size_t size);
    // Audio thread: hands the staged bytes to the file thread now.
    bool Flush();
    // Set-up thread: flushes, waits until the file thread wrote every
    // block, then writes bytes at offset. False when this or any earlier
    // write failed.
    bool FinishAt(uint64_t offset, const void* data, size_t size);
    // Set-up thread: waits for the queued blocks and closes; the path stays.
    // A recording then takes the path's place, unless a write failed or the
    // name became something a recording may not replace: its temporary file
    // is then removed and the file counts as failed.
    void Close();

    bool Failed() const { return m_failed.load(); }
    // True exactly once, for the first failure: the unit reports it then,
    // and writing has stopped.
    bool TakeFailureToReport() { return Failed() && !m_failure_reported.exchange(true); }

private:
    friend class EngineFileThread;
    void WaitForBlocks();
    void Fail() { m_failed.store(true); }

    int m_fd = -1;
    std::string m_path;
    std::string m_refusal;
    // A recording's temporary file and the start an existing file must have
    // for the recording to replace it.
    std::string m_temp_path;
    std::string m_magic;
    EngineFileThread* m_thread = nullptr;
    std::unique_ptr<uint8_t[]> m_staging;
    size_t m_staged = 0;
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_failure_reported{false};
};

// The engine's file thread: takes blocks from a fixed ring (one producer
// at a time) and writes each to its file. It touches no unit or document.
class EngineFileThread {
public:
    static constexpr uint32_t kSlots = 64;

    // Allocates the ring and starts the thread.
    EngineFileThread();
    // Writes what is queued, then joins the thread.
    ~EngineFileThread();
    EngineFileThread(const EngineFileThread&) = delete;
    EngineFileThread& operator=(const EngineFileThread&) = delete;

    // Producer: copies a block for the file; false when the ring is full.
    // Never allocates or waits.
    bool Post(EngineFile* file, const uint8_t* data, size_t size);
    // Any thread but the file thread: returns once every block posted
    // before the call is written (the thread never touches a file after
    // that, so the file may go).
    void WaitForPosted();

private:
    struct Slot {
        EngineFile* file = nullptr;
        size_t size = 0;
        uint8_t bytes[EngineFile::kBlockBytes];
    };
    void Run();

    std::unique_ptr<Slot[]> m_slots;
    std::atomic<uint32_t> m_posted{0};    // blocks published by the producer
    std::atomic<uint32_t> m_written{0};   // blocks the thread has finished
    std::atomic<uint32_t> m_signal{0};    // bumped on each post and at the end
    std::atomic<bool> m_quit{false};
    std::thread m_thread;
};

}  // namespace kv
