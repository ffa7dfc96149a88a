/*
 * Checks the text, number, time, flag, file and path helpers of base/conversions.h, with the
 * weight on edge cases: overflow, empty or null input, bad radixes and rates, and foreign locales.
 * Larger sets of cases sit in tables, where SCOPED_TRACE names the failing row. Two tests reach
 * outside the process's own data: the locale test changes the global locale and possibly LOCPATH,
 * which CommaLocale puts back, and the file test works in a temporary directory that it removes at
 * the end.
 */
#include "base/conversions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

using namespace kv;

TEST(Conversions, StringToLongReadsLikeTheStandardConversionAndClamps) {
    struct Case {
        const char* text;
        int radix;
        int expected;
        size_t used;
    };
    // The last column counts the characters consumed, leading blanks and sign included: "  -17xyz"
    // uses 2 + 1 + 2 = 5. Where no digit is found, as in "- 5", both value and count are 0. An
    // overflowing number is still consumed to its last digit although the value is clamped. Radix
    // 0 takes the base from the prefix, so "017" is octal 15.
    const Case cases[] = {
        {"42", 10, 42, 2},
        {"  -17xyz", 10, -17, 5},
        {"\t\n 7", 10, 7, 4},
        {"+8", 10, 8, 2},
        {"1e5", 10, 1, 1},
        {"", 10, 0, 0},
        {"abc", 10, 0, 0},
        {"-", 10, 0, 0},
        {"- 5", 10, 0, 0},
        {"ff", 16, 255, 2},
        {"0x1A", 16, 26, 4},
        {"0x", 16, 0, 1},   // the "0" is the number; "x" stops it
        {"0xg", 16, 0, 1},
        {"0x1A", 10, 0, 1},
        {"0x1A", 0, 26, 4},
        {"017", 0, 15, 3},
        {"19", 0, 19, 2},
        {"z", 36, 35, 1},
        {"12", 1, 0, 0},     // no such radix
        {"12", 37, 0, 0},
        {"12", -2, 0, 0},
        {"2147483647", 10, INT_MAX, 10},
        {"2147483648", 10, INT_MAX, 10},
        {"-2147483648", 10, INT_MIN, 11},
        {"-2147483649", 10, INT_MIN, 11},
        {"99999999999999999999999", 10, INT_MAX, 23},
        {"-ffffffffffffffff", 16, INT_MIN, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" radix " + std::to_string(c.radix));
        // The preset 99 matches no row, so a call that fails to store a count, even a count of 0,
        // is caught.
        size_t used = 99;
        EXPECT_EQ(StringToLong(c.text, c.radix, &used), c.expected);
        EXPECT_EQ(used, c.used);
    }
}

TEST(Conversions, StringToDoubleReadsWithAPointAndGivesOnlyFiniteValues) {
    struct Case {
        const char* text;
        double expected;
    };
    const double big = std::numeric_limits<double>::max();
    // Parsing stops at the first character that doesn't fit: "  -0.25e1x" gives -0.25 * 10 = -2.5,
    // and "5,5" ends at the comma. Overflow is clamped to the largest finite double with its sign,
    // whereas the words for infinity and NaN count as no number and give 0.
    const Case cases[] = {
        {"2.5", 2.5},      {"  -0.25e1x", -2.5}, {"+.5", 0.5},  {"5,5", 5.0},
        {"", 0.0},         {"abc", 0.0},         {"-", 0.0},    {"0x10", 16.0},
        {"1e999", big},    {"-1e999", -big},     {"inf", 0.0},  {"-Infinity", 0.0},
        {"nan", 0.0},      {"1e-400", 0.0},      {"12.34", 12.34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StringToDouble(c.text), c.expected);
    }
}

