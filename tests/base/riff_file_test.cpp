// The RIFF walk on images built in memory: which chunk each match takes,
// counts, offsets and pad bytes, and damaged files that must be reported
// without reading outside the file.
#include "base/riff_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "tests/support/riff_builder.h"

namespace kv {
namespace {

using test::RiffBytes;
using test::RiffCat;
using test::RiffChunk;
using test::RiffForm;
using test::RiffList;
using test::RiffText;

// Built from an iterator range, so zero bytes in the image are kept instead of ending the string.
std::istringstream StreamOf(const RiffBytes& bytes) {
    return std::istringstream(std::string(bytes.begin(), bytes.end()), std::ios::in | std::ios::binary);
}

// The -1 values mean the walk never wrote the field, which keeps "no such chunk" apart from a
// count or offset of 0.
struct Found {
    std::vector<uint8_t> data;
    int32_t count = -1;
    int64_t offset = -1;
};

// Walks the image with one match (parent, id, element size) and returns
// the open result, the walk result and what the match found.
struct Walked {
    int open = -1;
    // Stays -1 if the open failed, because WalkOne then skips the walk.
    int read = -1;
    uint32_t form = 0;
    Found found;
    std::string error;
};

Walked WalkOne(const RiffBytes& bytes, const char* parent, const char* id, uint32_t element = 1) {
    Walked w;
    std::istringstream in = StreamOf(bytes);
    CRiffFile riff;
    // The match holds addresses inside w, and ReadChunks writes through them, so w must stay in
    // place until the walk is over.
    riff.AddMatch({"wanted", parent, id, &w.found.data, &w.found.count, element, &w.found.offset});
    w.open = riff.OpenStream(in, w.form);
    if (w.open == 0) w.read = riff.ReadChunks();
    w.error = riff.Error();
    return w;
}

// Three LISTs under one form. "smpl" has six bytes, which is three elements of size 2; "phdr" and
// "shdr" hold one record each, of 38 and 46 bytes.
RiffBytes SoundFontLike() {
    return RiffForm("sfbk", RiffCat({RiffList("INFO", RiffChunk("ifil", {2, 0, 1, 0})),
                                     RiffList("sdta", RiffChunk("smpl", {1, 0, 2, 0, 3, 0})),
                                     RiffList("pdta", RiffCat({RiffChunk("phdr", RiffBytes(38, 7)),
                                                               RiffChunk("shdr", RiffBytes(46, 9))}))}));
}

TEST(RiffFile, FindsChunksByTheirDirectParent) {
    struct Case {
        const char* name;
        RiffBytes image;
        const char* parent;
        const char* id;
        uint32_t element;
        int32_t count;  // -1: not found
        uint32_t form;
    };
    // Ten data bytes at element size 4 give a count of 2, and the last two bytes belong to no
    // whole element.
    const RiffBytes wav = RiffForm("WAVE", RiffCat({RiffChunk("fmt ", RiffBytes(16, 1)), RiffChunk("data", RiffBytes(10, 2))}));
    const Case cases[] = {
        {"sf2 smpl under sdta", SoundFontLike(), "sdta", "smpl", 2, 3, FourCC("sfbk")},
        {"sf2 phdr under pdta", SoundFontLike(), "pdta", "phdr", 38, 1, FourCC("sfbk")},
        {"sf2 shdr under pdta", SoundFontLike(), "pdta", "shdr", 46, 1, FourCC("sfbk")},
        {"wav fmt under WAVE", wav, "WAVE", "fmt ", 16, 1, FourCC("WAVE")},
        {"wav data rounded down", wav, "WAVE", "data", 4, 2, FourCC("WAVE")},
        {"another LIST type is not taken", SoundFontLike(), "pdta", "smpl", 2, -1, FourCC("sfbk")},
        {"the form is no parent of nested chunks", SoundFontLike(), "sfbk", "smpl", 2, -1, FourCC("sfbk")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Walked w = WalkOne(c.image, c.parent, c.id, c.element);
        EXPECT_EQ(w.open, 0);
        EXPECT_EQ(w.read, 0) << w.error;
        EXPECT_EQ(w.form, c.form);
        EXPECT_EQ(w.found.count, c.count);
        if (c.count >= 0) {
            // At least, not exactly: when the chunk size is no multiple of the element size, the
            // buffer may also hold the leftover bytes.
            EXPECT_GE(w.found.data.size(), static_cast<size_t>(c.count) * c.element);
        }
    }
}

TEST(RiffFile, OddChunksArePaddedAndOffsetsPointAtTheData) {
    const RiffBytes image =
        RiffForm("WAVE", RiffCat({RiffChunk("odd ", {1, 2, 3}), RiffChunk("next", {4, 5, 6, 7})}));
    // "odd " has three data bytes, so a walk that did not skip its pad byte would look for the
    // next header one byte too early.
    const Walked w = WalkOne(image, "WAVE", "next");
    ASSERT_EQ(w.read, 0) << w.error;
    EXPECT_EQ(w.found.data, (std::vector<uint8_t>{4, 5, 6, 7}));
    // RIFF header 12, "odd " 8 + 3 + pad, "next" header 8.
    EXPECT_EQ(w.found.offset, 12 + 12 + 8);
    // Ties the offset to the image itself: 4 is the first data byte of "next".
    EXPECT_EQ(image[static_cast<size_t>(w.found.offset)], 4);

    // The same offset from a file on disk.
    const std::string path = ::testing::TempDir() + "riff_offsets.wav";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);
    CRiffFile riff;
    int64_t offset = -1;
    // Data and count pointers may be null when just the offset is wanted.
    riff.AddMatch({"next", "WAVE", "next", nullptr, nullptr, 1, &offset});
    uint32_t form = 0;
    ASSERT_EQ(riff.OpenFile(path, form), 0);
    EXPECT_EQ(riff.ReadChunks(), 0);
    EXPECT_EQ(offset, w.found.offset);
    std::remove(path.c_str());
}

TEST(RiffFile, TheLastMatchAddedWins) {
    const RiffBytes image = RiffForm("WAVE", RiffChunk("data", RiffBytes(8, 1)));
    std::istringstream in = StreamOf(image);
    CRiffFile riff;
    // With both matches fitting the chunk, first staying -1 shows that the chunk goes to one match
    // alone. The 4 in second is 8 bytes at element size 2; the element size of the first match
    // would have given 8.
    int32_t first = -1, second = -1;
    riff.AddMatch({"first", "WAVE", "data", nullptr, &first, 1});
    riff.AddMatch({"second", "WAVE", "data", nullptr, &second, 2});
    uint32_t form = 0;
    ASSERT_EQ(riff.OpenStream(in, form), 0);
    EXPECT_EQ(riff.ReadChunks(), 0);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(second, 4);
}

TEST(RiffFile, NonRiffInputIsRefusedAtOpen) {
    for (const RiffBytes& image : {RiffBytes{}, RiffText("RIFF"), RiffText("RIFX\4\0\0\0WAVE"),
                                   RiffChunk("LIST", RiffText("sfbk"))}) {
        // Starts nonzero so that the 0 checked below must have been written by the refused open.
        uint32_t form = 123;
        std::istringstream in = StreamOf(image);
        CRiffFile riff;
        EXPECT_EQ(riff.OpenStream(in, form), 1);
        EXPECT_EQ(form, 0u);
        // Walking after a refused open is allowed and reports failure as well.
        EXPECT_EQ(riff.ReadChunks(), 1);
    }
    CRiffFile riff;
    uint32_t form = 5;
    EXPECT_EQ(riff.OpenFile("/nonexistent/file.sf2", form), 1);
    EXPECT_EQ(form, 0u);
}

// Damaged files: the walk reports them, keeps what it found before the
// damage and never hands out more bytes than the file holds.
TEST(RiffFile, DamagedFilesAreReportedAndClamped) {
    const RiffBytes good = SoundFontLike();
    struct Case {
        const char* name;
        RiffBytes image;
        const char* parent;
        const char* id;
        int32_t count;  // what the match finds; -1 nothing
    };
    RiffBytes cut = good;
    // The image is 174 bytes long and its last 46 are the "shdr" data. Cutting 30 leaves 16 of
    // them, hence 8 elements of size 2 in the first case.
    cut.resize(good.size() - 30);  // inside "shdr"
    RiffBytes header_cut = good;
    // RIFF header 12, the whole INFO list 24, the "sdta" list header 12, then 3 of the 8 header
    // bytes of "smpl". Without a full header there is no chunk to match, so the count stays -1.
    header_cut.resize(12 + 24 + 12 + 3);  // inside the "smpl" header
    // The header claims 0x7FFFFFF0 bytes but four are present, so the match gets two elements of
    // size 2.
    const RiffBytes oversize = RiffForm("sfbk", RiffList("sdta", RiffChunk("smpl", {1, 0, 2, 0}, 0x7FFFFFF0)));
    const RiffBytes list_oversize =
        RiffForm("sfbk", RiffCat({RiffList("sdta", RiffChunk("smpl", {1, 0}), "LIST", 0xFFFFFFF0)}));
    const Case cases[] = {
        {"cut inside the last chunk: what is there", cut, "pdta", "shdr", 8},
        {"cut inside the last chunk keeps the earlier ones", cut, "sdta", "smpl", 3},
        {"cut inside a chunk header", header_cut, "sdta", "smpl", -1},
        {"chunk size past the file", oversize, "sdta", "smpl", 2},
        {"LIST size past the file", list_oversize, "sdta", "smpl", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Walked w = WalkOne(c.image, c.parent, c.id, 2);
        ASSERT_EQ(w.open, 0);
        // The result speaks for the whole walk: it is 1 even where the wanted chunk was complete
        // and the damage came later, as in the second case.
        EXPECT_EQ(w.read, 1);
        EXPECT_FALSE(w.error.empty());
        EXPECT_EQ(w.found.count, c.count);
        // Bounds the buffer by the bytes that exist, not by the size the chunk header claims.
        EXPECT_LE(w.found.data.size(), c.image.size());
    }
}

TEST(RiffFile, NestingIsLimited) {
    // RiffList nests `levels` LISTs around a chunk.
    const auto nested = [](int levels) {
        RiffBytes inner = RiffChunk("deep", {1, 2});
        // The innermost list is always "innr" and the ones around it "wrap", so the same match
        // fits the direct parent of "deep" at every depth.
        for (int i = 0; i < levels; ++i) inner = RiffList(i == 0 ? "innr" : "wrap", inner);
        return RiffForm("TEST", inner);
    };
    // The deepest nesting that is accepted. One LIST more is the first case of the loop below, so
    // the two together pin the exact limit.
    const Walked ok = WalkOne(nested(CRiffFile::kMaxDepth - 1), "innr", "deep");
    EXPECT_EQ(ok.read, 0) << ok.error;
    EXPECT_EQ(ok.found.count, 2);
    for (int levels : {CRiffFile::kMaxDepth, 40, 2000}) {
        SCOPED_TRACE(levels);
        const Walked deep = WalkOne(nested(levels), "innr", "deep");
        EXPECT_EQ(deep.read, 1);
        EXPECT_EQ(deep.error, "LIST chunks nest too deep");
        // A chunk below the limit is not handed out, although the match would fit it.
        EXPECT_EQ(deep.found.count, -1);
    }
}

}  // namespace
}  // namespace kv
