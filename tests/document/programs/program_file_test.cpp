// Program and bank files: golden bytes, the fx-id rule, every damaged form,
// and saving through a temporary file that leaves an old file intact.
#include "document/programs/program_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/conversions.h"
#include "document/programs/atomic_file.h"
#include "tests/document/containers/program_file_fixture.h"

namespace kv {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Also runs before main, to build the two golden files below, where each row is one header field.
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Raw characters without length byte or terminator; padding has to be added as a run of its own.
Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }
// The parentheses matter: with braces the two arguments would be the elements of a list.
Bytes Zeros(std::size_t n) { return Bytes(n, 0); }

// Overwrites four bytes in place, highest byte first: 1234 becomes 00 00 04 D2. The vector is not
// grown, so offset + 4 must not exceed its size.
void PutBigEndian(Bytes& bytes, std::size_t offset, std::uint32_t word) {
    bytes[offset] = static_cast<std::uint8_t>(word >> 24);
    bytes[offset + 1] = static_cast<std::uint8_t>(word >> 16);
    bytes[offset + 2] = static_cast<std::uint8_t>(word >> 8);
    bytes[offset + 3] = static_cast<std::uint8_t>(word);
}

// A program file: fx id "KVdt", fx version 0x00010203, a 25-character name,
// a 5-byte chunk.
FxFile SampleProgram() {
    FxFile file;
    file.fx_id = FourCharToLong("KVdt");
    // Four different bytes, so a wrong byte order shows in the golden bytes.
    file.fx_version = 0x00010203;
    file.program_count = 5;  // a program file always says 1
    // Five characters more than the writer stores. It stops after 20 although the field has room
    // for 28.
    file.program_name = "ABCDEFGHIJKLMNOPQRSTUVWXY";
    file.chunk = {0xDE, 0xAD, 0xBE, 0xEF, 0x01};
    return file;
}

// The fixed words end at 28, the name field at 56 and the size word at 60, so the whole file is 65
// bytes. Other tests patch copies of it at these offsets.
const Bytes kGoldenProgram = Concat({
    {0x43, 0x63, 0x6E, 0x4B},         //  0 'CcnK'
    {0x00, 0x00, 0x00, 0x00},         //  4 byte size 0
    {0x46, 0x50, 0x43, 0x68},         //  8 'FPCh'
    {0x00, 0x00, 0x00, 0x01},         // 12 format version 1
    {0x4B, 0x56, 0x64, 0x74},         // 16 fx id 'KVdt'
    {0x00, 0x01, 0x02, 0x03},         // 20 fx version
    {0x00, 0x00, 0x00, 0x01},         // 24 one program
    Text("ABCDEFGHIJKLMNOPQRST"),     // 28 the first 20 bytes of the name
    Zeros(8),                         // 48 rest of the 28-byte name field
    {0x00, 0x00, 0x00, 0x05},         // 56 chunk size 5
    {0xDE, 0xAD, 0xBE, 0xEF, 0x01},   // 60 chunk
});

// A bank file: fx id 0x12345678, fx version 7, 128 programs, a 3-byte chunk.
FxFile SampleBank() {
    FxFile file;
    file.fx_id = 0x12345678;
    file.fx_version = 7;
    file.program_count = 128;
    // Set so that GoldenBankBytes can show it is dropped: a bank has reserved zeros where a
    // program file has its name.
    file.program_name = "not stored in a bank";
    file.chunk = {1, 2, 3};
    return file;
}

// 28 bytes of fixed words and 128 reserved ones put the size word at 156, not at 56 as in a
// program file. The whole file is 163 bytes.
const Bytes kGoldenBank = Concat({
    {0x43, 0x63, 0x6E, 0x4B},  //   0 'CcnK'
    {0x00, 0x00, 0x00, 0x00},  //   4 byte size 0
    {0x46, 0x42, 0x43, 0x68},  //   8 'FBCh'
    {0x00, 0x00, 0x00, 0x01},  //  12 format version 1
    {0x12, 0x34, 0x56, 0x78},  //  16 fx id
    {0x00, 0x00, 0x00, 0x07},  //  20 fx version
    {0x00, 0x00, 0x00, 0x80},  //  24 128 programs
    Zeros(128),                //  28 reserved
    {0x00, 0x00, 0x00, 0x03},  // 156 chunk size 3
    {0x01, 0x02, 0x03},        // 160 chunk
});

