#pragma once
// Helpers of the panel-object tests. Default widgets: while installed,
// every parameter's default widget is a 20 x 16 probe that remembers its
// parameter, so a panel's grid can be checked whatever widgets the panel
// GUI makes. And a visual's children as its iterator walks them.
#include <memory>
#include <string>
#include <vector>

#include "gui/free_controls/default_visual_factory.h"
#include "gui/visuals/paint_object.h"
#include "parameters/generic_parameter.h"

namespace kv::test {

inline std::vector<CVisualOb*> ChildrenOf(CVisualOb* v) {
    std::vector<CVisualOb*> out;
    std::unique_ptr<it_visual_ob> it(v->CreateChildIterator());
    for (it->First(); !it->IsDone(); it->Next()) out.push_back(it->CurrentItem());
    return out;
}

class ProbeWidget : public CPaintObject {
public:
    explicit ProbeWidget(generic_parameter& parameter) : m_parameter(parameter), m_name(parameter.GetName()) {
        m_rect = platform::Rect{0, 0, 20, 16};
    }
    ~ProbeWidget() override { Close(); }
    platform::Size GetMinSize() override { return {20, 16}; }
    generic_parameter& m_parameter;
    std::string m_name;
};

inline CVisualOb* MakeProbeWidget(generic_parameter& parameter) { return new ProbeWidget(parameter); }

class ProbeWidgets {
public:
    ProbeWidgets() { SetDefaultVisualFactory(&MakeProbeWidget); }
    // The panel GUI's own factory again.
    ~ProbeWidgets() { SetDefaultVisualFactory(&CreateDefaultParameterVisual); }
};

}  // namespace kv::test
