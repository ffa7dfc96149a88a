/*
 * Checks ReadWav, ParseWav and WavWriter with sox as an independent second opinion. Files made by
 * sox are read and compared with sox's own decoding; files written here are inspected and decoded
 * by sox, then read back. Damaged headers are made by changing bytes of a file sox wrote and
 * passing the buffer to ParseWav, which takes bytes where ReadWav takes a path. The files live in
 * a TempDir, and sox must be in PATH.
 */
#include "tools/kv_host/wav_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>

#include "tests/tools/process_runner.h"

using namespace kv::tools;
using kv::test::ReadBytes;
using kv::test::RunProcess;
using kv::test::TempDir;

namespace {

// What sox itself decodes from a file: interleaved 32-bit floats.
std::vector<float> SoxDecode(const std::string& wav, const TempDir& dir) {
    const std::string raw = dir.File("decoded.f32");
    auto r = RunProcess({"sox", wav, "-t", "f32", "-e", "floating-point", raw});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<uint8_t> b = ReadBytes(raw);
    // The raw file has no header, so its size alone gives the count, 4 bytes a sample. memcpy
    // avoids reading floats through a byte pointer.
    std::vector<float> v(b.size() / 4);
    std::memcpy(v.data(), b.data(), v.size() * 4);
    return v;
}

}  // namespace

TEST(WavIo, ReadsWhatSoxWritesInEverySupportedFormat) {
    struct Case {
        std::vector<std::string> format;  // sox output options
        int channels;
        uint16_t bits;
        bool is_float;
    };
    const Case cases[] = {
        {{"-b", "16", "-e", "signed-integer"}, 1, 16, false},
        {{"-b", "16", "-e", "signed-integer"}, 2, 16, false},
        {{"-b", "24", "-e", "signed-integer"}, 2, 24, false},
        {{"-b", "32", "-e", "signed-integer"}, 1, 32, false},
        {{"-b", "32", "-e", "floating-point"}, 2, 32, true},
        {{"-b", "16", "-e", "signed-integer"}, 3, 16, false},  // sox writes WAVE_FORMAT_EXTENSIBLE here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format[1] + " bits " + c.format[3] + ", channels " + std::to_string(c.channels));
        TempDir dir;
        const std::string wav = dir.File("in.wav");
        std::vector<std::string> argv{"sox", "-n", "-r", "44100", "-c", std::to_string(c.channels)};
        argv.insert(argv.end(), c.format.begin(), c.format.end());
        // Each channel gets a tone of its own, 440, 1000 or 3000 Hz, so swapped channels show up
        // as a large error. With -n sox reads no input and synth makes the signal, here 0.05 s *
        // 44100 = 2205 frames.
        argv.insert(argv.end(), {wav, "synth", "0.05", "sine", "440", "sine", "1000", "sine", "3000", "vol", "0.7"});
        auto r = RunProcess(argv);
        ASSERT_EQ(r.exit_code, 0) << r.err;

        WavData w;
        std::string error;
        ASSERT_TRUE(ReadWav(wav, w, error)) << error;
        EXPECT_EQ(w.sample_rate, 44100u);
        EXPECT_EQ(w.bits, c.bits);
        EXPECT_EQ(w.is_float, c.is_float);
        ASSERT_EQ(w.channels.size(), size_t(c.channels));
        EXPECT_EQ(w.Frames(), 2205u);

        std::vector<float> ref = SoxDecode(wav, dir);
        ASSERT_EQ(ref.size(), w.Frames() * c.channels);
        double max_err = 0;
        for (size_t f = 0; f < w.Frames(); ++f)
            for (int ch = 0; ch < c.channels; ++ch)
                max_err = std::max(max_err, std::fabs(double(w.channels[ch][f]) - ref[f * c.channels + ch]));
        // Tight enough to check the scale: 16-bit samples divided by 32767 rather than 32768 would
        // be off by about 0.00002 at the 0.7 peak.
        EXPECT_LT(max_err, 1e-6);
    }
}