void ExpectSameFile(const FxFile& a, const FxFile& b) {
    EXPECT_EQ(a.fx_id, b.fx_id);
    EXPECT_EQ(a.fx_version, b.fx_version);
    EXPECT_EQ(a.program_count, b.program_count);
    EXPECT_EQ(a.program_name, b.program_name);
    EXPECT_EQ(a.chunk, b.chunk);
}

// A marker in `out` that a failed parse must leave alone.
FxFile Untouched() {
    FxFile file;
    // No sample file has this id, so a parser that stored the header before checking the rest
    // would be noticed.
    file.fx_id = -7;
    file.program_name = "untouched";
    file.chunk = {9};
    return file;
}

// Compares the three fields that Untouched sets; the other two keep their defaults there and are
// not looked at.
void ExpectUntouched(const FxFile& file) {
    EXPECT_EQ(file.fx_id, -7);
    EXPECT_EQ(file.program_name, "untouched");
    EXPECT_EQ(file.chunk, Bytes{9});
}

TEST(ProgramFile, MagicsAreTheFourCharacterCodes) {
    // The first character lands in the highest byte: "CcnK" is 0x43636E4B, which the big-endian
    // files store as 43 63 6E 4B.
    EXPECT_EQ(kFxChunkMagic, FourCharToLong("CcnK"));
    EXPECT_EQ(kFxProgramChunkMagic, FourCharToLong("FPCh"));
    EXPECT_EQ(kFxBankChunkMagic, FourCharToLong("FBCh"));
    EXPECT_EQ(kGenericFxId, FourCharToLong("KVdt"));
    EXPECT_STREQ(FxFileExtension(FxFileKind::Program), "fxp");
    EXPECT_STREQ(FxFileExtension(FxFileKind::Bank), "fxb");
}

TEST(ProgramFile, GoldenProgramBytes) {
    Bytes bytes;
    ASSERT_EQ(BuildFxFile(SampleProgram(), FxFileKind::Program, bytes), FxFileStatus::Ok);
    EXPECT_EQ(bytes, kGoldenProgram);

    FxFile read;
    ASSERT_EQ(ParseFxFile(bytes, FxFileKind::Program, read), FxFileStatus::Ok);
    // Two fields do not survive the trip: the name comes back cut to 20 characters, and the
    // program count as 1 in place of 5.
    FxFile expected = SampleProgram();
    expected.program_name = "ABCDEFGHIJKLMNOPQRST";
    expected.program_count = 1;
    ExpectSameFile(read, expected);
}

TEST(ProgramFile, GoldenBankBytes) {
    Bytes bytes;
    ASSERT_EQ(BuildFxFile(SampleBank(), FxFileKind::Bank, bytes), FxFileStatus::Ok);
    EXPECT_EQ(bytes, kGoldenBank);

    FxFile read;
    ASSERT_EQ(ParseFxFile(bytes, FxFileKind::Bank, read), FxFileStatus::Ok);
    FxFile expected = SampleBank();
    // The bank layout has no place for a name, so the reader must return an empty one.
    expected.program_name.clear();
    ExpectSameFile(read, expected);
}

TEST(ProgramFile, NameFieldIsReadUpToItsFirstZeroOrAll28Bytes) {
    struct Case {
        std::string field;  // padded with zeros to 28 bytes
        std::string name;
    };
    const Case cases[] = {
        {"", ""},
        {"Lead", "Lead"},
        {std::string("Le\0ad", 5), "Le"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ01", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01"},  // no zero at all
    };
    // The third field is built with an explicit length, because a string made from the literal
    // alone would end at the zero inside it. The last one shows that the reader takes all 28 bytes
    // although the writer fills no more than 20.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = kGoldenProgram;
        // Clears the golden name first. Otherwise "Lead" would be followed by the old letters and
        // read as "LeadEFGH" and so on.
        std::fill(bytes.begin() + 28, bytes.begin() + 56, 0);
        // A field longer than 28 bytes would run into the size word at 56.
        std::copy(c.field.begin(), c.field.end(), bytes.begin() + 28);
        FxFile read;
        ASSERT_EQ(ParseFxFile(bytes, FxFileKind::Program, read), FxFileStatus::Ok);
        EXPECT_EQ(read.program_name, c.name);
        // A name without a zero must not move the place where the size and the chunk are read.
        EXPECT_EQ(read.chunk, SampleProgram().chunk);
    }
}

