// The stored records of modules, plugs and wires: round trips through the
// archive, the version gates of older files, repairs after a read and
// damaged streams.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/document/modules/module_fixture.h"
#include "tests/document/support/old_records.h"

namespace kv {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::PlugNames;
using test::PlugOf;
using test::TestContainer;
using test::TestPatch;

const ClassRegistry& Classes() {
    static const ClassRegistry classes = [] {
        ClassRegistry c = DocumentClasses();
        c.Add(&TestContainer::s_class);
        return c;
    }();
    return classes;
}

class Records : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_types = test::AttachTestDatabase("/tmp/kv-records-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    static Bytes Store(Serializable* object) {
        Archive writer;
        writer.WriteObject(object);
        return writer.TakeBytes();
    }
    // Reads a container back and runs its after-load step.
    static std::unique_ptr<TestContainer> Load(const Bytes& bytes, int version = kCurrentFileVersion) {
        Archive reader(bytes, Classes());
        reader.SetFileVersion(version);
        std::unique_ptr<TestContainer> box(reader.ReadObject<TestContainer>());
        EXPECT_EQ(reader.BytesLeft(), 0u);
        if (box) box->OnLoaded();
        return box;
    }

    static test::TestTypes s_types;
};

test::TestTypes Records::s_types;

// A patch with a wired adder (spare included), a container with an IO
// pair, a renamed and disabled module and changed values.
struct SamplePatch {
    explicit SamplePatch(const test::TestTypes& types) : root(types.container, types.io) {
        out = root.AddChild(new CUG(types.source));
        adder = root.AddChild(new CUG(types.adder));
        in = root.AddChild(new CUG(types.sink));
        box = root.AddChild(new TestContainer(types.container, types.io));
        EXPECT_NE(PlugOf(out, "Audio Out")->ConnectTo(adder->GetPlug(1)), nullptr);
        EXPECT_NE(PlugOf(adder, "Out")->ConnectTo(PlugOf(in, "Audio In")), nullptr);
        EXPECT_NE(PlugOf(out, "Double Out")->ConnectTo(box->GetPlug(0)), nullptr);
        CUG* inner = box->AddChild(new CUG(types.sink));
        EXPECT_NE(box->GetIoModule()->GetPlug(0)->ConnectTo(PlugOf(inner, "Double In")), nullptr);
        PlugOf(in, "Text In")->SetValueText("changed");
        in->SetName("Receiver");
        in->SetRect(VIEW_STRUCTURE, Rect{10, 20, 30, 40});
        adder->ToggleDisabled();
    }
    TestContainer root;
    CUG* out;
    CUG* adder;
    CUG* in;
    TestContainer* box;
};

