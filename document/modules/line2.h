#pragma once
// One wire of the document: a document object that joins an output plug
// to an input plug inside one container. The container owns its wires and
// keeps them after all other children; each of the two plugs lists the
// wire too. A wire can be marked as part of a feedback loop that stopped a
// sound start, which its visual shows.
//
// GUI thread.
#include <vector>

#include "document/model/doc_ob.h"

namespace kv {

class CPlug2;
class CUG;

class CLine2 : public CDocOb {
public:
    // "CLine2", schema 1; the archive's wire has no ends and the "Line"
    // type.
    static const RuntimeClass s_class;

    CLine2();
    // A new wire, oriented from output to input: from a when a is not an
    // input and b is not an output, else from b. Both plugs are then told
    // (CPlug2::AddWire, source first), which grows spares and pairs IO
    // plugs. Only the container's Connect makes wires this way.
    CLine2(CPlug2* a, CPlug2* b);
    // The present form of a wire of an old file: the ends taken over as
    // they were, without AddWire.
    static CLine2* FromOldWire(CPlug2* from, CPlug2* to);
    // Leaves the container (RemoveChild, then NC_CHILD_REMOVED to it), then
    // each end unlists the wire (which may delete a superfluous spare).
    ~CLine2() override;

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // From file version 37 the CDocOb record (a typeless wire of version 50
    // or older becomes "Line"); then references to the source and the
    // destination plug. Reading does not call AddWire.
    void Serialize(Archive& ar) override;
    // A wire visual in the structure view; else null.
    CVisualOb* CreateFrame(int kind) override;
    std::string GetName() const override { return "Line"; }
    // True when the container is selected or the modules at both ends are.
    bool IsSelected() override;
    void OnLoadAborted() override;

    // Sets the feedback mark and notifies NC_RECT_CHANGED, then
    // NC_LOOK_CHANGED (data 0). The mark is never cleared nor stored.
    void MarkFeedback();
    // The end (both ends) at that plug becomes null.
    void ForgetPlug(CPlug2* plug);

    CPlug2* GetFrom() const { return m_from; }
    CPlug2* GetTo() const { return m_to; }
    bool IsFeedback() const { return m_feedback; }
    // The end other than the plug given; null when the plug is neither end.
    CPlug2* OtherEnd(const CPlug2* plug) const;

    // After a container's children were read (the container's OnLoaded,
    // before anything else): makes the wires and their plugs agree. A plug
    // keeps only wires among these children that end on it; a wire with a
    // missing end, or an end whose module is not among the children, is
    // unlisted from its plugs, its ends are cleared, and it is taken out of
    // the children, unlinked from the container and deleted; every other
    // wire is listed in both of its plugs (older files store no wire
    // lists). Answers how many wires were dropped.
    static int RepairLoadedWires(std::vector<CDocOb*>& children);

private:
    CPlug2* m_from = nullptr;  // not owned
    CPlug2* m_to = nullptr;    // not owned
    bool m_feedback = false;
};

}  // namespace kv
