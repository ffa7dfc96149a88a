// The MIDI-learn pair's controller map: its names, its folder, the map
// file's text both ways, and the shared block's lifetime and trust rules.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "plugins/midi_learn/controller_map.h"

using namespace midi_learn;

namespace {

// Checks the naming, text and sharing rules against exact values, from plain strings up to real
// system objects. The name and text tests work on literals alone, the file tests run in a fresh
// folder under /tmp, and the block tests open POSIX shared memory under names made by this helper.
// The process id in those names keeps two test processes running at once from joining each other's
// block. FormatMapText and ParseMapText are compared on strings first, and SaveMapFile and
// LoadMapFile then take the same tables through the disk.
std::string UniqueName(const char* what) {
    return std::string("kvtest-") + what + "-" + std::to_string(getpid());
}

TEST(ControllerMapNames, MapNameKeeps125CharactersOfTheIdAndTwoDigits) {
    EXPECT_EQ(MapName("studio1", 3), "studio103");
    EXPECT_EQ(MapName("studio1", 4), "studio104");
    EXPECT_EQ(MapName("", 0), "00");
    EXPECT_EQ(MapName("x", 99), "x99");
    const std::string id(200, 'k');
    // The id is cut but the two digits are not: 200 characters go in and 127 come out, so maps
    // that differ only in their number stay apart even for long ids.
    EXPECT_EQ(MapName(id, 3), std::string(125, 'k') + "03");
}

TEST(ControllerMapNames, SafeNameEncodesEveryCharacterThatCouldShapeAPath) {
    // Dots, slashes, backslashes, percent signs and control bytes become a percent sign and two
    // upper-case hex digits, while a space and the byte E9 pass unchanged.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"studio103", "studio103"},
        {"../x00", "%2E%2E%2Fx00"},
        {"a\\b00", "a%5Cb00"},
        {"50%00", "50%2500"},
        {std::string("t\x01\n\x7F", 4), "t%01%0A%7F"},
        {"caf\xE9", "caf\xE9"},
        {" 00", " 00"},
    };
    for (const auto& [name, safe] : cases)
        EXPECT_EQ(SafeName(name), safe) << name;
    // Injective: texts that look alike after encoding stay apart.
    std::set<std::string> seen;
    // This holds only because the percent sign is encoded too: "a.b" becomes "a%2Eb", while the
    // literal "a%2Eb" becomes "a%252Eb". A repeated result makes insert report false.
    for (const char* name : {"a.b", "a%2Eb", "a%252Eb", "a/b", "a%2Fb", "a\\b", "a%5Cb"})
        EXPECT_TRUE(seen.insert(SafeName(name)).second) << name;
}

TEST(ControllerMapNames, SharedObjectNameIsOneUsersAndAlwaysAValidName) {
    // With three characters for each slash or dot, 125 of them would take 375, more than the 255
    // that NAME_MAX allows on Linux. These inputs therefore need a shorter form that is still
    // distinct.
    const std::vector<std::string> names = {"studio103", "../../etc/x03", std::string(125, '/') + "00",
                                            std::string(125, '.') + "01", std::string(125, 'a') + "02"};
    std::set<std::string> seen;
    for (const std::string& name : names) {
        const std::string object = SharedObjectName(name, 1234);
        EXPECT_EQ(object.rfind("/kvcc-1234-", 0), 0u) << object;
        // The search starts at 1 because the leading slash is required and a second one is not
        // allowed. The length check below leaves out that same first character.
        EXPECT_EQ(object.find('/', 1), std::string::npos) << object;
        EXPECT_LE(object.size() - 1, static_cast<size_t>(NAME_MAX)) << object;
        EXPECT_TRUE(seen.insert(object).second) << object;
    }
    EXPECT_EQ(SharedObjectName("studio103", 1234), "/kvcc-1234-pstudio103");
    EXPECT_NE(SharedObjectName("studio103", 1234), SharedObjectName("studio103", 1235));
}

TEST(ControllerMapNames, MapFolderComesFromTheResolvedPathAndNeverClimbs) {
    struct Case {
        const char* resolved;
        const char* id;
        bool usable;
        const char* folder;
    };
    // The id is cut from the end of the resolved path, so "../../escape" goes away whole and
    // leaves "/home/u/patches". Where the path does not end in the id, as with "name.txt", the
    // last component is dropped instead. A ".." that remains after the cut, as in
    // "/home/u/../root", makes the folder unusable.
    const std::vector<Case> cases = {
        {"/home/u/patches/studio1", "studio1", true, "/home/u/patches"},
        {"/home/u/patches/ ", " ", true, "/home/u/patches"},
        {"C:\\patches\\studio1", "studio1", true, "C:\\patches"},
        {"/home/u/patches/../../escape", "../../escape", true, "/home/u/patches"},
        {"/home/u/patches/a/b", "a/b", true, "/home/u/patches"},
        {"/home/u/other/name.txt", "studio1", true, "/home/u/other"},
        {"nofolder", "studio1", true, "nofolder"},
        {"", "studio1", false, ""},
        {"/home/u/../root/x", "x", false, ""},
        {"/home/../y", "y", false, ""},
    };
    for (const Case& c : cases) {
        // A marker value, so an accepted path that leaves the folder unwritten fails the
        // comparison below.
        std::string folder = "unchanged";
        EXPECT_EQ(MapFolder(c.resolved, c.id, &folder), c.usable) << c.resolved;
        if (c.usable) {
            EXPECT_EQ(folder, c.folder) << c.resolved;
        }
    }
    // The encoded name is a single path component, so an id that climbs still lands inside the
    // given folder.
    EXPECT_EQ(MapFilePath("/p", "../x00"), "/p/%2E%2E%2Fx00/MIDIControllers.txt");
}