// Everything the writer produces reads back to the same graph, and storing
// that again gives the same bytes.
TEST_F(Records, APatchRoundTripsByteForByte) {
    SamplePatch patch(s_types);
    const Bytes bytes = Store(&patch.root);
    std::unique_ptr<TestContainer> copy = Load(bytes);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_dropped_on_load, 0);
    EXPECT_EQ(Store(copy.get()), bytes);

    std::vector<CUG*> modules = copy->Modules();
    ASSERT_EQ(modules.size(), 4u);
    // Newest first, as linked.
    auto* box = dynamic_cast<TestContainer*>(modules[0]);
    CUG* in = modules[1];
    CUG* adder = modules[2];
    CUG* out = modules[3];
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(in->GetName(), "Receiver");
    EXPECT_EQ(in->GetType(), s_types.sink);
    EXPECT_EQ(in->GetRect(VIEW_STRUCTURE), (Rect{10, 20, 30, 40}));
    EXPECT_EQ(PlugOf(in, "Text In")->GetValueText(), "changed");
    EXPECT_TRUE(adder->GetDisabledFlag());
    EXPECT_EQ(PlugNames(adder), (std::vector<std::string>{"Level", "Audio Out", "Input", "Out"}));
    EXPECT_TRUE(adder->GetPlug(2)->IsSpareAutoDuplicate());
    for (CUG* module : modules)
        for (CPlug2* plug : module->GetPlugs()) EXPECT_EQ(plug->GetOwner(), module);

    ASSERT_EQ(copy->CountWires(), 3);
    EXPECT_EQ(adder->GetPlug(1)->GetConnectedPlug(), PlugOf(out, "Audio Out"));
    EXPECT_EQ(PlugOf(in, "Audio In")->GetConnectedPlug(), PlugOf(adder, "Out"));
    for (CLine2* wire : copy->Wires()) {
        EXPECT_EQ(wire->GetContainerOb(), copy.get());
        EXPECT_EQ(wire->GetType(), FindBuiltInType("Line"));
    }

    // The IO pair and its directions survive.
    CPlug2* outer = box->GetPlug(0);
    ASSERT_NE(outer->GetPartner(), nullptr);
    EXPECT_EQ(outer->GetPartner()->GetPartner(), outer);
    EXPECT_EQ(outer->GetDirection(), DR_IN);
    EXPECT_EQ(outer->GetPartner()->GetDirection(), DR_OUT);
    EXPECT_EQ(outer->GetName(), "Double Out");
    EXPECT_EQ(outer->GetDatatype(), DT_DOUBLE);
    EXPECT_EQ(box->CountWires(), 1);
}

// Every cut of the stored patch fails with the archive's error, and
// nothing the failed read made reaches anything else (ASan checks).
TEST_F(Records, EveryCutOfAStoredPatchFailsCleanly) {
    SamplePatch patch(s_types);
    const Bytes bytes = Store(&patch.root);
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        const Bytes part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        Archive reader(part, Classes());
        EXPECT_THROW(reader.ReadObject<TestContainer>(), ArchiveException);
    }
}

// A wire stored with a missing end is dropped after the read, and so is
// one joining plugs of modules outside its container; the plugs keep only
// the wires that remain.
TEST_F(Records, WiresWithAMissingEndAreDroppedAfterLoading) {
    TestContainer root(s_types.container, s_types.io);
    CUG* out = root.AddChild(new CUG(s_types.source));
    CUG* in = root.AddChild(new CUG(s_types.sink));
    TestContainer* box = root.AddChild(new TestContainer(s_types.container, s_types.io));
    CUG* inner = box->AddChild(new CUG(s_types.sink));
    ASSERT_NE(PlugOf(out, "Audio Out")->ConnectTo(PlugOf(in, "Audio In")), nullptr);
    CLine2* half = root.AddChild(CLine2::FromOldWire(PlugOf(out, "Double Out"), nullptr));
    PlugOf(out, "Double Out")->ListWire(half);
    CLine2* across = root.AddChild(CLine2::FromOldWire(PlugOf(out, "List Out"), PlugOf(inner, "List In")));
    PlugOf(inner, "List In")->ListWire(across);
    const Bytes bytes = Store(&root);
    PlugOf(inner, "List In")->UnlistWire(across);

    std::unique_ptr<TestContainer> copy = Load(bytes);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_dropped_on_load, 2);
    ASSERT_EQ(copy->CountWires(), 1);
    ASSERT_EQ(copy->Modules().size(), 3u);
    CUG* copied_out = copy->Modules()[2];
    EXPECT_TRUE(PlugOf(copied_out, "Double Out")->GetWires().empty());
    EXPECT_TRUE(PlugOf(copied_out, "List Out")->GetWires().empty());
    EXPECT_EQ(PlugOf(copied_out, "Audio Out")->GetWires().size(), 1u);
    auto* copied_box = dynamic_cast<TestContainer*>(copy->Modules()[0]);
    ASSERT_NE(copied_box, nullptr);
    CUG* copied_inner = copied_box->Modules()[0];
    EXPECT_TRUE(PlugOf(copied_inner, "List In")->GetWires().empty());
}

