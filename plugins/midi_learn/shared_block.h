#pragma once
// A named block of POSIX shared memory (shm_open + mmap) that instances of
// one user share, in this process and in others, with the lifetime a
// page-file section has: the block lives while any instance has it open,
// and when the last one closes it the name goes too, so the next opener
// starts afresh.
//
// How the instances agree, through open-file-description locks on the
// object (each open has a lock of its own, also within one process):
// - Every attached instance holds a shared lock until it closes.
// - The opener that gets an exclusive lock is alone with the object: it
//   sizes it (when new) and fills it before anyone else can attach, then
//   turns its lock into a shared one. This is normally the instance whose
//   O_EXCL create made the object; openers wait until it is sized and filled.
// - A closer that can turn its shared lock into an exclusive one is the last
//   and removes the name.
// - After taking its lock, an opener checks that the name still leads to
//   the object it opened; if a last closer removed it meanwhile, it starts over.
// An object not owned by this user, open to anyone else (mode other than
// 0600) or of another size is refused.
//
// Opening and closing may sleep briefly while another instance initialises
// the block; they make system calls and are not for steady-state audio work.
#include <cstddef>
#include <string>

namespace midi_learn {

class SharedBlock {
public:
    // Fills a block that no one else can see yet. `block` is zeroed.
    using Initialiser = void (*)(void* block, void* context);

    SharedBlock() = default;
    ~SharedBlock();
    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;

    // Attaches to the block `name` (a POSIX shared-memory name: one leading
    // '/', no other) of `size` bytes, first closing any block held. When
    // this instance is the block's first, `initialise` fills it. False when
    // the block cannot be had; nothing is held then.
    bool Open(const std::string& name, size_t size, Initialiser initialise, void* context);
    void Close();

    void* Data() const { return m_data; }
    bool IsOpen() const { return m_data != nullptr; }
    // Whether the last Open filled the block (this instance was its first).
    bool Initialised() const { return m_initialised; }

private:
    enum class Step { Done, Retry, Fail };
    Step Attach(int fd, const std::string& name, size_t size, Initialiser initialise, void* context);
    bool Map(int fd, size_t size);

    std::string m_name;
    int m_fd = -1;
    void* m_data = nullptr;
    size_t m_size = 0;
    bool m_initialised = false;
};

}  // namespace midi_learn
