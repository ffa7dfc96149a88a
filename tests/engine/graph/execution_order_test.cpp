// Execution order: every unit runs before the units it feeds; feedback
// paths are refused naming two units of the loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/graph/kv_exception.h"
#include "engine/graph/ug_container.h"
#include "tests/engine/graph/graph_units.h"
#include "tests/engine/support/container_engine.h"

namespace kv::test {
namespace {

// Wires small graphs of Node units and checks the sort orders they get, the sequence in which they
// then run, and the exception thrown for a loop. Orders grow from the end of a chain towards its
// source: a unit that feeds nothing gets 0, a feeding unit gets 4 more than the highest order it
// feeds, and the larger order runs first. ActiveOrder reads the run sequence from the master's
// linked list, which is used after Start. The loop tests call CalcSortOrders directly, without
// Build, to catch the exception.
std::vector<ug_base*> ActiveOrder(KvAudioMaster& master) {
    std::vector<ug_base*> list;
    for (ug_base* u = master.FirstActive(); u; u = u->m_next_active) list.push_back(u);
    return list;
}

// Gives the list's size for a unit that is not in the list.
int PositionOf(const std::vector<ug_base*>& list, const ug_base* unit) {
    return static_cast<int>(std::find(list.begin(), list.end(), unit) - list.begin());
}

TEST(ExecutionOrder, ChainIsOrderedFourApartAndRunsSourceFirst) {
    ContainerEngine engine;
    auto* a = engine.Add<Node>(0, 1);
    auto* b = engine.Add<Node>();
    auto* c = engine.Add<Node>(1, 0);
    ug_base::Connect(a->Out(), b->In());
    ug_base::Connect(b->Out(), c->In());
    engine.Build();
    EXPECT_EQ(a->m_sort_order, 8);
    EXPECT_EQ(b->m_sort_order, 4);
    EXPECT_EQ(c->m_sort_order, 0);
    engine.Start();
    const auto order = ActiveOrder(engine.master);
    EXPECT_LT(PositionOf(order, a), PositionOf(order, b));
    EXPECT_LT(PositionOf(order, b), PositionOf(order, c));
}

TEST(ExecutionOrder, OrdersOfSmallGraphs) {
    // Each case wires units 0..n-1 (edges from -> to, by unit index) and
    // lists the expected orders. Units are added in index order.
    struct Case {
        const char* name;
        int units;
        std::vector<std::pair<int, int>> edges;
        std::vector<int> early;  // units with UGF_SORT_EARLY
        std::vector<int32_t> orders;
    };
    // UGF_SORT_EARLY adds 200 to the unit's order. In the first case unit 0 feeds an order of 4
    // and gets 4 + 4 + 200 = 208; in the last, unit 1 feeds nothing and gets 200, which lifts unit
    // 0 to 204. In the third case unit 0 feeds orders 4 and 0, and the higher one counts: 4 + 4 =
    // 8.
    const Case cases[] = {
        {"sort-early unit feeding an order-4 unit", 3, {{0, 1}, {1, 2}}, {0}, {208, 4, 0}},
        {"diamond", 4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}}, {}, {8, 4, 4, 0}},
        {"a source feeds units of orders 0 and 4", 3, {{0, 1}, {0, 2}, {1, 2}}, {}, {8, 4, 0}},
        {"two independent chains", 4, {{0, 1}, {2, 3}}, {}, {4, 0, 4, 0}},
        {"unconnected unit", 1, {}, {}, {0}},
        {"sort-early seed", 2, {{0, 1}}, {1}, {204, 200}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        ContainerEngine engine;
        std::vector<Node*> nodes;
        for (int i = 0; i < tc.units; ++i) nodes.push_back(engine.Add<Node>(3, 3));
        // Counts the plugs used so far, so that each edge gets a plug of its own. In the diamond,
        // unit 0 uses outputs 0 and 1 and unit 3 uses inputs 0 and 1. Three plugs a side are the
        // limit for a new case.
        std::vector<int> used_out(static_cast<size_t>(tc.units)), used_in(static_cast<size_t>(tc.units));
        for (auto [from, to] : tc.edges)
            ug_base::Connect(nodes[from]->Out(used_out[from]++), nodes[to]->In(used_in[to]++));
        // The flag has to be set before Build, which works out the orders.
        for (int i : tc.early) nodes[i]->m_flags |= UGF_SORT_EARLY;
        engine.Build();
        for (int i = 0; i < tc.units; ++i) EXPECT_EQ(nodes[i]->m_sort_order, tc.orders[i]) << "unit " << i;
    }
}

TEST(ExecutionOrder, FeedbackPathsThrowNamingTheUnits) {
    {
        ContainerEngine engine;
        auto* a = engine.Add<Node>();
        ug_base::Connect(a->Out(), a->In());
        try {
            engine.root->CalcSortOrders();
            FAIL() << "a unit wired to itself was ordered";
        } catch (const KvException& e) {
            EXPECT_EQ(e.m_code, KVE_FEEDBACK);
            EXPECT_EQ(e.m_unit1, a);
            // A loop of one unit names that unit twice.
            EXPECT_EQ(e.m_unit2, a);
        }
    }
    {
        ContainerEngine engine;
        auto* a = engine.Add<Node>();
        auto* b = engine.Add<Node>();
        auto* outside = engine.Add<Node>(0, 1);
        // This pair is in no loop, so neither of its units may be named.
        ug_base::Connect(outside->Out(), engine.Add<Node>()->In());
        ug_base::Connect(a->Out(), b->In());
        ug_base::Connect(b->Out(), a->In());
        try {
            engine.root->CalcSortOrders();
            FAIL() << "a cycle was ordered";
        } catch (const KvException& e) {
            EXPECT_EQ(e.m_code, KVE_FEEDBACK);
            // Either unit of the loop may come first, so each is looked for in both places.
            const std::vector<ug_base*> named{e.m_unit1, e.m_unit2};
            EXPECT_NE(std::find(named.begin(), named.end(), a), named.end());
            EXPECT_NE(std::find(named.begin(), named.end(), b), named.end());
        }
    }
    {
        // A longer loop behind a source: still found.
        ContainerEngine engine;
        std::vector<Node*> loop;
        auto* src = engine.Add<Node>(0, 1);
        for (int i = 0; i < 4; ++i) loop.push_back(engine.Add<Node>(2, 2));
        ug_base::Connect(src->Out(), loop[0]->In(1));
        // The modulo closes the ring: loop[3] feeds loop[0]. That wire takes input 0, which is why
        // the source uses input 1.
        for (int i = 0; i < 4; ++i) ug_base::Connect(loop[i]->Out(), loop[(i + 1) % 4]->In());
        EXPECT_THROW(engine.root->CalcSortOrders(), KvException);
    }
}

TEST(ExecutionOrder, InnerContainersAreOrderedWithTheirParent) {
    ContainerEngine engine;
    ug_container* inner = engine.AddContainer();
    auto* src = engine.Add<Node>(0, 1);
    auto* mid = engine.AddTo<Node>(inner);
    auto* sink = engine.Add<Node>(1, 0);
    ug_base::Connect(src->Out(), mid->In());
    ug_base::Connect(mid->Out(), sink->In());
    engine.Build();
    EXPECT_EQ(sink->m_sort_order, 0);
    // The orders go on through the inner container in steps of 4, as if the three units were in
    // one container.
    EXPECT_EQ(mid->m_sort_order, 4);
    EXPECT_EQ(src->m_sort_order, 8);
}

TEST(ExecutionOrder, VoiceUnitsAreSortedAscendingLaterUnitsFirstOnTies) {
    ContainerEngine engine;
    auto* a = engine.Add<Node>(0, 1);
    auto* b = engine.Add<Node>(1, 0);
    auto* c = engine.Add<Node>(1, 0);
    ug_base::Connect(a->Out(), b->In());
    ug_base::Connect(a->Out(), c->In());
    engine.Build();
    const auto& units = engine.root->GetVoice(0)->Units();
    ASSERT_EQ(units.size(), 3u);
    // Both b and c have order 0, and c was added later, so it comes first. The source a has order
    // 4 and is last in this list, although it runs first.
    EXPECT_EQ(units[0], c);
    EXPECT_EQ(units[1], b);
    EXPECT_EQ(units[2], a);
}

TEST(ExecutionOrder, FindDownstreamModuleSkipsUnitsWithoutDocumentModule) {
    ContainerEngine engine;
    auto* a = engine.Add<Node>(0, 2);
    auto* plain = engine.Add<Node>(1, 0);
    auto* with_module = engine.Add<Node>(1, 0);
    ug_base::Connect(a->Out(0), with_module->In());
    ug_base::Connect(a->Out(1), plain->In());
    // Both units fed by a are without a document module so far, so there is nothing to find.
    EXPECT_EQ(a->FindDownstreamModule(), nullptr);
    int marker = 0;
    // The address of a local integer serves as a module pointer that is not null; no real module
    // is behind it, so it must not be read through.
    with_module->SetDocumentModule(reinterpret_cast<CUG*>(&marker), nullptr);
    EXPECT_EQ(a->FindDownstreamModule(), with_module);
    // The marker is destroyed before the engine, so the unit must let go of its address first.
    with_module->SetDocumentModule(nullptr, nullptr);
}

}  // namespace
}  // namespace kv::test
