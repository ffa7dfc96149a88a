// The state chunk: golden bytes of a bank and a preset, the names form,
// matching entries to host parameters, preset reads of chunks with other
// program counts, and damaged chunks that must change nothing.
#include "document/programs/param_chunk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "formats_alloc_probe.h"

namespace kv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Joins the runs in argument order with nothing in between, so an expected chunk can be written as
// one row per field and its offsets added up from the rows. An empty run adds nothing.
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A string shorter than 255 bytes: its one-byte length, then its bytes.
Bytes Str(std::string_view text) {
    // One byte more than the text, for the length in front: "Cutoff" gives 7 bytes, 06 and six
    // letters, and an empty text gives the single byte 00. A length of 255 would store 0xFF, which
    // marks the long form instead.
    Bytes bytes(text.size() + 1);
    bytes[0] = static_cast<std::uint8_t>(text.size());
    std::copy(text.begin(), text.end(), bytes.begin() + 1);
    return bytes;
}

Bytes Int32(std::int32_t v) {
    // Shifting the unsigned value keeps the bit pattern for negative input: -1 gives FF FF FF FF,
    // and 300 gives 2C 01 00 00, low byte first.
    const auto u = static_cast<std::uint32_t>(v);
    return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u >> 16),
            static_cast<std::uint8_t>(u >> 24)};
}

// Leaves the name at its default, so tests of the names form have to set it afterwards.
ChunkParameter Param(std::int32_t id, std::vector<std::string> texts) {
    ChunkParameter p;
    p.id = id;
    p.texts = std::move(texts);
    return p;
}

void ExpectSameContents(const ChunkContents& a, const ChunkContents& b) {
    EXPECT_EQ(a.form, b.form);
    EXPECT_EQ(a.program_names, b.program_names);
    // Stops this helper before the loop could index past the shorter list. It returns only from
    // the helper; the calling test runs on.
    ASSERT_EQ(a.parameters.size(), b.parameters.size());
    for (std::size_t i = 0; i < a.parameters.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a.parameters[i].id, b.parameters[i].id);
        EXPECT_EQ(a.parameters[i].name, b.parameters[i].name);
        EXPECT_EQ(a.parameters[i].texts, b.parameters[i].texts);
    }
}

// A marker in `out` that a failed parse must leave alone.
ChunkContents Untouched() {
    // The parameter list stays empty, which is the other half of what ExpectUntouched checks.
    ChunkContents c;
    c.program_names = {"untouched"};
    return c;
}

// Catches a parser that fills `out` while it reads: one that had stored names would have replaced
// the marker, and one that had stored only keys would have left parameters behind.
void ExpectUntouched(const ChunkContents& c) {
    EXPECT_EQ(c.program_names, std::vector<std::string>{"untouched"});
    EXPECT_TRUE(c.parameters.empty());
}

// Three host parameters with ids 7, 2 and 300; programs "Patch 1".."Patch
// 128"; parameter k's text for program i is "<k>:<i>".
ChunkContents SampleBank() {
    ChunkContents c;
    // Names count from 1 but texts from 0, so "Patch 1" goes with "0:0", "1:0" and "2:0", and
    // "Patch 128" with "2:127".
    for (int i = 0; i < 128; ++i) c.program_names.push_back("Patch " + std::to_string(i + 1));
    // The ids are neither sorted nor consecutive, so storing them in any order but the given one
    // shows. 300 needs a second byte, which makes the byte order visible.
    const std::int32_t ids[] = {7, 2, 300};
    for (int k = 0; k < 3; ++k) {
        ChunkParameter p;
        p.id = ids[k];
        for (int i = 0; i < 128; ++i) p.texts.push_back(std::to_string(k) + ":" + std::to_string(i));
        c.parameters.push_back(p);
    }
    return c;
}

