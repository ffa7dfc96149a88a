// kv_embed: puts a patch document into a built plug-in library as its patch
// resource, scrambled the way the plug-in unscrambles it when it loads.
//
//   kv_embed [--objcopy PROGRAM] DOCUMENT LIBRARY [OUTPUT]
//
// Without OUTPUT the library is changed in place. A patch resource already
// in the library is replaced.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/resource/embed_resource.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: kv_embed [--objcopy PROGRAM] DOCUMENT LIBRARY [OUTPUT]\n"
                 "Adds DOCUMENT, scrambled, to LIBRARY as the section .kv1_165 (in place, or\n"
                 "written to OUTPUT), replacing a section of that name.\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string objcopy = "objcopy";
    std::vector<std::string> operands;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--objcopy" && i + 1 < argc) {
            objcopy = argv[++i];
        } else if (arg == "--") {
            operands.insert(operands.end(), argv + i + 1, argv + argc);
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Usage();
        } else {
            operands.push_back(arg);
        }
    }
    if (operands.size() < 2 || operands.size() > 3) {
        return Usage();
    }
    std::string error;
    if (!kv::platform::EmbedPatchResource(operands[0], operands[1], operands.size() == 3 ? operands[2] : "",
                                          &error, objcopy)) {
        std::fprintf(stderr, "kv_embed: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
