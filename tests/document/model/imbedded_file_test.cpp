// Files carried inside the document: their record, embedding from a file,
// and extraction into a folder.
#include "document/model/imbedded_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/model/document_classes.h"
#include "platform/messages/message_sink.h"
#include "tests/tools/temp_files.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Neighbouring bytes differ by 7 and the values repeat only after 256 bytes (3, 10, 17 and so on),
// so shifted or missing data shows in a comparison.
Bytes Pattern(size_t size) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return bytes;
}

// Everything in a folder, names only, sorted.
std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// An entry made the way the document reader makes it: through its record.
std::unique_ptr<imbedded_file> EntryOf(const std::string& name, const Bytes& data) {
    // Building the record by hand allows names and contents that match no file on disk. The tag is
    // 0xFFFF for a new class, version 1, and the 13 characters of the class name; the entry's
    // name, size and bytes follow.
    Archive writer;
    writer.WriteUInt16(0xFFFF);
    writer.WriteUInt16(1);
    writer.WriteUInt16(13);
    writer.WriteBytes("imbedded_file", 13);
    writer.WriteString(name);
    writer.WriteInt32(static_cast<std::int32_t>(data.size()));
    writer.WriteBytes(data.data(), data.size());
    const Bytes bytes = writer.TakeBytes();
    Archive reader(bytes, DocumentClasses());
    return std::unique_ptr<imbedded_file>(reader.ReadObject<imbedded_file>());
}

class ImbeddedFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/kv-imbedded-XXXXXX";
        // A fatal failure in SetUp keeps the test body from running, so no test works without its
        // folder.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_folder = m_dir.string() + "/";
    }
    void TearDown() override {
        // With an error code remove_all reports a failed clean-up there instead of throwing.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    fs::path m_dir;
    std::string m_folder;  // ends with '/'
};

// ---- the record ----

TEST_F(ImbeddedFile, RecordRoundTripsThroughTheArchive) {
    const std::string long_name(300, 'n');
    struct Case {
        std::string name;
        size_t size;
    };
    // The last case goes past two limits: 300 characters do not fit a one-byte length, and 70000
    // bytes do not fit a 16-bit size. The second name keeps its folders, since the record stores
    // names unchanged.
    const Case cases[] = {{"x.kvp", 0}, {"sub\\dir\\mod.kvp", 1}, {long_name, 70000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 20) + " " + std::to_string(c.size));
        const Bytes data = Pattern(c.size);
        std::unique_ptr<imbedded_file> original = EntryOf(c.name, data);
        ASSERT_NE(original, nullptr);
        Archive writer;
        writer.WriteObject(original.get());
        const Bytes bytes = writer.TakeBytes();

        Archive reader(bytes, DocumentClasses());
        std::unique_ptr<imbedded_file> copy(reader.ReadObject<imbedded_file>());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(reader.BytesLeft(), 0u);
        EXPECT_EQ(copy->GetName(), c.name);
        EXPECT_EQ(copy->GetSize(), static_cast<std::int32_t>(c.size));
        EXPECT_EQ(Bytes(copy->GetBytes().begin(), copy->GetBytes().end()), data);
    }

    // The layout: name, int32 size, the bytes.
    std::unique_ptr<imbedded_file> small = EntryOf("a", {7, 8});
    Archive writer;
    // Calling Serialize directly writes no class tag, so only the entry's own fields appear.
    small->Serialize(writer);
    EXPECT_EQ(writer.TakeBytes(), (Bytes{1, 'a', 2, 0, 0, 0, 7, 8}));
}