TEST(ParamChunk, GoldenBankBytes) {
    // The expected bytes come from Concat and Str, not from the writer. A round trip alone would
    // still pass if writer and parser changed the layout in the same way.
    const ChunkContents bank = SampleBank();
    Bytes expected = Concat({
        {0xBA, 0x00, 0x0D, 0x00},  //  0 magic 0xD00BA, little-endian
        {0x03, 0x00, 0x00, 0x00},  //  4 three parameters
        {0x07, 0x00, 0x00, 0x00},  //  8 id 7
        {0x02, 0x00, 0x00, 0x00},  // 12 id 2
        {0x2C, 0x01, 0x00, 0x00},  // 16 id 300
        {0x80, 0x00, 0x00, 0x00},  // 20 128 programs
    });
    // Magic, parameter count, three ids and program count make 24 bytes, the offset where the
    // names start.
    ASSERT_EQ(expected.size(), 4u + 4u + 12u + 4u);
    std::size_t names_size = 0;
    for (int i = 0; i < 128; ++i) {  // 24: the 128 names
        const Bytes name = Str("Patch " + std::to_string(i + 1));
        names_size += name.size();
        expected.insert(expected.end(), name.begin(), name.end());
    }
    for (int k = 0; k < 3; ++k) {  // then 3 x 128 texts, parameter by parameter
        // The program index runs fastest: "0:0" to "0:127" come before "1:0". All 384 texts
        // differ, so swapped loops in the writer could not give the same bytes.
        for (int i = 0; i < 128; ++i) {
            const Bytes text = Str(std::to_string(k) + ":" + std::to_string(i));
            expected.insert(expected.end(), text.begin(), text.end());
        }
    }
    // "Patch 1".."Patch 9" are 7 bytes, up to "Patch 99" 8, the rest 9; each
    // with its length byte.
    EXPECT_EQ(names_size, 9u * 8 + 90u * 9 + 29u * 10);
    EXPECT_EQ(Bytes(expected.begin() + 24, expected.begin() + 32), Str("Patch 1"));

    const Bytes written = WriteParamChunk(bank);
    EXPECT_EQ(written, expected);

    ChunkContents read;
    ASSERT_EQ(ParseParamChunk(written, ChunkScope::Bank, read), ChunkParseResult::Ok);
    ExpectSameContents(read, bank);
    EXPECT_EQ(read.program_names[127], "Patch 128");
}

TEST(ParamChunk, GoldenPresetBytes) {
    ChunkContents preset;
    preset.program_names = {"Lead"};
    // One program means one text per parameter. The empty one still takes its length byte at 33,
    // which is why the text of id 300 starts at 34.
    preset.parameters = {Param(7, {"0.5"}), Param(2, {""}), Param(300, {"On"})};
    const Bytes expected = Concat({
        {0xBA, 0x00, 0x0D, 0x00},  //  0 magic
        {0x03, 0x00, 0x00, 0x00},  //  4 three parameters
        {0x07, 0x00, 0x00, 0x00},  //  8 id 7
        {0x02, 0x00, 0x00, 0x00},  // 12 id 2
        {0x2C, 0x01, 0x00, 0x00},  // 16 id 300
        {0x01, 0x00, 0x00, 0x00},  // 20 one program
        {0x04, 'L', 'e', 'a', 'd'},  // 24 its name
        {0x03, '0', '.', '5'},       // 29 text of id 7
        {0x00},                      // 33 text of id 2: empty
        {0x02, 'O', 'n'},            // 34 text of id 300
    });
    EXPECT_EQ(WriteParamChunk(preset), expected);

    ChunkContents read;
    ASSERT_EQ(ParseParamChunk(expected, ChunkScope::CurrentProgram, read), ChunkParseResult::Ok);
    ExpectSameContents(read, preset);
    // A preset chunk handed over as a bank reads the same.
    ASSERT_EQ(ParseParamChunk(expected, ChunkScope::Bank, read), ChunkParseResult::Ok);
    // `read` was already filled by the first parse, so this also shows that a successful parse
    // replaces the old contents. Appending would give two program names and six parameters.
    ExpectSameContents(read, preset);
}

TEST(ParamChunk, LongTextsUseTheLongLengthPrefix) {
    ChunkContents c;
    // 300 is too long for the one-byte length, and 70000 does not fit in 16 bits either, so the
    // two strings need different long prefixes. Only the name's prefix is compared byte by byte;
    // the text's is covered by the round trip.
    c.program_names = {std::string(300, 'n')};
    c.parameters = {Param(1, {std::string(70000, 't')})};
    const Bytes bytes = WriteParamChunk(c);
    // 16: name length 300 as 0xFF then int16.
    EXPECT_EQ(Bytes(bytes.begin() + 16, bytes.begin() + 19), (Bytes{0xFF, 0x2C, 0x01}));
    ChunkContents read;
    ASSERT_EQ(ParseParamChunk(bytes, ChunkScope::Bank, read), ChunkParseResult::Ok);
    ExpectSameContents(read, c);
}