// Records of version 35 and older carry no wire lists: the wires are
// listed in their plugs after the read.
TEST_F(Records, OldWiresAreListedInTheirPlugsAfterLoading) {
    TestContainer root(s_types.container, s_types.io);
    CUG* out = root.AddChild(new CUG(s_types.source));
    CUG* in = root.AddChild(new CUG(s_types.sink));
    CLine2* wire = root.AddChild(CLine2::FromOldWire(PlugOf(out, "Audio Out"), PlugOf(in, "Audio In")));
    const Bytes bytes = Store(&root);
    wire->ForgetPlug(PlugOf(out, "Audio Out"));
    wire->ForgetPlug(PlugOf(in, "Audio In"));

    std::unique_ptr<TestContainer> copy = Load(bytes);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->CountWires(), 1);
    CLine2* copied = copy->Wires()[0];
    EXPECT_EQ(copied->GetFrom()->GetWires(), (std::vector<CLine2*>{copied}));
    EXPECT_EQ(copied->GetTo()->GetWires(), (std::vector<CLine2*>{copied}));
}

// While a selection is copied, a plug stores only the wires whose both
// ends are selected.
TEST_F(Records, ACopiedSelectionKeepsOnlyItsOwnWires) {
    TestPatch patch(s_types);
    CUG* out = patch.Add(s_types.source);
    CUG* kept = patch.Add(s_types.sink);
    CUG* left = patch.Add(s_types.sink);
    CPlug2* audio_out = PlugOf(out, "Audio Out");
    ASSERT_NE(audio_out->ConnectTo(PlugOf(kept, "Audio In")), nullptr);
    ASSERT_NE(audio_out->ConnectTo(PlugOf(left, "Audio In")), nullptr);
    out->SetSelected(true, false);
    kept->SetSelected(true, false);

    auto stored_wire_count = [&] {
        Archive writer;
        audio_out->Serialize(writer);
        const Bytes bytes = writer.TakeBytes();
        // pin index, the empty value text, then the count
        return bytes[3] | (bytes[4] << 8);
    };
    EXPECT_EQ(stored_wire_count(), 2);
    CPlug2::SetSelectionCopy(true);
    EXPECT_TRUE(CPlug2::IsSelectionCopy());
    EXPECT_EQ(stored_wire_count(), 1);
    CPlug2::SetSelectionCopy(false);
    EXPECT_EQ(stored_wire_count(), 2);
}

// The module record across the versions that change it.
TEST_F(Records, ModuleRecordIsGatedOnTheFileVersion) {
    Module_Info* const sink = s_types.sink;
    Module_Info* const placeholder = FindBuiltInType("Plugin");
    const int32_t sink_index = sink->GetTypeIndex();
    const std::string sink_id = sink->GetId();
    const int32_t past_end = GetModuleDatabase()->TypeCount();
    const Rect stored{1, 2, 3, 4};
    const Rect initial{0, 0, 20, 20};

    struct Case {
        int version;
        int32_t index;  // the type index written where the version stores one
        bool id_known;  // from 79: the sink's identifier, else an unknown one
        std::size_t consumed;
        Module_Info* type;
        Rect rect;
    };
    // count 2, name 1 + 4 ("Name"), disabled 2
    const std::size_t core = 2 + 5 + 2;
    const Case cases[] = {
        {7, sink_index, true, core + 4, sink, initial},
        {7, past_end, true, core + 4, placeholder, initial},
        {7, -1, true, core + 4, placeholder, initial},
        {8, sink_index, true, core, placeholder, initial},
        {30, sink_index, true, core, placeholder, initial},
        {36, sink_index, true, core, placeholder, initial},
        {37, sink_index, true, 4 + 2 + core + 16, sink, stored},
        {58, sink_index, true, 4 + 2 + core + 16, sink, stored},
        {59, sink_index, true, 4 + core + 16, sink, stored},
        {78, past_end, true, 4 + core + 16, placeholder, stored},
        {79, 0, true, 1 + sink_id.size() + core + 16, sink, stored},
        {79, 0, false, 1 + 7 + core + 16, placeholder, stored},
        {kCurrentFileVersion, 0, true, 1 + sink_id.size() + core + 16, sink, stored},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version) + " index " + std::to_string(c.index));
        Archive writer;
        test::WriteCugRecordStart(writer, c.version, c.index, c.id_known ? sink_id : "BI99999");
        writer.WriteCount(0);
        test::WriteCugRecordEnd(writer, c.version, "Name", c.index, true, stored);
        writer.WriteBytes("\xAB\xAB", 2);
        const Bytes bytes = writer.TakeBytes();

        Archive reader(bytes, Classes());
        reader.SetFileVersion(c.version);
        CUG module;
        module.Serialize(reader);
        EXPECT_EQ(reader.Position(), c.consumed);
        EXPECT_EQ(module.GetType(), c.type);
        EXPECT_EQ(module.GetName(), "Name");
        EXPECT_TRUE(module.GetDisabledFlag());
        EXPECT_EQ(module.GetRect(VIEW_STRUCTURE), c.rect);
        EXPECT_TRUE(module.IsDisabled());
    }
}

