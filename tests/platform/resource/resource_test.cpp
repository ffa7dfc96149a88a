// The patch resource: embedding a document into a library copy, reading it
// back from inside that library, and refusing damaged ELF files.
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <filesystem>
#include <functional>
#include <future>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/resource/elf_section.h"
#include "platform/resource/embed_resource.h"
#include "platform/resource/own_library.h"
#include "platform/resource/patch_resource.h"
#include "platform/resource/resource_scramble.h"
#include "tests/tools/temp_files.h"

// Declared outside the namespaces so that it names the C library's variable; RunTool passes it on
// so that the tool inherits the test's environment.
extern char** environ;

namespace kv::platform {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A folder for one test, removed with its contents when the object goes out of scope. Pass it by
// reference, since a dying copy would delete the folder too. Tests declare a loaded Library after
// it, so the library is unloaded before its file is deleted.
class TempDir {
public:
    TempDir() {
        static int counter = 0;
        // The process id keeps parallel test processes apart and the counter keeps objects within
        // one process apart.
        m_path = fs::temp_directory_path() /
                 ("kv_resource_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        // Process ids are reused, so a killed run may have left a folder of the same name; its
        // files must not leak into this test.
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~TempDir() {
        // With an error_code a failed removal is ignored instead of thrown; an exception leaving a
        // destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    fs::path operator/(const std::string& name) const { return m_path / name; }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// Every byte value, in a pattern that no shift or swap leaves unchanged.
Bytes SampleDocument(std::size_t size = 3000) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        // 7 is odd, so 256 successive values of i give 256 different bytes. The i / 256 term makes
        // the blocks differ: byte 0 is 3, while byte 256 is 1792 + 1 + 3 = 1796, which the cast
        // cuts to 4.
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256 + 3);
    }
    return bytes;
}

// Takes a copy because ScrambleResource works in place, so the caller keeps the plain document for
// comparison.
Bytes Scrambled(Bytes bytes) {
    ScrambleResource(bytes);
    return bytes;
}

// The places in an image that the damage tests overwrite, as offsets from the start of the file. A
// patch_header of 0 means that the section was not found, since the ELF file header stands at 0.
struct ElfLayout {
    std::uint64_t table_offset;
    std::uint16_t count;
    std::uint16_t names_index;
    std::size_t patch_header;  // offset of the patch section's header
    std::size_t names_header;  // offset of the name table's header
    int patch_sections;        // sections named as the patch section
};

// Copies the bytes because a field may lie at an address not aligned for T. The value comes out in
// the processor's own byte order, and the caller must make sure that the whole field lies inside
// the image.
template <class T>
T Get(const Bytes& image, std::size_t at) {
    T v;
    std::memcpy(&v, &image[at], sizeof v);
    return v;
}

// Overwrites exactly sizeof v bytes and never grows the image. Callers name T explicitly, because
// a plain int literal would write four bytes over a two-byte field and spoil its neighbour.
template <class T>
void Put(Bytes& image, std::size_t at, T v) {
    std::memcpy(&image[at], &v, sizeof v);
}

// The layout of a sound image, read independently of the code under test.
ElfLayout Layout(const Bytes& image) {
    // In a 64-bit ELF file header these hold the section header table's offset, the number of
    // headers and the index of the name table's header.
    ElfLayout layout{Get<std::uint64_t>(image, 0x28), Get<std::uint16_t>(image, 0x3C),
                     Get<std::uint16_t>(image, 0x3E), 0, 0, 0};
    // Section headers are 64 bytes each: with the table at 5000 and index 30, the name table's
    // header starts at 5000 + 1920 = 6920.
    layout.names_header = layout.table_offset + layout.names_index * 64u;
    std::uint64_t names = Get<std::uint64_t>(image, layout.names_header + 24);
    for (std::size_t i = 0; i < layout.count; ++i) {
        std::size_t header = layout.table_offset + i * 64;
        // A section header begins with the offset of its name inside the name table, where names
        // end in a zero byte and can be compared as C strings.
        const char* name = reinterpret_cast<const char*>(&image[names + Get<std::uint32_t>(image, header)]);
        if (kPatchSectionName == name) {
            layout.patch_header = header;
            // The loop goes on after a match so that a duplicate section is counted; patch_header
            // then holds the last one.
            ++layout.patch_sections;
        }
    }
    return layout;
}

// A copy of the fixture library under `name` in `dir`.
fs::path CopyFixture(const fs::path& dir, const std::string& name) {
    // Embedding can rewrite a library in place, so tests work on copies and the built fixture
    // stays without a resource.
    fs::path target = dir / name;
    fs::copy_file(KV_RESOURCE_FIXTURE, target, fs::copy_options::overwrite_existing);
    return target;
}

// Rewrites the library itself and returns its path, so that the call can wrap CopyFixture. A
// failure is recorded with EXPECT, because ASSERT works only in functions that return void; the
// test therefore runs on.
fs::path Embed(const TempDir& dir, const fs::path& library, const Bytes& document) {
    fs::path document_path = dir / "patch.kvp";
    test::WriteBytes(document_path, document);
    std::string error;
    EXPECT_TRUE(EmbedPatchResource(document_path.string(), library.string(), "", &error)) << error;
    return library;
}

// Owns one dlopen handle, so it must not be copied: both copies would close it. Loading the
// library lets the fixture find its resource from an address inside itself, as a plug-in would.
class Library {
public:
    // The path contains a slash, so dlopen takes exactly this file and does not search the library
    // folders. RTLD_NOW makes a missing symbol fail here rather than at the first call.
    explicit Library(const fs::path& path) : m_handle(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        EXPECT_NE(m_handle, nullptr) << ::dlerror();
    }
    ~Library() {
        if (m_handle != nullptr) {
            ::dlclose(m_handle);
        }
    }
    // What the library reads as its own patch resource.
    SectionStatus ReadPatch(Bytes* bytes) {
        // dlsym gives an untyped pointer, so this type must repeat the fixture's signature by
        // hand; change both together.
        auto read = reinterpret_cast<int (*)(unsigned char*, std::size_t, std::size_t*)>(
            ::dlsym(m_handle, "kv_fixture_read_patch"));
        EXPECT_NE(read, nullptr);
        // Room for 1 MiB. The fixture reports the size even when it copies nothing for lack of
        // room, and the resize below would then give zeros, so test documents must fit.
        bytes->assign(1 << 20, 0);
        std::size_t size = 0;
        int status = read(bytes->data(), bytes->size(), &size);
        bytes->resize(size);
        return static_cast<SectionStatus>(status);
    }
    std::string OwnPath() {
        auto own = reinterpret_cast<const char* (*)()>(::dlsym(m_handle, "kv_fixture_own_path"));
        EXPECT_NE(own, nullptr);
        // Copied into a std::string because the fixture returns a pointer into a static string,
        // which its next call overwrites and which does not outlive the library.
        return own();
    }

private:
    void* m_handle;
};

TEST(ResourceScramble, KnownBytesAndInverse) {
    Bytes zeros(8, 0);
    ScrambleResource(zeros);
    // Fixed bytes pin the stored form. If both directions changed together, the round trip below
    // would still pass, but libraries embedded earlier could no longer be read.
    EXPECT_EQ(zeros, (Bytes{0xA9, 0xD4, 0xDF, 0x2A, 0xA4, 0xAD, 0xD9, 0x58}));
    Bytes kv = {'K', 'V'};
    ScrambleResource(kv);
    EXPECT_EQ(kv, (Bytes{0xF3, 0x66}));

    Bytes document = SampleDocument();
    Bytes stored = Scrambled(document);
    EXPECT_NE(stored, document);
    Bytes back = stored;
    UnscrambleResource(back);
    EXPECT_EQ(back, document);
    // The two directions differ: scrambling twice does not restore the document.
    EXPECT_NE(Scrambled(stored), document);
}

TEST(PatchResource, EmbeddedDocumentIsReadFromInsideTheLibrary) {
    TempDir dir;
    Bytes document = SampleDocument();
    fs::path library = Embed(dir, CopyFixture(dir.Path(), "MySynth.so"), document);

    // ReadElfSection gives the section as stored, hence the comparison with the scrambled bytes;
    // the fixture's own read further down gives the plain document.
    SectionRead raw = ReadElfSection(library.string(), kPatchSectionName);
    ASSERT_EQ(raw.status, SectionStatus::Found) << raw.error;
    EXPECT_EQ(raw.bytes, Scrambled(document));

    // Loaded only after embedding, because rewriting a file that is mapped into this process could
    // change the code under it.
    Library loaded(library);
    Bytes read;
    EXPECT_EQ(loaded.ReadPatch(&read), SectionStatus::Found);
    EXPECT_EQ(read, document);
    EXPECT_EQ(loaded.OwnPath(), library.string());
}

TEST(PatchResource, LibraryWithoutResource) {
    TempDir dir;
    fs::path library = CopyFixture(dir.Path(), "Plain.so");
    Library loaded(library);
    Bytes read;
    // A readable library without the section is NotFound, which stays distinct from CannotOpen for
    // a file that cannot be read at all.
    EXPECT_EQ(loaded.ReadPatch(&read), SectionStatus::NotFound);
    EXPECT_TRUE(read.empty());
    EXPECT_EQ(ReadPatchResource((dir / "Missing.so").string()).section.status, SectionStatus::CannotOpen);
    // Linux lets a folder be opened for reading, so a successful open alone does not prove that
    // there is a file to read.
    EXPECT_EQ(ReadPatchResource(dir.Path().string()).section.status, SectionStatus::CannotOpen);
}

// What is not a regular file is refused without waiting: opening a FIFO
// for reading would otherwise wait for a writer while the host constructs
// the plug-in. The read runs in another thread; when it has not ended after
// a few seconds a writer opens the FIFO, which ends it, and the test fails.
TEST(PatchResource, AFifoOrAFolderIsRefusedWithoutBlocking) {
    TempDir dir;
    const std::string fifo = (dir / "Fifo.so").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, dir.Path().string()}) {
        SCOPED_TRACE(path);
        // The async policy forces a real thread. A deferred task would run only inside get, on
        // this thread, and could block the test for good.
        auto read = std::async(std::launch::async, [&] { return ReadElfSection(path, kPatchSectionName); });
        const bool blocked = read.wait_for(std::chrono::seconds(5)) != std::future_status::ready;
        if (blocked) {
            // Without O_NONBLOCK this open could itself wait for a reader; with it, the open fails
            // at once when there is none.
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            // Closing the only writer gives the waiting reader end of file, so get below can
            // return.
            if (fd >= 0) ::close(fd);
        }
        const SectionRead result = read.get();
        EXPECT_FALSE(blocked) << "the read waited on the FIFO";
        EXPECT_EQ(result.status, SectionStatus::CannotOpen);
        EXPECT_EQ(result.error, path + ": not a regular file");
    }
}

