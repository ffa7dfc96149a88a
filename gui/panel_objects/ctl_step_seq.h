#pragma once
// The step-sequencer panel: a pattern sequencer's own parameters, each by
// its default widget, in a grid with labels and the "Clear" and "Copy"
// buttons: tempo, bar, mode, pattern and length on top; below, the drum
// rows (on two lines) and the current row's cells, or the edited step's
// number, note, velocity, modulation and slide. The contents are built at
// each open and, being owned, go when the panel closes.
//
// GUI thread only.
#include "gui/visuals/group.h"

namespace kv {

class CPattSeq;

class ctl_step_seq : public CGroup {
public:
    // Builds nothing yet.
    ctl_step_seq(CPattSeq* sequencer, bool drum);
    ~ctl_step_seq() override;

    CDocOb* GetDocOb() override;
    // Builds the contents, places the panel at the sequencer's stored place
    // with its minimum size, and opens.
    void Open() override;
    // The group's layout, then the sequencer's rectangle for this view kind.
    void SetRect(const platform::Rect& rect) override;

    bool IsDrum() const { return m_drum; }

private:
    void BuildTop(CGroup& top);
    void BuildDrum(CGroup& rows);
    void BuildSteps(CGroup& steps);

    CPattSeq* m_sequencer;
    bool m_drum;
};

}  // namespace kv