// An old module record with plugs: the plugs keep their stored order and
// pins; a pin index the type lacks makes a hidden plug.
TEST_F(Records, OldModuleRecordWithPlugs) {
    for (const int version : {35, 36}) {
        SCOPED_TRACE(version);
        Archive writer;
        test::WriteNewClassTag(writer, "CUG", 1);  // class 1, object 2
        test::WriteCugRecordStart(writer, version, 0, "");
        writer.WriteCount(3);
        test::WriteNewClassTag(writer, "CPlug2", 2);  // class 3, object 4
        test::WritePlugRecord(writer, 1, "0.5");
        if (version > 35) writer.WriteCount(0);
        writer.WriteUInt16(0x8003);  // class 3 again, object 5
        test::WritePlugRecord(writer, 900, "lost");
        if (version > 35) writer.WriteCount(0);
        writer.WriteUInt16(0x8003);  // object 6
        test::WritePlugRecord(writer, 0, "x");
        if (version > 35) writer.WriteCount(0);
        test::WriteCugRecordEnd(writer, version, "Old", 0, false, Rect{});
        const Bytes bytes = writer.TakeBytes();

        Archive reader(bytes, Classes());
        reader.SetFileVersion(version);
        std::unique_ptr<CUG> module(reader.ReadObject<CUG>());
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(reader.BytesLeft(), 0u);
        ASSERT_EQ(module->PlugCount(), 3);
        EXPECT_EQ(module->GetPlug(0)->GetPinIndex(), 1);
        EXPECT_EQ(module->GetPlug(0)->GetValueText(), "0.5");
        EXPECT_EQ(module->GetPlug(1)->GetPinIndex(), 900);
        EXPECT_EQ(module->GetPlug(2)->GetValueText(), "x");
        // Typeless (version 8..36 records store no type): the placeholder.
        // Its pins do not reach index 900: that plug is hidden.
        EXPECT_EQ(module->GetType(), FindBuiltInType("Plugin"));
        EXPECT_TRUE(module->GetPlug(1)->IsHidden());
        EXPECT_FALSE(module->GetPlug(1)->IsEditable());
        EXPECT_FALSE(module->GetPlug(1)->HasEnginePlug());
    }
}