TEST(ParamChunk, ReadsTheNamesForm) {
    // Names stand where the other form has ids, so the program count has no fixed offset: 8 + 7 +
    // 4 = 19 here. The reader has to walk the strings to find it.
    const Bytes bytes = Concat({
        {0xFA, 0x00, 0x0D, 0x00},  //  0 magic 0xD00FA
        {0x02, 0x00, 0x00, 0x00},  //  4 two parameters
        Str("Cutoff"),             //  8
        Str("Res"),                // 15
        {0x02, 0x00, 0x00, 0x00},  // 19 two programs
        Str("A"), Str("B"),        // 23 their names
        Str("1"), Str("2"),        // 27 Cutoff's texts
        Str("3"), Str("4"),        // 31 Res's texts
    });
    ChunkContents read;
    ASSERT_EQ(ParseParamChunk(bytes, ChunkScope::Bank, read), ChunkParseResult::Ok);
    EXPECT_EQ(read.form, ChunkKeyForm::Names);
    EXPECT_EQ(read.program_names, (std::vector<std::string>{"A", "B"}));
    ASSERT_EQ(read.parameters.size(), 2u);
    EXPECT_EQ(read.parameters[0].name, "Cutoff");
    EXPECT_EQ(read.parameters[0].texts, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(read.parameters[1].name, "Res");
    EXPECT_EQ(read.parameters[1].texts, (std::vector<std::string>{"3", "4"}));

    // Names match exactly, case included; ids play no part.
    const ChunkKey host[] = {{2, "Res"}, {1, "cutoff"}, {0, "Cutoff"}};
    // The result has one element per chunk entry and holds a position in the host list: entry 0,
    // "Cutoff", goes to host 2 and entry 1, "Res", to host 0. "cutoff" at host 1 gets nothing, yet
    // the flag stays false, because it speaks of entries without a parameter.
    const ChunkMatch match = MatchParamChunkEntries(read, host);
    EXPECT_EQ(match.parameter_index, (std::vector<int>{2, 0}));
    EXPECT_FALSE(match.some_not_loaded);

    // The writer keeps the form it is given, so the same bytes come back.
    EXPECT_EQ(WriteParamChunk(read), bytes);
}

TEST(ParamChunk, MatchesEntriesById) {
    struct Case {
        const char* what;
        std::vector<std::int32_t> host;
        std::vector<std::int32_t> stored;
        // One element per stored entry, in chunk order: the position in `host`, or -1 when no host
        // parameter has that id.
        std::vector<int> index;
        // True when at least one stored entry found no parameter. A host parameter without an
        // entry does not count: host 1, 2, 3 with stored 1, 3 stays false.
        bool not_loaded;
    };
    const Case cases[] = {
        {"same order", {1, 2, 3}, {1, 2, 3}, {0, 1, 2}, false},
        {"reversed", {1, 2, 3}, {3, 2, 1}, {2, 1, 0}, false},
        {"shuffled", {10, 20, 30, 40}, {30, 10, 40, 20}, {2, 0, 3, 1}, false},
        {"one id twice goes to its first parameter", {1, 2}, {1, 1}, {0, 0}, false},
        // The cursor continues after a searched match, so parameters that
        // share a key (same-named controls in the names form) take the
        // entries in turn.
        {"shared host keys are taken in order", {1, 5, 5}, {5, 5}, {1, 2}, false},
        {"the cursor wraps to the head", {1, 2, 3}, {3, 1, 2}, {2, 0, 1}, false},
        {"an extra entry is skipped", {1, 2}, {1, 9, 2}, {0, -1, 1}, true},
        {"a parameter missing from the chunk", {1, 2, 3}, {1, 3}, {0, 2}, false},
        {"no host parameters", {}, {1, 2}, {-1, -1}, true},
        {"no entries", {1}, {}, {}, false},
    };
    // Traced for host {1, 5, 5} and entries 5, 5: the first 5 is found at position 1, the cursor
    // moves to 2, and the second 5 matches there. For host {1, 2} and entries 1, 1 the cursor
    // stands at 1 after the first match, finds id 2, and the search comes back to position 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChunkContents contents;
        // No texts and no program names are needed, since matching uses the keys alone.
        for (std::int32_t id : c.stored) contents.parameters.push_back(Param(id, {}));
        std::vector<ChunkKey> host;
        // Every host key carries the same name, so a match made by name in the ids form would give
        // wrong indices.
        for (std::int32_t id : c.host) host.push_back({id, "same name"});
        const ChunkMatch match = MatchParamChunkEntries(contents, host);
        EXPECT_EQ(match.parameter_index, c.index);
        EXPECT_EQ(match.some_not_loaded, c.not_loaded);
    }
}