TEST(WavIo, WriterOutputIsReadBackBySox) {
    // 2.0, -3.0 and NaN lie outside what the 16-bit format can express: the PCM file must clip
    // them or write silence, while the float file must keep them as they are.
    const std::vector<float> left{0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 0.25f, 2.0f, NAN};
    const std::vector<float> right{0.1f, -0.1f, 0.2f, -0.2f, 0.3f, -0.3f, -3.0f, 0.0f};
    const float* chans[] = {left.data(), right.data()};
    for (WavEncoding enc : {WavEncoding::Float32, WavEncoding::Pcm16}) {
        const bool is_float = enc == WavEncoding::Float32;
        SCOPED_TRACE(is_float ? "float" : "pcm16");
        TempDir dir;
        const std::string out = dir.File("out.wav");
        WavWriter w;
        std::string error;
        ASSERT_TRUE(w.Open(out, 48000, 2, enc, error)) << error;
        EXPECT_FALSE(std::filesystem::exists(out)) << "the target appears only when complete";
        // Two writes: the writer streams.
        ASSERT_TRUE(w.Write(chans, 3, error)) << error;
        // Write reads from the start of the pointers it is given, so the caller moves each channel
        // on by the 3 frames already written.
        const float* rest[] = {left.data() + 3, right.data() + 3};
        ASSERT_TRUE(w.Write(rest, 5, error)) << error;
        ASSERT_TRUE(w.Close(error)) << error;

        auto info = RunProcess({"sox", "--i", out});
        ASSERT_EQ(info.exit_code, 0) << info.err;
        EXPECT_NE(info.out.find("Channels       : 2"), std::string::npos) << info.out;
        EXPECT_NE(info.out.find("Sample Rate    : 48000"), std::string::npos);
        EXPECT_NE(info.out.find("= 8 samples"), std::string::npos) << info.out;
        EXPECT_NE(info.out.find(is_float ? "32-bit Floating Point PCM" : "16-bit Signed Integer PCM"),
                  std::string::npos);

        // sox decodes through 32-bit integers: its values agree within
        // rounding, clipped to full scale (it cannot show NaN).
        std::vector<float> got = SoxDecode(out, dir);
        ASSERT_EQ(got.size(), 16u);
        for (size_t f = 0; f < 8; ++f) {
            for (int c = 0; c < 2; ++c) {
                float in = (c == 0 ? left : right)[f];
                if (std::isnan(in) && is_float) continue;
                // 16-bit: a NaN is written as silence.
                float expected = std::isnan(in) ? 0.0f : std::fmax(-1.0f, std::fmin(1.0f, in));
                // The 16-bit tolerance is about one step. Full scale 1.0 needs it: the largest
                // sample, 32767, decodes as 32767 / 32768, short by 1 / 32768.
                EXPECT_NEAR(got[f * 2 + c], expected, is_float ? 1e-6 : 1.0 / 32767) << "frame " << f << " channel " << c;
            }
        }

        // Our own reader gives float samples back bit for bit, unclipped.
        WavData back;
        ASSERT_TRUE(ReadWav(out, back, error)) << error;
        ASSERT_EQ(back.Frames(), 8u);
        EXPECT_EQ(back.is_float, is_float);
        if (is_float) {
            for (size_t f = 0; f < 8; ++f) {
                // NaN is unequal to itself, so EXPECT_EQ would fail on a sample that came back
                // correctly.
                if (std::isnan(left[f])) EXPECT_TRUE(std::isnan(back.channels[0][f]));
                else EXPECT_EQ(back.channels[0][f], left[f]);
                EXPECT_EQ(back.channels[1][f], right[f]);
            }
        }
    }
}

TEST(WavIo, AbandonedWriterLeavesNothingBehind) {
    TempDir dir;
    const std::string out = dir.File("out.wav");
    {
        WavWriter w;
        std::string error;
        ASSERT_TRUE(w.Open(out, 48000, 1, WavEncoding::Float32, error));
        float x = 0.5f;
        const float* p = &x;
        ASSERT_TRUE(w.Write(&p, 1, error));
    }  // destroyed without Close
    // An empty folder proves more than a missing out.wav: a temporary file under another name
    // would be found too.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));

    WavWriter w;
    std::string error;
    EXPECT_FALSE(w.Open(dir.File("no/such/folder/out.wav"), 48000, 1, WavEncoding::Float32, error));
    EXPECT_NE(error.find("no/such/folder/out.wav: cannot create"), std::string::npos) << error;
}

