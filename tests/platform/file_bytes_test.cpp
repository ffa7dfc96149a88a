// Whole-file reads and writes through a temporary file, as the MIDI file
// reader, the WAV reader and writer and kv_host's chunk files use them, and
// the byte-order loads of the file formats.
#include "platform/files/file_bytes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/byte_order.h"
#include "tests/tools/temp_files.h"

namespace kv::platform {
namespace {

namespace fs = std::filesystem;

using test::TempDir;

// Names in the folder, so a test can see that no temporary file stayed.
std::vector<std::string> Names(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.Path())) names.push_back(e.path().filename().string());
    return names;
}

TEST(FileBytes, ReadsWholeFilesAndRefusesWhatItCannotUse) {
    TempDir dir;
    const std::vector<std::uint8_t> ten = {0, 1, 2, 0xFF, 0x80, 10, 13, 26, 0, 9};
    test::WriteBytes(dir.File("ten"), ten);
    test::WriteBytes(dir.File("empty"), {});
    fs::create_directory(dir.File("folder"));
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::size_t max_bytes;
        bool ok;
        std::vector<std::uint8_t> bytes;  // when ok
        std::string error;                // when not
    };
    const Case cases[] = {
        {dir.File("ten"), 10, true, ten, ""},
        {dir.File("empty"), 0, true, {}, ""},
        {dir.File("ten"), 9, false, {}, dir.File("ten") + ": too large for a test file"},
        {dir.File("missing"), 100, false, {}, dir.File("missing") + ": cannot open: No such file or directory"},
        // A folder's stream reports a size in the exabytes on some file
        // systems: it must not get as far as allocating it.
        {dir.File("folder"), SIZE_MAX, false, {}, dir.File("folder") + ": not a regular file"},
        // Opening a FIFO would wait for a writer that never comes.
        {dir.File("fifo"), 100, false, {}, dir.File("fifo") + ": not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<std::uint8_t> bytes = {7, 7, 7};
        std::string error;
        EXPECT_EQ(ReadFileBytes(c.path, c.max_bytes, "test file", bytes, error), c.ok);
        if (c.ok) {
            EXPECT_EQ(bytes, c.bytes);
        } else {
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(bytes, (std::vector<std::uint8_t>{7, 7, 7})) << "a refused file changed the bytes";
        }
    }
}

// The plug-in's data file answers "not there" and "there but unreadable"
// differently, so the status must tell a refusal before opening apart from
// a size refusal and a read.
TEST(FileBytes, StatusTellsWhyAFileWasNotRead) {
    TempDir dir;
    test::WriteBytes(dir.File("ten"), std::vector<std::uint8_t>(10, 1));
    fs::create_directory(dir.File("folder"));
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    const struct {
        std::string name;
        std::size_t max_bytes;
        FileRead status;
    } cases[] = {
        {"ten", 10, FileRead::Read},
        {"ten", 9, FileRead::TooLarge},
        {"missing", 100, FileRead::Unavailable},
        {"folder", SIZE_MAX, FileRead::Unavailable},
        {"fifo", 100, FileRead::Unavailable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes;
        std::string error;
        EXPECT_EQ(ReadFileBytesStatus(dir.File(c.name), c.max_bytes, "test file", bytes, error), c.status);
    }
}

// The temporary file sits beside the target, private until it is renamed
// into place with the permissions a new file would have.
TEST(FileBytes, TempFileIsRenamedIntoPlaceWithNewFilePermissions) {
    TempDir dir;
    const std::string target = dir.File("out.bin");
    test::WriteBytes(target, {1, 2, 3});  // an older file of the name is replaced
    const mode_t old_mask = ::umask(027);

    std::string temp, error;
    const int fd = CreateTempBeside(target, temp, error);
    ASSERT_GE(fd, 0) << error;
    EXPECT_EQ(fs::path(temp).parent_path(), fs::path(target).parent_path());
    EXPECT_EQ(fs::status(temp).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(::write(fd, "new", 3), 3);
    ASSERT_EQ(::close(fd), 0);
    EXPECT_TRUE(RenameIntoPlace(temp, target, error)) << error;
    ::umask(old_mask);

    EXPECT_EQ(Names(dir), std::vector<std::string>{"out.bin"});
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(ReadFileBytes(target, 100, "test file", bytes, error)) << error;
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'n', 'e', 'w'}));
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(FileBytes, FailedCreateOrRenameLeavesNothingBehind) {
    TempDir dir;
    std::string temp = "unchanged", error;
    EXPECT_EQ(CreateTempBeside(dir.File("no/such/folder/out.bin"), temp, error), -1);
    EXPECT_EQ(error, dir.File("no/such/folder/out.bin") + ": cannot create: No such file or directory");
    EXPECT_EQ(temp, "unchanged");

    // A folder that is not empty cannot be replaced by a file.
    const std::string target = dir.File("taken");
    fs::create_directories(target + "/inside");
    const int fd = CreateTempBeside(target, temp, error);
    ASSERT_GE(fd, 0) << error;
    ASSERT_EQ(::close(fd), 0);
    EXPECT_FALSE(RenameIntoPlace(temp, target, error));
    EXPECT_EQ(error.rfind(target + ": cannot rename into place: ", 0), 0u) << error;
    EXPECT_EQ(Names(dir), std::vector<std::string>{"taken"}) << "the temporary file was left behind";
    EXPECT_TRUE(fs::is_directory(target + "/inside"));
}

// Bytes with the top bit set catch a load that sign-extends.
TEST(ByteOrder, LoadsBothOrdersWithoutSignExtension) {
    const std::uint8_t b[8] = {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8};
    EXPECT_EQ(LoadLe16(b), 0x9281u);
    EXPECT_EQ(LoadLe32(b), 0xB4A39281u);
    EXPECT_EQ(LoadLe64(b), 0xF8E7D6C5B4A39281ull);
    EXPECT_EQ(LoadBe16(b), 0x8192u);
    EXPECT_EQ(LoadBe32(b), 0x8192A3B4u);
    EXPECT_EQ(LoadLe32(b + 1), 0xC5B4A392u) << "unaligned";
    EXPECT_EQ(LoadBe32(b + 3), 0xB4C5D6E7u) << "unaligned";
}

}  // namespace
}  // namespace kv::platform
