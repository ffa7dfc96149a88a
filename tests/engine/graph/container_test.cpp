// The container unit: its pins, opening and closing its voices, its IO
// unit, IO twins joined across its boundary, controller routing to its
// controls and reports to its MIDI automator, and container clones.
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "engine/core/uplug.h"
#include "engine/graph/ug_container.h"
#include "tests/engine/graph/graph_units.h"
#include "tests/engine/support/container_engine.h"

namespace kv::test {
namespace {

// Checks a container from its pin list to its clones, mostly by wiring a small graph in a
// ContainerEngine and reading the units' fields or the samples a Probe recorded. Tests that run
// sound finish the wiring first and then call Build, Start and Run in that order. The routing
// tests share RoutingRig, whose constructor builds and starts the engine, so they can route values
// at once. The tests of plug names, controller lists and clones work on a graph that is not built,
// calling the container's methods directly.
TEST(Container, Pins) {
    ug_container container;
    std::vector<InterfaceObject> pins;
    container.ListInterface(pins);
    ASSERT_EQ(pins.size(), 3u);
    EXPECT_EQ(pins[0].GetName(), "Spare");
    EXPECT_EQ(pins[0].GetDirection(), DR_CONTAINER_IO);
    EXPECT_EQ(pins[0].GetFlags(), 0x4C);
    EXPECT_EQ(pins[0].GetNotes(), "Connection to a module inside");
    EXPECT_EQ(pins[1].GetName(), "Polyphony");
    EXPECT_EQ(pins[1].GetDatatype(), DT_ENUM);
    EXPECT_EQ(pins[1].GetDefault(), "6");
    EXPECT_EQ(pins[1].GetEnumList(), "range 1,200");
    EXPECT_EQ(pins[2].GetName(), "MIDI Automation");
    EXPECT_EQ(pins[2].GetDatatype(), DT_BOOL);
    EXPECT_EQ(pins[2].GetDirection(), DR_PARAMETER);
    ug_io_mod io;
    pins.clear();
    io.ListInterface(pins);
    ASSERT_EQ(pins.size(), 1u);
    EXPECT_EQ(pins[0].GetNotes(), "Connection to modules outside (at higher level of structure)");
    EXPECT_EQ(io.m_flags, UGF_IO_UNIT | UGF_NO_PROPAGATE);
}

// The spare pin makes no plug, so plugs and pins are not at the same
// positions: each name finds the plug of its own pin, however the plugs were
// made (from the pin list, or in the document's plug order with the spare's
// copies among them).
TEST(Container, PlugsByNameAreThePlugsOfTheirPins) {
    ContainerEngine engine;
    ug_container* inner = engine.AddContainer();
    ug_container* from_document = engine.AddContainer();
    from_document->DeletePlugs();
    std::vector<InterfaceObject> pins;
    from_document->ListInterface(pins);
    // The spare's copy takes plug 0 here, so Polyphony is plug 1 and MIDI Automation plug 2. In
    // the container made from the pin list they are plugs 0 and 1, so a lookup by a fixed position
    // would fail for one of the two.
    from_document->AddPlug(new UPlug(from_document, DR_CONTAINER_IO, DT_AUDIO));
    from_document->AddPlug(new UPlug(from_document, pins[1]));
    from_document->AddPlug(new UPlug(from_document, pins[2]));
    for (ug_container* c : {inner, from_document}) {
        SCOPED_TRACE(c == inner ? "from the pin list" : "in the document's order");
        ASSERT_NE(c->GetPlugByName("Polyphony"), nullptr);
        // Comparing the address of the bound field shows that the right plug was found: a lookup
        // off by one would return a plug bound to another variable, or none.
        EXPECT_EQ(c->GetPlugByName("Polyphony")->m_variable, &c->m_polyphony);
        ASSERT_NE(c->GetPlugByName("MIDI Automation"), nullptr);
        EXPECT_EQ(c->GetPlugByName("MIDI Automation")->m_variable, &c->m_midi_automation);
        EXPECT_EQ(c->GetPlugByName("Spare"), nullptr);
    }
}

TEST(Container, OpensAndClosesEveryUnitOfEveryVoice) {
    ContainerEngine engine;
    ug_container* inner = engine.AddContainer();
    auto* outer_unit = engine.Add<Node>(1, 1);
    auto* inner_unit = engine.AddTo<Node>(inner);
    engine.Build();
    engine.Start();
    for (ug_base* u : std::vector<ug_base*>{engine.root.get(), inner, outer_unit, inner_unit})
        EXPECT_TRUE(u->m_flags & UGF_OPEN);
    EXPECT_TRUE(inner->GetVoice(0)->IsOpen());
    // Closing the root alone has to reach the inner container and the unit in its voice, as
    // nothing else is closed here.
    engine.root->Close();
    for (ug_base* u : std::vector<ug_base*>{engine.root.get(), inner, outer_unit, inner_unit})
        EXPECT_FALSE(u->m_flags & UGF_OPEN);
    EXPECT_FALSE(inner->GetVoice(0)->IsOpen());
}

TEST(Container, UnconnectedInputsTakeFixedValuesFromTheContainersIoUnit) {
    ContainerEngine engine(64);
    ug_container* inner = engine.AddContainer();
    auto* relay = engine.AddTo<Relay>(inner);
    // Pin flags of 0 replace the Probe's default of IOF_NO_POLY, so this input is a plain one.
    auto* probe = engine.AddTo<Probe>(inner, 0);
    ug_base::Connect(relay->GetPlug(Relay::PN_OUT), probe->GetPlug(0));
    // The text is on a scale ten times that of the samples: 2.5 here is expected as 0.25 at the
    // probe, the relay passing its input on unchanged.
    relay->GetPlug(Relay::PN_IN)->SetValueFromText("2.5");
    ug_base* io = inner->GetIoModule();
    EXPECT_EQ(io, inner->GetIoModule()) << "made once";
    EXPECT_TRUE(io->m_flags & UGF_IO_UNIT);
    EXPECT_EQ(io->m_container, inner);
    EXPECT_EQ(inner->GetVoice(0)->FindIoUnit(), io);
    ASSERT_EQ(io->PlugCount(), 1);
    engine.Build();
    engine.Start();
    engine.Run(64);
    ASSERT_EQ(probe->m_samples.size(), 64u);
    // The first and the last sample of the block together show that the fixed value is there from
    // the start and holds to the end of the span.
    EXPECT_EQ(probe->m_samples[0], 0.25f);
    EXPECT_EQ(probe->m_samples[63], 0.25f);
}

TEST(Container, LinkedIoTwinsCarrySignalsAcrossTheBoundary) {
    // stream (root) -> [outer in | twin] -> relay (inner) -> [twin | outer out] -> probe (root)
    ContainerEngine engine(64);
    auto* stream = engine.Add<Stream>(0.5f);
    auto* probe = engine.Add<Probe>(0);
    ug_container* inner = engine.AddContainer();
    auto* relay = engine.AddTo<Relay>(inner);
    ug_base* io = inner->GetIoModule();
    // Twins refer to each other, so the link has to be set on both ends.
    auto link = [](UPlug* a, UPlug* b) {
        a->m_linked = b;
        b->m_linked = a;
    };
    auto* outer_in = new UPlug(inner, DR_IN, DT_AUDIO);
    auto* outer_out = new UPlug(inner, DR_OUT, DT_AUDIO);
    // A twin has the opposite direction to its outer plug: what enters the container through a
    // DR_IN plug leaves the IO unit through a DR_OUT plug, and the reverse for the output.
    auto* twin_in = new UPlug(io, DR_OUT, DT_AUDIO);
    auto* twin_out = new UPlug(io, DR_IN, DT_AUDIO);
    for (UPlug* p : {outer_in, outer_out}) inner->AddPlug(p);
    for (UPlug* p : {twin_in, twin_out}) io->AddPlug(p);
    // These plugs were added by hand, so both units set them up once all are in place, and before
    // they are linked and wired.
    inner->SetupPlugs();
    io->SetupPlugs();
    link(outer_in, twin_in);
    link(outer_out, twin_out);
    ug_base::Connect(stream->GetPlug(0), outer_in);
    ug_base::Connect(outer_out, probe->GetPlug(0));
    ug_base::Connect(twin_in, relay->GetPlug(Relay::PN_IN));
    ug_base::Connect(relay->GetPlug(Relay::PN_OUT), twin_out);
    engine.Build();
    // Joined: the relay reads the stream and feeds the probe directly.
    ASSERT_EQ(relay->GetPlug(Relay::PN_IN)->m_connections.size(), 1u);
    // Before Build this input was wired to twin_in. Its one connection now starts at the stream,
    // so both the outer plug and the twin are out of the signal path.
    EXPECT_EQ(relay->GetPlug(Relay::PN_IN)->m_connections[0]->m_source, stream->GetPlug(0));
    // Larger orders run first, so stream, relay and probe run in that sequence although the relay
    // is in another container.
    EXPECT_GT(stream->m_sort_order, relay->m_sort_order);
    EXPECT_GT(relay->m_sort_order, probe->m_sort_order);
    engine.Start();
    engine.Run(64);
    engine.Run(64);
    ASSERT_EQ(probe->m_samples.size(), 128u);
    // Sample t must equal the stream's value at clock t, so crossing the boundary adds no delay,
    // also over the edge between the two blocks. At t = 100 that is 0.5 * 100 / 256 = 0.1953125.
    for (uint32_t t = 0; t < 128; ++t) ASSERT_EQ(probe->m_samples[t], stream->ValueAt(t)) << "at " << t;
}

TEST(Container, IoTwinsWithoutAnOutsideWireStayApart) {
    ContainerEngine engine(64);
    ug_container* inner = engine.AddContainer();
    auto* relay = engine.AddTo<Relay>(inner);
    ug_base* io = inner->GetIoModule();
    auto* outer_in = new UPlug(inner, DR_IN, DT_AUDIO);
    auto* twin_in = new UPlug(io, DR_OUT, DT_AUDIO);
    inner->AddPlug(outer_in);
    io->AddPlug(twin_in);
    inner->SetupPlugs();
    io->SetupPlugs();
    // The twins are linked as in the test before, but nothing feeds outer_in, so there is no
    // outside source to hand through. Build must then leave the relay's wire on twin_in and not
    // drop it.
    outer_in->m_linked = twin_in;
    twin_in->m_linked = outer_in;
    ug_base::Connect(twin_in, relay->GetPlug(Relay::PN_IN));
    engine.Build();
    ASSERT_EQ(relay->GetPlug(Relay::PN_IN)->m_connections.size(), 1u);
    EXPECT_EQ(relay->GetPlug(Relay::PN_IN)->m_connections[0]->m_source, twin_in);
}

// A started engine with five controls in its root container. Results of Route are in the order of
// the controls, so slot 0 belongs to id 7 and slot 4 to id 10.
struct RoutingRig {
    RoutingRig() {
        engine.root->m_midi_automation = true;
        // Ids 99 and 101 are told apart from plain controllers by their second number: 99 is
        // matched against the NRPN and 101 against the RPN, and both keep that number in m_nrpn.
        for (auto [id, nrpn] : {std::pair<int16_t, int16_t>{7, 0}, {99, 300}, {99, 301}, {101, 300}, {10, 0}})
            controls.push_back(engine.Add<RecordingControl>(id, nrpn));
        engine.Build();
        engine.Start();
    }
    // Routes a value and runs a span; what each control received.
    std::vector<std::vector<float>> Route(int32_t controller, int32_t rpn, int32_t nrpn, float value) {
        // Old values are cleared so that the result holds what this one call delivered.
        for (RecordingControl* c : controls) c->m_values.clear();
        // The value travels as the bit pattern of the float in an int32_t, not as a converted
        // integer: 0.5f is passed as 0x3F000000.
        engine.root->RouteController(engine.master.SampleClock(), controller, rpn, nrpn, std::bit_cast<int32_t>(value));
        // The value is timed at the current clock, so a span has to run before the controls are
        // read.
        engine.Run(16);
        std::vector<std::vector<float>> got;
        for (RecordingControl* c : controls) got.push_back(c->m_values);
        return got;
    }
    ContainerEngine engine;
    std::vector<RecordingControl*> controls;  // ids 7, 99/300, 99/301, 101/300, 10
};

TEST(Container, ControllersReachTheirControls) {
    RoutingRig rig;
    using V = std::vector<std::vector<float>>;
    EXPECT_EQ(rig.Route(7, 0, 0, 0.5f), (V{{0.5f}, {}, {}, {}, {}}));
    // Controller 9 stands for both kinds of numbered control here. With RPN -1 and NRPN 301 just
    // the 99/301 control matches; the next call has RPN 300 and reaches 101/300, but not 99/300.
    EXPECT_EQ(rig.Route(9, -1, 301, 0.25f), (V{{}, {}, {0.25f}, {}, {}})) << "NRPN 301";
    EXPECT_EQ(rig.Route(9, 300, -1, 0.75f), (V{{}, {}, {}, {0.75f}, {}})) << "RPN 300";
    EXPECT_EQ(rig.Route(11, 0, 0, 1.0f), (V{{}, {}, {}, {}, {}}));
    // Ids 128 and -1 lie just outside the range 0 to 127 and must be ignored, not used as an
    // index.
    EXPECT_EQ(rig.Route(128, 0, 0, 1.0f), (V{{}, {}, {}, {}, {}}));
    EXPECT_EQ(rig.Route(-1, 0, 0, 1.0f), (V{{}, {}, {}, {}, {}}));
    // The controls are registered by now, so this shows that the flag counts at the time of
    // routing: the same call delivered 0.5 above.
    rig.engine.root->m_midi_automation = false;
    EXPECT_EQ(rig.Route(7, 0, 0, 0.5f), (V{{}, {}, {}, {}, {}})) << "automation off";
}

TEST(Container, ControlsAreFiledByControllerId) {
    ContainerEngine engine;
    ug_container& c = *engine.root;
    // Ids 0 to 127 go to the list of their own number, except that 99 and 101 share list 9. Ids
    // beyond either end go to no list.
    const struct {
        int16_t id;
        int list;  // -1: none
    } cases[] = {{0, 0}, {7, 7}, {9, 9}, {99, 9}, {101, 9}, {127, 127}, {128, -1}, {300, -1}, {-1, -1}, {-200, -1}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.id);
        RecordingControl control(tc.id);
        c.RegisterControl(&control);
        // Stays -1 if no list holds the control, which matches the table's mark for an id that is
        // not filed.
        int found = -1;
        for (int n = 0; n < ug_container::kControllerLists; ++n)
            for (ug_control* listed : c.ControllerList(n))
                if (listed == &control) found = n;
        EXPECT_EQ(found, tc.list);
        // Out again, so that nothing refers to the control after this case.
        control.m_controller_id = -1;
        // An id of -1 has no list, so this takes the control out of its old one and files it
        // nowhere. The control is a local of the loop body while the container lives on.
        c.ReregisterControl(&control);
        for (int n = 0; n < ug_container::kControllerLists; ++n) EXPECT_TRUE(c.ControllerList(n).empty());
    }
}

TEST(Container, ReregisteringMovesTheControlToItsNewList) {
    RoutingRig rig;
    ug_container& c = *rig.engine.root;
    RecordingControl* control = rig.controls[0];
    ASSERT_EQ(c.ControllerList(7).size(), 1u);
    control->m_controller_id = 10;
    // Changing the id alone does not move the control; Register has to follow. List 7 falls from
    // one control to none, and list 10 grows from one to two.
    control->Register();
    EXPECT_TRUE(c.ControllerList(7).empty());
    EXPECT_EQ(c.ControllerList(10).size(), 2u);
    using V = std::vector<std::vector<float>>;
    // Both controls with id 10 get the value: the moved one in slot 0 and the one that was there
    // in slot 4.
    EXPECT_EQ(rig.Route(10, 0, 0, 0.5f), (V{{0.5f}, {}, {}, {}, {0.5f}}));
}

TEST(Container, ControlsReportToTheAutomatorOutput) {
    RoutingRig rig;
    AutomatorRecorder automator;
    ug_container& c = *rig.engine.root;
    // Three sends at times 5, 6 and 7, of which one arrives: at 5 there is no automator yet, and
    // at 7 automation is off.
    c.SendToAutomator(5, rig.controls[1]);
    c.SetMidiAutomator(nullptr, &automator);
    c.SendToAutomator(6, rig.controls[1]);
    c.m_midi_automation = false;
    c.SendToAutomator(7, rig.controls[1]);
    ASSERT_EQ(automator.m_sent.size(), 1u);
    // The value 0.25 is what RecordingControl::GetNormalisedValue returns, so the container asks
    // the control for it; the caller passes just the time and the control.
    EXPECT_EQ(automator.m_sent[0], (AutomatorRecorder::sent{6, 99, 300, 0.25f}));
}

TEST(Container, ACloneHoldsConnectedClonesOfThePolyphonicInnerUnits) {
    ContainerEngine engine;
    ug_container* inner = engine.AddContainer();
    auto* src = engine.Add<Node>(0, 1);
    auto* a = engine.AddTo<Node>(inner);
    auto* b = engine.AddTo<Node>(inner);
    // This unit and the one it feeds are not marked polyphonic below, so the copy must hold two
    // units although more were added to the original.
    auto* shared = engine.AddTo<Node>(inner, 0, 1);
    ug_base::Connect(src->Out(), a->In());
    ug_base::Connect(a->Out(), b->In());
    ug_base::Connect(shared->Out(), engine.AddTo<Node>(inner)->In());
    // The flag is set by hand because PreparePolyphony does not run in this test.
    for (ug_base* u : {static_cast<ug_base*>(inner), static_cast<ug_base*>(a), static_cast<ug_base*>(b)})
        u->SetPolyphonic(true);
    auto* copy = static_cast<ug_container*>(inner->Clone());
    ASSERT_NE(copy, nullptr);
    engine.root->AddUnit(copy);
    CUGLookupList lookup;
    // The lookup pairs the original container with its copy and is passed on to ConnectLines,
    // which runs when the cloned units already exist.
    lookup.Add(inner, copy);
    copy->ConnectLines(inner, &lookup);
    const auto& units = copy->GetVoice(0)->Units();
    ASSERT_EQ(units.size(), 2u);
    for (ug_base* u : units) {
        EXPECT_TRUE(u->m_flags & UGF_CLONE);
        EXPECT_EQ(u->m_voice_list, static_cast<VoiceList*>(copy));
        EXPECT_EQ(u->m_container, copy);
    }
    ug_base* a2 = a->m_next_clone;
    ug_base* b2 = b->m_next_clone;
    ASSERT_EQ(a2->GetPlug(0)->m_connections.size(), 1u);
    // The source has no clone, so the cloned unit reads the original one.
    EXPECT_EQ(a2->GetPlug(0)->m_connections[0]->m_source, src->Out()) << "shared source outside";
    ASSERT_EQ(a2->GetPlug(1)->m_connections.size(), 1u);
    // Both ends of this wire were cloned, so it must lead to the clone of b and not back to b in
    // the original container.
    EXPECT_EQ(a2->GetPlug(1)->m_connections[0]->m_target, b2->GetPlug(0));
}

}  // namespace
}  // namespace kv::test