// An extensible header is read as the format its sub-format GUID names only
// when that GUID is a standard one (tag, then the fixed tail) and its valid
// bits fit the sample width: any other GUID names something else.
TEST(WavIo, ExtensibleHeadersNeedAStandardSubFormat) {
    TempDir dir;
    const std::string wav = dir.File("ext.wav");
    ASSERT_EQ(RunProcess({"sox", "-n", "-r", "8000", "-b", "24", "-c", "2", wav, "synth", "0.01", "sine", "100"})
                  .exit_code,
              0);
    const std::vector<uint8_t> good = ReadBytes(wav);
    // 68 bytes cover the 12-byte RIFF header, a chunk header of 8, the 40-byte extensible fmt body
    // and another chunk header, so the offsets patched below, 59 at most, exist.
    ASSERT_GE(good.size(), 68u);
    ASSERT_EQ(good[20] | good[21] << 8, 0xFFFE) << "sox no longer writes this file extensible";
    WavData w;
    std::string error;
    ASSERT_TRUE(ParseWav(good, w, error)) << error;
    EXPECT_EQ(w.bits, 24);
    struct Case {
        const char* what;
        size_t at;  // in the file: the fmt body starts at 20
        uint8_t byte;
    };
    // In the fmt body the valid bits are at 18 and the GUID at 24 to 39: first the two-byte tag,
    // then the tail from 26. The first two cases therefore change the tail and leave the PCM tag
    // as it was. The last claims 32 valid bits in a 24-bit sample.
    const Case cases[] = {
        {"another GUID with the PCM tag", 20 + 26 + 5, 0x11},
        {"the GUID's last byte", 20 + 39, 0x72},
        {"valid bits beyond the sample width", 20 + 18, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One byte differs from a file that parsed above, so the failure can come only from that
        // byte.
        std::vector<uint8_t> b = good;
        b[c.at] = c.byte;
        WavData out;
        EXPECT_FALSE(ParseWav(b, out, error));
        EXPECT_NE(error.find("unsupported sample format"), std::string::npos) << error;
    }
}

TEST(WavIo, DamagedOrUnsupportedFilesGiveClearErrors) {
    TempDir dir;
    const std::string wav = dir.File("in.wav");
    ASSERT_EQ(RunProcess({"sox", "-n", "-r", "8000", "-b", "16", "-c", "2", wav, "synth", "0.01", "sine", "100"}).exit_code, 0);
    const std::vector<uint8_t> good = ReadBytes(wav);
    // 0.01 s at 8000 Hz are 80 frames of 4 bytes after a plain 44-byte header. The cases below
    // patch fixed offsets, so a file of another size has to stop the test here.
    ASSERT_EQ(good.size(), 44u + 80u * 4u);
    WavData w;
    std::string error;
    ASSERT_TRUE(ParseWav(good, w, error)) << error;
    ASSERT_EQ(w.Frames(), 80u);

    // Works on a copy, so good stays whole for the other cases; bytes that would go past the end
    // are dropped.
    auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> b = good;
        for (size_t i = 0; i < bytes.size() && at + i < b.size(); ++i) b[at + i] = bytes[i];
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    // Offsets count from the start of the file: 16 is the fmt chunk's length, 20 the format tag,
    // 22 the channels, 24 the rate, 32 the block alignment and 34 the bits. Numbers are
    // little-endian, so FF FF FF 7F is 0x7FFFFFFF. The first 36 bytes end right after the fmt
    // chunk.
    const Case cases[] = {
        {"empty", {}, "not a WAV file"},
        {"no data chunk", std::vector<uint8_t>(good.begin(), good.begin() + 36), "no data chunk"},
        {"fmt length beyond the file", patched(16, {0xFF, 0xFF, 0xFF, 0x7F}), "chunk length exceeds the file"},
        {"8-bit samples", patched(34, {8, 0}), "unsupported sample format (format tag 1, 8 bits)"},
        {"A-law", patched(20, {6, 0}), "unsupported sample format (format tag 6, 16 bits)"},
        {"no channels", patched(22, {0, 0}), "bad channel count 0"},
        {"zero rate", patched(24, {0, 0, 0, 0}), "sample rate of 0"},
        {"block alignment", patched(32, {3, 0}), "block alignment 3 does not match 2 channels of 16 bits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WavData out;
        EXPECT_FALSE(ParseWav(c.bytes, out, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }

    // A data chunk that claims more than the file holds (a writer that
    // streamed to a pipe) is read up to the last whole frame.
    std::vector<uint8_t> cut(good.begin(), good.end() - 3);
    // Without its last 3 bytes the file holds 317 of the 320 data bytes, and 317 / 4 gives 79
    // whole frames; the broken last frame is dropped.
    ASSERT_TRUE(ParseWav(cut, w, error)) << error;
    EXPECT_EQ(w.Frames(), 79u);
    // Every prefix is handled without reading past the end.
    for (size_t len = 0; len < good.size(); ++len) {
        WavData out;
        // The result isn't checked, since short prefixes fail while longer ones can parse like the
        // cut file above.
        ParseWav(std::span(good.data(), len), out, error);
    }

    WavData out;
    EXPECT_FALSE(ReadWav(dir.File("missing.wav"), out, error));
    EXPECT_NE(error.find(dir.File("missing.wav") + ": cannot open"), std::string::npos);
}
