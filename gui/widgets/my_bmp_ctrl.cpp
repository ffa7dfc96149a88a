/*
 * Runs a loop between user input, the mapper and the picture. Mouse and key handlers work out a
 * position in percent and hand it to SetPosition, which passes it to the mapper as 0..1, or
 * updates the frame itself when there is no mapper. Values coming back enter through SetValue, and
 * UpdateFrame redraws when the frame offset differs. Open must have found a picture before input
 * has an effect, and a drag relies on the point and vote stored at button down.
 */
#include "gui/widgets/my_bmp_ctrl.h"

#include <algorithm>

#include "gui/skins/anim_bitmap.h"
#include "gui/skins/skin_info.h"
#include "gui/widgets/bitmap_frames.h"
#include "gui/widgets/bmp_drag_point.h"
#include "platform/x11/virtual_key.h"

namespace kv {

CMyBmpCtrl::CMyBmpCtrl(std::string picture_name, control_mapper_bmc* mapper)
    : m_picture_name(std::move(picture_name)), m_mapper(mapper) {
    SetFlags(VOF_CENTRE_X | VOF_MENU_TO_PARENT | VOF_TOOLTIP | VOF_NO_AUTOSCROLL | VOF_PARENT_TOOLTIP, true);
    if (m_mapper != nullptr) m_mapper->SetWidget(this);
}

CMyBmpCtrl::~CMyBmpCtrl() {
    // Closing comes first, while the mapper is still usable. The mapper then drops its pointer to
    // this control before it is deleted.
    Close();
    if (m_mapper != nullptr) m_mapper->SetWidget(nullptr);
    delete m_mapper;
}

// A failed fetch leaves m_picture null, so the next call tries again; a picture once found is
// kept.
bool CMyBmpCtrl::FetchPicture() {
    if (m_picture != nullptr) return true;
    if (m_picture_name.empty()) return false;
    SkinInfo* skin = GetSkin();
    if (skin == nullptr) return false;
    m_picture = skin->GetImage(m_picture_name, 0);
    return m_picture != nullptr;
}

int32_t CMyBmpCtrl::ComputeFrameOffset() {
    if (m_picture == nullptr) return 0;
    // The value is read from the mapper itself, not from m_position; without a mapper the position
    // scaled to 0..1 stands in.
    const float mapper_value = m_mapper != nullptr ? m_mapper->GetWidgetValue() : m_position * 0.01f;
    return BmpFrameOffsetPercent(*m_picture, m_position, mapper_value, m_frame_rate, m_frame_rate_offset);
}

void CMyBmpCtrl::UpdateFrame() {
    const int32_t offset = ComputeFrameOffset();
    // Neighbouring positions often share a frame, and those cost no redraw.
    if (offset == m_frame_offset) return;
    m_frame_offset = offset;
    if (TestFlags(VOF_REDRAW_NOW) && GetParent() != nullptr) {
        GetParent()->RedrawChild(this);
    } else {
        Invalidate();
    }
}

void CMyBmpCtrl::SetValue(float normalised) {
    // Stored even while closed, so that a control without a mapper opens at this position.
    m_position = normalised * 100.0f;
    if (IsOpen()) UpdateFrame();
}

void CMyBmpCtrl::SetPosition(float percent) {
    // Ends repeats of the same position before they reach the mapper.
    if (percent == m_position) return;
    m_position = percent;
    if (!IsOpen()) return;
    const bool was_now = TestFlags(VOF_REDRAW_NOW);
    // The flag must be up before the mapper is called, since its answer through SetValue may reach
    // UpdateFrame within that call. It is lowered afterwards only if it was not already set.
    SetFlags(VOF_REDRAW_NOW, true);
    if (m_mapper != nullptr) {
        m_mapper->OnWidgetValue(percent * 0.01f);
    } else {
        UpdateFrame();
    }
    if (!was_now) SetFlags(VOF_REDRAW_NOW, false);
}

// The chosen item goes through the view to this control once; its
// OnCommand passes it to the mapper.
void CMyBmpCtrl::ShowChoiceMenu(generic_parameter& parameter) { TrackMenuBelow(BuildChoiceMenu(parameter)); }

void CMyBmpCtrl::ShowCommandMenu(const platform::Menu& menu) { TrackMenuBelow(menu); }

std::string CMyBmpCtrl::GetTooltipText() { return m_mapper != nullptr ? m_mapper->GetHint() : std::string(); }

void CMyBmpCtrl::OnCommand(int id, int /*x*/, int /*y*/) {
    if (m_mapper != nullptr) m_mapper->OnCommand(GetViewType(), id);
}

void CMyBmpCtrl::Open() {
    if (!FetchPicture()) return;
    // The bound value replaces any position set while closed.
    if (m_mapper != nullptr) m_position = m_mapper->GetWidgetValue() * 100.0f;
    SetFlags(VOF_CHILDREN_ONLY, m_picture->m_kind == ANIM_BARGRAPH);
    CPaintObject::Open();
    // Set directly rather than through UpdateFrame, which would ask for a redraw of its own.
    m_frame_offset = ComputeFrameOffset();
}

platform::Size CMyBmpCtrl::GetMinSize() {
    if (!FetchPicture()) return {20, 20};
    return {m_picture->m_frame_width, m_picture->m_frame_height};
}

void CMyBmpCtrl::Paint(platform::Canvas& dc) {
    CPaintObject::Paint(dc);
    if (!IsOpen() || m_picture == nullptr) return;
    PaintBmpFrame(dc, *m_picture, m_frame_offset, true);
}

void CMyBmpCtrl::Press() {
    // A latching control toggles: any position but 0 goes to 0, and 0 goes to 100. Otherwise this
    // goes to 100 and the release handlers bring it back.
    if (m_latching && m_position != 0.0f) {
        SetPosition(0.0f);
    } else {
        SetPosition(100.0f);
    }
}

void CMyBmpCtrl::DoLButtonDown(unsigned flags, int x, int y) {
    if (m_picture == nullptr || !IsOpen() || TestFlags(VOF_NO_MOUSE)) return;
    // DoMouseMove treats motion as a drag only while this control holds the capture.
    SetCapture();
    switch (m_picture->m_response) {
        case MR_CLICK:
            Press();
            break;
        case MR_STEP: {
            float next = 0.0f;
            if (BmpStepPercent(*m_picture, m_position, next)) SetPosition(next);
            break;
        }
        default:
            // Starts a drag: motion is measured from this point, and the rotary vote begins
            // undecided.
            BmpDragPoint() = platform::Point{x, y};
            m_vote = 0.0f;
            break;
    }
    CPaintObject::DoLButtonDown(flags, x, y);
}

void CMyBmpCtrl::DoMouseMove(unsigned flags, int x, int y) {
    if (m_picture == nullptr || GetCaptureVisual() != this) {
        CPaintObject::DoMouseMove(flags, x, y);
        return;
    }
    platform::Point& drag = BmpDragPoint();
    const int dx = x - drag.x;
    const int dy = y - drag.y;
    const bool ctrl = (flags & platform::MK_CONTROL) != 0;
    const int response = m_picture->m_response;
    float next = m_position;
    bool change = false;
    if (response == MR_VERTICAL || response == MR_HORIZONTAL) {
        // Half a percent a pixel, so 200 pixels cover the range; Ctrl makes it 1000. Moving up 30
        // pixels gives dy = -30 and adds 15.
        const float step = ctrl ? 0.1f : 0.5f;
        next = response == MR_VERTICAL ? m_position - step * static_cast<float>(dy)
                                       : m_position + step * static_cast<float>(dx);
        change = true;
    } else if (response == MR_ROTARY) {
        RotaryStep r;
        if (BmpRotaryStep(m_rect.Width(), m_rect.Height(), drag.x, drag.y, x, y, m_vote, 0.75f, 0.25f, r)) {
            // The turn is already in percent and is added as it is; Ctrl slows only the vertical
            // motion, which is subtracted because y grows downwards.
            next = r.circular ? m_position + r.amount : m_position - (ctrl ? 0.1f : 1.0f) * r.amount;
            change = true;
        }
    }
    // Moves the reference point on even at a limit. Motion past 0 or 100 is not saved up, so
    // turning back takes effect at once.
    drag = platform::Point{x, y};
    if (change) SetPosition(std::clamp(next, 0.0f, 100.0f));
}

void CMyBmpCtrl::DoLButtonUp(unsigned flags, int x, int y) {
    ReleaseMouse();
    // A momentary control springs back on release; a latching one keeps what Press chose.
    if (m_picture != nullptr && m_picture->m_response == MR_CLICK && !m_latching) SetPosition(0.0f);
    CPaintObject::DoLButtonUp(flags, x, y);
}

void CMyBmpCtrl::DoKeyDown(int key, int repeat, unsigned flags) {
    CPaintObject::DoKeyDown(key, repeat, flags);
    if (m_picture == nullptr || !IsOpen()) return;
    const int response = m_picture->m_response;
    if (response == MR_VERTICAL || response == MR_HORIZONTAL || response == MR_ROTARY) {
        // Arrow keys move by one percent; other keys leave the step at 0 and change nothing.
        float step = 0.0f;
        if (key == platform::VK_UP || key == platform::VK_RIGHT) step = 1.0f;
        if (key == platform::VK_DOWN || key == platform::VK_LEFT) step = -1.0f;
        if (step != 0.0f) SetPosition(std::clamp(m_position + step, 0.0f, 100.0f));
    } else if (response == MR_CLICK && key == platform::VK_SPACE) {
        Press();
    }
}

void CMyBmpCtrl::DoKeyUp(int key, int repeat, unsigned flags) {
    CPaintObject::DoKeyUp(key, repeat, flags);
    if (m_picture == nullptr || !IsOpen()) return;
    // Releasing the space bar ends a momentary press, as the mouse button does.
    if (m_picture->m_response == MR_CLICK && !m_latching && key == platform::VK_SPACE) SetPosition(0.0f);
}

}  // namespace kv