// The IO plug record: before version 29 the name follows the direction and
// the plug part has no name of its own; wire lists from 36.
TEST_F(Records, IoPlugRecordIsGatedOnTheFileVersion) {
    struct Case {
        int version;
        std::size_t consumed;
    };
    // pin 2, value 1 + 1, [wires 2], name 1 + 4, direction 2, partner 2
    for (const Case& c : {Case{28, 2 + 2 + 5 + 2 + 2}, Case{29, 2 + 2 + 5 + 2 + 2}, Case{35, 2 + 2 + 5 + 2 + 2},
                          Case{36, 2 + 2 + 2 + 5 + 2 + 2}, Case{kCurrentFileVersion, 2 + 2 + 2 + 5 + 2 + 2}}) {
        SCOPED_TRACE(c.version);
        Archive writer;
        test::WritePlugIORecord(writer, c.version, 0, "v", DR_OUT, "Left");
        writer.WriteBytes("\xAB", 1);
        const Bytes bytes = writer.TakeBytes();
        Archive reader(bytes, Classes());
        reader.SetFileVersion(c.version);
        CPlugIO2 plug;
        plug.Serialize(reader);
        EXPECT_EQ(reader.Position(), c.consumed);
        EXPECT_EQ(plug.GetName(), "Left");
        EXPECT_EQ(plug.GetDirection(), DR_OUT);
        EXPECT_EQ(plug.GetDefaultText(), "v");
        EXPECT_EQ(plug.GetPartner(), nullptr);
    }
}

// The wire record: the CDocOb record from version 37, then the two ends.
TEST_F(Records, WireRecordIsGatedOnTheFileVersion) {
    Module_Info* const line = FindBuiltInType("Line");
    ASSERT_NE(line, nullptr);
    struct Case {
        int version;
        std::size_t consumed;
    };
    for (const Case& c : {Case{36, 4}, Case{37, 4 + 2 + 4}, Case{50, 4 + 2 + 4}, Case{59, 4 + 4},
                          Case{79, 1 + 4 + 4}}) {
        SCOPED_TRACE(c.version);
        Archive writer;
        test::WriteLineRecordStart(writer, c.version, line->GetTypeIndex(), line->GetId());
        writer.WriteUInt16(0);  // no source
        writer.WriteUInt16(0);  // no destination
        const Bytes bytes = writer.TakeBytes();
        Archive reader(bytes, Classes());
        reader.SetFileVersion(c.version);
        CLine2 wire;
        wire.Serialize(reader);
        EXPECT_EQ(reader.Position(), c.consumed);
        EXPECT_EQ(wire.GetType(), line);
        EXPECT_EQ(wire.GetFrom(), nullptr);
        EXPECT_EQ(wire.GetTo(), nullptr);
    }
}

// A plug with its own direction, datatype and extension keeps a value
// holder that follows its value.
TEST_F(Records, ControlledPlugsRoundTripWithTheirValueHolder) {
    CUG module(s_types.sink);
    auto* number = new CPlugControled(&module, 0, DR_OUT, DT_AUDIO, "5");
    auto* text = new CPlugControled(&module, 0, DR_IN, DT_TEXT, "abc", "txt");
    auto* other = new CPlugControled(&module, 0, DR_PARAMETER, DT_DOUBLE, "1");
    module.AddPlugAndNotify(number);
    module.AddPlugAndNotify(text);
    module.AddPlugAndNotify(other);
    EXPECT_EQ(number->GetName(), "Output");
    EXPECT_EQ(text->GetName(), "Input");
    EXPECT_EQ(other->GetName(), "Parameter");
    EXPECT_EQ(number->GetValueText(), "5.000");
    EXPECT_EQ(text->GetValueText(), "abc");
    EXPECT_EQ(other->GetValueHolder(), nullptr);
    EXPECT_EQ(other->GetValueText(), "1");
    EXPECT_TRUE(text->IsFileName());
    EXPECT_EQ(text->GetFileExtension(), "txt");
    EXPECT_FALSE(number->IsFileName());

    const Bytes bytes = Store(&module);
    Archive reader(bytes, Classes());
    std::unique_ptr<CUG> copy(reader.ReadObject<CUG>());
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->PlugCount(), module.PlugCount());
    std::vector<CPlugControled*> controlled;
    for (CPlug2* plug : copy->GetPlugs())
        if (auto* c = dynamic_cast<CPlugControled*>(plug)) controlled.push_back(c);
    ASSERT_EQ(controlled.size(), 3u);
    for (CPlugControled* plug : controlled) {
        if (plug->GetName() == "Output") {
            EXPECT_EQ(plug->GetDirection(), DR_OUT);
            EXPECT_EQ(plug->GetDatatype(), DT_AUDIO);
            EXPECT_NE(plug->GetValueHolder(), nullptr);
            EXPECT_EQ(plug->GetValueText(), "5.000");
        } else if (plug->GetName() == "Input") {
            EXPECT_EQ(plug->GetValueText(), "abc");
            EXPECT_EQ(plug->GetFileExtension(), "txt");
        } else {
            EXPECT_EQ(plug->GetDirection(), DR_PARAMETER);
            EXPECT_EQ(plug->GetValueHolder(), nullptr);
        }
    }
    EXPECT_EQ(Store(copy.get()), bytes);
}

