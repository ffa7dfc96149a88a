/*
 * Puts a scrambled document into a library by running objcopy, then proves the result by reading
 * it back. EmbedPatchResource reads and scrambles the document, writes it to a TempFile, and has
 * Run start objcopy on that file and wait for it. The section is then read from the resulting
 * library and compared with the scrambled bytes. Failures stop the sequence and set *error, so the
 * caller must pass a non-null pointer.
 */
#include "platform/resource/embed_resource.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/files/file_bytes.h"
#include "platform/resource/patch_resource.h"
#include "platform/resource/resource_scramble.h"

extern char** environ;

namespace kv::platform {

namespace {

// A path given to objcopy must never read as one of its options.
std::string AsOperand(const std::string& path) {
    // "-synth.so" becomes "./-synth.so", the same file; a path that starts otherwise is left as it
    // is.
    return !path.empty() && path[0] == '-' ? "./" + path : path;
}


// A scrambled copy of the document in a temporary file, removed when done.
class TempFile {
public:
    bool Create(const std::vector<std::uint8_t>& bytes, std::string* error) {
        std::error_code ec;
        std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
        if (ec) {
            folder = "/tmp";
        }
        std::string name = (folder / "kv_embed_XXXXXX").string();
        // mkstemp replaces the six X characters in name's own buffer, so name holds the real path
        // afterwards.
        int fd = ::mkstemp(name.data());
        if (fd < 0) {
            *error = "cannot create a temporary file: " + std::string(std::strerror(errno));
            return false;
        }
        // Set before the first write, so the destructor removes the file even when writing fails.
        m_path = name;
        const std::uint8_t* p = bytes.data();
        std::size_t left = bytes.size();
        while (left > 0) {
            // write may take only part of the data; the loop continues from the first byte not yet
            // written.
            ssize_t written = ::write(fd, p, left);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                *error = "cannot write " + m_path + ": " + std::strerror(errno);
                ::close(fd);
                return false;
            }
            p += written;
            left -= static_cast<std::size_t>(written);
        }
        // Some file systems report a failed write only at close, so its result counts too.
        if (::close(fd) != 0) {
            *error = "cannot write " + m_path + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    ~TempFile() {
        if (!m_path.empty()) {
            ::unlink(m_path.c_str());
        }
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// Runs a program without a shell and waits for it; true when it exits with 0.
bool Run(const std::vector<std::string>& args, std::string* error) {
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        // These pointers borrow the strings in args, which must stay unchanged until the spawn
        // call returns.
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid;
    // posix_spawnp returns the error number itself, so rc is used for the message and not errno.
    int rc = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        *error = "cannot run " + args[0] + ": " + std::strerror(rc);
        return false;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            *error = "cannot wait for " + args[0] + ": " + std::strerror(errno);
            return false;
        }
    }
    // A program ended by a signal also counts as failed. The message shows the raw wait status: on
    // Linux, exit code 1 appears as 256.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *error = args[0] + " failed (status " + std::to_string(status) + ")";
        return false;
    }
    return true;
}

}  // namespace

bool EmbedPatchResource(const std::string& document_path, const std::string& library_path,
                        const std::string& output_path, std::string* error, const std::string& objcopy) {
    std::vector<std::uint8_t> bytes;
    std::string read_error;
    if (!ReadFileBytes(document_path, SIZE_MAX, "document", bytes, read_error)) {
        *error = "cannot read the document " + read_error;
        return false;
    }
    ScrambleResource(bytes);
    // Must live until objcopy has finished, because its destructor deletes the file that objcopy
    // reads.
    TempFile scrambled;
    if (!scrambled.Create(bytes, error)) {
        return false;
    }
    const std::string section(kPatchSectionName);
    std::vector<std::string> args = {
        objcopy,
        "--remove-section", section,
        "--add-section", section + "=" + scrambled.Path(),
        "--set-section-flags", section + "=noload,readonly",
        AsOperand(library_path),
    };
    if (!output_path.empty()) {
        // Without a second operand objcopy rewrites the library itself.
        args.push_back(AsOperand(output_path));
    }
    if (!Run(args, error)) {
        return false;
    }
    const std::string& result_path = output_path.empty() ? library_path : output_path;
    SectionRead check = ReadElfSection(result_path, kPatchSectionName);
    // bytes was scrambled in place above, so the stored form is compared. When working in place,
    // the library has already been changed if this fails.
    if (check.status != SectionStatus::Found || check.bytes != bytes) {
        *error = result_path + ": the patch resource did not read back as written" +
                 (check.error.empty() ? "" : " (" + check.error + ")");
        return false;
    }
    return true;
}

}  // namespace kv::platform