TEST_F(ImbeddedFile, DamagedRecordsAreFormatErrors) {
    struct Case {
        const char* what;
        Bytes record;
        ArchiveException::Cause cause;
    };
    // Sizes and lengths are held against the bytes left: 0xFFFFFFFF reads as -1, 5 exceeds the 3
    // bytes there, and 0x7FFFFFFF exceeds the single one. A size field cut after two of its four
    // bytes gives no number to judge, so that case is an end of file.
    const Case cases[] = {
        {"negative size", {1, 'a', 0xFF, 0xFF, 0xFF, 0xFF}, ArchiveException::BadCount},
        {"size beyond the bytes left", {1, 'a', 5, 0, 0, 0, 1, 2, 3}, ArchiveException::BadCount},
        {"huge size", {1, 'a', 0xFF, 0xFF, 0xFF, 0x7F, 1}, ArchiveException::BadCount},
        {"cut in the size", {1, 'a', 5, 0}, ArchiveException::EndOfFile},
        {"name longer than the bytes left", {4, 'a', 'b'}, ArchiveException::BadCount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Archive reader(c.record, DocumentClasses());
        imbedded_file entry;
        // The exception is caught by hand because its cause matters, not just its type.
        try {
            entry.Serialize(reader);
            ADD_FAILURE() << "no error";
        } catch (const ArchiveException& e) {
            EXPECT_EQ(e.GetCause(), c.cause);
        }
    }
}

// ---- embedding ----

TEST_F(ImbeddedFile, EmbeddingReadsTheWholeFileOrReportsIt) {
    const Bytes data = Pattern(5000);
    const std::string path = m_folder + "data.bin";
    test::WriteBytes(path, data);

    // Declared before the entries, so it is in place when their constructors report a problem.
    platform::MessageRecorder messages;
    imbedded_file entry(path);
    // The entry keeps the full path it was given; only Extract reduces a name to its last part.
    EXPECT_EQ(entry.GetName(), path);
    EXPECT_EQ(Bytes(entry.GetBytes().begin(), entry.GetBytes().end()), data);

    // A folder is a case of its own: POSIX lets it be opened for reading, but it has no bytes to
    // read. Both entries keep their name and stay empty.
    for (const std::string& bad : {m_folder + "missing.bin", m_dir.string()}) {
        SCOPED_TRACE(bad);
        imbedded_file missing(bad);
        EXPECT_EQ(missing.GetName(), bad);
        EXPECT_EQ(missing.GetSize(), 0);
    }
    // An empty name gives an empty entry without a message, so the list below holds only the two
    // texts from the loop.
    imbedded_file unnamed("");
    EXPECT_EQ(unnamed.GetSize(), 0);
    EXPECT_EQ(messages.Texts(),
              (std::vector<std::string>{"Can't find/open imbeded file: " + m_folder + "missing.bin",
                                        "Can't find/open imbeded file: " + m_dir.string()}));
}

// ---- extraction ----

TEST_F(ImbeddedFile, ExtractsUnderThePlainFileNameOnly) {
    const auto reference = fs::file_time_type::clock::now() - 1h;
    struct Case {
        std::string name;
        std::string file;  // "" when the name is refused
    };
    const Case cases[] = {
        {"mod.kvp", "mod.kvp"},
        {"C:\\Program Files\\Korvane\\mod.kvp", "mod.kvp"},
        {"a/b/mod.kvp", "mod.kvp"},
        {"..\\..\\up.so", "up.so"},
        {"/etc/abs.so", "abs.so"},
        {"sub\\dir/x.so", "x.so"},
        {"", ""},
        {".", ""},
        {"..", ""},
        {"a/..", ""},
        {"folder\\", ""},
        {"bad\x01name", ""},
        {"tab\there", ""},
        {"del\x7f", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes data = Pattern(100);
        std::unique_ptr<imbedded_file> entry = EntryOf(c.name, data);
        const std::string path = entry->Extract(m_folder, reference);
        if (c.file.empty()) {
            EXPECT_EQ(path, "");
            // A refused name must not leave anything in the folder, not even a temporary file.
            EXPECT_TRUE(Listing(m_dir).empty());
        } else {
            EXPECT_EQ(path, m_folder + c.file);
            EXPECT_EQ(Listing(m_dir), std::vector<std::string>{c.file});
            EXPECT_EQ(test::ReadBytes(path), data);
            // Several cases end at mod.kvp. A file left from the case before would be newer than
            // the reference and would be used as it is, so nothing new would be tested.
            fs::remove(path);
        }
    }
    // A folder without its final separator gets one.
    EXPECT_EQ(EntryOf("m.kvp", {1})->Extract(m_dir.string(), reference), m_folder + "m.kvp");
}

TEST_F(ImbeddedFile, ExtractsAnEmptyEntryAsAnEmptyFile) {
    // The earliest possible time would let any existing file stand, but the folder is empty, so
    // the entry is written.
    const std::string path = EntryOf("empty.dat", {})->Extract(m_folder, fs::file_time_type::min());
    // This check is fatal because file_size throws when the file does not exist.
    ASSERT_EQ(path, m_folder + "empty.dat");
    EXPECT_TRUE(fs::is_regular_file(path));
    EXPECT_EQ(fs::file_size(path), 0u);
}

// A file already there is used when it was written at or after the
// reference time, and replaced when it is older.
TEST_F(ImbeddedFile, ExistingFileIsReplacedOnlyWhenOlderThanTheReference) {
    const auto reference = fs::file_time_type::clock::now() - 1h;
    const Bytes old_bytes = {'O', 'L', 'D'};
    const Bytes new_bytes = Pattern(64);
    struct Case {
        std::chrono::seconds age;  // of the existing file, relative to the reference
        bool replaced;
    };
    // The middle case fixes the boundary: a file written exactly at the reference time is kept.
    const Case cases[] = {{-10s, true}, {0s, false}, {10s, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age.count());
        const std::string path = m_folder + "mod.kvp";
        test::WriteBytes(path, old_bytes);
        // Set after the write, which would otherwise stamp the file with the current time.
        fs::last_write_time(path, reference + c.age);
        EXPECT_EQ(EntryOf("mod.kvp", new_bytes)->Extract(m_folder, reference), path);
        EXPECT_EQ(test::ReadBytes(path), c.replaced ? new_bytes : old_bytes);
        EXPECT_EQ(Listing(m_dir), std::vector<std::string>{"mod.kvp"});
    }
}

TEST_F(ImbeddedFile, ExtractingTwiceWritesOnce) {
    // The first extraction stamps its file with the present time, a minute past the reference, so
    // the second call finds it recent enough.
    const auto reference = fs::file_time_type::clock::now() - 1min;
    std::unique_ptr<imbedded_file> entry = EntryOf("twice.kvp", Pattern(10));
    const std::string first = entry->Extract(m_folder, reference);
    ASSERT_EQ(first, m_folder + "twice.kvp");
    struct stat before {};
    ASSERT_EQ(::stat(first.c_str(), &before), 0);
    EXPECT_EQ(entry->Extract(m_folder, reference), first);
    struct stat after {};
    ASSERT_EQ(::stat(first.c_str(), &after), 0);
    // Extraction puts its file in place by a rename, so a second write would normally show as a
    // different inode number.
    EXPECT_EQ(after.st_ino, before.st_ino);  // not written again
}

// A symbolic link at the target is replaced by the extracted file; the file
// it pointed at is never written, and its time does not count.
TEST_F(ImbeddedFile, SymbolicLinkAtTheTargetIsReplacedNotFollowed) {
    const fs::path outside = m_dir / "outside";
    fs::create_directory(outside);
    const fs::path victim = outside / "victim.so";
    test::WriteBytes(victim, {'V'});
    const auto reference = fs::file_time_type::clock::now() - 1h;
    // The linked file is made newer than the reference. If the link were followed, the target
    // would count as recent and nothing would be extracted.
    fs::last_write_time(victim, reference + 1h);

    const fs::path link = m_dir / "mod.so";
    fs::create_symlink(victim, link);
    const Bytes data = Pattern(32);
    EXPECT_EQ(EntryOf("mod.so", data)->Extract(m_folder, reference), link.string());
    // symlink_status looks at the entry itself, whereas a plain status would follow a link and
    // report a regular file either way.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(link)));
    EXPECT_EQ(test::ReadBytes(link), data);
    EXPECT_EQ(test::ReadBytes(victim), Bytes{'V'});
}

TEST_F(ImbeddedFile, UnwritableTargetsAnswerAnEmptyPath) {
    const auto reference = fs::file_time_type::clock::now();
    std::unique_ptr<imbedded_file> entry = EntryOf("mod.kvp", Pattern(10));
    // Extract does not create a missing folder; it answers with an empty path.
    EXPECT_EQ(entry->Extract(m_folder + "no-such-folder/", reference), "");

    // A folder in the way: the rename fails and nothing is left behind.
    fs::create_directory(m_dir / "mod.kvp");
    EXPECT_EQ(entry->Extract(m_folder, reference), "");
    // The only entry is the folder made above, so the temporary file was removed after the failed
    // rename.
    EXPECT_EQ(Listing(m_dir), std::vector<std::string>{"mod.kvp"});
    EXPECT_TRUE(fs::is_directory(m_dir / "mod.kvp"));
}

// A write that fails part-way (the file-size limit stands in for a full
// disk) leaves no partial file and keeps the older one that was there.
TEST_F(ImbeddedFile, FailedWriteLeavesTheOldFileAndNoPartialOne) {
    const std::string path = m_folder + "big.kvp";
    test::WriteBytes(path, {'O', 'L', 'D'});
    const auto reference = fs::file_time_type::clock::now();
    // The old file must be older than the reference, or Extract would use it and never try to
    // write.
    fs::last_write_time(path, reference - 1h);
    std::unique_ptr<imbedded_file> entry = EntryOf("big.kvp", Pattern(100000));

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Only the soft limit is lowered. With the hard limit untouched, the process may raise the
    // soft one again without privileges.
    struct rlimit limited = saved;
    limited.rlim_cur = 4096;
    // Passing the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an error instead.
    void (*old_handler)(int) = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The limit holds for the whole process, so only the extraction runs under it, and the checks
    // wait until it is restored.
    const std::string answer = entry->Extract(m_folder, reference);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(answer, "");
    EXPECT_EQ(test::ReadBytes(path), (Bytes{'O', 'L', 'D'}));
    EXPECT_EQ(Listing(m_dir), std::vector<std::string>{"big.kvp"});
}

}  // namespace
}  // namespace kv
