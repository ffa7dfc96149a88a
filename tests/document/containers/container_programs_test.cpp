// A container's programs as the host sees them: the sorted host parameter
// list, control ids, copying a program with the controls' values, and the
// state chunk written from and read into a container of sliders (golden
// bytes, matching by id, skipped entries, damaged chunks, presets, and no
// automation echo of restored values).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/programs/param_chunk.h"
#include "platform/messages/message_sink.h"
#include "tests/modules/controls/controls_fixture.h"

namespace kv {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::ControlDocument;
using test::FakeHost;
using Report = FakeHost::Report;

// A control that is not automatable.
struct PlainControl : CControl {
    // Sets a value type, so the control differs from the sliders in not being automatable; the
    // parameter list test relies on this to see it listed after them whatever its name.
    explicit PlainControl(Module_Info* type) : CControl(type) { SetDatatype(DT_DOUBLE); }
};

// Writes the low byte first, whatever the machine's own byte order: 0xD00BA becomes BA 00 0D 00.
// The value goes through an unsigned type so that the shifts are plain bit moves for negative
// numbers too.
Bytes Int32(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u >> 16),
            static_cast<std::uint8_t>(u >> 24)};
}

// A string shorter than 255 bytes: its length byte, then its bytes.
Bytes Str(std::string_view text) {
    // One byte more than the text, for the length in front: "Lead" gives five bytes, the first of
    // them 4. An empty text still gives its single zero byte.
    Bytes bytes(text.size() + 1);
    bytes[0] = static_cast<std::uint8_t>(text.size());
    std::copy(text.begin(), text.end(), bytes.begin() + 1);
    return bytes;
}

// The two vectors must be different ones, since insert may not take its range from the vector it
// is growing.
void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// Keeps the order of the list, so comparing the result checks the sorting as well as the contents.
// Null entries are not allowed for.
std::vector<std::string> NamesOf(const std::vector<generic_parameter*>& list) {
    std::vector<std::string> names;
    for (generic_parameter* p : list) names.push_back(p->GetName());
    return names;
}

// Returns a copy, because the bytes behind the pointer belong to the container and last only until
// its next GetChunk. A failed call is reported and gives an empty vector; the fatal ASSERT macros
// cannot be used in a function that returns a value.
Bytes ChunkOf(CContainer& box, bool preset) {
    const std::uint8_t* data = nullptr;
    const int32_t size = box.GetChunk(data, preset);
    EXPECT_GT(size, 0);
    return size > 0 && data ? Bytes(data, data + size) : Bytes();
}

