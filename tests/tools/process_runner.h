#pragma once
// Test helper: runs a program without a shell and captures what it prints.
#include <string>
#include <vector>

namespace kv::test {

struct ProcessResult {
    int exit_code = -1;  // -1 when the program could not be started or was killed
    std::string out;
    std::string err;
};

// Runs argv[0] (searched in PATH) with the arguments; waits for it.
ProcessResult RunProcess(const std::vector<std::string>& argv);

// A fresh folder under the test temp folder, removed by the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Writes text to a file; false on failure.
bool WriteText(const std::string& path, const std::string& text);

}  // namespace kv::test