TEST(Conversions, IntAndDoubleToStringMatchPrintfInTheCLocale) {
    for (int v : {0, -5, 7, INT_MIN, INT_MAX}) EXPECT_EQ(IntToString(v), std::to_string(v));
    EXPECT_EQ(DoubleToString(5.0), "5.000000");
    EXPECT_EQ(DoubleToString(-0.25), "-0.250000");
    EXPECT_EQ(DoubleToString(1e-7), "0.000000");
    // Chosen for what can go wrong at six decimals: negative zero keeps its sign, 0.0000005 and
    // 0.0000015 lie next to a rounding boundary, and the huge values need all their integer
    // digits.
    const double values[] = {0.0,     -0.0,   0.1,  2.0 / 3.0, 0.0000005, 0.0000015, 123456.7890125,
                             2.5e9,   -1e-300, 1e300, -DBL_MAX,  0.125,     1.0000005};
    for (double v : values) {
        // The longest result is that of -DBL_MAX: a sign, 309 digits, the point and 6 decimals,
        // 317 characters plus the terminator. snprintf follows the current locale, so the
        // comparison holds only while the decimal separator is a point.
        char expected[400];
        std::snprintf(expected, sizeof expected, "%f", v);
        EXPECT_EQ(DoubleToString(v), expected);
    }
}

namespace {
// Sets a locale whose decimal separator is a comma for the scope: an
// installed German one, else the one the build made from the system's
// locale sources. Answers false when none can be had.
class CommaLocale {
public:
    CommaLocale() {
        // Later setlocale calls may overwrite the string returned here, so it is copied before any
        // other locale is tried.
        const char* saved = std::setlocale(LC_ALL, nullptr);
        m_saved = saved ? saved : "C";
        const char* saved_locpath = std::getenv("LOCPATH");
        // An unset variable and an empty one are different states; the flag lets the destructor
        // restore the right one.
        m_had_locpath = saved_locpath != nullptr;
        if (m_had_locpath) m_saved_locpath = saved_locpath;
        // A locale that can be set isn't enough; the probe must also print a comma. On success
        // LOCPATH is left alone.
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "de_DE.ISO-8859-1"})
            if (std::setlocale(LC_ALL, name) && HasDecimalComma()) return;
        // The C library looks for locales in the directory LOCPATH names, so this must come before
        // the next setlocale.
        setenv("LOCPATH", KV_TEST_LOCPATH, 1);
        if (std::setlocale(LC_ALL, "de_DE.ISO-8859-1")) HasDecimalComma();
    }
    ~CommaLocale() {
        std::setlocale(LC_ALL, m_saved.c_str());
        if (m_had_locpath)
            setenv("LOCPATH", m_saved_locpath.c_str(), 1);
        else
            unsetenv("LOCPATH");
    }
    bool active() const { return m_active; }

private:
    // Formats 5.0 and looks for "5,0", which tests the behaviour the locale test depends on
    // instead of trusting the locale's name. The result stays in m_active for active().
    bool HasDecimalComma() {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.1f", 5.0);
        m_active = std::string(buf) == "5,0";
        return m_active;
    }
    std::string m_saved;
    std::string m_saved_locpath;
    bool m_had_locpath = false;
    bool m_active = false;
};
}  // namespace

TEST(Conversions, NumbersIgnoreTheLocaleAHostSets) {
    CommaLocale locale;
    if (!locale.active()) GTEST_SKIP() << "no locale with a decimal comma is installed or could be built";
    // Code that simply used printf and strtod would give "5,000000" here and read "5,5" as 5.5
    // below.
    EXPECT_EQ(DoubleToString(5.0), "5.000000");
    EXPECT_EQ(DoubleToString(-0.25), "-0.250000");
    EXPECT_EQ(StringToDouble("5.5"), 5.5);
    EXPECT_EQ(StringToDouble("5,5"), 5.0);
    EXPECT_EQ(StringToDouble(" 1.25e2"), 125.0);
    EXPECT_EQ(StringToLong(" -42", 10), -42);
    EXPECT_EQ(IntToString(-1234567), "-1234567");
}