// Counts that cannot fit the bytes left are format errors: nothing large
// is made.
TEST_F(Records, CountsBeyondTheBytesLeftAreFormatErrors) {
    {
        Archive writer;
        test::WriteCugRecordStart(writer, kCurrentFileVersion, 0, "BI13");
        writer.WriteCount(0x7FFFFFF);
        const Bytes bytes = writer.TakeBytes();
        Archive reader(bytes, Classes());
        CUG module;
        try {
            module.Serialize(reader);
            ADD_FAILURE() << "no error";
        } catch (const ArchiveException& e) {
            EXPECT_EQ(e.GetCause(), ArchiveException::BadCount);
        }
        module.OnLoadAborted();
    }
    {
        Archive writer;
        test::WritePlugRecord(writer, 0, "");
        writer.WriteCount(60000);
        const Bytes bytes = writer.TakeBytes();
        Archive reader(bytes, Classes());
        CPlug2 plug;
        try {
            plug.Serialize(reader);
            ADD_FAILURE() << "no error";
        } catch (const ArchiveException& e) {
            EXPECT_EQ(e.GetCause(), ArchiveException::BadCount);
        }
    }
}

// A partner that does not point back (a damaged file) is dropped after
// the read, so that deleting either plug later leaves nothing dangling.
TEST_F(Records, OneSidedPartnersAreDroppedAfterLoading) {
    const std::string io_id = s_types.io->GetId();
    Archive writer;
    test::WriteNewClassTag(writer, "CUG", 1);  // class 1, object 2
    test::WriteCugRecordStart(writer, kCurrentFileVersion, 0, io_id);
    writer.WriteCount(2);
    test::WriteNewClassTag(writer, "CPlugIO2", 1);  // class 3, object 4: A
    test::WritePlugRecord(writer, 0, "");
    writer.WriteCount(0);
    writer.WriteString("A");
    writer.WriteUInt16(DR_OUT);
    writer.WriteUInt16(0x8003);  // A's partner: object 5, B
    test::WritePlugRecord(writer, 0, "");
    writer.WriteCount(0);
    writer.WriteString("B");
    writer.WriteUInt16(DR_CONTAINER_IO);
    writer.WriteUInt16(0);       // B names no partner
    writer.WriteUInt16(5);       // the list's second element: B again
    test::WriteCugRecordEnd(writer, kCurrentFileVersion, "IO", 0, false, Rect{});
    const Bytes bytes = writer.TakeBytes();

    Archive reader(bytes, Classes());
    std::unique_ptr<CUG> module(reader.ReadObject<CUG>());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(reader.BytesLeft(), 0u);
    ASSERT_EQ(module->PlugCount(), 2);
    CPlug2* a = module->GetPlug(0);
    CPlug2* b = module->GetPlug(1);
    EXPECT_EQ(a->GetPartner(), b);
    EXPECT_EQ(b->GetPartner(), nullptr);
    module->OnLoaded();
    EXPECT_EQ(a->GetPartner(), nullptr);
    EXPECT_EQ(b->GetPartner(), nullptr);
    module->DeletePlug(b);
    EXPECT_EQ(module->PlugCount(), 1);
}

}  // namespace
}  // namespace kv
