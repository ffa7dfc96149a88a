// kv_make_example FOLDER: writes the example patch (subtractive_synth.dat)
// and the demo's MIDI file (demo.mid) into the folder, each replaced in one
// step. The files in examples/ are this tool's output.
#include <cstdio>
#include <exception>
#include <string>

#include "document/programs/atomic_file.h"
#include "tools/kv_make_example/demo_song.h"
#include "tools/kv_make_example/subtractive_synth.h"

namespace {

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (kv::WriteFileAtomically(path, bytes) != kv::AtomicWriteResult::Ok) {
        std::fprintf(stderr, "kv_make_example: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s (%zu bytes)\n", path.c_str(), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '\0') {
        std::fprintf(stderr, "usage: kv_make_example FOLDER\n"
                             "writes FOLDER/subtractive_synth.dat and FOLDER/demo.mid\n");
        return 2;
    }
    std::string folder = argv[1];
    if (folder.back() != '/') folder += '/';
    try {
        const bool ok = Write(folder + "subtractive_synth.dat", kv::tools::SubtractiveSynthFile()) &&
                        Write(folder + "demo.mid", kv::tools::DemoMidiFile());
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kv_make_example: %s\n", e.what());
        return 1;
    }
}
