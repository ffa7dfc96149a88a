/*
 * Checks where the trust file lies, how a document is listed by its digest and how edits keep the
 * rest of the file. The free functions find the file through the environment, which ScopedEnv
 * points into a temporary folder. The edit test instead gives TrustFile a path and goes through
 * Load, Remove or Add, and Save, then reads the file back. Environment variables belong to the
 * whole process, so every override must end with its test.
 */
#include "base/trust_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "base/sha256.h"
#include "tests/tools/temp_files.h"

namespace kv {
namespace {

using test::TempDir;

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        // Copied before setenv, which may invalidate the pointer from getenv. The optional keeps a
        // variable that was unset apart from one that was empty.
        if (const char* old = ::getenv(name)) m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

std::vector<uint8_t> Doc(const std::string& text) { return {text.begin(), text.end()}; }

TEST(TrustFile, LocationFollowsTheEnvironment) {
    {
        // The trailing slash must not be doubled in the result.
        ScopedEnv config("XDG_CONFIG_HOME", "/x/conf/");
        EXPECT_EQ(TrustFile::DefaultPath(), "/x/conf/korvane/trusted");
    }
    {
        // A relative XDG_CONFIG_HOME is ignored, as the XDG rules say.
        ScopedEnv config("XDG_CONFIG_HOME", "rel");
        ScopedEnv home("HOME", "/home/u");
        EXPECT_EQ(TrustFile::DefaultPath(), "/home/u/.config/korvane/trusted");
    }
}

TEST(TrustFile, TrustAddsTheDigestAndAChangedDocumentIsNotTrusted) {
    TempDir dir("kv_trust_");
    // Declared after dir, so the variable is restored before the temporary folder object is
    // destroyed.
    ScopedEnv config("XDG_CONFIG_HOME", dir.File("cfg"));
    const std::vector<uint8_t> doc = Doc("a patch");
    EXPECT_FALSE(IsDocumentTrusted(doc));  // no file yet
    std::string error;
    ASSERT_TRUE(TrustDocument(doc, "/p/synth.so", error)) << error;
    EXPECT_TRUE(IsDocumentTrusted(doc));
    EXPECT_FALSE(IsDocumentTrusted(Doc("a patch!")));
    EXPECT_EQ(test::ReadBytes(dir.File("cfg/korvane/trusted")),
              Doc(Sha256::HexOf(doc) + " /p/synth.so\n"));
    struct stat st;
    ASSERT_EQ(::stat(dir.File("cfg/korvane").c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: the folder and the file are
    // open to their owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(dir.File("cfg/korvane/trusted").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(TrustFile, RemoveByDigestOrPathKeepsOtherLines) {
    TempDir dir("kv_trust_");
    // 64 characters is the length of a SHA-256 digest in hexadecimal, 32 bytes at two digits each.
    const std::string a(64, 'a'), b(64, 'b'), c(64, 'c');
    const std::string path = dir.File("trusted");
    ASSERT_TRUE(test::WriteText(path, "# my patches\n" + a + " /one.so\nnot a digest line\n" + b + " /two.so\n" + c +
                                          " /three.so\n"));
    TrustFile file(path);
    std::string error;
    ASSERT_TRUE(file.Load(error)) << error;
    // Five lines were written, but the comment and the malformed line are no entries.
    ASSERT_EQ(file.Entries().size(), 3u);
    EXPECT_TRUE(file.IsTrusted(b));
    EXPECT_EQ(file.Remove(b), 1u);
    EXPECT_EQ(file.Remove("/three.so"), 1u);
    EXPECT_EQ(file.Remove("/nowhere.so"), 0u);
    EXPECT_FALSE(file.Add(a, "/renamed\n.so"));  // listed: the path changes, control bytes go
    EXPECT_TRUE(file.Add(std::string(64, 'd'), "/four.so"));
    ASSERT_TRUE(file.Save(error)) << error;
    TrustFile again(path);
    ASSERT_TRUE(again.Load(error));
    EXPECT_FALSE(again.IsTrusted(b));
    EXPECT_FALSE(again.IsTrusted(c));
    // The entry for a keeps its place and the new one goes to the end. The newline in the path
    // became "?", as a raw one would have split the entry into two lines.
    EXPECT_EQ(test::ReadBytes(path), Doc("# my patches\n" + a + " /renamed?.so\nnot a digest line\n" +
                                         std::string(64, 'd') + " /four.so\n"));
}

TEST(TrustFile, UnreadableTrustFileTrustsNothing) {
    TempDir dir("kv_trust_");
    ScopedEnv config("XDG_CONFIG_HOME", dir.Path());
    // A folder where the file should be: not read, nothing trusted.
    ASSERT_TRUE(std::filesystem::create_directories(dir.File("korvane/trusted")));
    EXPECT_FALSE(IsDocumentTrusted(Doc("x")));
    std::string error;
    EXPECT_FALSE(TrustDocument(Doc("x"), "/x.so", error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

}  // namespace
}  // namespace kv
