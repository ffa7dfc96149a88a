// A module and its running unit: the unit's plugs made from the module's
// plugs, values handed over, engine plugs found by position, requests to
// the unit and its clones, and the debugging title.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/kv_audio_master.h"
#include "engine/core/ug_base.h"
#include "engine/core/uplug.h"
#include "engine/graph/ug_container.h"
#include "tests/document/modules/module_fixture.h"

namespace kv {
namespace {

using test::PlugOf;

// The unit of the test adder type: "Level" lands in a member, the inputs
// are document-made, and fixed values go to a holder unit of the test.
class TestAdderUnit : public ug_base {
public:
    static ug_base* CreateInstance() { return new TestAdderUnit(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(&m_level, "Level", DR_IN, DT_DOUBLE, "2", "", 0, "");
        pins.emplace_back(nullptr, "Input", DR_IN, DT_AUDIO, "0", "", IOF_AUTODUPLICATE | IOF_RENAMEABLE, "");
        pins.emplace_back(nullptr, "Out", DR_OUT, DT_AUDIO, "", "", 0, "");
    }
    ug_base* GetIoModuleForParameters() override { return s_parameter_holder; }
    void OnUiNotify(int32_t code, int32_t value) override { m_requests.push_back({code, value}); }

    struct Request {
        int32_t code;
        int32_t value;
        friend bool operator==(const Request&, const Request&) = default;
    };
    double m_level = 0.0;
    std::vector<Request> m_requests;
    static ug_base* s_parameter_holder;
};

ug_base* TestAdderUnit::s_parameter_holder = nullptr;

// A module whose plug list a test may arrange as a damaged file would.
struct ArrangedModule : CUG {
    using CUG::CUG;
    void InsertPlugAt(int position, CPlug2* plug) {
        plug->SetOwner(this);
        m_plugs.insert(m_plugs.begin() + position, plug);
    }
};

class UnitSetup : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_types = test::AttachTestDatabase("/tmp/kv-unit-setup-test/");
        s_unit_adder = test::AddTestType("T Unit Adder", MTF_STRUCTURE, test::AdderPins(), &TestAdderUnit::CreateInstance);
    }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    UnitSetup() : root(s_types.container, s_types.io, &document) {
        document.m_app = &app;
        app.m_document = &document;
        app.m_master = &master;
        TestAdderUnit::s_parameter_holder = &holder;
    }
    ~UnitSetup() override { TestAdderUnit::s_parameter_holder = nullptr; }

    // Drops the module's unit and deletes it (units go before the master).
    static void DropUnit(CUG* module) {
        std::unique_ptr<ug_base> unit(module->GetUnit());
        module->ForgetUnitGenerator();
    }

    static test::TestTypes s_types;
    static Module_Info* s_unit_adder;