// A section beyond the caller's limit is refused before it is read.
TEST(PatchResource, ASectionBeyondTheLimitIsRefused) {
    TempDir dir;
    const Bytes document = SampleDocument(1000);
    fs::path library = Embed(dir, CopyFixture(dir.Path(), "Big.so"), document);
    // The limit is inclusive: 1000 bytes pass a limit of 1000 and are refused at 999. Scrambling
    // keeps the length, so the document's size serves for the stored section too.
    EXPECT_EQ(ReadPatchResource(library.string(), document.size()).section.bytes, document);
    const SectionRead refused = ReadElfSection(library.string(), kPatchSectionName, document.size() - 1);
    EXPECT_EQ(refused.status, SectionStatus::TooLarge);
    EXPECT_TRUE(refused.bytes.empty());
    EXPECT_EQ(refused.error, library.string() + ": section .kv1_165 larger than 999 bytes");
    EXPECT_EQ(ReadPatchResource(library.string(), document.size() - 1).section.status, SectionStatus::TooLarge);
}

TEST(PatchResource, EmbeddingAgainReplacesTheResource) {
    TempDir dir;
    fs::path library = CopyFixture(dir.Path(), "Twice.so");
    Embed(dir, library, SampleDocument(5000));
    // Far shorter than the 5000 bytes before it, so any remains of the first document would show
    // up as extra bytes.
    Bytes second = {'s', 'e', 'c', 'o', 'n', 'd'};
    Embed(dir, library, second);
    EXPECT_EQ(ReadPatchResource(library.string()).section.bytes, second);
    // A reader that stops at the first match would hide a second section, so the sections are
    // counted in the file itself.
    EXPECT_EQ(Layout(test::ReadBytes(library)).patch_sections, 1);
}

