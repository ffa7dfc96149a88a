#pragma once
// Small conversions shared by the engine, the document and the panel:
// numbers to and from text, four-character ids, time conversions, flag
// words, event-type names and file-name pieces.
//
// Numbers are written and read without the locale: a host that calls
// setlocale must not turn "5.000" into "5,000". Text that is not a number
// reads as 0; there are no error reports. All functions are reentrant.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace kv {

// The standard text-to-integer reading: leading white space skipped, an
// optional sign, then digits of the radix (2..36; 16 also takes a "0x"
// prefix; 0 picks 16 for "0x", 8 for a leading "0", else 10). Stops at the
// first character it cannot use; 0 when there is no digit or the radix is
// not valid. Values beyond the int range read as INT_MIN or INT_MAX.
// used, when given, receives the number of characters read (0 without digits).
int StringToLong(std::string_view text, int radix = 10, std::size_t* used = nullptr);

// The standard text-to-floating-point reading with '.' as decimal separator:
// leading white space, an optional sign, a decimal or "0x" hexadecimal
// number with optional exponent. Stops at the first character it cannot
// use; 0 when there is no number. "inf" and "nan" are not numbers here and
// read as 0; a value beyond the double range reads as the largest finite
// double of its sign.
double StringToDouble(std::string_view text);

// "%d".
std::string IntToString(int value);
// "%f": six decimals, '.' as separator.
std::string DoubleToString(double value);
// "%.<decimals>f" without the locale.
std::string FormatDecimals(double value, int decimals);
// The fewest decimals (no exponent, '.' as separator, no locale) that read
// back with StringToDouble as this very double: 0.918866 stays
// "0.918866", a float's 0.1 gives "0.10000000149011612".
std::string FormatRoundTrip(double value);

// Pads the text with four blanks and packs its first four bytes big-endian,
// each byte taken as a signed 8-bit value: "KVdt" -> 0x4B566474. Turns a
// four-character id into a VST unique id; "AB" equals "AB  ".
int32_t FourCharToLong(std::string_view text);

// Reverses the byte order of each of count 32-bit words in place (the words
// of program and bank files are big-endian). The words need no alignment.
void SwapBigEndianLongs(void* words, int count);

// True for a subnormal float: not zero, exponent field 0.
bool IsDenormal(float value);

// samples / rate in milliseconds, truncated toward zero, exact in integer
// arithmetic for any 64-bit sample count (so any 32-bit sample clock fits).
// A result beyond the int range reads as INT_MIN or INT_MAX; a rate of 0 or
// below gives 0.
int SamplesToMilliseconds(int64_t samples, int sample_rate);
// milliseconds * rate / 1000 in samples, truncated toward zero; same limits.
int MillisecondsToSamples(int64_t milliseconds, int sample_rate);

// set: word |= mask; clear: word &= ~mask. Answers true when the word did
// not change.
template <std::integral T>
bool SetFlags(T& word, std::type_identity_t<T> mask, bool set) {
    const T before = word;
    if (set)
        word = static_cast<T>(word | mask);
    else
        word = static_cast<T>(word & ~mask);
    return word == before;
}

// Equality: the match predicate of list searches.
inline bool IntEquals(int a, int b) { return a == b; }

// Name of an event type code for diagnostic output ("UnKnowen" for others).
const char* EventTypeName(int event_type);

// False for the empty name; else true when the name is a file (not a
// folder) that can be opened for reading. The file is closed again at once.
bool FileExists(const std::string& file_name);

// Copies the text into buffer[0..size), cut to fit and always terminated.
// A size of 0 or below (or no buffer) writes nothing.
void CopyStringToBuffer(std::string_view text, char* buffer, int size);

// Every '_' replaced by a blank.
std::string UnderscoresToSpaces(std::string_view text);
// First character upper case, all others lower case (ASCII letters only;
// other bytes are kept as they are).
std::string CapitaliseFirstLetter(std::string_view text);

// Path pieces. Both '/' and '\' separate folders (paths read from documents
// use '\'). A '.' counts as the extension's start only after the last
// separator, so a dot in a folder name is not an extension.

// The text after the last separator; the whole text when there is none.
std::string StripFolder(std::string_view path);
// The text before the extension's '.'; the whole text when there is none.
std::string StripExtension(std::string_view path);
// The extension in lower case (ASCII), without its '.'; "" when there is none.
std::string GetExtensionLower(std::string_view path);
// "C:\dir\Name.WAV" -> name "Name", folder "C:\dir\", extension "wav".
// The folder keeps its final separator; "" when the path has none.
void SplitPath(std::string_view path, std::string& name, std::string& folder,
               std::string& extension);

}  // namespace kv