    KvAudioMaster master{nullptr};
    ug_base holder;  // receives the fixed-value plugs
    test::TestDocument document;
    test::TestApplication app;
    test::TestContainer root;
};

test::TestTypes UnitSetup::s_types;
Module_Info* UnitSetup::s_unit_adder = nullptr;

// Engine plugs go to the plugs that have one, in plug order: spare copies
// and plugs whose pin the type lacks are skipped, so the positions of the
// others stay aligned (copies of one pin reach their own engine plugs).
TEST_F(UnitSetup, EnginePlugsFollowThePlugsThatHaveOne) {
    auto* module = root.AddChild(new ArrangedModule(s_unit_adder));
    CUG* source = root.AddChild(new CUG(s_types.source));
    ASSERT_NE(PlugOf(source, "Audio Out")->ConnectTo(module->GetPlug(1)), nullptr);
    ASSERT_NE(PlugOf(root.AddChild(new CUG(s_types.source)), "Audio Out")->ConnectTo(module->GetPlug(2)), nullptr);
    auto* stray = new CPlug2(module, 99);
    module->InsertPlugAt(1, stray);
    // Level, stray, copy 1, copy 2, spare, Out
    ASSERT_EQ(module->PlugCount(), 6);
    CPlug2* level = module->GetPlug(0);
    CPlug2* copy1 = module->GetPlug(2);
    CPlug2* copy2 = module->GetPlug(3);
    CPlug2* spare = module->GetPlug(4);
    CPlug2* out = module->GetPlug(5);
    ASSERT_TRUE(spare->IsSpareAutoDuplicate());

    ug_base* unit = module->CreateUnitGenerator();
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(module->GetUnit(), unit);
    EXPECT_EQ(unit->m_master, &master);
    EXPECT_EQ(unit->m_cug, module);
    ASSERT_EQ(unit->PlugCount(), 4);
    auto* adder = static_cast<TestAdderUnit*>(unit);
    // From the unit's own pin: its variable.
    EXPECT_EQ(unit->GetPlug(0)->m_variable, &adder->m_level);
    // From the document plugs: their direction and datatype.
    for (int i : {1, 2}) {
        EXPECT_EQ(unit->GetPlug(i)->m_direction, DR_IN);
        EXPECT_EQ(unit->GetPlug(i)->m_datatype, DT_AUDIO);
    }
    EXPECT_EQ(unit->GetPlug(3)->m_direction, DR_OUT);
    EXPECT_EQ(unit->m_audio_outputs, 1);

    EXPECT_EQ(module->GetUnitPlug(level), unit->GetPlug(0));
    EXPECT_EQ(module->GetUnitPlug(stray), nullptr);
    EXPECT_EQ(module->GetUnitPlug(copy1), unit->GetPlug(1));
    EXPECT_EQ(copy2->GetUnitPlug(), unit->GetPlug(2));
    EXPECT_EQ(module->GetUnitPlug(spare), nullptr);
    EXPECT_EQ(module->GetUnitPlug(out), unit->GetPlug(3));
    EXPECT_EQ(module->GetUnitPlug(PlugOf(source, "Audio Out")), nullptr);

    // Only the unwired input takes its value: a fixed-value plug on the
    // holder, which copies it into the unit.
    level->SetValueText("3.5");
    unit->LoadPlugValuesFromCug();
    ASSERT_EQ(holder.PlugCount(), 1);
    auto* parameter = static_cast<UParameter*>(holder.GetPlug(0));
    EXPECT_EQ(parameter->GetTarget(), unit->GetPlug(0));
    EXPECT_EQ(adder->m_level, 3.5);

    // A value edit while the unit exists reaches the engine plug.
    level->SetValueText("4.25");
    EXPECT_EQ(*static_cast<double*>(parameter->m_value.m_variable), 4.25);
    EXPECT_EQ(holder.PlugCount(), 1);

    DropUnit(module);
    EXPECT_EQ(module->GetUnitPlug(level), nullptr);
}

// Value edits reach the unit only for inputs without a live wire.
TEST_F(UnitSetup, EditsOfWiredInputsStayInTheDocument) {
    CUG* module = root.AddChild(new CUG(s_unit_adder));
    CUG* source = root.AddChild(new CUG(s_types.source));
    ASSERT_NE(PlugOf(source, "Double Out")->ConnectTo(PlugOf(module, "Level")), nullptr);
    ASSERT_NE(module->CreateUnitGenerator(), nullptr);
    module->GetUnit()->LoadPlugValuesFromCug();
    EXPECT_EQ(holder.PlugCount(), 0);
    PlugOf(module, "Level")->SetValueText("9");
    EXPECT_EQ(holder.PlugCount(), 0);
    // Once the source is disabled the wire is not live: the edit goes on.
    source->ToggleDisabled();
    PlugOf(module, "Level")->SetValueText("8");
    EXPECT_EQ(holder.PlugCount(), 1);
    DropUnit(module);
}

TEST_F(UnitSetup, RequestsReachTheUnitAndEachClone) {
    CUG* module = root.AddChild(new CUG(s_unit_adder));
    auto* unit = static_cast<TestAdderUnit*>(module->CreateUnitGenerator());
    ASSERT_NE(unit, nullptr);
    TestAdderUnit clone;
    clone.m_master = &master;
    unit->m_next_clone = &clone;

    module->PostToUnitGenerators(7, 9);
    EXPECT_EQ(unit->m_requests, (std::vector<TestAdderUnit::Request>{{7, 9}}));
    EXPECT_EQ(clone.m_requests, (std::vector<TestAdderUnit::Request>{{7, 9}}));
    module->OnCommand(0, CMD_IDENTIFY_UNIT);
    EXPECT_EQ(unit->m_requests.back(), (TestAdderUnit::Request{0, 0}));
    EXPECT_EQ(clone.m_requests.size(), 1u);

    std::vector<ug_base*> walked;
    it_ug_clones clones(module);
    for (clones.First(); !clones.IsDone(); clones.Next()) walked.push_back(clones.CurrentItem());
    EXPECT_EQ(walked, (std::vector<ug_base*>{unit, &clone}));
    unit->m_next_clone = nullptr;
    DropUnit(module);
}

TEST_F(UnitSetup, TheEngineTitleShowsOrderVoiceAndPolyphony) {
    CUG* module = root.AddChild(new CUG(s_unit_adder));
    module->SetName("Mix");
    ug_base* unit = module->CreateUnitGenerator();
    ASSERT_NE(unit, nullptr);
    test::NoticeRecorder notices;
    module->AddNotifiable(&notices);
    struct Case {
        int32_t order;
        int32_t voice;
        int32_t flags;
        const char* title;
    };
    for (const Case& c : {Case{-1, -1, 0, "?Mix"}, Case{3, -1, 0, "3Mix"}, Case{3, 2, 0, "3v2 Mix"},
                          Case{12, 0, UGF_POLYPHONIC, "+12v0 Mix"},
                          Case{12, 0, UGF_POLYPHONIC | UGF_FLAG_4000, "*12v0 Mix"}}) {
        unit->m_sort_order = c.order;
        unit->m_voice_num = c.voice;
        unit->m_flags = (unit->m_flags & ~(UGF_POLYPHONIC | UGF_FLAG_4000)) | c.flags;
        notices.seen.clear();
        notices.names.clear();
        module->ShowEngineInfo();
        ASSERT_EQ(notices.seen.size(), 1u);
        EXPECT_EQ(notices.seen[0].code, NC_NAME_CHANGED);
        ASSERT_EQ(notices.names.size(), 1u);
        EXPECT_EQ(notices.names[0], c.title);
    }
    module->RemoveNotifiable(&notices);
    EXPECT_EQ(module->GetName(), "Mix");
    DropUnit(module);
    module->ShowEngineInfo();  // no unit: nothing
}

// A new unit clears the module's refresh mark; a module that goes while
// its unit lives unbinds it.
TEST_F(UnitSetup, TheModuleAndItsUnitLetGoOfEachOther) {
    auto* module = root.AddChild(new CUG(s_unit_adder));
    module->m_queued.store(true);
    std::unique_ptr<ug_base> unit(module->CreateUnitGenerator());
    ASSERT_NE(unit, nullptr);
    EXPECT_FALSE(module->m_queued.load());
    EXPECT_EQ(unit->m_refresh_target, static_cast<Refreshable*>(module));
    module->Delete();
    EXPECT_EQ(unit->m_cug, nullptr);
    EXPECT_EQ(unit->m_refresh_target, nullptr);
}

// Sound start of a module inside a container: the unit joins the build
// context, belongs to the owning container, takes its values, and an IO
// module links the engine plugs of each IO pair.
TEST_F(UnitSetup, BuildingTheEngineUnitOfAModuleAndOfAnIoModule) {
    Module_Info* container_type = FindBuiltInType("Container");
    Module_Info* io_type = FindBuiltInType("IO Mod");
    ASSERT_TRUE(container_type && io_type);
    auto* box = root.AddChild(new test::TestContainer(container_type, io_type));
    CUG* io = box->GetIoModule();
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(io->GetType(), io_type);
    CUG* inner = box->AddChild(new CUG(s_unit_adder));
    ASSERT_NE(io->GetPlug(0)->ConnectTo(PlugOf(inner, "Input")), nullptr);
    CPlug2* inner_face = io->GetPlug(0);
    CPlug2* outer_face = inner_face->GetPartner();
    ASSERT_NE(outer_face, nullptr);
    EXPECT_EQ(outer_face->GetOwner(), box);

    std::unique_ptr<ug_base> box_unit(box->CreateUnitGenerator());
    ASSERT_NE(box_unit, nullptr);
    auto* context = dynamic_cast<ug_container*>(box_unit.get());
    ASSERT_NE(context, nullptr);
    io->BuildEngineUnit(context, context);
    inner->BuildEngineUnit(context, context);
    ug_base* io_unit = io->GetUnit();
    ug_base* inner_unit = inner->GetUnit();
    ASSERT_TRUE(io_unit && inner_unit);
    EXPECT_EQ(io_unit->m_container, context);
    EXPECT_EQ(inner_unit->m_container, context);
    EXPECT_EQ(inner_unit->m_voice_list, context);
    // The IO pair's engine plugs know each other.
    UPlug* inner_plug = io->GetUnitPlug(inner_face);
    UPlug* outer_plug = box->GetUnitPlug(outer_face);
    ASSERT_TRUE(inner_plug && outer_plug);
    EXPECT_EQ(inner_plug->GetLinkedPlug(), outer_plug);
    EXPECT_EQ(outer_plug->GetLinkedPlug(), inner_plug);
    // The unwired "Level" took its value.
    EXPECT_EQ(static_cast<TestAdderUnit*>(inner_unit)->m_level, 2.0);

    // A disabled module builds nothing.
    CUG* off = box->AddChild(new CUG(s_unit_adder));
    off->ToggleDisabled();
    off->BuildEngineUnit(context, context);
    EXPECT_EQ(off->GetUnit(), nullptr);

    for (CUG* module : {static_cast<CUG*>(box), io, inner}) module->ForgetUnitGenerator();
}

// The built-in types make plain modules through the database.
TEST_F(UnitSetup, TheDatabaseMakesPlainModules) {
    std::unique_ptr<CDocOb> io(CDocOb::CreateFromTypeName("IO Mod"));
    auto* module = dynamic_cast<CUG*>(io.get());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->GetName(), "IO Mod");
    ASSERT_GE(module->PlugCount(), 1);
    EXPECT_EQ(module->GetPlug(0)->GetName(), "Spare");
    EXPECT_NE(dynamic_cast<CPlugIO2*>(module->GetPlug(0)), nullptr);
    EXPECT_TRUE(module->GetTypeFlags() & MTF_IO);
}

// A module whose type makes no unit gets none.
TEST_F(UnitSetup, TypesWithoutAUnitMakeNone) {
    CUG* module = root.AddChild(new CUG(s_types.sink));
    EXPECT_EQ(module->CreateUnitGenerator(), nullptr);
    CUG typeless;
    EXPECT_EQ(typeless.CreateUnitGenerator(), nullptr);
}

}  // namespace
}  // namespace kv