// A chunk of three programs P0..P2 whose parameter k has the texts "k0".."k2".
ChunkContents ThreePrograms() {
    ChunkContents c;
    c.program_names = {"P0", "P1", "P2"};
    // The letter tells the parameter and the digit the program, so a misplaced read shows which
    // text was taken instead.
    c.parameters = {Param(1, {"a0", "a1", "a2"}), Param(2, {"b0", "b1", "b2"})};
    return c;
}

TEST(ParamChunk, PresetReadKeepsTheFirstStoredProgramWhateverTheCount) {
    ChunkContents read;
    // The wanted strings are not adjacent. After "P0" the reader must step over "P1" and "P2" to
    // reach "a0", then over "a1" and "a2" to reach "b0".
    ASSERT_EQ(ParseParamChunk(WriteParamChunk(ThreePrograms()), ChunkScope::CurrentProgram, read),
              ChunkParseResult::Ok);
    EXPECT_EQ(read.program_names, std::vector<std::string>{"P0"});
    ASSERT_EQ(read.parameters.size(), 2u);
    EXPECT_EQ(read.parameters[0].id, 1);
    EXPECT_EQ(read.parameters[0].texts, std::vector<std::string>{"a0"});
    EXPECT_EQ(read.parameters[1].id, 2);
    EXPECT_EQ(read.parameters[1].texts, std::vector<std::string>{"b0"});  // not "P1": nothing shifts

    // A count of 0: nothing to apply.
    ChunkContents none = ThreePrograms();
    // Only the names are cleared. The writer takes the program count from them, so the six texts
    // are not written, while both ids are and come back with empty text lists.
    none.program_names.clear();
    ASSERT_EQ(ParseParamChunk(WriteParamChunk(none), ChunkScope::CurrentProgram, read), ChunkParseResult::Ok);
    EXPECT_TRUE(read.program_names.empty());
    ASSERT_EQ(read.parameters.size(), 2u);
    EXPECT_TRUE(read.parameters[0].texts.empty());
    EXPECT_TRUE(read.parameters[1].texts.empty());
}

TEST(ParamChunk, BankReadKeepsTheFirst128Programs) {
    ChunkContents big;
    big.parameters = {Param(1, {}), Param(2, {})};
    // Two programs more than a bank read keeps.
    for (int i = 0; i < 130; ++i) {
        big.program_names.push_back("P" + std::to_string(i));
        big.parameters[0].texts.push_back("a" + std::to_string(i));
        big.parameters[1].texts.push_back("b" + std::to_string(i));
    }
    ChunkContents read;
    ASSERT_EQ(ParseParamChunk(WriteParamChunk(big), ChunkScope::Bank, read), ChunkParseResult::Ok);
    ASSERT_EQ(read.program_names.size(), 128u);
    EXPECT_EQ(read.program_names[127], "P127");
    ASSERT_EQ(read.parameters[1].texts.size(), 128u);
    EXPECT_EQ(read.parameters[0].texts[127], "a127");
    // The reader has to pass "a128" and "a129" after keeping 128 texts; stopping at the limit
    // without skipping them would make "a128" the first text here.
    EXPECT_EQ(read.parameters[1].texts[0], "b0");
    EXPECT_EQ(read.parameters[1].texts[127], "b127");
}

TEST(ParamChunk, WriterGivesEveryEntryOneTextPerProgram) {
    ChunkContents c;
    c.program_names = {"A", "B"};
    // The count is 2, from the names: the short list is padded with an empty text and the long one
    // cut. Texts carry no count of their own in the chunk, so without the padding "y" would be
    // read as the second text of parameter 1.
    c.parameters = {Param(1, {"x"}), Param(2, {"y", "z", "extra"})};
    ChunkContents read;
    ASSERT_EQ(ParseParamChunk(WriteParamChunk(c), ChunkScope::Bank, read), ChunkParseResult::Ok);
    EXPECT_EQ(read.parameters[0].texts, (std::vector<std::string>{"x", ""}));
    EXPECT_EQ(read.parameters[1].texts, (std::vector<std::string>{"y", "z"}));
}

TEST(ParamChunk, UnknownMagicIsNotAChunk) {
    // 0xD00BB differs from a valid magic in the lowest byte and the third value in the next one,
    // so comparing only part of the word would not pass.
    for (std::int32_t magic : {0, 0xD00BB, kChunkMagicIds + 0x100, -1}) {
        SCOPED_TRACE(magic);
        ChunkContents out = Untouched();
        // The rest is a well-formed chunk with no parameters and no programs, which leaves the
        // magic as the one reason to refuse it.
        EXPECT_EQ(ParseParamChunk(Concat({Int32(magic), Int32(0), Int32(0)}), ChunkScope::Bank, out),
                  ChunkParseResult::UnknownMagic);
        ExpectUntouched(out);
    }
}

