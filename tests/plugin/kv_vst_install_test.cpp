// A plug-in installed where it cannot write (a system-wide folder such as
// /usr/lib/vst): the module file its patch embeds is extracted into the
// user's cache folder instead of beside the plug-in, and the patch plays.
// kv_host renders a copy from a read-only folder. Permission bits do not
// stop root, so when the test runs as root kv_host runs as the user
// "nobody".
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "document/model/imbedded_file.h"
#include "tests/plugin/vst_effect_fixture.h"
#include "tools/kv_host/wav_io.h"

extern char** environ;

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

struct User {
    uid_t uid;
    gid_t gid;
};

// Runs a program with the environment given (NAME=VALUE entries replace
// those of this process), as `user` when one is given; its stderr goes to
// `err_path`. Answers the exit code, -1 when it could not run.
int RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env_changes,
               std::optional<User> user, const std::string& err_path) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& change : env_changes)
            if (entry.compare(0, change.find('=') + 1, change, 0, change.find('=') + 1) == 0) replaced = true;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), env_changes.begin(), env_changes.end());
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (err >= 0) ::dup2(err, 2);
        if (user && (::setgroups(0, nullptr) != 0 || ::setgid(user->gid) != 0 || ::setuid(user->uid) != 0))
            ::_exit(126);
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadText(const std::string& path) {
    const Bytes bytes = test::ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// The patch: a host input passed through to the first output, and zintone's
// tone (its own pitch, no input) out to the second, with zintone's module file embedded in the document under
// the name "Zintone.kvp". Made with a module database of its own.
Bytes ZintonePatch(const std::string& work_folder) {
    const std::string module_path = work_folder + "/Zintone.kvp";
    fs::copy_file(KV_ZINTONE_PATH, module_path, fs::copy_options::overwrite_existing);
    AttachModuleDatabase(work_folder + "/database/");
    Bytes document;
    {
        Module_Info_List* database = GetModuleDatabase();
        database->RegisterFile("", "Zintone.kvp", module_path);
        Module_Info* type = database->GetType(database->FindByName("Zintone"));
        EXPECT_NE(type, nullptr);
        test::PluginPatch patch("Installed");
        if (type) {
            patch.AddAudioThrough(1);  // an input for kv_host's input file
            CUG* tone = patch.Place(new CUG(type), "Tone");
            patch.ToHost(tone, "Signal Out");
        }
        imbedded_file embedded(module_path);
        imbedded_file* files[] = {&embedded};
        document = patch.Document().WriteDocumentBytes(files);
    }
    ReleaseModuleDatabase();
    return document;
}

TEST(KvVstInstall, APluginInAReadOnlyFolderExtractsItsModulesIntoTheUserCache) {
    std::optional<User> user;
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody) GTEST_SKIP() << "running as root and there is no user \"nobody\" to run kv_host as";
        user = User{nobody->pw_uid, nobody->pw_gid};
    }

    test::TempDir dir("kv-install-");
    const std::string work = dir.Path();
    ::chmod(work.c_str(), 0755);  // another user reaches the copy and the cache
    const std::string install = work + "/vst";
    const std::string cache = work + "/cache";
    const std::string out = work + "/out";
    for (const std::string& folder : {install, cache, out}) fs::create_directory(folder);
    if (user) {
        ASSERT_EQ(::chown(cache.c_str(), user->uid, user->gid), 0);
        ASSERT_EQ(::chown(out.c_str(), user->uid, user->gid), 0);
    }

    const Bytes document = ZintonePatch(work);
    const std::string plugin = install + "/Installed.so";
    fs::copy_file(KV_VST_PLUGIN, plugin);
    ASSERT_TRUE(test::WriteBytes(install + "/Installed.dat", document));
    ::chmod(plugin.c_str(), 0755);
    ::chmod((install + "/Installed.dat").c_str(), 0644);
    const std::string input = work + "/in.wav";
    {
        const std::vector<float> silence(24000, 0.0f);
        const float* channels[] = {silence.data()};
        tools::WavWriter writer;
        std::string error;
        ASSERT_TRUE(writer.Open(input, 48000, 1, tools::WavEncoding::Float32, error)) << error;
        ASSERT_TRUE(writer.Write(channels, silence.size(), error)) << error;
        ASSERT_TRUE(writer.Close(error)) << error;
        ::chmod(input.c_str(), 0644);
    }
    ASSERT_EQ(::chmod(install.c_str(), 0555), 0);
    struct RestoreMode {
        std::string folder;
        ~RestoreMode() { ::chmod(folder.c_str(), 0755); }  // so that the folder can be removed
    } restore{install};

    const std::string output = out + "/out.wav";
    const std::string err_path = out + "/err.txt";
    const int code = RunProgram({KV_HOST_PATH, "render", plugin, "--in", input, "--out", output, "--tail", "0"},
                                {"XDG_CACHE_HOME=" + cache, "HOME=/nonexistent"}, user, err_path);
    const std::string err = ReadText(err_path);
    ASSERT_EQ(code, 0) << err;

    EXPECT_FALSE(fs::exists(install + "/Installed")) << "the read-only install folder was written";
    const std::string extracted = cache + "/korvane/Installed/Zintone.kvp";
    ASSERT_TRUE(fs::is_regular_file(extracted)) << err;
    EXPECT_EQ(test::ReadBytes(extracted), test::ReadBytes(KV_ZINTONE_PATH));
    struct stat st {};
    ASSERT_EQ(::stat((cache + "/korvane").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The tone plays: the module's type was found among the extracted files.
    tools::WavData rendered;
    std::string error;
    ASSERT_TRUE(tools::ReadWav(output, rendered, error)) << error;
    ASSERT_EQ(rendered.channels.size(), 2u);
    double sum = 0.0;
    for (float v : rendered.channels[1]) {
        ASSERT_TRUE(std::isfinite(v));
        sum += double(v) * v;
    }
    const double rms = std::sqrt(sum / double(rendered.Frames()));
    EXPECT_GT(rms, 0.1) << err;
}

}  // namespace
}  // namespace kv
