// Program and bank files whose header is sound but whose chunk is not: a
// chunk cut short (its size field made to fit), an empty one, or one that
// is no parameter chunk at all. The module is asked about the chunk before
// anything changes, so such a file is refused like any incompatible one:
// the program keeps its name and values and no "programs loaded" follows.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/conversions.h"
#include "document/containers/cug_with_patches.h"
#include "platform/messages/message_sink.h"
#include "tests/document/containers/program_file_fixture.h"
#include "tests/modules/controls/controls_fixture.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Texts = std::vector<std::string>;
using test::ReadBytes;
using test::WriteBytes;

constexpr const char* kNotCompatible = "This file not compatible\n";

std::size_t ChunkSizeOffset(bool is_program) { return is_program ? 56 : 156; }

void PutBigEndian(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// The file with its chunk replaced and the size field set to match, so the
// file layer accepts it.
Bytes WithChunk(const Bytes& file, bool is_program, const Bytes& chunk) {
    const std::size_t header = ChunkSizeOffset(is_program) + 4;
    Bytes out(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(header));
    PutBigEndian(out, ChunkSizeOffset(is_program), static_cast<std::uint32_t>(chunk.size()));
    out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

Bytes ChunkOf(const Bytes& file, bool is_program) {
    return Bytes(file.begin() + static_cast<std::ptrdiff_t>(ChunkSizeOffset(is_program) + 4), file.end());
}

// A container that counts the loads it is told of.
class CountingContainer : public CContainer {
public:
    using CContainer::CContainer;
    void OnProgramsLoaded() override { ++programs_loaded; }
    int programs_loaded = 0;
};

class FxChunkCheck : public test::ScratchFolderTest {
protected:
    FxChunkCheck() : ScratchFolderTest("kv_fx_check_") {}

    static void SetUpTestSuite() { s_types = test::AttachControlTypes("/tmp/kv-fx-chunk-check-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ScratchFolderTest::SetUp());
        box = new CountingContainer(s_types.container);
        box->GetIoModule();
        box->SetDocument(&m_doc.document);
        m_doc.document.m_root = box;
        cutoff = box->AddChild(static_cast<Ctl_Slider*>(s_types.slider->CreateDocObject()));
        cutoff->SetName("Cutoff");
    }
    void TearDown() override {
        delete box;
        ScratchFolderTest::TearDown();
    }

    static test::ControlTypes s_types;
    test::TestDocumentWithApp m_doc;
    CountingContainer* box = nullptr;
    Ctl_Slider* cutoff = nullptr;
};

test::ControlTypes FxChunkCheck::s_types;

TEST_F(FxChunkCheck, ADamagedChunkInASoundFileChangesNothing) {
    for (const bool is_program : {true, false}) {
        SCOPED_TRACE(is_program ? "program file" : "bank file");
        const fs::path saved = m_dir / (is_program ? "saved.fxp" : "saved.fxb");
        cutoff->SetPatchDouble(0, 4.0);
        box->SetProgramName("Saved");
        box->SaveFx(is_program, saved.string());
        const Bytes file = ReadBytes(saved);
        const Bytes chunk = ChunkOf(file, is_program);
        ASSERT_GT(chunk.size(), 8u);

        Bytes unknown_magic = chunk;
        unknown_magic[0] ^= 0x40;
        const struct {
            const char* name;
            Bytes chunk;
        } damaged[] = {
            {"cut by 3 bytes", Bytes(chunk.begin(), chunk.end() - 3)},
            {"cut to its magic", Bytes(chunk.begin(), chunk.begin() + 4)},
            {"empty", Bytes{}},
            {"unknown magic", unknown_magic},
        };
        for (const auto& c : damaged) {
            SCOPED_TRACE(c.name);
            const fs::path path = m_dir / (std::string("damaged.") + (is_program ? "fxp" : "fxb"));
            WriteBytes(path, WithChunk(file, is_program, c.chunk));
            cutoff->SetPatchDouble(0, 1.0);
            box->SetProgramName("Kept");
            box->programs_loaded = 0;

            platform::MessageRecorder messages;
            box->LoadFx(is_program, path.string());
            EXPECT_EQ(messages.Texts(), Texts{kNotCompatible});
            EXPECT_EQ(box->GetProgramName(), "Kept");
            EXPECT_EQ(cutoff->GetPatchDouble(0), 1.0);
            EXPECT_EQ(box->programs_loaded, 0);
        }

        // The sound file itself still loads, and says so.
        platform::MessageRecorder messages;
        box->LoadFx(is_program, saved.string());
        EXPECT_TRUE(messages.Texts().empty());
        EXPECT_EQ(box->GetProgramName(), "Saved");
        EXPECT_EQ(cutoff->GetPatchDouble(0), 4.0);
        EXPECT_EQ(box->programs_loaded, 1);
    }
}

// The container answers the question for its own chunk only: in the scope
// the load reads it, a whole chunk is loadable and anything less is not.
TEST_F(FxChunkCheck, TheContainerAcceptsOnlyAWholeParameterChunk) {
    for (const bool is_program : {true, false}) {
        SCOPED_TRACE(is_program ? "preset" : "bank");
        const std::uint8_t* data = nullptr;
        const std::int32_t size = box->GetChunk(data, is_program);
        ASSERT_GT(size, 0);
        const Bytes whole(data, data + size);
        EXPECT_TRUE(box->IsChunkLoadable(whole.data(), size, is_program));
        for (std::int32_t cut = 0; cut < size; ++cut)
            ASSERT_FALSE(box->IsChunkLoadable(whole.data(), cut, is_program)) << "cut to " << cut;
        EXPECT_FALSE(box->IsChunkLoadable(nullptr, 0, is_program));
    }
}

// A module whose chunk is opaque to this class, which refuses a chunk of
// its own accord: the refusal reaches nothing else of the module.
class PickyModule : public CUG_with_patches {
public:
    std::int32_t GetFxId() override { return FourCharToLong("KVdt"); }
    void SetProgramName(const std::string& name) override { names.push_back(name); }
    int SetChunk(const std::uint8_t* data, std::int32_t size, bool) override {
        chunks.emplace_back(data, data + size);
        return 0;
    }
    bool IsChunkLoadable(const std::uint8_t* data, std::int32_t size, bool is_program) override {
        asked.push_back(is_program);
        return size > 0 && data[0] == 'O';
    }
    void OnProgramsLoaded() override { ++programs_loaded; }

    Texts names;
    std::vector<Bytes> chunks;
    std::vector<bool> asked;
    int programs_loaded = 0;
};

TEST_F(FxChunkCheck, AModuleThatRefusesItsChunkHearsNothingElse) {
    const Bytes file = ReadBytes([&] {
        box->SaveFx(true, (m_dir / "carrier.fxp").string());
        return m_dir / "carrier.fxp";
    }());
    auto* picky = box->AddChild(new PickyModule());
    WriteBytes(m_dir / "no.fxp", WithChunk(file, true, Bytes{'N', 'o'}));
    WriteBytes(m_dir / "ok.fxp", WithChunk(file, true, Bytes{'O', 'k'}));

    platform::MessageRecorder messages;
    picky->LoadFx(true, (m_dir / "no.fxp").string());
    EXPECT_EQ(messages.Texts(), Texts{kNotCompatible});
    EXPECT_TRUE(picky->names.empty());
    EXPECT_TRUE(picky->chunks.empty());
    EXPECT_EQ(picky->programs_loaded, 0);

    messages.Clear();
    picky->LoadFx(true, (m_dir / "ok.fxp").string());
    EXPECT_TRUE(messages.Texts().empty());
    EXPECT_EQ(picky->chunks, (std::vector<Bytes>{Bytes{'O', 'k'}}));
    EXPECT_EQ(picky->names.size(), 1u);
    EXPECT_EQ(picky->programs_loaded, 1);
    EXPECT_EQ(picky->asked, (std::vector<bool>{true, true}));
}

}  // namespace
}  // namespace kv