TEST(Conversions, FourCharToLongPacksBigEndianSignedBytesPaddedWithBlanks) {
    // One byte per letter, first letter highest: K 0x4B, V 0x56, d 0x64, t 0x74. Shorter texts are
    // filled with blanks (0x20) and letters after the fourth are ignored.
    EXPECT_EQ(FourCharToLong("KVdt"), 0x4B566474);
    EXPECT_EQ(FourCharToLong("AB"), FourCharToLong("AB  "));
    EXPECT_EQ(FourCharToLong("AB"), 0x41422020);
    EXPECT_EQ(FourCharToLong(""), 0x20202020);
    EXPECT_EQ(FourCharToLong("ABCDEF"), FourCharToLong("ABCD"));
    // Bytes at or above 0x80 enter as negative numbers.
    EXPECT_EQ(FourCharToLong("\xff"), -(1 << 24) + 0x202020);
    // The third byte counts as -128, which shifted by 8 is -0x8000. It borrows from the bytes
    // above, so the result is 0x41418020 and not 0x41428020.
    EXPECT_EQ(FourCharToLong("AB\x80"), 0x41420000 - 0x8000 + 0x20);
    // The signed sum passes the int32 range here; it wraps to 32 bits.
    EXPECT_EQ(FourCharToLong("\x80\x80\x80\x80"), 0x7F7F7F80);
}

TEST(Conversions, SwapBigEndianLongsReversesEachWordInPlace) {
    // The first byte is a guard in front of the words, and the last four bytes are a word the
    // count of 2 must leave alone.
    unsigned char raw[1 + 3 * 4] = {0xEE, 1, 2, 3, 4, 0xA0, 0xB0, 0xC0, 0xD0, 9, 8, 7, 6};
    SwapBigEndianLongs(raw + 1, 2);  // unaligned, third word untouched
    const unsigned char expected[] = {0xEE, 4, 3, 2, 1, 0xD0, 0xC0, 0xB0, 0xA0, 9, 8, 7, 6};
    EXPECT_EQ(std::vector<unsigned char>(raw, raw + sizeof raw),
              std::vector<unsigned char>(expected, expected + sizeof expected));
    // A count of zero or less and a null pointer must return without touching memory. The 4 left
    // at raw[1] by the first swap shows that nothing was swapped back.
    SwapBigEndianLongs(raw, 0);
    SwapBigEndianLongs(raw, -3);
    SwapBigEndianLongs(nullptr, 4);
    EXPECT_EQ(raw[1], 4);
}

TEST(Conversions, IsDenormalIsTrueOnlyForSubnormalFloats) {
    const float tiny = std::numeric_limits<float>::denorm_min();
    EXPECT_TRUE(IsDenormal(tiny));
    EXPECT_TRUE(IsDenormal(-tiny));
    // FLT_MIN is the smallest normal float, so half of it is subnormal while FLT_MIN itself is
    // not. Zero has the same all-zero exponent as a subnormal and must still be told apart.
    EXPECT_TRUE(IsDenormal(FLT_MIN / 2));
    EXPECT_FALSE(IsDenormal(FLT_MIN));
    EXPECT_FALSE(IsDenormal(0.0f));
    EXPECT_FALSE(IsDenormal(-0.0f));
    EXPECT_FALSE(IsDenormal(1.0f));
    EXPECT_FALSE(IsDenormal(std::numeric_limits<float>::infinity()));
    EXPECT_FALSE(IsDenormal(std::numeric_limits<float>::quiet_NaN()));
}