TEST(ControllerMapFile, WrittenTextIs128PaddedCrLfLines) {
    ControllerTable table = IdentityTable();
    table[7] = 74;
    table[9] = 0;     // not assigned: written as the identity
    table[10] = 300;  // never a controller: written as the identity
    const std::string text = FormatMapText(table);
    // A line is two numbers padded to three places, a comma and CR LF, 9 bytes in all; 128 lines
    // make 1152 bytes and line n starts at n * 9. The test must stop here on a shorter text, since
    // substr throws when it starts past the end.
    ASSERT_EQ(text.size(), kMapFileBytes);
    EXPECT_EQ(text.substr(0, 18), "  0,  0\r\n  1,  1\r\n");
    EXPECT_EQ(text.substr(7 * 9, 9), "  7, 74\r\n");
    EXPECT_EQ(text.substr(9 * 9, 18), "  9,  9\r\n 10, 10\r\n");
    EXPECT_EQ(text.substr(127 * 9), "127,127\r\n");
    EXPECT_EQ(ParseMapText(text)[7], 74);
}

TEST(ControllerMapFile, ReadingTakesTheValueAfterTheCommaLineByLine) {
    struct Case {
        const char* what;
        std::string text;
        int entry;
        int expected;
    };
    std::string identity = FormatMapText(IdentityTable());
    // Edits a copy, so each case starts from the untouched identity text. The new line may have
    // another length than the 9 bytes it replaces.
    auto with_line = [&](int index, const std::string& line) {
        std::string text = identity;
        return text.replace(static_cast<size_t>(index) * 9, 9, line);
    };
    // Only values from 1 to 127 are taken; anything else leaves the entry at its own number, so
    // 300 and -5 on the second line both give 1. In the "9,33" case that line sets entry 1, not
    // entry 9.
    const std::vector<Case> cases = {
        {"written layout", with_line(5, "  5, 12\r\n"), 5, 12},
        {"a 0 keeps the identity", with_line(5, "  5,  0\r\n"), 5, 5},
        {"bare line feeds keep the last digit", "0,0\n1,1\n2,74\n", 2, 74},
        {"the last line needs no line feed", "0,0\n1,1\n2,74", 2, 74},
        {"the index is not read: the position is", "9,9\r\n9,33\r\n", 1, 33},
        {"white space and a sign", "0,0\r\n1,\t +45\r\n", 1, 45},
        {"no comma gives the identity", "0,0\r\n1 45\r\n", 1, 1},
        {"no digits give the identity", "0,0\r\n1,x45\r\n", 1, 1},
        {"above 127 gives the identity", "0,0\r\n1,300\r\n", 1, 1},
        {"a negative value gives the identity", "0,0\r\n1,-5\r\n", 1, 1},
        {"a huge value gives the identity", "0,0\r\n1,99999999999999999999\r\n", 1, 1},
        {"missing lines give the identity", "0,0\r\n", 100, 100},
        {"empty file", "", 3, 3},
        {"a one-byte last line is not read", "0,0\n7", 1, 1},
        {"digits stop at the first other character", "0,0\r\n1,42abc\r\n", 1, 42},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseMapText(c.text)[c.entry], c.expected) << c.what;
    // Lines past the 128th are not read.
    std::string long_text = identity + "128,5\r\n";
    EXPECT_EQ(ParseMapText(long_text), IdentityTable());
}

class ControllerMapFileSystem : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/kvccmap-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    // Runs even when SetUp failed; m_dir is then empty and the quotes pass rm an empty argument.
    void TearDown() override { std::system(("rm -rf '" + m_dir + "'").c_str()); }
    std::string m_dir;
};

