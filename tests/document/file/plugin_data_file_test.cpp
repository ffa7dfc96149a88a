// The ".dat" file beside the plug-in library is read only when it is a
// regular file (or a link to one). The host is constructing the plug-in
// while it is read: a FIFO under that name must not block it, and neither a
// FIFO nor a folder is a data file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "document/archive/archive.h"
#include "document/containers/container.h"
#include "document/file/korvane_doc_base.h"
#include "platform/messages/message_sink.h"
#include "tests/document/file/doc_test_support.h"
#include "tests/document/support/old_records.h"
#include "tests/tools/temp_files.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::RecordingDoc;

Bytes SmallDocument() {
    test::OldDocumentHeader header;
    header.plugin_id = "DAT1";
    Archive ar;
    test::WriteDocumentHeader(ar, kCurrentFileVersion, header);
    test::WriteEmptyContainer(ar, kCurrentFileVersion, "Main");
    return ar.TakeBytes();
}

class PluginDataFile : public ::testing::Test {
protected:
    std::string Library() const { return (m_folder / "MySynth.so").string(); }
    std::string DataFile() const { return (m_folder / "MySynth.dat").string(); }

    test::TempDir m_dir{"kv-plugin-dat-"};
    const fs::path m_folder{m_dir.Path()};
};

// Loads in another thread, so that a load that blocks fails the test instead
// of hanging it: after a few seconds a writer opens and closes the FIFO,
// which ends the blocked read.
bool LoadWithoutHanging(RecordingDoc& doc, const std::string& library, const std::string& fifo, bool& blocked) {
    auto load = std::async(std::launch::async, [&] { return doc.LoadPluginDocument(library); });
    blocked = load.wait_for(std::chrono::seconds(5)) != std::future_status::ready;
    if (blocked && !fifo.empty()) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
    return load.get();
}

TEST_F(PluginDataFile, OnlyARegularFileIsReadAndNothingBlocksTheHost) {
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;
    } not_files[] = {
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"a folder", [](const std::string& path) { fs::create_directory(path); }},
    };
    for (const auto& c : not_files) {
        SCOPED_TRACE(c.name);
        fs::remove_all(DataFile());
        c.make(DataFile());
        platform::MessageRecorder messages;
        RecordingDoc doc;
        bool blocked = false;
        EXPECT_FALSE(LoadWithoutHanging(doc, Library(), DataFile(), blocked));
        EXPECT_FALSE(blocked) << "the load waited on the data file";
        EXPECT_EQ(doc.GetRoot(), nullptr);
        EXPECT_EQ(messages.Texts(),
                  (std::vector<std::string>{"MySynth: Can't find plugin data file. (" + DataFile() + ")"}));
    }
}

// A data file beyond the limit is refused with its own message before any
// of it is read: the file is sparse (its zeros would read as a document of
// version 0 without a root, which says something else).
TEST_F(PluginDataFile, ADataFileBeyondTheLimitIsRefusedUnread) {
    test::WriteBytes(DataFile(), Bytes{});
    fs::resize_file(DataFile(), kMaxDocumentBytes + 1);
    platform::MessageRecorder messages;
    RecordingDoc doc;
    EXPECT_FALSE(doc.LoadPluginDocument(Library()));
    EXPECT_EQ(doc.GetRoot(), nullptr);
    const auto shown = messages.Messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "MySynth: Can't load plugin data, the file is larger than 256 MiB. (" + DataFile() + ")");
    EXPECT_EQ(shown[0].icon, platform::MsgIcon::Warning);
}

TEST_F(PluginDataFile, ALinkToARegularFileIsRead) {
    const fs::path real = m_folder / "elsewhere.kv1";
    const Bytes document = SmallDocument();
    test::WriteBytes(real, document);
    fs::create_symlink(real, DataFile());
    platform::MessageRecorder messages;
    RecordingDoc doc;
    ASSERT_TRUE(doc.LoadPluginDocument(Library()));
    EXPECT_EQ(doc.GetPluginIdText(), "DAT1");
    EXPECT_TRUE(messages.Texts().empty());
}

}  // namespace
}  // namespace kv