TEST(Conversions, SamplesAndMillisecondsConvertExactlyWithoutOverflow) {
    struct Case {
        int64_t in;
        int rate;
        int expected;
    };
    // Fractions are cut toward zero: 44099 samples at 44100 are 999.98 ms and give 999, and -1
    // sample gives 0, not -1. The INT64 rows would overflow if simply multiplied by 1000; they
    // must end at the int limits. A rate of zero or less answers 0.
    const Case to_ms[] = {
        {44100, 44100, 1000},   {22050, 44100, 500},       {44099, 44100, 999},
        {1, 44100, 0},          {0, 48000, 0},             {-44100, 44100, -1000},
        {-1, 44100, 0},         {4294967295LL, 44100, 97391548},  // any 32-bit sample clock
        {INT64_MAX, 1, INT_MAX}, {INT64_MIN, 1, INT_MIN},   {100, 0, 0},
        {100, -5, 0},           {4294967295LL, INT_MAX, 2000},
    };
    for (const Case& c : to_ms) {
        SCOPED_TRACE(std::to_string(c.in) + " samples at " + std::to_string(c.rate));
        EXPECT_EQ(SamplesToMilliseconds(c.in, c.rate), c.expected);
    }
    // The same rules in the other direction: 999 ms at 44100 is 44055.9 samples and gives 44055.
    const Case to_samples[] = {
        {1500, 48000, 72000},   {1000, 44100, 44100},     {1, 44100, 44},
        {999, 44100, 44055},    {20, 44100, 882},         {-1500, 48000, -72000},
        {INT64_MAX, 48000, INT_MAX}, {INT64_MIN, 48000, INT_MIN}, {10, 0, 0},
        {10, -1, 0},            {3000000, INT_MAX, INT_MAX},
    };
    for (const Case& c : to_samples) {
        SCOPED_TRACE(std::to_string(c.in) + " ms at " + std::to_string(c.rate));
        EXPECT_EQ(MillisecondsToSamples(c.in, c.rate), c.expected);
    }
    // Against exact wide arithmetic over a sweep of clocks and rates.
    for (int rate : {1, 7, 22050, 44100, 48000, 96000, 192000}) {
        // The sweep runs past the range of a 32-bit clock on both sides, and its odd step yields
        // varying remainders. At rate 1 its ends come to about 5e12 ms, so clamping is covered as
        // well as truncation.
        for (int64_t s = -5000000000LL; s <= 5000000000LL; s += 123456789) {
            const __int128 exact = (__int128)s * 1000 / rate;
            const int64_t clamped = exact > INT_MAX ? INT_MAX : exact < INT_MIN ? INT_MIN : (int64_t)exact;
            // ASSERT ends the test at the first mismatch, so one error doesn't repeat over the
            // whole sweep.
            ASSERT_EQ(SamplesToMilliseconds(s, rate), clamped) << s << " at " << rate;
            const __int128 exact_samples = (__int128)s * rate / 1000;
            const int64_t clamped_samples = exact_samples > INT_MAX   ? INT_MAX
                                            : exact_samples < INT_MIN ? INT_MIN
                                                                      : (int64_t)exact_samples;
            ASSERT_EQ(MillisecondsToSamples(s, rate), clamped_samples) << s << " at " << rate;
        }
    }
}

TEST(Conversions, SetFlagsChangesTheWordAndAnswersWhetherItStayedTheSame) {
    struct Case {
        int word;
        int mask;
        bool set;
        int after;
        bool unchanged;
    };
    // The answer is true only if no bit changed. In the last row bit 1 is already set but bit 2 is
    // not, so the word goes from 1010 to 1110 and the answer is false.
    const Case cases[] = {
        {0b1010, 0b0010, true, 0b1010, true},
        {0b1010, 0b0100, true, 0b1110, false},
        {0b1010, 0b0010, false, 0b1000, false},
        {0b1010, 0b0101, false, 0b1010, true},
        {0b1010, 0b0110, true, 0b1110, false},
    };
    for (const Case& c : cases) {
        int word = c.word;
        EXPECT_EQ(SetFlags(word, c.mask, c.set), c.unchanged);
        EXPECT_EQ(word, c.after);
    }
    // The word may also be narrower than int; clearing its top bit must leave the low bit in
    // place.
    uint16_t small = 0x8001;
    EXPECT_FALSE(SetFlags(small, 0x8000, false));
    EXPECT_EQ(small, 0x0001);
    EXPECT_TRUE(IntEquals(3, 3));
    EXPECT_FALSE(IntEquals(3, -3));
}

TEST(Conversions, EventTypeNames) {
    // The position in the table is the event's number, so the order matters. Numbers outside 0 to
    // 6 get the fallback text, compared here letter for letter.
    const char* names[] = {"UET_STAT_CHANGE", "UET_SUSPEND",   "UET_MIDI",       "UET_RUN_FUNCTION",
                           "UET_IO_FUNC",     "UET_UI_NOTIFY", "UET_PROG_CHANGE"};
    for (int i = 0; i < 7; ++i) EXPECT_STREQ(EventTypeName(i), names[i]);
    EXPECT_STREQ(EventTypeName(7), "UnKnowen");
    EXPECT_STREQ(EventTypeName(-1), "UnKnowen");
}

TEST(Conversions, FileExistsOnlyForReadableFiles) {
    namespace fs = std::filesystem;
    // The process id keeps test programs running at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("kv_conv_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "x.wav";
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is checked.
    std::ofstream(file) << "data";
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    EXPECT_FALSE(FileExists(""));
    EXPECT_TRUE(FileExists(file.string()));
    EXPECT_FALSE(FileExists((dir / "missing.wav").string()));
    EXPECT_FALSE(FileExists(dir.string()));
    EXPECT_FALSE(FileExists(fifo.string()));  // and returns instead of waiting for a writer
    fs::remove_all(dir);
}