TEST_F(ControllerMapFileSystem, SaveMakesTheFolderAndLoadReadsItBack) {
    ControllerTable table = IdentityTable();
    table[21] = 74;
    ASSERT_TRUE(SaveMapFile(m_dir, "studio103", table));
    const std::string path = m_dir + "/studio103/MIDIControllers.txt";
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, static_cast<off_t>(kMapFileBytes));
    EXPECT_EQ(LoadMapFile(path), table);
    // Saving again replaces the file; no temporary is left behind.
    table[21] = 21;
    // The table is the identity again by now, so entry 21 would still read 74 if the first file
    // had stayed in place.
    ASSERT_TRUE(SaveMapFile(m_dir, "studio103", table));
    EXPECT_EQ(LoadMapFile(path), IdentityTable());
    // The -A option also lists names that begin with a dot, so a hidden temporary would raise the
    // count above 1.
    EXPECT_EQ(std::system(("test $(ls -A '" + m_dir + "/studio103' | wc -l) -eq 1").c_str()), 0);
}

TEST_F(ControllerMapFileSystem, UnreadableOrOddFilesGiveTheIdentityAndAFolderThatCannotBeMadeSavesNothing) {
    EXPECT_EQ(LoadMapFile(m_dir + "/none/MIDIControllers.txt"), IdentityTable());
    // A FIFO in the file's place must not block the reader.
    ASSERT_EQ(mkdir((m_dir + "/fifo00").c_str(), 0700), 0);
    // A plain open for reading waits on a FIFO until a writer comes, and none ever does here, so a
    // blocking reader would hang the test.
    ASSERT_EQ(mkfifo((m_dir + "/fifo00/MIDIControllers.txt").c_str(), 0600), 0);
    EXPECT_EQ(LoadMapFile(m_dir + "/fifo00/MIDIControllers.txt"), IdentityTable());
    // A folder whose map folder cannot be made saves nothing.
    EXPECT_FALSE(SaveMapFile(m_dir + "/missing/deeper", "x00", IdentityTable()));
}

TEST(SharedControllerBlock, LastCloserRemovesTheBlockAndTheNextOpenerStartsAfresh) {
    const std::string name = "/" + UniqueName("life");
    auto fill = [](void* block, void*) { static_cast<int32_t*>(block)[0] = 42; };
    SharedBlock a, b;
    ASSERT_TRUE(a.Open(name, kMapBytes, fill, nullptr));
    EXPECT_TRUE(a.Initialised());
    // Overwrites the 42 from fill, so the 7 seen through b proves both that the memory is shared
    // and that joining did not fill it again.
    static_cast<int32_t*>(a.Data())[0] = 7;
    ASSERT_TRUE(b.Open(name, kMapBytes, fill, nullptr));
    EXPECT_FALSE(b.Initialised()) << "the second opener joins";
    EXPECT_EQ(static_cast<int32_t*>(b.Data())[0], 7);
    a.Close();
    EXPECT_EQ(static_cast<int32_t*>(b.Data())[0], 7) << "the block lives while one instance holds it";
    // Linux shows shared memory objects as files in /dev/shm, which lets access tell whether the
    // name still exists.
    const std::string path = "/dev/shm" + name;
    EXPECT_EQ(access(path.c_str(), F_OK), 0);
    b.Close();
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "the last closer removes the name";
    ASSERT_TRUE(a.Open(name, kMapBytes, fill, nullptr));
    EXPECT_TRUE(a.Initialised());
    // 42 and not 7: the new block was filled again and kept nothing from the old one.
    EXPECT_EQ(static_cast<int32_t*>(a.Data())[0], 42);
}

TEST(SharedControllerBlock, ObjectsOthersCouldOpenOrOfAnotherSizeAreRefused) {
    const std::string name = "/" + UniqueName("trust");
    // O_EXCL makes this fail if an object of that name is already there, so the mode and size set
    // below apply to a new one.
    const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    // The umask can take bits from the mode given to shm_open, but not from fchmod.
    ASSERT_EQ(fchmod(fd, 0644), 0);
    ASSERT_EQ(ftruncate(fd, kMapBytes), 0);
    SharedBlock block;
    EXPECT_FALSE(block.Open(name, kMapBytes, nullptr, nullptr)) << "readable by others";
    // The mode is put right first, so the size of 100 bytes is the only reason left for a refusal.
    // The same SharedBlock is used again each time, so a refused Open must leave it ready for
    // another.
    ASSERT_EQ(fchmod(fd, 0600), 0);
    ASSERT_EQ(ftruncate(fd, 100), 0);
    EXPECT_FALSE(block.Open(name, kMapBytes, nullptr, nullptr)) << "another size";
    // Left by users that are gone (no one holds it): taken over and started afresh.
    ASSERT_EQ(ftruncate(fd, kMapBytes), 0);
    auto fill = [](void* data, void*) { static_cast<int32_t*>(data)[1] = 5; };
    // The descriptor from shm_open is still open here, and it does not count as a holder.
    ASSERT_TRUE(block.Open(name, kMapBytes, fill, nullptr));
    EXPECT_TRUE(block.Initialised());
    EXPECT_EQ(static_cast<int32_t*>(block.Data())[1], 5);
    close(fd);
    block.Close();
    EXPECT_FALSE(block.Open("/a/b", kMapBytes, nullptr, nullptr)) << "not a shared-memory name";
}

}  // namespace
