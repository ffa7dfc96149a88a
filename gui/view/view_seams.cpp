#include "gui/view/view_seams.h"

#include "document/containers/container.h"
#include "document/modules/cug.h"
#include "gui/view/my_view.h"
#include "gui/view/scroll_decorator.h"
#include "gui/visuals/paint_object.h"

namespace kv {

namespace {

// A module's place in a view until module frames are drawn: hit as a
// whole, drawing nothing, following its module's rect.
class PlainModuleFrame : public CPaintObject {
public:
    PlainModuleFrame(CUG& module, int kind) : m_module(module) {
        m_rect = ToCanvasRect(module.GetRect(kind));
        if (kind == VIEW_STRUCTURE) SetFlags(VOF_FILL_BACKGROUND, true);
    }
    ~PlainModuleFrame() override { Close(); }
    CDocOb* GetDocOb() override { return &m_module; }
    void Open() override {
        m_module.AddNotifiable(this);
        CPaintObject::Open();
    }
    void Paint(platform::Canvas&) override {}

private:
    CUG& m_module;
};

}  // namespace

void ViewContainerGui::BuildContainerView(CVisualOb* target, CContainer& container, int view_kind,
                                          const std::vector<CVisualOb*>& frames, bool has_patch_select) {
    if (target == nullptr) return;
    auto* view = new CMyView;
    view->SetContainer(&container);
    for (CVisualOb* frame : frames) view->AddOwnedChild(frame, false);
    CVisualOb* content = view;
    if (view_kind == VIEW_PANEL && has_patch_select) content = BuildProgramSelectorBar(container, content);
    if (target->TestFlags(VOF_NO_SCROLL_FRAME)) {
        target->AddOwnedChild(content, false);
        return;
    }
    auto* frame = new ScrollDecorator;
    frame->SetMode(0);
    const Point scroll = container.GetScrollPosition(view_kind);
    frame->SetScrollPos(scroll.x, scroll.y);
    frame->SetChild(content);
    target->AddOwnedChild(frame, false);
}

CVisualOb* ViewContainerGui::BuildProgramSelectorBar(CContainer& container, CVisualOb* content) {
    return container.CreatePatchSelector(content);
}

CVisualOb* ViewModuleGui::CreateModuleFrame(CUG& module, int view_kind) { return new PlainModuleFrame(module, view_kind); }

int ViewModuleGui::GetViewKind(CVisualOb* visual) { return visual != nullptr ? visual->GetViewType() : 0; }

void ViewModuleGui::AddModuleTitle(CVisualOb*, CUG&, const ModuleTitle&) {}

CVisualOb* ViewModuleGui::CreatePlugVisual(CPlug2&) { return nullptr; }

CVisualOb* ViewModuleGui::CreateWireVisual(CLine2&) { return nullptr; }

void ViewModuleGui::AddOwnedChild(CVisualOb* parent, CVisualOb* child) {
    if (parent != nullptr && child != nullptr) parent->AddOwnedChild(child, false);
}

void InstallViewSeams() {
    static ViewContainerGui container_gui;
    static ViewModuleGui module_gui;
    SetContainerGui(&container_gui);
    SetModuleGui(&module_gui);
}

}  // namespace kv
