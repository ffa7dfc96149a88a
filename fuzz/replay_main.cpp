// Replays stored fuzz inputs without libFuzzer: each argument is a file or a
// folder whose files (in name order, not recursing) go to the target's
// LLVMFuzzerTestOneInput one by one. "--shard=K/N" first keeps every N-th
// input from the K-th (0-based), so ctest can replay a slow target's
// corpus in N parallel tests. Built with the normal compiler, so the
// plain and the sanitizer test runs keep every stored input passing; a
// fault shows as a crash or a sanitizer report naming the input last
// started (printed before it runs when KV_FUZZ_REPLAY_VERBOSE is set).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool Replay(const std::filesystem::path& path, bool verbose) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
        return false;
    }
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (verbose) std::fprintf(stderr, "replay: %s\n", path.c_str());
    // A copy of exactly the file's size, so a read past the end shows under
    // AddressSanitizer as it would under libFuzzer.
    std::vector<uint8_t> exact(bytes.begin(), bytes.end());
    LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bool verbose = std::getenv("KV_FUZZ_REPLAY_VERBOSE") != nullptr;
    unsigned shard = 0, shards = 1;
    int first = 1;
    if (argc > 1 && std::string(argv[1]).rfind("--shard=", 0) == 0) {
        if (std::sscanf(argv[1] + 8, "%u/%u", &shard, &shards) != 2 || shards == 0 || shard >= shards) {
            std::fprintf(stderr, "replay: --shard=K/N needs 0 <= K < N\n");
            return 2;
        }
        first = 2;
    }
    size_t seen = 0, count = 0;
    bool ok = true;
    auto take = [&](const std::filesystem::path& path) {
        if (seen++ % shards != shard) return;
        ok = Replay(path, verbose) && ok;
        ++count;
    };
    for (int i = first; i < argc; ++i) {
        const std::filesystem::path arg = argv[i];
        std::error_code error;
        if (!std::filesystem::is_directory(arg, error)) {
            take(arg);
            continue;
        }
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(arg, error))
            if (entry.is_regular_file()) files.push_back(entry.path());
        if (error) {
            std::fprintf(stderr, "replay: cannot list %s\n", arg.c_str());
            ok = false;
        }
        std::sort(files.begin(), files.end());
        for (const auto& file : files) take(file);
    }
    if (seen == 0) {
        std::fprintf(stderr, "replay: no inputs\n");
        return 1;
    }
    std::printf("replay: %zu inputs\n", count);
    return ok ? 0 : 1;
}