TEST(PatchResource, EmbeddingIntoAnOutputLeavesTheInput) {
    TempDir dir;
    fs::path input = CopyFixture(dir.Path(), "In.so");
    fs::path document = dir / "doc.kvp";
    test::WriteBytes(document, SampleDocument(10));
    std::string error;
    ASSERT_TRUE(EmbedPatchResource(document.string(), input.string(), (dir / "Out.so").string(), &error)) << error;
    EXPECT_EQ(ReadPatchResource(input.string()).section.status, SectionStatus::NotFound);
    EXPECT_EQ(ReadPatchResource((dir / "Out.so").string()).section.bytes, SampleDocument(10));
}

TEST(PatchResource, EmbeddingFailuresAreReported) {
    TempDir dir;
    fs::path library = CopyFixture(dir.Path(), "Lib.so");
    fs::path document = dir / "doc.kvp";
    test::WriteBytes(document, SampleDocument(10));
    fs::path not_elf = dir / "text.so";
    test::WriteBytes(not_elf, Bytes{'h', 'i'});
    // Each case spoils one of the three inputs and keeps the other two usable, so the failure
    // comes from the input it names.
    struct Case {
        const char* what;
        std::string document, library, objcopy;
    } cases[] = {
        {"missing document", (dir / "none.kvp").string(), library.string(), "objcopy"},
        {"library that is not ELF", document.string(), not_elf.string(), "objcopy"},
        {"missing objcopy", document.string(), library.string(), (dir / "no-objcopy").string()},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(EmbedPatchResource(c.document, c.library, "", &error, c.objcopy)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // Two of the failed runs named this library, and neither may have left a resource in it.
    EXPECT_EQ(ReadPatchResource(library.string()).section.status, SectionStatus::NotFound);
}

// A library deep in long folder names finds its own file by its whole path.
TEST(PatchResource, LongLibraryPathIsUsedWhole) {
    TempDir dir;
    fs::path folder = dir.Path();
    // Six names of 150 letters each stay under the usual limit of 255 bytes for one name, but with
    // their slashes add up to 6 * 151 = 906 characters.
    for (int i = 0; i < 6; ++i) {
        folder /= std::string(150, static_cast<char>('a' + i));
    }
    fs::create_directories(folder);
    Bytes document = SampleDocument(100);
    fs::path library = Embed(dir, CopyFixture(folder, "Deep Synth.so"), document);
    ASSERT_GT(library.string().size(), 900u);
    Library loaded(library);
    // A path cut to a shorter fixed buffer would differ here, and the resource could not be read
    // from it.
    EXPECT_EQ(loaded.OwnPath(), library.string());
    Bytes read;
    EXPECT_EQ(loaded.ReadPatch(&read), SectionStatus::Found);
    EXPECT_EQ(read, document);
}

TEST(OwnLibrary, DataFileAndTitle) {
    // Only the last extension is replaced, in capitals or not. A dot in a folder name does not
    // count, so /x/lib.d/MySynth simply gains .dat. The folder of 5000 letters is too long to
    // exist on disk, so the answer must come from the text of the path.
    struct Case {
        std::string library, data_file, title;
    } cases[] = {
        {"/x/MySynth.so", "/x/MySynth.dat", "MySynth"},
        {"/x/My.Synth.so", "/x/My.Synth.dat", "My.Synth"},
        {"/x/lib.d/MySynth", "/x/lib.d/MySynth.dat", "MySynth"},
        {"plugins/Case Kept.SO", "plugins/Case Kept.dat", "Case Kept"},
        {"/" + std::string(5000, 'p') + "/" + std::string(200, 'n') + ".so",
         "/" + std::string(5000, 'p') + "/" + std::string(200, 'n') + ".dat", std::string(200, 'n')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DataFilePathFor(c.library), c.data_file);
        EXPECT_EQ(LibraryTitle(c.library), c.title);
    }
}

TEST(OwnLibrary, PathOfAnAddress) {
    std::optional<std::string> self = LibraryPathOf(reinterpret_cast<const void*>(&ReadElfSection));
    ASSERT_TRUE(self.has_value());
    // Both sides are resolved because /proc/self/exe is a link and the path found may be spelled
    // differently. The function is linked into the test program, so the program is its library.
    EXPECT_EQ(fs::canonical(*self), fs::canonical("/proc/self/exe"));
    // A stack address lies in no loaded library, so there is no path to give.
    int on_stack = 0;
    EXPECT_FALSE(LibraryPathOf(&on_stack).has_value());
}

// ---- damaged ELF files ----

class DamagedElf : public ::testing::Test {
protected:
    // Embeds first, then reads the file, then measures it, so that m_layout describes m_image. The
    // tests damage copies or shortened views and leave m_image whole.
    void SetUp() override {
        m_library = Embed(m_dir, CopyFixture(m_dir.Path(), "Damaged.so"), SampleDocument());
        m_image = test::ReadBytes(m_library);
        m_layout = Layout(m_image);
        // With a header offset of 0 the tests would damage the file header while claiming to
        // damage the section's, so they stop here.
        ASSERT_NE(m_layout.patch_header, 0u);
    }
    TempDir m_dir;
    fs::path m_library;
    Bytes m_image;
    ElfLayout m_layout;
};

TEST_F(DamagedElf, TruncatedAtEveryByte) {
    // objcopy puts the section headers at the end, so every cut loses some.
    ASSERT_EQ(m_layout.table_offset + m_layout.count * 64u, m_image.size());
    // The whole image must read well first; otherwise the failures below would prove nothing about
    // the cuts.
    ASSERT_EQ(FindElfSection(m_image, kPatchSectionName).status, SectionStatus::Found);
    for (std::size_t cut = 0; cut < m_image.size(); ++cut) {
        // The bytes after the cut are still in memory, so a reader that looked past the span could
        // find the section and would fail the status check.
        SectionRead read = FindElfSection(std::span(m_image.data(), cut), kPatchSectionName);
        ASSERT_EQ(read.status, SectionStatus::BadFormat) << "cut at " << cut;
        ASSERT_TRUE(read.bytes.empty());
    }
    // The same through a file on disk.
    fs::path truncated = m_dir / "truncated.so";
    // 100 bytes take away the last 64-byte section header and 36 bytes of the one before it.
    test::WriteBytes(truncated, Bytes(m_image.begin(), m_image.end() - 100));
    EXPECT_EQ(ReadElfSection(truncated.string(), kPatchSectionName).status, SectionStatus::BadFormat);
}

TEST_F(DamagedElf, HeadersPointingOutsideTheFileAreRefused) {
    const std::size_t size = m_image.size();
    const ElfLayout& l = m_layout;
    // In the file header, byte 4 gives the word size, byte 5 the byte order and 0x3A the size of a
    // section header. In a section header, the name is at +0, the type at +4, the file offset at
    // +24 and the size at +32.
    struct Case {
        const char* what;
        // The wrapping cases catch range checks made by plain addition. With 30 headers, an offset
        // of 2^64 - 17 plus 1920 wraps to 1903, which looks as if it lay inside the file.
        std::function<void(Bytes&)> damage;
        SectionStatus status;
        const char* error;  // the reader's own text for this fault
    } cases[] = {
        {"not ELF", [](Bytes& b) { b[1] = 'X'; }, SectionStatus::BadFormat, "not an ELF file"},
        {"32-bit", [](Bytes& b) { b[4] = 1; }, SectionStatus::BadFormat, "not a 64-bit little-endian ELF file"},
        {"big-endian", [](Bytes& b) { b[5] = 2; }, SectionStatus::BadFormat, "not a 64-bit little-endian ELF file"},
        {"section headers at the end of the file", [&](Bytes& b) { Put<std::uint64_t>(b, 0x28, size); },
         SectionStatus::BadFormat, "section headers outside the file"},
        {"section header offset wrapping around", [](Bytes& b) { Put<std::uint64_t>(b, 0x28, ~0ull - 16); },
         SectionStatus::BadFormat, "section headers outside the file"},
        {"section count beyond the file", [](Bytes& b) { Put<std::uint16_t>(b, 0x3C, 0xFFFE); },
         SectionStatus::BadFormat, "section headers outside the file"},
        {"section header size", [](Bytes& b) { Put<std::uint16_t>(b, 0x3A, 32); }, SectionStatus::BadFormat,
         "unexpected section header size"},
        {"name table index out of range", [&](Bytes& b) { Put<std::uint16_t>(b, 0x3E, l.count); },
         SectionStatus::BadFormat, "section name table index out of range"},
        {"name table beyond the file", [&](Bytes& b) { Put<std::uint64_t>(b, l.names_header + 24, size - 1); },
         SectionStatus::BadFormat, "section name table outside the file"},
        {"section contents beyond the file", [&](Bytes& b) { Put<std::uint64_t>(b, l.patch_header + 24, size - 10); },
         SectionStatus::BadFormat, "section contents outside the file"},
        {"section size wrapping around", [&](Bytes& b) { Put<std::uint64_t>(b, l.patch_header + 32, ~0ull); },
         SectionStatus::BadFormat, "section contents outside the file"},
        {"section without bytes in the file", [&](Bytes& b) { Put<std::uint32_t>(b, l.patch_header + 4, 8); },
         SectionStatus::BadFormat, "section contents outside the file"},
        {"name outside the name table", [&](Bytes& b) { Put<std::uint32_t>(b, l.patch_header, 0xFFFFFF00u); },
         SectionStatus::BadFormat, "section name outside the name table"},
        {"no section headers", [](Bytes& b) { Put<std::uint64_t>(b, 0x28, 0); }, SectionStatus::NotFound,
         "the file has no section headers"},
        {"no name table", [](Bytes& b) { Put<std::uint16_t>(b, 0x3E, 0); }, SectionStatus::NotFound,
         "the file has no section names"},
        {"count kept in section 0",
         [&](Bytes& b) {
             // ELF keeps a count too large for its 16-bit field in section 0's size and leaves 0
             // in the file header. The same count moved there describes the same table, so the
             // section must still be found.
             Put<std::uint64_t>(b, l.table_offset + 32, l.count);
             Put<std::uint16_t>(b, 0x3C, 0);
         },
         SectionStatus::Found, ""},
        {"name table index kept in section 0",
         [&](Bytes& b) {
             // Likewise, 0xFFFF in the file header sends the reader to this field of section 0 for
             // the name table's index.
             Put<std::uint32_t>(b, l.table_offset + 40, l.names_index);
             Put<std::uint16_t>(b, 0x3E, 0xFFFF);
         },
         SectionStatus::Found, ""},
        {"too large a count kept in section 0",
         [&](Bytes& b) {
             // Multiplied by 64, this count wraps to 2^64 - 64, and adding the table's offset
             // gives a place 64 bytes before the table. The count must therefore be checked before
             // it is multiplied.
             Put<std::uint64_t>(b, l.table_offset + 32, ~0ull);
             Put<std::uint16_t>(b, 0x3C, 0);
         },
         SectionStatus::BadFormat, "section headers outside the file"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that damage does not pile up.
        Bytes damaged = m_image;
        c.damage(damaged);
        SectionRead read = FindElfSection(damaged, kPatchSectionName);
        EXPECT_EQ(read.status, c.status) << c.what << ": " << read.error;
        EXPECT_EQ(read.error, c.error) << c.what;
        if (c.status == SectionStatus::Found) {
            // The status alone would not show that a wrong count or index had led to another
            // section's bytes.
            EXPECT_EQ(read.bytes, Scrambled(SampleDocument())) << c.what;
        }
        // The file reader agrees.
        fs::path file = m_dir / "damaged.so";
        test::WriteBytes(file, damaged);
        SectionRead from_file = ReadElfSection(file.string(), kPatchSectionName);
        EXPECT_EQ(from_file.status, c.status) << c.what;
        // The file reader puts the path in front of the message, so only the ending is compared.
        EXPECT_TRUE(from_file.error.ends_with(c.error)) << c.what << ": " << from_file.error;
    }
}

// ---- the embedding tool ----

#ifdef KV_EMBED_TOOL
int RunTool(std::vector<std::string> args) {
    // args is a copy that this function owns, because the tool's path goes in front as argv[0] and
    // posix_spawn wants writable strings.
    args.insert(args.begin(), KV_EMBED_TOOL);
    std::vector<char*> argv;
    for (std::string& arg : args) {
        // These pointers lead into the strings of args, so args must not change or go away before
        // the spawn.
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid;
    // posix_spawn returns an error number rather than setting errno, and it does not search PATH
    // for the tool.
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A tool ended by a signal has no exit code; -1 keeps a crash apart from real codes, which are
    // never negative.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(KvEmbedTool, EmbedsAndReportsFailures) {
    TempDir dir;
    fs::path library = CopyFixture(dir.Path(), "Tool.so");
    fs::path document = dir / "doc.kvp";
    test::WriteBytes(document, SampleDocument(777));
    // The tool answers 2 to a wrong command line, such as a missing argument or an unknown option,
    // and 1 when the embedding itself fails.
    EXPECT_EQ(RunTool({document.string()}), 2);
    EXPECT_EQ(RunTool({"-x", document.string(), library.string()}), 2);
    EXPECT_EQ(RunTool({(dir / "none.kvp").string(), library.string()}), 1);

    // An output whose name looks like an option is still a file name.
    fs::path cwd = fs::current_path();
    // The output name must be given without a folder to begin with a dash, so the tool runs inside
    // the folder, which it inherits from this process. The old folder is restored before the
    // temporary one is deleted.
    fs::current_path(dir.Path());
    EXPECT_EQ(RunTool({"doc.kvp", "Tool.so", "--", "-Out.so"}), 0);
    fs::current_path(cwd);
    EXPECT_EQ(ReadPatchResource((dir / "-Out.so").string()).section.bytes, SampleDocument(777));
    // The run with a separate output left Tool.so alone; the next run names no output and changes
    // Tool.so itself.
    EXPECT_EQ(ReadPatchResource(library.string()).section.status, SectionStatus::NotFound);

    EXPECT_EQ(RunTool({document.string(), library.string()}), 0);
    EXPECT_EQ(ReadPatchResource(library.string()).section.bytes, SampleDocument(777));
}
#endif

}  // namespace
}  // namespace kv::platform