class ContainerPrograms : public ::testing::Test {
protected:
    // Runs once before the first test. The tests share only these types and build their own
    // documents from them, so no control values carry over from one test to the next.
    static void SetUpTestSuite() { s_types = test::AttachControlTypes("/tmp/kv-container-programs-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    // A root with three sliders: "Res" (id 0), "Cutoff" (id 1), "Drive"
    // (id 2); host order Cutoff, Drive, Res.
    struct Patch {
        // The order of these three calls decides the ids 0, 1 and 2. It differs from the name
        // order on purpose of the tests: swapping calls would change the id list in the golden
        // bytes.
        explicit Patch(const test::ControlTypes& types) : d(types) {
            res = Named(d.AddSlider(), "Res");
            cutoff = Named(d.AddSlider(), "Cutoff");
            drive = Named(d.AddSlider(), "Drive");
        }
        static Ctl_Slider* Named(Ctl_Slider* s, const char* name) {
            s->SetName(name);
            return s;
        }
        CContainer& box() { return *d.root; }
        // Every program's name and every slider's every stored text.
        std::vector<std::string> Snapshot() {
            // Covers all 128 programs and not just the current one, so comparing two snapshots
            // also reveals a change that landed in the wrong program.
            std::vector<std::string> all = d.root->GetProgramNames();
            for (Ctl_Slider* s : {res, cutoff, drive})
                for (int p = 0; p < 128; ++p) all.push_back(s->GetPatchText(p));
            return all;
        }

        ControlDocument d;
        Ctl_Slider* res = nullptr;
        Ctl_Slider* cutoff = nullptr;
        Ctl_Slider* drive = nullptr;
    };

    static test::ControlTypes s_types;
};

test::ControlTypes ContainerPrograms::s_types;

// ---- the host parameter list --------------------------------------------------------

TEST_F(ContainerPrograms, HostParametersAreAutomatableFirstThenByName) {
    ControlDocument d(s_types);
    auto named = [](CControl* c, const char* name) {
        c->SetName(name);
        return c;
    };
    named(d.AddSlider(), "b");
    // By name alone "Attack" would come before "Cutoff"; it ends up last because automatable
    // controls go first.
    named(d.root->AddChild(new PlainControl(s_types.plain_control)), "Attack");
    CControl* first_a = named(d.AddSlider(), "a");
    // Bytes have to be compared as unsigned. Taken as a signed char, E9 is negative and this name
    // would move to the front of the list.
    named(d.AddSlider(), "\xE9t\xE9");  // a byte above ASCII sorts after "b"
    CControl* second_a = named(d.AddSlider(), "a");
    named(d.AddSlider(), "Cutoff");
    d.Add(s_types.target);  // a module that is no parameter
    // A control inside a sub-container is never a host parameter.
    CContainer* sub = d.root->AddChild(static_cast<CContainer*>(CContainer::CreateForModuleType(s_types.container)));
    named(sub->AddChild(static_cast<Ctl_Slider*>(s_types.slider->CreateDocObject())), "0 inner");

    const std::vector<generic_parameter*> list = d.root->CollectParameters();
    // Capitals sort before small letters, as in plain byte order, which is why "Cutoff" precedes
    // "a". The target module and the inner control are absent.
    EXPECT_EQ(NamesOf(list), (std::vector<std::string>{"Cutoff", "a", "a", "b", "\xE9t\xE9", "Attack"}));
    // Equal names keep child order, and children are linked newest first.
    EXPECT_EQ(list[1], static_cast<generic_parameter*>(second_a));
    EXPECT_EQ(list[2], static_cast<generic_parameter*>(first_a));
    // The inner slider is not lost: each container lists its own direct controls, so it shows up
    // when the sub-container is asked.
    EXPECT_EQ(NamesOf(sub->CollectParameters()), std::vector<std::string>{"0 inner"});
}

TEST_F(ContainerPrograms, ControlIdsStayUniqueInTheContainer) {
    ControlDocument d(s_types);
    for (int id : {5, 7, 3}) {  // linked newest first: child order 3, 7, 5
        auto* c = static_cast<Ctl_Slider*>(s_types.slider->CreateDocObject());
        c->SetParameterId(id);
        d.root->AddChild(c);
        EXPECT_EQ(c->GetParameterId(), id);
    }
    struct Case {
        int wanted;
        int expected;
    };
    // 5 is in use, so it is not given again.
    for (const Case& c : {Case{9, 9}, Case{7, 8}, Case{-1, 8}, Case{5, 8}, Case{4, 4}}) {
        // A free id is returned as it is, even in a gap (4). A used or negative one gives one more
        // than the highest id, 7 + 1 = 8, and not the nearest gap: 5 gives 8, not 6. The call
        // reserves nothing, so three cases in a row can all get 8.
        EXPECT_EQ(d.root->MakeUniqueControlId(c.wanted), c.expected) << c.wanted;
    }
    // A control that arrives with an id in use gets the next one.
    auto* moved = static_cast<Ctl_Slider*>(s_types.slider->CreateDocObject());
    // The id is set while the slider has no parent, so the clash with the existing 7 can only be
    // settled when AddChild links it in.
    moved->SetParameterId(7);
    d.root->AddChild(moved);
    EXPECT_EQ(moved->GetParameterId(), 8);
}

TEST_F(ContainerPrograms, APatchSelectModuleIsFoundAmongTheDirectChildren) {
    ControlDocument d(s_types);
    EXPECT_FALSE(d.root->HasPatchSelectModule());
    CContainer* sub = d.root->AddChild(static_cast<CContainer*>(CContainer::CreateForModuleType(s_types.container)));
    sub->AddChild(new CUG(s_types.patch_select));
    // The search does not go down into sub-containers: the module just added to the inner one
    // leaves the root's answer unchanged.
    EXPECT_FALSE(d.root->HasPatchSelectModule());
    EXPECT_TRUE(sub->HasPatchSelectModule());
    CUG* select = d.Add(s_types.patch_select);
    EXPECT_TRUE(d.root->HasPatchSelectModule());
    // Takes the module out of its container at once, so the next query no longer finds it. The
    // pointer is not used after this.
    select->Delete();
    EXPECT_FALSE(d.root->HasPatchSelectModule());
}

TEST_F(ContainerPrograms, CopyProgramCopiesTheControlsValuesOfTheCurrentProgram) {
    ControlDocument d(s_types);
    Ctl_Slider* a = d.AddSlider();
    Ctl_Slider* fixed = d.AddSlider();  // ignores program changes: one value, in program 0
    // With this plug on, the control reads and writes slot 0 whatever the current program is.
    fixed->FindPlugByName("Ignore Program Change")->SetDefaultValue("1");
    d.root->SetCurrentProgram(2);
    d.root->SetProgramName("Lead");
    a->SetPatchDouble(2, 4.0);
    a->SetPatchDouble(5, 9.0);
    fixed->SetPatchDouble(0, 7.0);
    fixed->SetPatchDouble(2, 1.0);  // a slot the control does not use

    // Copies the current program, 2, onto programs 0 to 3, both ends included. The source lies
    // inside the range, so it is copied onto itself along the way.
    d.root->CopyProgram(0, 3);
    for (int p = 0; p <= 3; ++p) EXPECT_EQ(a->GetPatchDouble(p), 4.0) << p;
    EXPECT_EQ(a->GetPatchDouble(5), 9.0);
    // Slot 0 still holds 7. Copying the slot of the current program, as for an ordinary control,
    // would have brought in the unused 1.0.
    EXPECT_EQ(fixed->GetValueText(), "7.00");
    EXPECT_EQ(d.root->GetProgramName(0), "(Copy 1) Lead");
    // The source name is read afresh for each target. When the loop reaches program 2 it renames
    // the source itself to "(Copy 3) Lead", and program 3 then puts its own prefix before that.
    // The numbers in the prefix count from one.
    EXPECT_EQ(d.root->GetProgramName(3), "(Copy 4) (Copy 3) Lead");

    // The first program is above the last, so the range is empty and program 5 keeps its value.
    d.root->CopyProgram(6, 5);  // nothing
    EXPECT_EQ(a->GetPatchDouble(5), 9.0);
}

// ---- the state chunk ------------------------------------------------------------------

TEST_F(ContainerPrograms, BankChunkGoldenBytes) {
    Patch patch(s_types);
    // The id list below is written out with these numbers, so they are checked first.
    EXPECT_EQ(patch.res->GetParameterId(), 0);
    EXPECT_EQ(patch.cutoff->GetParameterId(), 1);
    EXPECT_EQ(patch.drive->GetParameterId(), 2);
    patch.box().SetProgramNameAt(5, "Lead");
    patch.cutoff->SetPatchDouble(3, 2.5);
    // 150 here and -2 for Res lie outside the sliders' 0 to 10 span; the chunk must carry them as
    // they are, not clamped. Program 127 is the last slot.
    patch.drive->SetPatchDouble(127, 150.0);
    patch.res->SetPatchDouble(0, -2.0);

    // Put together by hand and not with WriteParamChunk, so a format change made in writer and
    // reader alike still fails here.
    Bytes expected;
    Append(expected, Int32(0xD00BA));
    // The number of parameters, which tells a reader how many ids follow. The ids come in host
    // order, not in order of id or of creation.
    Append(expected, Int32(3));
    Append(expected, Int32(1));  // Cutoff
    Append(expected, Int32(2));  // Drive
    Append(expected, Int32(0));  // Res
    // The number of programs: it gives both the count of names and the count of texts for each
    // parameter.
    Append(expected, Int32(128));
    ASSERT_EQ(expected.size(), 4u + 4u + 12u + 4u);
    // Names left alone have their default, counted from one, so slot 5 would be "Patch 6" had it
    // not been renamed.
    for (int p = 0; p < 128; ++p) Append(expected, Str(p == 5 ? "Lead" : "Patch " + std::to_string(p + 1)));
    // The texts are grouped by control, all 128 programs of one before the next, and the controls
    // follow the order of the id list.
    for (Ctl_Slider* s : {patch.cutoff, patch.drive, patch.res}) {
        for (int p = 0; p < 128; ++p) {
            // The fewest decimals that read back exactly.
            std::string text = "0";
            if (s == patch.cutoff && p == 3) text = "2.5";
            if (s == patch.drive && p == 127) text = "150";
            if (s == patch.res && p == 0) text = "-2";
            Append(expected, Str(text));
        }
    }
    EXPECT_EQ(ChunkOf(patch.box(), false), expected);

    // The chunk stays the container's until the next call.
    const std::uint8_t* data = nullptr;
    const int32_t size = patch.box().GetChunk(data, false);
    patch.box().SetCurrentProgram(9);
    patch.cutoff->SetPatchDouble(9, 1.0);
    // Reads through the old pointer after the program and a value have changed: the chunk is a
    // finished copy of the state, not a live view of it.
    EXPECT_EQ(Bytes(data, data + size), expected);
}

TEST_F(ContainerPrograms, PresetChunkHoldsTheCurrentProgramOnly) {
    Patch patch(s_types);
    patch.box().SetCurrentProgram(3);
    patch.box().SetProgramName("Lead");
    patch.cutoff->SetValueText("2.5");
    // A control that ignores program changes gives the one value it uses.
    patch.res->FindPlugByName("Ignore Program Change")->SetDefaultValue("1");
    // Slot 0 is the one in use and slot 3 is a decoy: the chunk must hold "7" although the current
    // program is 3.
    patch.res->SetPatchDouble(0, 7.0);
    patch.res->SetPatchDouble(3, 1.0);

    Bytes expected;
    // The same header as a bank, but with a program count of 1. One name and one text per control
    // follow, in the order Cutoff, Drive, Res.
    for (std::int32_t word : {0xD00BA, 3, 1, 2, 0, 1}) Append(expected, Int32(word));
    for (const char* text : {"Lead", "2.5", "0", "7"}) Append(expected, Str(text));
    EXPECT_EQ(ChunkOf(patch.box(), true), expected);

    // Read back as a preset of another program, it lands there.
    patch.box().SetCurrentProgram(8);
    // Clears the value first, so the 7.00 expected below can only have come from the chunk.
    patch.res->SetPatchDouble(0, 0.0);
    EXPECT_EQ(patch.box().SetChunk(expected.data(), static_cast<int32_t>(expected.size()), true), 0);
    EXPECT_EQ(patch.box().GetProgramName(8), "Lead");
    // The chunk's "2.5" is read as a number and shown with the slider's own decimals.
    EXPECT_EQ(patch.cutoff->GetPatchText(8), "2.50");
    EXPECT_EQ(patch.res->GetValueText(), "7.00");
    EXPECT_EQ(patch.box().GetProgramName(3), "Lead");
    EXPECT_EQ(patch.cutoff->GetPatchText(7), "0.000");
}

TEST_F(ContainerPrograms, ABankChunkRestoresEveryProgramWhateverTheChildOrder) {
    Patch from(s_types);
    for (int p = 0; p < 128; ++p) {
        from.box().SetProgramNameAt(p, "P" + std::to_string(p));
        // Cutoff rises from 0 to 6.35 and Drive falls from 10 to 3.65, so a program or control
        // restored into the wrong place shows up as a difference.
        from.cutoff->SetPatchDouble(p, p * 0.05);
        from.drive->SetPatchDouble(p, 10.0 - p * 0.05);
    }
    from.res->SetPatchDouble(127, 3.25);
    const Bytes bank = ChunkOf(from.box(), false);

    // The same controls made in another order, under other names.
    ControlDocument d(s_types);
    auto* drive = d.root->AddChild(static_cast<Ctl_Slider*>(s_types.slider->CreateDocObject()));
    drive->SetParameterId(2);
    auto* res = d.root->AddChild(static_cast<Ctl_Slider*>(s_types.slider->CreateDocObject()));
    res->SetParameterId(0);
    auto* cutoff = d.root->AddChild(static_cast<Ctl_Slider*>(s_types.slider->CreateDocObject()));
    cutoff->SetParameterId(1);
    ASSERT_EQ(drive->GetParameterId(), 2);
    ASSERT_EQ(res->GetParameterId(), 0);
    ASSERT_EQ(cutoff->GetParameterId(), 1);
    // With these names the host order is ids 2, 0, 1, while the chunk lists 1, 2, 0. Matching by
    // position or by name would therefore put values into the wrong controls.
    drive->SetName("A");
    res->SetName("B");
    cutoff->SetName("C");

    platform::MessageRecorder messages;
    EXPECT_EQ(d.root->SetChunk(bank.data(), static_cast<int32_t>(bank.size()), false), 0);
    EXPECT_TRUE(messages.Texts().empty());
    EXPECT_EQ(d.root->GetProgramNames(), from.box().GetProgramNames());
    // The comparison above would also pass if both banks had equal default names; this pins one
    // name that was really set.
    EXPECT_EQ(d.root->GetProgramName(127), "P127");
    for (int p = 0; p < 128; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(cutoff->GetPatchText(p), from.cutoff->GetPatchText(p));
        EXPECT_EQ(drive->GetPatchText(p), from.drive->GetPatchText(p));
        EXPECT_EQ(res->GetPatchText(p), from.res->GetPatchText(p));
    }
}

TEST_F(ContainerPrograms, EntriesInAnyOrderAreFoundAndUnknownOnesSkippedWithOneMessage) {
    Patch patch(s_types);
    ChunkContents chunk;
    // One program, so each entry below carries exactly one text. The form is left at its default,
    // which matches by id.
    chunk.program_names = {"Solo"};
    auto entry = [](std::int32_t id, const char* text) {
        ChunkParameter p;
        p.id = id;
        p.texts = {text};
        return p;
    };
    // Ids 0, 99 (no such control), 2, 98 (none either), 1.
    chunk.parameters = {entry(0, "1.5"), entry(99, "9"), entry(2, "3"), entry(98, "8"), entry(1, "4")};
    const Bytes bytes = WriteParamChunk(chunk);

    platform::MessageRecorder messages;
    patch.box().SetChunk(bytes.data(), static_cast<int32_t>(bytes.size()), true);
    // Two entries are unknown, yet the message appears once for the whole chunk.
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Some parameters could not be loaded"});
    EXPECT_EQ(messages.Messages()[0].buttons, platform::MsgButtons::Ok);
    EXPECT_EQ(messages.Messages()[0].icon, platform::MsgIcon::None);
    EXPECT_EQ(patch.res->GetValueText(), "1.50");
    // Drive's entry comes right after an unknown one. The skip has to pass over that entry's texts
    // as well, or Drive would receive "9".
    EXPECT_EQ(patch.drive->GetValueText(), "3.00");
    EXPECT_EQ(patch.cutoff->GetValueText(), "4.00");
    EXPECT_EQ(patch.box().GetProgramName(), "Solo");
}

TEST_F(ContainerPrograms, TheNamesFormIsMatchedByName) {
    Patch patch(s_types);
    ChunkContents chunk;
    chunk.form = ChunkKeyForm::Names;
    chunk.program_names = {"N"};
    ChunkParameter drive;
    drive.name = "Drive";
    drive.texts = {"6"};
    ChunkParameter other;
    other.name = "drive";  // case counts
    other.texts = {"1"};
    chunk.parameters = {drive, other};
    const Bytes bytes = WriteParamChunk(chunk);
    platform::MessageRecorder messages;
    patch.box().SetChunk(bytes.data(), static_cast<int32_t>(bytes.size()), true);
    EXPECT_EQ(patch.drive->GetValueText(), "6.00");
    // "drive" matches no control and counts as unknown, which gives the one message; Drive keeps 6
    // and does not take the 1.
    EXPECT_EQ(messages.Texts().size(), 1u);
}

TEST_F(ContainerPrograms, AShortDamagedOrForeignChunkChangesNothing) {
    test::NoticeRecorder seen;  // outlives what it watches
    Patch patch(s_types);
    patch.cutoff->SetPatchDouble(0, 1.0);
    // Taken while Cutoff is 1 and program 0 has its default name. The edits that follow make the
    // live state differ, so even a partial restore would be noticed.
    const Bytes good = ChunkOf(patch.box(), false);
    // Another state to restore over.
    patch.box().SetProgramNameAt(0, "Other");
    patch.cutoff->SetPatchDouble(0, 2.0);
    patch.res->SetPatchDouble(64, 5.0);
    const std::vector<std::string> before = patch.Snapshot();

    // The observers are attached after the edits above, so whatever they record comes from the
    // SetChunk calls.
    test::ObserveParameter(patch.cutoff, &seen);
    patch.box().AddNotifiable(&seen);
    platform::MessageRecorder messages;

    std::vector<Bytes> damaged;
    // Cuts at every length from 1 to 64, which covers the 24-byte header and the first names, then
    // every 97 bytes (161, 258 and so on). The full length is left out, as that chunk is valid.
    for (std::size_t n = 1; n < good.size(); n += (n < 64 ? 1 : 97))
        damaged.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    Bytes negative = good;  // a negative parameter count
    // Bytes 4 to 7 hold the parameter count; four FF bytes read as -1.
    std::fill(negative.begin() + 4, negative.begin() + 8, std::uint8_t{0xFF});
    damaged.push_back(negative);
    Bytes foreign = good;  // another magic: not a chunk of ours
    foreign[0] = 0xBB;
    damaged.push_back(foreign);
    for (const Bytes& bytes : damaged) {
        SCOPED_TRACE(bytes.size());
        for (bool preset : {false, true})
            EXPECT_EQ(patch.box().SetChunk(bytes.data(), static_cast<int32_t>(bytes.size()), preset), 0);
    }
    // The result is 0 for refused and accepted chunks alike, so it says nothing about success. The
    // snapshot, message and notice checks below do that.
    EXPECT_EQ(patch.box().SetChunk(nullptr, 10, false), 0);
    EXPECT_EQ(patch.box().SetChunk(good.data(), -1, false), 0);
    EXPECT_EQ(patch.Snapshot(), before);
    EXPECT_TRUE(messages.Texts().empty());
    // Not even a notice may go out, so a chunk has to be checked to its end before the first value
    // is applied.
    EXPECT_TRUE(seen.seen.empty());

    // The whole chunk restores.
    patch.box().SetChunk(good.data(), static_cast<int32_t>(good.size()), false);
    EXPECT_EQ(patch.cutoff->GetPatchDouble(0), 1.0);
    EXPECT_EQ(patch.box().GetProgramName(0), "Patch 1");
}

TEST_F(ContainerPrograms, APresetOfAnotherProgramCountAppliesItsFirstProgramOnly) {
    Patch patch(s_types);
    patch.box().SetCurrentProgram(6);
    ChunkContents chunk;
    // Three names, and so three texts per parameter. A reader that took one string per group
    // because this is a preset would hand "Second" to Cutoff.
    chunk.program_names = {"First", "Second", "Third"};
    ChunkParameter cutoff;
    cutoff.id = 1;
    cutoff.texts = {"1", "2", "3"};
    ChunkParameter drive;
    drive.id = 2;
    drive.texts = {"4", "5", "6"};
    chunk.parameters = {cutoff, drive};
    const Bytes three = WriteParamChunk(chunk);
    platform::MessageRecorder messages;
    patch.box().SetChunk(three.data(), static_cast<int32_t>(three.size()), true);
    EXPECT_EQ(patch.box().GetProgramName(6), "First");
    EXPECT_EQ(patch.cutoff->GetValueText(), "1.00");
    EXPECT_EQ(patch.drive->GetValueText(), "4.00");  // not a name or a text of another entry
    EXPECT_EQ(patch.box().GetProgramName(0), "Patch 1");
    // The stored programs are not laid out from program 0 either: only program 6, the current one,
    // receives anything.
    EXPECT_EQ(patch.cutoff->GetPatchText(0), "0.000");
    EXPECT_EQ(patch.cutoff->GetPatchText(1), "0.000");

    // No program stored: nothing to apply.
    const std::vector<std::string> before = patch.Snapshot();
    chunk.program_names.clear();
    chunk.parameters = {};
    ChunkParameter unknown;
    // No control has this id, but with no program in the chunk there is nothing to load, so the
    // usual message about missing parameters stays away.
    unknown.id = 50;
    chunk.parameters.push_back(unknown);
    const Bytes none = WriteParamChunk(chunk);
    for (bool preset : {true, false}) patch.box().SetChunk(none.data(), static_cast<int32_t>(none.size()), preset);
    EXPECT_EQ(patch.Snapshot(), before);
    EXPECT_TRUE(messages.Texts().empty());
}

// ---- host records -----------------------------------------------------------------------

TEST_F(ContainerPrograms, HostRecordsFollowProgramChangesAndRestoredChunksWithoutEcho) {
    test::NoticeRecorder seen;  // outlives what it watches
    Patch patch(s_types);
    patch.cutoff->SetPatchDouble(4, 2.5);
    patch.drive->SetPatchDouble(4, 7.5);
    const std::vector<generic_parameter*> list = patch.box().CollectParameters();
    ASSERT_EQ(NamesOf(list), (std::vector<std::string>{"Cutoff", "Drive", "Res"}));
    FakeHost host;
    // Sized in full before anything is attached and not resized later, so the attached records
    // keep their addresses. Being declared after the host and the patch, they are also destroyed
    // before them.
    std::vector<param_info> records(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) records[i].Attach(&host, list[i], static_cast<int>(i));
    test::ObserveParameter(patch.cutoff, &seen);

    patch.box().SetCurrentProgram(4);
    EXPECT_EQ(patch.cutoff->GetValueText(), "2.50");
    EXPECT_EQ(patch.drive->GetValueText(), "7.50");
    // The records hold the value scaled to 0 to 1 over the slider's 0 to 10: 2.5 gives 0.25 and
    // 7.5 gives 0.75.
    EXPECT_FLOAT_EQ(records[0].GetValue(), 0.25f);
    EXPECT_FLOAT_EQ(records[1].GetValue(), 0.75f);
    EXPECT_FLOAT_EQ(records[2].GetValue(), 0.0f);
    // The program change tells observers of Cutoff once, while the host hears nothing, as the
    // empty report list further down confirms.
    EXPECT_EQ(seen.seen, (std::vector<test::Notice>{{NC_VALUE_CHANGED, 1}}));

    // A restored preset is the host's own state: quiet as well.
    ChunkContents chunk;
    chunk.program_names = {"Host"};
    ChunkParameter cutoff;
    cutoff.id = 1;
    cutoff.texts = {"5"};
    chunk.parameters = {cutoff};
    const Bytes bytes = WriteParamChunk(chunk);
    patch.box().SetChunk(bytes.data(), static_cast<int32_t>(bytes.size()), true);
    EXPECT_FLOAT_EQ(records[0].GetValue(), 0.5f);
    EXPECT_EQ(seen.seen.back(), (test::Notice{NC_VALUE_CHANGED, 1}));
    EXPECT_TRUE(host.reports.empty());

    // A panel change is still reported.
    patch.drive->SetNormalised(0.125f);
    // The report names the control by its place in the sorted list, which was given to Attach:
    // Drive is 1 there, although its control id is 2.
    EXPECT_EQ(host.reports, (std::vector<Report>{{1, 0.125f}}));
}

}  // namespace
}  // namespace kv
