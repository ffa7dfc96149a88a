/*
 * Converts an ID, an instance and a host path into the names of one shared map and its file, and
 * moves the 128 entries between file text, table and shared block. ControllerMap::Open builds both
 * names and hands SharedBlock the FillFromFile callback, which loads the file when this opener is
 * the block's first. After that Map and Set work directly on the block, and Save copies it to a
 * table that SaveMapFile writes out. Out-of-range entries are tolerated everywhere and replaced by
 * their own index, on parsing, formatting, reading and storing.
 */
#include "plugins/midi_learn/controller_map.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>

namespace midi_learn {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Zero fails on purpose: ValueAfterComma returns 0 for a line without a number, so this one test
// covers missing and out-of-range values alike.
bool ValidEntry(int32_t value) { return value > 0 && value < kControllers; }

// The decimal integer after the line's first comma: white space skipped, an
// optional sign, then digits; no comma or no digits give 0.
int32_t ValueAfterComma(std::string_view line) {
    const size_t comma = line.find(',');
    if (comma == std::string_view::npos)
        return 0;
    size_t i = comma + 1;
    while (i < line.size() && (line[i] == ' ' || (line[i] >= '\t' && line[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '+' || line[i] == '-'))
        negative = line[i++] == '-';
    // Clamping after each digit keeps the 64-bit value from overflowing however long the digit run
    // is, and the negated clamp still fits the 32-bit result.
    int64_t value = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        value = value * 10 + (line[i] - '0');
        if (value > INT32_MAX)
            value = INT32_MAX;  // out of range either way
    }
    return static_cast<int32_t>(negative ? -value : value);
}

// Emits six bits at a time, highest first, without '=' padding. The byte 0x41 gives 010000 and
// then the leftover 01 filled up to 010000, so "QQ". Bits already emitted drift off the top of the
// unsigned word and are masked away. The alphabet has no '/', which a shared-memory name could not
// hold.
std::string Base64Url(std::string_view bytes) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    uint32_t bits = 0;
    int held = 0;
    for (unsigned char c : bytes) {
        bits = (bits << 8) | c;
        held += 8;
        while (held >= 6) {
            held -= 6;
            out += kDigits[(bits >> held) & 63];
        }
    }
    if (held > 0)
        out += kDigits[(bits << (6 - held)) & 63];
    return out;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as failure too, otherwise the loop could spin without
        // progress.
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Runs inside SharedBlock::Open while this opener holds the exclusive lock, so plain stores are
// enough here. The context is the path string, or null for a map without a folder.
void FillFromFile(void* block, void* context) {
    const auto* path = static_cast<const std::string*>(context);
    const ControllerTable table = path ? LoadMapFile(*path) : IdentityTable();
    auto* entries = static_cast<int32_t*>(block);
    for (int k = 0; k < kControllers; ++k)
        entries[k] = table[k];
}

}  // namespace

ControllerTable IdentityTable() {
    ControllerTable table;
    for (int k = 0; k < kControllers; ++k)
        table[k] = k;
    return table;
}

// The length is cut in bytes, so IDs equal in their first 125 bytes give the same name. "%02d"
// sets only a minimum width: instance 5 gives "05", but 105 would give three digits, and "a" with
// 105 would equal "a1" with 5. Callers therefore keep the instance within 0..99.
std::string MapName(std::string_view id, int instance) {
    if (id.size() > static_cast<size_t>(kMapNameIdChars))
        id = id.substr(0, kMapNameIdChars);
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02d", instance);
    std::string name(id);
    name += digits;
    return name;
}

std::string SafeName(std::string_view name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(name.size());
    for (unsigned char c : name) {
        // Escaping '%' itself keeps the encoding reversible: "a/b" becomes "a%2Fb", while a
        // literal "a%2Fb" becomes "a%252Fb". Bytes from 0x80 up pass unchanged.
        if (c == '/' || c == '\\' || c == '.' || c == '%' || c < 0x20 || c == 0x7F) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string SharedObjectName(std::string_view map_name, unsigned uid) {
    char prefix_text[32];
    std::snprintf(prefix_text, sizeof prefix_text, "kvcc-%u-", uid);
    const std::string prefix = prefix_text;
    // The two forms differ in the letter after the prefix, so they never meet.
    std::string body = prefix + "p" + SafeName(map_name);
    // Escaping can triple the length: 125 slashes and two digits make 377 characters. Base64 needs
    // only 170 for the same 127 bytes, which fits along with the prefix.
    if (body.size() > NAME_MAX)
        body = prefix + "b" + Base64Url(map_name);
    return "/" + body;
}

bool MapFolder(std::string_view resolved, std::string_view id, std::string* folder) {
    if (resolved.empty())
        return false;
    std::string_view cut;
    // Removing the whole ID matters when it contains separators: "/maps/a/b" with ID "a/b" gives
    // "/maps", where the last separator would give "/maps/a". The separator test stops ID "foo"
    // from matching the tail of "/maps/xfoo".
    if (!id.empty() && resolved.size() > id.size() && resolved.ends_with(id) &&
        IsSeparator(resolved[resolved.size() - id.size() - 1])) {
        cut = resolved.substr(0, resolved.size() - id.size() - 1);
    } else {
        size_t last = resolved.find_last_of("/\\");
        cut = last == std::string_view::npos ? resolved : resolved.substr(0, last);
    }
    size_t start = 0;
    // Looks at whole components, so "a..b" passes and "a/.." is refused. The folder is assigned
    // only after every component has passed.
    while (start <= cut.size()) {
        size_t end = start;
        while (end < cut.size() && !IsSeparator(cut[end]))
            ++end;
        if (cut.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    folder->assign(cut);
    return true;
}

// Must build the same path as SaveMapFile, or a saved map would not be found by the next load.
std::string MapFilePath(const std::string& folder, std::string_view map_name) {
    return folder + "/" + SafeName(map_name) + "/" + kMapFileName;
}

ControllerTable ParseMapText(std::string_view text) {
    ControllerTable table{};
    size_t pos = 0;
    int i = 0;
    // Fewer than two bytes cannot hold a comma and a digit, so a stray last character takes no
    // entry.
    while (text.size() - pos >= 2 && i < kControllers) {
        const size_t lf = text.find('\n', pos);
        const size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
        std::string_view line = text.substr(pos, end - pos);
        // Only a line feed and a carriage return before it end the text: a
        // file with bare line feeds keeps its last digit.
        if (!line.empty() && line.back() == '\n')
            line.remove_suffix(1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Position alone picks the entry; the number before the comma is ignored. A first line
        // "7,64" sets entry 0 to 64, and a blank line in between still uses up an index.
        table[i++] = ValueAfterComma(line);
        pos = end;
    }
    for (int k = 0; k < kControllers; ++k) {
        if (!ValidEntry(table[k]))
            table[k] = k;
    }
    return table;
}

std::string FormatMapText(const ControllerTable& table) {
    std::string text;
    text.reserve(kMapFileBytes);
    for (int k = 0; k < kControllers; ++k) {
        char line[32];
        const int value = ValidEntry(table[k]) ? table[k] : k;
        // Index and value have at most three digits, so each line is exactly 9 bytes, such as "
        // 7, 64" with CR and LF, and 128 of them make kMapFileBytes.
        const int n = std::snprintf(line, sizeof line, "%3d,%3d\r\n", k, value);
        text.append(line, static_cast<size_t>(n));
    }
    return text;
}

ControllerTable LoadMapFile(const std::string& path) {
    // Non-blocking, and only a regular file: a FIFO in its place must not
    // hang the caller.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return IdentityTable();
    struct stat st;
    std::string text;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        text.resize(kMaxMapFileRead);
        size_t got = 0;
        // Reads may come back short, so this repeats until end of file, an error or the size
        // limit. Whatever arrived is parsed, and entries beyond it become the identity.
        while (got < text.size()) {
            const ssize_t n = read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        text.resize(got);
    }
    close(fd);
    return ParseMapText(text);
}

bool SaveMapFile(const std::string& folder, std::string_view map_name, const ControllerTable& table) {
    const std::string dir = folder + "/" + SafeName(map_name);
    // Creates only the last level; the folder above must already exist.
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)
        return false;
    const std::string text = FormatMapText(table);
    // Process id and a process-wide counter keep temporary names apart between instances and
    // processes. If a leftover file already has the name, the next number is tried.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".%ld.%u", static_cast<long>(getpid()), counter.fetch_add(1));
        const std::string temp = dir + "/." + kMapFileName + suffix;
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        const bool written = WriteAll(fd, text);
        // Closes even after a failed write, and checks the result because close can report a
        // delayed write error. The rename must not happen before both are known to be good.
        const bool closed = close(fd) == 0;
        if (written && closed && rename(temp.c_str(), (dir + "/" + kMapFileName).c_str()) == 0)
            return true;
        unlink(temp.c_str());
        return false;
    }
    return false;
}

// The file is read only if this opener creates the map; when others already hold it, their current
// entries are kept. The folder is remembered for Save, while the path is needed only during the
// call.
bool ControllerMap::Open(std::string_view map_name, const std::string* folder) {
    Close();
    m_name.assign(map_name);
    m_has_folder = folder != nullptr;
    m_folder = folder ? *folder : std::string();
    std::string path;
    if (m_has_folder)
        path = MapFilePath(m_folder, m_name);
    if (!m_block.Open(SharedObjectName(m_name, geteuid()), kMapBytes, &FillFromFile,
                      m_has_folder ? &path : nullptr)) {
        m_name.clear();
        return false;
    }
    return true;
}

void ControllerMap::Close() { m_block.Close(); }

// Entries are single aligned 32-bit words that other instances and
// processes read and write without a lock: each access is whole.
int ControllerMap::Map(int controller) const {
    if (!IsOpen() || controller < 0 || controller >= kControllers)
        return controller;
    // Reads the word once, so the value checked is the value returned even if another process
    // stores in between.
    const int32_t value = std::atomic_ref<int32_t>(Entries()[controller]).load(std::memory_order_relaxed);
    return ValidEntry(value) ? value : controller;
}

// An invalid target resets the entry: Set(7, 200) stores 7.
void ControllerMap::Set(int controller, int value) {
    if (!IsOpen() || controller < 0 || controller >= kControllers)
        return;
    // Controller 0 cannot be a target: 0 means "not assigned".
    std::atomic_ref<int32_t>(Entries()[controller])
        .store(ValidEntry(value) ? value : controller, std::memory_order_relaxed);
}

void ControllerMap::SetIdentity() {
    if (!IsOpen())
        return;
    for (int k = 0; k < kControllers; ++k)
        std::atomic_ref<int32_t>(Entries()[k]).store(k, std::memory_order_relaxed);
}

// Copies entry by entry, so a concurrent writer can leave old and new values mixed. On a closed
// map Map returns its argument, which makes this the identity.
ControllerTable ControllerMap::Table() const {
    ControllerTable table;
    for (int k = 0; k < kControllers; ++k)
        table[k] = Map(k);
    return table;
}

bool ControllerMap::Save() const {
    if (!IsOpen() || !m_has_folder)
        return false;
    return SaveMapFile(m_folder, m_name, Table());
}

}  // namespace midi_learn