TEST(ParamChunk, EveryTruncationIsDamaged) {
    ChunkContents preset;
    preset.program_names = {"Lead"};
    preset.parameters = {Param(7, {"0.5"}), Param(2, {""})};
    ChunkContents names = ThreePrograms();
    names.form = ChunkKeyForm::Names;
    // ThreePrograms sets ids only; the names form writes these strings in their place.
    names.parameters[0].name = "Cutoff";
    names.parameters[1].name = "Res";
    for (const ChunkContents& c : {preset, ThreePrograms(), names}) {
        const Bytes whole = WriteParamChunk(c);
        // A preset read must refuse a cut in strings it would not keep, too: with three programs,
        // losing the end of "b2" is damage although only "b0" is wanted.
        for (ChunkScope scope : {ChunkScope::CurrentProgram, ChunkScope::Bank}) {
            // Starts at 0: an empty input, or one that ends inside the magic, counts as damaged
            // and not as an unknown magic.
            for (std::size_t size = 0; size < whole.size(); ++size) {
                SCOPED_TRACE(size);
                ChunkContents out = Untouched();
                EXPECT_EQ(ParseParamChunk(Bytes(whole.begin(), whole.begin() + size), scope, out),
                          ChunkParseResult::Damaged);
                ExpectUntouched(out);
            }
        }
    }
}

TEST(ParamChunk, CountsThatDoNotFitAreDamagedAndAllocateLittle) {
    // Each case begins with a valid magic, so it has to fail on a count or a string length.
    const Bytes ids = Int32(kChunkMagicIds);
    const Bytes names = Int32(kChunkMagicNames);
    struct Case {
        const char* what;
        Bytes bytes;
    };
    const Case cases[] = {
        {"negative parameter count", Concat({ids, Int32(-1), Int32(0)})},
        {"huge parameter count", Concat({ids, Int32(0x7FFFFFFF), Int32(1), Int32(0)})},
        {"huge name count", Concat({names, Int32(0x7FFFFFFF), Str("a"), Int32(0)})},
        // 1000 ids claimed, 100 bytes of them present.
        {"more ids than bytes", Concat({ids, Int32(1000), Bytes(100, 0)})},
        {"more names than bytes", Concat({names, Int32(1000), Bytes(100, 0)})},
        {"negative program count", Concat({ids, Int32(0), Int32(-1)})},
        {"huge program count", Concat({ids, Int32(0), Int32(0x7FFFFFFF), Str("a")})},
        {"more programs than bytes", Concat({ids, Int32(0), Int32(1000), Bytes(100, 0)})},
        // 10 x 100 texts claimed, 10 bytes of them present.
        {"more texts than bytes", Concat({ids, Int32(10), Bytes(40, 0), Int32(100), Bytes(100, 0), Bytes(10, 0)})},
        {"one text short", Concat({ids, Int32(2), Int32(1), Int32(2), Int32(1), Str("A"), Str("x")})},
        {"string longer than the chunk", Concat({ids, Int32(0), Int32(1), {0xFF, 0xFF, 0xFF}, Int32(0x7FFFFFFF)})},
        {"wide string longer than the chunk", Concat({ids, Int32(0), Int32(1), {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x7F}})},
    };
    // A string takes at least one byte, which gives the bound for counts of strings: 1000 programs
    // cannot fit in 100 bytes, though those zeros would read as 100 empty names. Ids take four
    // bytes each, so 1000 of them need 4000. In "one text short", 2 parameters times 1 program
    // make 2 texts, and "x" is only the first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (ChunkScope scope : {ChunkScope::CurrentProgram, ChunkScope::Bank}) {
            ChunkContents out = Untouched();
            // Started after the marker is built and stopped before the checks, so that only the
            // parser's own requests are measured.
            test::StartAllocationProbe();
            const ChunkParseResult result = ParseParamChunk(c.bytes, scope, out);
            const std::size_t largest = test::StopAllocationProbe();
            EXPECT_EQ(result, ChunkParseResult::Damaged);
            ExpectUntouched(out);
            // The probe reports the largest single request, not a sum. Room for 1000 std::string
            // objects, 24 bytes or more each in the usual 64-bit libraries, would already exceed
            // these 16384 bytes.
            EXPECT_LT(largest, 16u * 1024) << "a count was trusted before it was checked";
        }
    }
}

}  // namespace
}  // namespace kv