TEST(ProgramFile, ShortNamesAndFieldsTheReaderIgnores) {
    FxFile file = SampleProgram();
    file.program_name = "";
    Bytes bytes;
    ASSERT_EQ(BuildFxFile(file, FxFileKind::Program, bytes), FxFileStatus::Ok);
    // With an empty name the whole field is zeros, with nothing left over from an earlier use.
    EXPECT_EQ(Bytes(bytes.begin() + 28, bytes.begin() + 56), Zeros(28));

    // Byte size, format version and whatever follows the chunk are ignored;
    // the bank's reserved bytes too.
    Bytes program = kGoldenProgram;
    PutBigEndian(program, 4, 1234);
    PutBigEndian(program, 12, 9);
    // The size word still says 5, so the reader takes five bytes and leaves this sixth one.
    program.push_back(0x55);
    FxFile read;
    ASSERT_EQ(ParseFxFile(program, FxFileKind::Program, read), FxFileStatus::Ok);
    EXPECT_EQ(read.chunk, SampleProgram().chunk);

    Bytes bank = kGoldenBank;
    // Offset 100 lies in the reserved run from 28 to 155.
    bank[100] = 0xAA;
    PutBigEndian(bank, 56, 0xFFFFFFFF);  // a program file's size slot means nothing in a bank
    ASSERT_EQ(ParseFxFile(bank, FxFileKind::Bank, read), FxFileStatus::Ok);
    EXPECT_EQ(read.chunk, SampleBank().chunk);

    // A zero chunk size fits: the module gets an empty chunk.
    Bytes empty = Bytes(kGoldenProgram.begin(), kGoldenProgram.begin() + 60);
    // The copy ends right after the size word. With the old size of 5 it would be refused as too
    // short; with 0 it is complete.
    PutBigEndian(empty, 56, 0);
    ASSERT_EQ(ParseFxFile(empty, FxFileKind::Program, read), FxFileStatus::Ok);
    // `read` held the bank's three bytes before, so an empty chunk has to replace them. Loading
    // accepts an empty chunk while saving one is refused, see NothingToSaveWithoutAChunk.
    EXPECT_TRUE(read.chunk.empty());
}

TEST(ProgramFile, FxIdRule) {
    const std::int32_t generic = FourCharToLong("KVdt");
    const std::int32_t a = FourCharToLong("Abcd");
    const std::int32_t b = FourCharToLong("Wxyz");
    struct Case {
        std::int32_t file, module;
        bool loads;
    };
    // A file loads when both ids are equal or either one is the generic id. Zero is no wildcard:
    // it fails against `a` in both directions, and 0 with 0 passes by equality alone.
    const Case cases[] = {
        {a, a, true},        {generic, a, true}, {a, generic, true}, {generic, generic, true},
        {a, b, false},       {0, a, false},      {a, 0, false},      {0, 0, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsFxIdCompatible(c.file, c.module), c.loads) << c.file << " into " << c.module;
    }
}

TEST(ProgramFile, EveryTruncationIsNotCompatible) {
    for (FxFileKind kind : {FxFileKind::Program, FxFileKind::Bank}) {
        const Bytes& golden = kind == FxFileKind::Program ? kGoldenProgram : kGoldenBank;
        // Covers sizes 0 to 64 for the program file and 0 to 162 for the bank. Cuts below 60 or
        // 160 end inside the header; the others leave a whole header whose chunk is too short.
        for (std::size_t size = 0; size < golden.size(); ++size) {
            SCOPED_TRACE(size);
            FxFile out = Untouched();
            EXPECT_EQ(ParseFxFile(Bytes(golden.begin(), golden.begin() + size), kind, out),
                      FxFileStatus::NotCompatible);
            ExpectUntouched(out);
        }
    }
}

