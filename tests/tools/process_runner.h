#pragma once
// Test helper: runs a program without a shell and captures what it prints.
// Brings the file helpers of temp_files.h, which its callers use with it.
#include <string>
#include <vector>

#include "tests/tools/temp_files.h"

namespace kv::test {

struct ProcessResult {
    int exit_code = -1;  // -1 when the program could not be started or was killed
    std::string out;
    std::string err;
};

// Runs argv[0] (searched in PATH) with the arguments; waits for it.
ProcessResult RunProcess(const std::vector<std::string>& argv);

}  // namespace kv::test
