// The WAV writer's target kinds: a regular file is replaced whole by a
// rename, a FIFO (like a device such as /dev/null) is written in place and
// stays what it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/process_runner.h"
#include "tools/kv_host/wav_io.h"

using namespace kv::tools;
using kv::test::TempDir;

namespace {

// Everything a writer puts into the FIFO, read from an end opened before the
// writer's (so the writer's open does not wait). Gives up after 10 s without
// data, so a writer that never opens the FIFO fails the test instead of
// hanging it.
class FifoReader {
public:
    explicit FifoReader(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
        if (m_fd >= 0) m_thread = std::thread([this] { Run(); });
    }
    ~FifoReader() {
        if (m_thread.joinable()) m_thread.join();
        if (m_fd >= 0) ::close(m_fd);
    }
    bool IsOpen() const { return m_fd >= 0; }
    std::vector<uint8_t> Take() {
        if (m_thread.joinable()) m_thread.join();
        return m_bytes;
    }

private:
    void Run() {
        uint8_t buffer[4096];
        for (;;) {
            pollfd p{m_fd, POLLIN, 0};
            // No hang-up is reported before a writer has come and gone.
            if (::poll(&p, 1, 10000) <= 0) return;
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0) {
                m_bytes.insert(m_bytes.end(), buffer, buffer + n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            return;  // end of file: the writer closed its end
        }
    }

    int m_fd;
    std::thread m_thread;
    std::vector<uint8_t> m_bytes;
};

bool IsFifo(const std::string& path) {
    struct stat s {};
    return ::lstat(path.c_str(), &s) == 0 && S_ISFIFO(s.st_mode);
}

}  // namespace

// More than a pipe holds at once (64 KiB), so the copy must keep up with
// the reader.
TEST(WavWriterTarget, AFifoIsWrittenInPlaceAndStaysAFifo) {
    TempDir dir;
    const std::string fifo = dir.File("out.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    FifoReader reader(fifo);
    ASSERT_TRUE(reader.IsOpen());

    constexpr size_t kFrames = 40000;
    std::vector<float> left(kFrames), right(kFrames);
    for (size_t f = 0; f < kFrames; ++f) {
        left[f] = float(std::sin(0.01 * double(f)));
        right[f] = -left[f];
    }
    const float* channels[] = {left.data(), right.data()};
    {
        WavWriter writer;
        std::string error;
        ASSERT_TRUE(writer.Open(fifo, 48000, 2, WavEncoding::Float32, error)) << error;
        ASSERT_TRUE(writer.Write(channels, kFrames, error)) << error;
        ASSERT_TRUE(writer.Close(error)) << error;
    }
    const std::vector<uint8_t> bytes = reader.Take();
    EXPECT_TRUE(IsFifo(fifo));
    WavData wav;
    std::string error;
    ASSERT_TRUE(ParseWav(bytes, wav, error)) << error << " (" << bytes.size() << " bytes)";
    EXPECT_EQ(wav.sample_rate, 48000u);
    ASSERT_EQ(wav.channels.size(), 2u);
    EXPECT_EQ(wav.channels[0], left);
    EXPECT_EQ(wav.channels[1], right);
}

// An abandoned write leaves the FIFO in place and sends nothing.
TEST(WavWriterTarget, AnAbandonedWriteToAFifoLeavesItAndSendsNothing) {
    TempDir dir;
    const std::string fifo = dir.File("out.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    FifoReader reader(fifo);
    ASSERT_TRUE(reader.IsOpen());
    {
        WavWriter writer;
        std::string error;
        ASSERT_TRUE(writer.Open(fifo, 48000, 1, WavEncoding::Pcm16, error)) << error;
        const float x = 0.25f;
        const float* p = &x;
        ASSERT_TRUE(writer.Write(&p, 1, error)) << error;
    }
    EXPECT_TRUE(reader.Take().empty());
    EXPECT_TRUE(IsFifo(fifo));
}