TEST(ProgramFile, DamagedHeadersAreNotCompatible) {
    struct Case {
        const char* what;
        FxFileKind kind;
        std::size_t offset;  // in the golden file of the kind
        std::uint32_t word;
    };
    // Each case changes one word of a valid file, so the refusal has a single cause. The sizes 6
    // and 4 are one more than the 5 and 3 bytes present. 0xFFFFFFFF and 0x80000000 are negative as
    // signed sizes, and 0x7FFFFFFF would overflow a signed 32-bit sum with the header's 60 bytes.
    const Case cases[] = {
        {"lower-case chunk magic", FxFileKind::Program, 0, 0x63636E4B},
        {"bank magic in a program file", FxFileKind::Program, 8, 0x46424368},
        {"parameter-list program magic", FxFileKind::Program, 8, 0x46786363},  // 'Fxcc'
        {"negative program chunk size", FxFileKind::Program, 56, 0xFFFFFFFF},
        {"program chunk one byte too long", FxFileKind::Program, 56, 6},
        {"huge program chunk size", FxFileKind::Program, 56, 0x7FFFFFFF},
        {"wrong bank chunk magic", FxFileKind::Bank, 0, 0},
        {"program magic in a bank file", FxFileKind::Bank, 8, 0x46504368},
        {"negative bank chunk size", FxFileKind::Bank, 156, 0x80000000},
        {"bank chunk one byte too long", FxFileKind::Bank, 156, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for every case, so patches do not add up.
        Bytes bytes = c.kind == FxFileKind::Program ? kGoldenProgram : kGoldenBank;
        PutBigEndian(bytes, c.offset, c.word);
        FxFile out = Untouched();
        EXPECT_EQ(ParseFxFile(bytes, c.kind, out), FxFileStatus::NotCompatible);
        ExpectUntouched(out);
    }

    // A whole file of the other kind.
    FxFile out = Untouched();
    // Only the word at 8 tells the kinds apart here: a bank has zeros at 56, which would pass as a
    // program file with an empty chunk.
    EXPECT_EQ(ParseFxFile(kGoldenBank, FxFileKind::Program, out), FxFileStatus::NotCompatible);
    EXPECT_EQ(ParseFxFile(kGoldenProgram, FxFileKind::Bank, out), FxFileStatus::NotCompatible);
    ExpectUntouched(out);
}

TEST(ProgramFile, NothingToSaveWithoutAChunk) {
    FxFile file = SampleProgram();
    file.chunk.clear();
    // Existing contents that a refused build must neither clear nor extend.
    Bytes bytes = {1, 2};
    EXPECT_EQ(BuildFxFile(file, FxFileKind::Program, bytes), FxFileStatus::NothingToSave);
    EXPECT_EQ(BuildFxFile(file, FxFileKind::Bank, bytes), FxFileStatus::NothingToSave);
    EXPECT_EQ(bytes, (Bytes{1, 2}));
}

// ---- files ----

class ProgramFileOnDisk : public test::ScratchFolderTest {
protected:
    ProgramFileOnDisk() : ScratchFolderTest("kv_fx_") {}

    // An empty name would give the folder itself, so tests that need an empty path pass an empty
    // string directly.
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }

    // Names in the folder, so a test can see that no temporary file stayed.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir)) names.push_back(entry.path().filename().string());
        // Directory iteration has no defined order; sorting makes the list comparable.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(ProgramFileOnDisk, SaveAndReadBack) {
    ASSERT_EQ(SaveFxFile(Path("a.fxp"), FxFileKind::Program, SampleProgram()), FxFileStatus::Ok);
    ASSERT_EQ(SaveFxFile(Path("a.fxb"), FxFileKind::Bank, SampleBank()), FxFileStatus::Ok);
    EXPECT_EQ(test::ReadBytes(Path("a.fxp")), kGoldenProgram);
    EXPECT_EQ(test::ReadBytes(Path("a.fxb")), kGoldenBank);
    // Exactly the two saved files: the temporaries are gone after success as well.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"a.fxb", "a.fxp"}));

    FxFile read;
    // The module id differs from the file's, but the file carries the generic id and therefore
    // loads. The bank below loads because its id is equal.
    ASSERT_EQ(ReadFxFile(Path("a.fxp"), FxFileKind::Program, 0x12345678, read), FxFileStatus::Ok);
    EXPECT_EQ(read.program_name, "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(read.chunk, SampleProgram().chunk);
    ASSERT_EQ(ReadFxFile(Path("a.fxb"), FxFileKind::Bank, 0x12345678, read), FxFileStatus::Ok);
    ExpectSameFile(read, [] {
        FxFile f = SampleBank();
        f.program_name.clear();
        return f;
    }());

    // Saving again replaces the contents.
    FxFile other = SampleProgram();
    other.chunk = {7};
    ASSERT_EQ(SaveFxFile(Path("a.fxp"), FxFileKind::Program, other), FxFileStatus::Ok);
    // Module id 0 works only because the file's id is generic.
    ASSERT_EQ(ReadFxFile(Path("a.fxp"), FxFileKind::Program, 0, read), FxFileStatus::Ok);
    EXPECT_EQ(read.chunk, Bytes{7});
}

TEST_F(ProgramFileOnDisk, ReadRefusals) {
    test::WriteBytes(Path("bank.fxb"), kGoldenBank);
    // The header claims 2 GiB that the file does not hold: refused before
    // anything of that size is allocated.
    Bytes lying = kGoldenProgram;
    // Only the size word changes, so the file still has 65 bytes and a valid header.
    PutBigEndian(lying, 56, 0x7FFFFFFF);
    test::WriteBytes(Path("lying.fxp"), lying);
    // Opening a FIFO for reading normally blocks until a writer appears, and none comes here, so a
    // plain open would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(Path("fifo.fxp").c_str(), 0600), 0);
    fs::create_directory(Path("folder.fxp"));

    struct Case {
        const char* name;
        FxFileKind kind;
        std::int32_t module_id;
        FxFileStatus status;
    };
    // CannotOpen covers paths that give no regular file, NotCompatible files whose contents or id
    // do not suit. 0x12345679 is one above the bank's id, so a near match is still foreign.
    const Case cases[] = {
        {"missing.fxp", FxFileKind::Program, 0, FxFileStatus::CannotOpen},
        {"folder.fxp", FxFileKind::Program, 0, FxFileStatus::CannotOpen},
        {"fifo.fxp", FxFileKind::Program, 0, FxFileStatus::CannotOpen},  // must not wait for a writer
        {"bank.fxb", FxFileKind::Program, 0x12345678, FxFileStatus::NotCompatible},
        {"bank.fxb", FxFileKind::Bank, 0x12345679, FxFileStatus::NotCompatible},  // foreign fx id
        {"bank.fxb", FxFileKind::Bank, FourCharToLong("KVdt"), FxFileStatus::Ok},  // a generic module takes any
        {"lying.fxp", FxFileKind::Program, 0, FxFileStatus::NotCompatible},
        {"", FxFileKind::Program, 0, FxFileStatus::CannotOpen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FxFile out = Untouched();
        const std::string path = *c.name ? Path(c.name) : std::string();
        EXPECT_EQ(ReadFxFile(path, c.kind, c.module_id, out), c.status);
        // The one row that loads fills `out`, so the marker is checked for refusals only.
        if (c.status != FxFileStatus::Ok) ExpectUntouched(out);
    }
}

TEST_F(ProgramFileOnDisk, NothingToSaveLeavesFilesAlone) {
    FxFile empty = SampleProgram();
    empty.chunk.clear();
    // The refusal must come before any file is made: the list at the end has no "new.fxp" and no
    // temporary.
    EXPECT_EQ(SaveFxFile(Path("new.fxp"), FxFileKind::Program, empty), FxFileStatus::NothingToSave);
    test::WriteBytes(Path("old.fxp"), kGoldenProgram);
    EXPECT_EQ(SaveFxFile(Path("old.fxp"), FxFileKind::Program, empty), FxFileStatus::NothingToSave);
    EXPECT_EQ(test::ReadBytes(Path("old.fxp")), kGoldenProgram);
    EXPECT_EQ(Entries(), std::vector<std::string>{"old.fxp"});
}

TEST_F(ProgramFileOnDisk, FailedSavesLeaveTheOldFileAndNoTemporary) {
    test::WriteBytes(Path("old.fxb"), kGoldenBank);
    FxFile big = SampleBank();
    // Makes a file of 160 + 4000 = 4160 bytes, well over the limit of 1000 set below.
    big.chunk.assign(4000, 0x33);

    // A write that fails halfway: the file size limit stops it at 1000 bytes.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ ends the process by default. When it is ignored, the write beyond the limit fails
    // with an error that the saving code can report.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered. An unprivileged process may raise it again up to the hard
    // limit, but could not restore a lowered hard limit.
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The status is kept in a variable because the limit holds for the whole process, including
    // any file the test framework writes. It is lifted before the first check.
    const FxFileStatus status = SaveFxFile(Path("old.fxb"), FxFileKind::Bank, big);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Restored after the limit, so the default action is not back while the small limit still
    // applies.
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(status, FxFileStatus::WriteFailed);
    EXPECT_EQ(test::ReadBytes(Path("old.fxb")), kGoldenBank);
    EXPECT_EQ(Entries(), std::vector<std::string>{"old.fxb"});

    // The rename fails: a folder that is not empty stands at the path.
    fs::create_directory(Path("taken.fxb"));
    test::WriteBytes(Path("taken.fxb/inside"), {1});
    // WriteFailed stands for a failed rename as well as a failed write. By then the temporary is
    // complete, so it has to be removed explicitly, which the list of entries confirms.
    EXPECT_EQ(SaveFxFile(Path("taken.fxb"), FxFileKind::Bank, SampleBank()), FxFileStatus::WriteFailed);
    EXPECT_TRUE(fs::is_directory(Path("taken.fxb")));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"old.fxb", "taken.fxb"}));

    // No folder to make the temporary in.
    EXPECT_EQ(SaveFxFile(Path("missing/x.fxb"), FxFileKind::Bank, SampleBank()), FxFileStatus::CannotOpen);
    EXPECT_EQ(SaveFxFile("", FxFileKind::Bank, SampleBank()), FxFileStatus::CannotOpen);
}

