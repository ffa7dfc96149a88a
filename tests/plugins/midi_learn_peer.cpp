// A second process for the MIDI-learn sharing test: loads cclearner.so,
// makes an instance with the given "ID" and "Instance" in the given folder,
// learns that external controller FROM becomes panel controller TO, and
// exits (the instance writes its map file as it goes).
//   midi_learn_peer LIBRARY ID INSTANCE FOLDER FROM TO
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/plugins/module2_test_host.h"

using namespace kv::test;

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: midi_learn_peer LIBRARY ID INSTANCE FOLDER FROM TO\n");
        return 2;
    }
    ModuleLibrary library(argv[1]);
    if (!library.Loaded()) {
        std::fprintf(stderr, "%s\n", library.Error().c_str());
        return 1;
    }
    constexpr int kLearn = 2, kId = 5, kInstance = 6;
    const int from = std::atoi(argv[5]), to = std::atoi(argv[6]);
    {
        Module2Instance learner(library);
        if (!learner.Made())
            return 1;
        learner.m_folder = argv[4];
        learner.Open();
        learner.SetChoice(kInstance, static_cast<int16_t>(std::atoi(argv[3])));
        learner.SetText(kId, argv[2]);
        learner.Fill(kLearn, 1.0f);
        learner.Block();
        learner.Fill(kLearn, 0.0f);
        learner.Midi(1, 0xB0 | to << 8 | 0x40 << 16);
        learner.Midi(0, 0xB0 | from << 8 | 0x40 << 16);
        learner.Block();
        if (learner.Buffer(4).back() != 0.0f)
            return 3;  // still learning: nothing was stored
    }
    return 0;
}
