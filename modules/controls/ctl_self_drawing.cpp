/*
 * Gives a control an owner-drawn window and repaints it through NC_REDRAW.
 */
#include "modules/controls/ctl_self_drawing.h"

#include "base/notifier.h"

namespace kv {

const RuntimeClass Ctl_SelfDrawing::s_class{"Ctl_SelfDrawing", 1, false, &CreateSerializable<Ctl_SelfDrawing>,
                                            &CControl::s_class};

void Ctl_SelfDrawing::Serialize(Archive& ar) {
    CControl::Serialize(ar);
    if (ar.IsLoading()) {
        const int version = ar.GetFileVersion();
        // These eight bytes must be consumed, or whatever is read next from the archive would
        // start at the wrong place.
        if (version > 45 && version < 53) {
            ar.ReadInt32();
            ar.ReadInt32();
        }
    }
}

void Ctl_SelfDrawing::BuildVisual(CVisualOb* frame) {
    CUG::BuildVisual(frame);
    MakeOwnerDrawnWnd(frame);
}

// Names CUG directly so that CControl's own handling is bypassed.
void Ctl_SelfDrawing::RemoveSparePlug(CPlug2* plug) { CUG::RemoveSparePlug(plug); }

void Ctl_SelfDrawing::Redraw() { CDocOb::Notify(NC_REDRAW, 0); }

}  // namespace kv
