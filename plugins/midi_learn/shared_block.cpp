#include "plugins/midi_learn/shared_block.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace midi_learn {

namespace {

// Waiting for another instance to initialise: 1 ms steps, 2 s at most.
constexpr int kMaxAttempts = 2000;

bool LockWhole(int fd, short type) {
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool Busy(int error) { return error == EAGAIN || error == EACCES; }

// The name still leads to the object open on fd.
bool StillLinked(int fd, const std::string& name) {
    const int other = shm_open(name.c_str(), O_RDONLY, 0);
    if (other < 0)
        return false;
    struct stat a, b;
    const bool same = fstat(fd, &a) == 0 && fstat(other, &b) == 0 && a.st_dev == b.st_dev &&
                      a.st_ino == b.st_ino;
    close(other);
    return same;
}

// Only a regular object of this user that no one else may open.
bool Trusted(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 0077) == 0;
}

void SleepBriefly() {
    const struct timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
}

}  // namespace

SharedBlock::~SharedBlock() { Close(); }

bool SharedBlock::Open(const std::string& name, size_t size, Initialiser initialise, void* context) {
    Close();
    if (name.size() < 2 || name[0] != '/' || name.find('/', 1) != std::string::npos || size == 0)
        return false;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            // Whatever the umask, the creator can reopen its object by name.
            fchmod(fd, 0600);
        } else {
            if (errno != EEXIST)
                return false;
            fd = shm_open(name.c_str(), O_RDWR, 0);
            if (fd < 0) {
                if (errno == ENOENT)
                    continue;  // its last user removed it meanwhile
                return false;
            }
        }
        const Step step = Attach(fd, name, size, initialise, context);
        if (step == Step::Done)
            return true;
        close(fd);
        if (step == Step::Fail)
            return false;
        SleepBriefly();
    }
    return false;
}

SharedBlock::Step SharedBlock::Attach(int fd, const std::string& name, size_t size, Initialiser initialise,
                                      void* context) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !Trusted(st))
        return Step::Fail;

    if (LockWhole(fd, F_WRLCK)) {
        // Alone with the object: a new one (size 0) or one its users left
        // without removing it. Either way it starts afresh.
        if (!StillLinked(fd, name))
            return Step::Retry;
        if (fstat(fd, &st) != 0 || (st.st_size != 0 && static_cast<size_t>(st.st_size) != size))
            return Step::Fail;
        if (st.st_size == 0 && ftruncate(fd, static_cast<off_t>(size)) != 0)
            return Step::Fail;
        if (!Map(fd, size))
            return Step::Fail;
        std::memset(m_data, 0, size);
        if (initialise)
            initialise(m_data, context);
        // Turning the lock into a shared one lets the waiting openers in.
        if (!LockWhole(fd, F_RDLCK)) {
            munmap(m_data, size);
            m_data = nullptr;
            return Step::Fail;
        }
        m_initialised = true;
    } else {
        if (!Busy(errno))
            return Step::Fail;  // no lock support
        if (!LockWhole(fd, F_RDLCK))
            return Busy(errno) ? Step::Retry : Step::Fail;  // being initialised
        if (fstat(fd, &st) != 0)
            return Step::Fail;
        if (st.st_size == 0 || !StillLinked(fd, name))
            return Step::Retry;  // its creator has not taken its lock yet, or it was removed
        if (static_cast<size_t>(st.st_size) != size || !Map(fd, size))
            return Step::Fail;
        m_initialised = false;
    }
    m_fd = fd;
    m_name = name;
    m_size = size;
    return Step::Done;
}

bool SharedBlock::Map(int fd, size_t size) {
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED)
        return false;
    m_data = data;
    return true;
}

void SharedBlock::Close() {
    if (m_data)
        munmap(m_data, m_size);
    m_data = nullptr;
    if (m_fd >= 0) {
        // The last user removes the name; others keep the block alive.
        if (LockWhole(m_fd, F_WRLCK) && StillLinked(m_fd, m_name))
            shm_unlink(m_name.c_str());
        close(m_fd);
    }
    m_fd = -1;
    m_size = 0;
    m_initialised = false;
}

}  // namespace midi_learn