TEST_F(ProgramFileOnDisk, AtomicWriteKeepsModeAndLinks) {
    const Bytes first = {1, 2, 3};
    const Bytes second = {4, 5};

    // A new file gets the usual mode: 0666 less the umask.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    ASSERT_EQ(WriteFileAtomically(Path("new"), first), AtomicWriteResult::Ok);
    struct stat st {};
    ASSERT_EQ(::stat(Path("new").c_str(), &st), 0);
    // The umask can be read only by setting another one, hence the pair of calls above. With 022
    // the result is 0644. The mask 0777 drops the file type bits that stat also returns. A file
    // made by mkstemp starts as 0600, so a temporary's own mode would not pass.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

    // A replaced file keeps its mode.
    ASSERT_EQ(::chmod(Path("new").c_str(), 0640), 0);
    ASSERT_EQ(WriteFileAtomically(Path("new"), second), AtomicWriteResult::Ok);
    ASSERT_EQ(::stat(Path("new").c_str(), &st), 0);
    // 0640 is not what a umask of 022 gives a new file. A rename brings in a different file with
    // its own mode, so the old mode has to be carried over.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // The new contents are shorter, so a byte left from the old ones would show.
    EXPECT_EQ(test::ReadBytes(Path("new")), second);

    // Through a link, the linked file changes and the link stays a link.
    fs::create_directory(Path("real"));
    test::WriteBytes(Path("real/target"), first);
    // The target is relative and is resolved from the folder that holds the link, not from the
    // working directory.
    fs::create_symlink("real/target", Path("link"));
    ASSERT_EQ(WriteFileAtomically(Path("link"), second), AtomicWriteResult::Ok);
    // Renaming onto the link's own path would replace the link with a plain file and leave
    // "real/target" unchanged.
    EXPECT_TRUE(fs::is_symlink(Path("link")));
    EXPECT_EQ(test::ReadBytes(Path("real/target")), second);
    // No temporary stays beside the link; the next check looks into the target's folder.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"link", "new", "real"}));
    EXPECT_EQ(fs::directory_iterator(Path("real"))->path().filename(), "target");

    // An empty file is a valid result.
    ASSERT_EQ(WriteFileAtomically(Path("new"), {}), AtomicWriteResult::Ok);
    // The two bytes written before are gone. This lower layer accepts empty contents; refusing an
    // empty chunk is up to SaveFxFile.
    EXPECT_TRUE(test::ReadBytes(Path("new")).empty());
}

}  // namespace
}  // namespace kv
