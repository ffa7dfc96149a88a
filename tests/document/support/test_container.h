/*
 * Keeps the children in one list, with the wires behind everything else, and the other operations
 * build on that order. LinkChild places a new child and AddChild also sends the notice; Connect
 * and GetIoModule both go through AddChild. On a read, Serialize rebuilds the list, then OnLoaded
 * repairs the wires before it passes the call on to the children, while OnLoadAborted drops the
 * list instead.
 */
#pragma once
// A small container for tests of modules, plugs and wires: it owns its
// children (wires after the other children), makes wires and its IO
// module, repairs wires after a read, and stores itself as the module
// record followed by an int32 count and one reference per child.
#include <algorithm>
#include <memory>
#include <vector>

#include "document/modules/cug.h"
#include "document/modules/line2.h"
#include "document/modules/plug2.h"

namespace kv::test {

class TestContainer : public CUG, public ModuleHolder {
public:
    static const RuntimeClass s_class;

    explicit TestContainer(Module_Info* type = nullptr, Module_Info* io_type = nullptr,
                           DocumentContext* document = nullptr)
        : CUG(type), m_io_type(io_type), m_document(document) {}
    ~TestContainer() override {
        // A child leaves the list before it is deleted, so a RemoveChild call made during its
        // destruction does not find it. The list is tested afresh on each pass because such calls
        // may shorten it further.
        while (!m_children.empty()) {
            CDocOb* child = m_children.back();
            m_children.pop_back();
            delete child;
        }
    }

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    void Serialize(Archive& ar) override {
        CUG::Serialize(ar);
        if (ar.IsStoring()) {
            ar.WriteInt32(static_cast<int32_t>(m_children.size()));
            for (CDocOb* child : m_children) ar.WriteObject(child);
            return;
        }
        const int32_t count = ar.ReadInt32();
        ar.CheckFits(count, 2);
        // In stored order, so that storing again gives the same bytes.
        for (int32_t i = 0; i < count; ++i) {
            auto* child = static_cast<CDocOb*>(ar.ReadOwnedObject(&CDocOb::s_class));
            if (!child) continue;
            child->SetContainer(this);
            // Searched again for each child, since inserting invalidates iterators. With no wire
            // yet this is end() and the insert appends; a stored order of A, wire, B becomes A, B,
            // wire.
            auto first_wire = std::find_if(m_children.begin(), m_children.end(),
                                           [](CDocOb* c) { return dynamic_cast<CLine2*>(c) != nullptr; });
            if (dynamic_cast<CLine2*>(child))
                m_children.push_back(child);
            else
                m_children.insert(first_wire, child);
        }
    }
    void OnLoadAborted() override {
        // Only the pointers are dropped, so the destructor will not delete these children either.
        m_children.clear();
        CUG::OnLoadAborted();
    }
    // Wires first repaired, then every child from the tail.
    void OnLoaded() override {
        m_dropped_on_load += CLine2::RepairLoadedWires(m_children);
        CUG::OnLoaded();
        // Goes by index and checks it again because a child's OnLoaded may remove children. If the
        // call at 3 cuts four children to two, index 2 is skipped and 1 comes next.
        for (std::size_t i = m_children.size(); i-- > 0;)
            if (i < m_children.size()) m_children[i]->OnLoaded();
    }

    DocumentContext* GetDocument() override { return m_document ? m_document : CUG::GetDocument(); }
    bool IsEditable() override {
        DocumentContext* document = GetDocument();
        return document && document->IsEditAllowed();
    }
    void SelectChildren(bool select, CDocOb* except) override {
        for (CDocOb* child : m_children)
            if (child != except) child->SetSelected(select, false);
    }

    // DocObHolder and ModuleHolder.
    CDocOb* HolderAsDocOb() override { return this; }
    void RemoveChild(CDocOb* child) override {
        // Sent while the child is still in the list. The child is not deleted here, so ownership
        // passes to the caller.
        Notify(NC_CHILD_REMOVED, reinterpret_cast<intptr_t>(child));
        auto it = std::find(m_children.begin(), m_children.end(), child);
        if (it != m_children.end()) m_children.erase(it);
    }
    void BringLineToFront(CDocOb* child) override {
        // The line must already be a child: one that is not would be appended without its
        // container being set.
        std::erase(m_children, child);
        m_children.push_back(child);
    }
    CLine2* Connect(CPlug2* from, CPlug2* to) override {
        auto* wire = new CLine2(from, to);
        AddChild(wire);
        return wire;
    }
    CUG* GetIoModule() override {
        // The first child with the IO flag wins. Otherwise one is made on demand and kept as a
        // child, or null is returned when the container has no IO type.
        for (CDocOb* child : m_children) {
            if (child->GetTypeFlags() & MTF_IO) return static_cast<CUG*>(child);
        }
        if (!m_io_type) return nullptr;
        auto* io = new CUG(m_io_type);
        AddChild(io);
        return io;
    }

    // Modules at the head (newest first), wires at the tail.
    void LinkChild(CDocOb* child) {
        child->SetContainer(this);
        if (dynamic_cast<CLine2*>(child))
            m_children.push_back(child);
        else
            m_children.insert(m_children.begin(), child);
    }
    template <class T>
    T* AddChild(T* child) {
        LinkChild(child);
        // The cast to CDocOb* comes first because a class with several bases may hold that part at
        // another address; RemoveChild sends the same kind of pointer.
        Notify(NC_CHILD_ADDED, reinterpret_cast<intptr_t>(static_cast<CDocOb*>(child)));
        return child;
    }
    int CountWires() const {
        return static_cast<int>(std::count_if(m_children.begin(), m_children.end(),
                                              [](CDocOb* c) { return dynamic_cast<CLine2*>(c) != nullptr; }));
    }
    std::vector<CLine2*> Wires() const {
        std::vector<CLine2*> wires;
        for (CDocOb* child : m_children)
            if (auto* wire = dynamic_cast<CLine2*>(child)) wires.push_back(wire);
        return wires;
    }
    std::vector<CUG*> Modules() const {
        std::vector<CUG*> modules;
        for (CDocOb* child : m_children)
            if (auto* module = dynamic_cast<CUG*>(child)) modules.push_back(module);
        return modules;
    }

    Module_Info* m_io_type;
    DocumentContext* m_document;
    std::vector<CDocOb*> m_children;
    int m_dropped_on_load = 0;
};

// Inline, so that all test files including this header share one object, whose address
// GetRuntimeClass returns.
inline const RuntimeClass TestContainer::s_class{"TestContainer", 1, false,
                                                 &CreateSerializable<TestContainer>, &CUG::s_class};

}  // namespace kv::test