TEST(Conversions, CopyStringToBufferCutsTerminatesAndStaysInside) {
    struct Case {
        const char* text;
        int size;
        std::string expected;  // the buffer's first size bytes after the copy
    };
    // The explicit lengths keep the terminator inside the expected strings. Size counts the
    // terminator: 4 leaves room for "hel", and 6 just fits "hello". The "##" row shows that bytes
    // after the terminator aren't padded.
    const Case cases[] = {
        {"hello", 4, std::string("hel\0", 4)},
        {"hello", 6, std::string("hello\0", 6)},
        {"hello", 1, std::string("\0", 1)},
        {"", 3, std::string("\0##", 3)},
        {"hello", 0, ""},
        {"hello", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " into " + std::to_string(c.size));
        char buffer[16];
        std::fill(std::begin(buffer), std::end(buffer), '#');
        // The copy starts 4 bytes in, so marker bytes lie on both sides. With size 4, bytes 4 to 7
        // may change, and bytes 0 to 3 and 8 to 15 must still be '#'.
        CopyStringToBuffer(c.text, buffer + 4, c.size);
        const std::string all(buffer, sizeof buffer);
        EXPECT_EQ(all.substr(0, 4), "####");
        const size_t n = c.size > 0 ? size_t(c.size) : 0;
        EXPECT_EQ(all.substr(4, n), c.expected);
        EXPECT_EQ(all.substr(4 + n), std::string(16 - 4 - n, '#'));
    }
    // A null buffer must be ignored even though the size is positive.
    CopyStringToBuffer("x", nullptr, 8);
}

TEST(Conversions, TextCase) {
    EXPECT_EQ(UnderscoresToSpaces("Osc_Freq__1"), "Osc Freq  1");
    EXPECT_EQ(CapitaliseFirstLetter("hELLO wORLD"), "Hello world");
    EXPECT_EQ(CapitaliseFirstLetter(""), "");
    // The first byte isn't ASCII and has no capital here, yet the letter after it is still
    // lowered.
    EXPECT_EQ(CapitaliseFirstLetter("\xe9T"), "\xe9t");  // non-ASCII bytes kept as stored
}

TEST(Conversions, PathPiecesAcceptBothSeparators) {
    struct Case {
        const char* path;
        const char* no_folder;
        const char* no_extension;
        const char* extension;
        const char* name;
        const char* folder;
    };
    // Only a dot after the last separator starts an extension, so "my.patches/Lead" has none, and
    // of several dots the last one counts. The folder keeps its closing separator. A trailing dot
    // gives an empty extension and is itself removed from the name.
    const Case cases[] = {
        {"C:\\dir\\Name.WAV", "Name.WAV", "C:\\dir\\Name", "wav", "Name", "C:\\dir\\"},
        {"/home/u/patch.kv1", "patch.kv1", "/home/u/patch", "kv1", "patch", "/home/u/"},
        {"dir/sub\\file.tar.GZ", "file.tar.GZ", "dir/sub\\file.tar", "gz", "file.tar", "dir/sub\\"},
        {"my.patches/Lead", "Lead", "my.patches/Lead", "", "Lead", "my.patches/"},
        {"C:\\a.b\\c", "c", "C:\\a.b\\c", "", "c", "C:\\a.b\\"},
        {"plain", "plain", "plain", "", "plain", ""},
        {"file.", "file.", "file", "", "file", ""},
        {"folder\\", "", "folder\\", "", "", "folder\\"},
        {"", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(StripFolder(c.path), c.no_folder);
        EXPECT_EQ(StripExtension(c.path), c.no_extension);
        EXPECT_EQ(GetExtensionLower(c.path), c.extension);
        // The preset "x" shows that SplitPath overwrites all three outputs, also where the piece
        // is empty.
        std::string name = "x", folder = "x", extension = "x";
        SplitPath(c.path, name, folder, extension);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(folder, c.folder);
        EXPECT_EQ(extension, c.extension);
    }
}
