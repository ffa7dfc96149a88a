/*
 * Shows a picture for a 0..1 value through two bound properties that call back into the control.
 * User input goes to SetUserValue, which writes the position property; its callback reads the
 * value back and UpdateFrame redraws if the frame offset differs. A change of the filename
 * property drops the picture, loads the new one and tells the parent about the size. Opening needs
 * a picture, but painting does not: without one the placeholder appears.
 */
#include "gui/widgets/my_bmp_ctrl2.h"

#include <algorithm>
#include <array>

#include "document/containers/container.h"
#include "gui/skins/anim_bitmap.h"
#include "gui/skins/skin_info.h"
#include "gui/skins/skin_list.h"
#include "gui/widgets/bitmap_frames.h"
#include "gui/widgets/bmp_drag_point.h"
#include "platform/x11/virtual_key.h"

namespace kv {

namespace {

// PlaceholderPixels draws in columns 1 to 12 and rows 2 to 13 by literal bounds, so a change of
// either size must be matched there.
constexpr int kPlaceholderWidth = 14;
constexpr int kPlaceholderHeight = 16;

// A small framed picture sign: magenta corners are transparent (the key is
// the top-left pixel), a dark frame, a pale sky and a green hill.
std::array<uint32_t, kPlaceholderWidth * kPlaceholderHeight> PlaceholderPixels() {
    std::array<uint32_t, kPlaceholderWidth * kPlaceholderHeight> px{};
    for (int y = 0; y < kPlaceholderHeight; ++y) {
        for (int x = 0; x < kPlaceholderWidth; ++x) {
            uint32_t c = 0xFF00FF;  // transparent
            if (x >= 1 && x <= 12 && y >= 2 && y <= 13) {
                const bool border = x == 1 || x == 12 || y == 2 || y == 13;
                if (border) {
                    c = 0x404040;
                } else if (y >= 13 - (x < 7 ? x - 1 : 12 - x) / 2 - 2) {
                    // The hill rises one row for two columns towards the middle: it starts at row
                    // 11 for x = 2, at row 9 for x = 6 and 7, and at row 11 again for x = 11.
                    c = 0x30A030;
                } else {
                    c = 0xC8E0F8;
                }
            }
            px[static_cast<size_t>(y * kPlaceholderWidth + x)] = c;
        }
    }
    return px;
}

}  // namespace

const CAnimBitmap& CMyBmpCtrl2::Placeholder() {
    // Built on first use and then shared by the controls; the static pointer keeps the returned
    // reference valid.
    static const std::shared_ptr<CAnimBitmap> picture = [] {
        const auto px = PlaceholderPixels();
        return CAnimBitmap::FromPixels("placeholder", kPlaceholderWidth, kPlaceholderHeight, px.data(), true);
    }();
    return *picture;
}

// Both properties hold a pointer to this control. They are its members, so they do not outlive it.
CMyBmpCtrl2::CMyBmpCtrl2()
    : m_animation_position(this, &CMyBmpCtrl2::OnAnimationPositionChanged),
      m_filename(this, &CMyBmpCtrl2::OnFilenameChanged) {
    SetFlags(VOF_CENTRE_X | VOF_MENU_TO_PARENT | VOF_TOOLTIP | VOF_NO_AUTOSCROLL | VOF_PARENT_TOOLTIP, true);
}

CMyBmpCtrl2::~CMyBmpCtrl2() { Close(); }

bool CMyBmpCtrl2::GetControlProperty(int id, std::string& name, generic_control*& control) {
    switch (id) {
        case 0:
            name = "Animation Position";
            // The caller gets a pointer to a member: the control keeps ownership, and the pointer
            // is valid only as long as the control lives.
            control = &m_animation_position;
            return true;
        case 1:
            name = "Filename";
            control = &m_filename;
            return true;
        default:
            return false;
    }
}

SkinInfo* CMyBmpCtrl2::GetSkin() {
    SkinProvider* skins = GetSkinProvider();
    // An installed provider takes precedence, even when its search finds nothing; the library list
    // serves only when there is no provider.
    return skins != nullptr ? skins->FindSkin("global") : SkinList::Library().FindSkin("global");
}

void CMyBmpCtrl2::LoadImage() {
    // A picture already held is kept whatever the name says, so a change of name must reset it
    // first.
    if (m_picture != nullptr) return;
    const std::string name = m_filename.GetText();
    if (name.empty()) return;
    if (SkinInfo* skin = GetSkin()) m_picture = skin->GetImage(name, 0);
}

int32_t CMyBmpCtrl2::ComputeFrameOffset() const {
    if (m_picture == nullptr) return 0;
    return BmpFrameOffsetNormalised(*m_picture, m_value, m_frame_rate, m_frame_rate_offset);
}

void CMyBmpCtrl2::UpdateFrame() {
    const int32_t offset = ComputeFrameOffset();
    if (offset == m_frame_offset) return;
    // The offset is stored even while closed; just the redraw is left out.
    m_frame_offset = offset;
    if (!IsOpen()) return;
    if (GetParent() != nullptr) {
        GetParent()->RedrawChild(this);
    } else {
        Invalidate();
    }
}

// This does not redraw by itself: the frame follows when the property calls
// OnAnimationPositionChanged. While closed the value is merely stored, and Open replaces it with
// the property's.
void CMyBmpCtrl2::SetUserValue(float value) {
    if (value == m_value) return;
    m_value = value;
    if (IsOpen()) m_animation_position.SetValue(value);
}

void CMyBmpCtrl2::OnAnimationPositionChanged() {
    // Reads the property again instead of trusting m_value, so the bound value has the last word.
    m_value = m_animation_position.GetValue();
    UpdateFrame();
}

void CMyBmpCtrl2::OnFilenameChanged() {
    // Without this reset LoadImage would return early with the old picture.
    m_picture.reset();
    LoadImage();
    // GetMinSize follows the picture's frame, so the parent has to hear of the change.
    if (GetParent() != nullptr) GetParent()->OnChildSizeChanged(this);
}

void CMyBmpCtrl2::Open() {
    LoadImage();
    if (m_picture == nullptr) return;
    // Value and flags are set before the base class opens, and the offset is computed from them
    // afterwards.
    m_value = m_animation_position.GetValue();
    SetFlags(VOF_CHILDREN_ONLY, m_picture->m_kind == ANIM_BARGRAPH);
    CPaintObject::Open();
    m_frame_offset = ComputeFrameOffset();
}

platform::Size CMyBmpCtrl2::GetMinSize() {
    // The size may be asked for before Open, so the picture is fetched here as well.
    LoadImage();
    if (m_picture == nullptr) return {20, 20};
    return {m_picture->m_frame_width, m_picture->m_frame_height};
}

// Needs a picture, which Paint checks first. With sliders off, a slider picture paints nothing
// here.
void CMyBmpCtrl2::PaintPicture(platform::Canvas& dc) { PaintBmpFrame(dc, *m_picture, m_frame_offset, false); }

void CMyBmpCtrl2::Paint(platform::Canvas& dc) {
    CPaintObject::Paint(dc);
    if (m_picture == nullptr) {
        Placeholder().DrawPart(dc, 0, 0, kPlaceholderWidth, kPlaceholderHeight, 0, 0);
        return;
    }
    PaintPicture(dc);
}

// Latching toggles between 0 and 1, and any value but 0 counts as on; otherwise the value goes to
// 1 until release.
void CMyBmpCtrl2::Press() { SetUserValue(m_latching && m_value != 0.0f ? 0.0f : 1.0f); }

void CMyBmpCtrl2::DoLButtonDown(unsigned flags, int x, int y) {
    if (m_picture == nullptr || TestFlags(VOF_NO_MOUSE)) return;
    // The capture marks this control as the one being dragged, which DoMouseMove checks.
    SetCapture();
    switch (m_picture->m_response) {
        case MR_CLICK:
            Press();
            break;
        case MR_STEP: {
            float next = 0.0f;
            if (BmpStepNormalised(*m_picture, m_value, next)) SetUserValue(next);
            break;
        }
        default:
            BmpDragPoint() = platform::Point{x, y};
            // A vote left from an earlier drag would favour its mode at the start of this one.
            m_vote = 0.0f;
            break;
    }
    CPaintObject::DoLButtonDown(flags, x, y);
}

void CMyBmpCtrl2::DoMouseMove(unsigned flags, int x, int y) {
    if (m_picture == nullptr || GetCaptureVisual() != this) {
        CPaintObject::DoMouseMove(flags, x, y);
        return;
    }
    platform::Point& drag = BmpDragPoint();
    const int dx = x - drag.x;
    const int dy = y - drag.y;
    const bool ctrl = (flags & platform::MK_CONTROL) != 0;
    const int response = m_picture->m_response;
    float next = m_value;
    bool change = false;
    if (response == MR_VERTICAL || response == MR_HORIZONTAL) {
        // 200 pixels cover the whole range, or 1000 with Ctrl.
        const float step = ctrl ? 0.001f : 0.005f;
        next = response == MR_VERTICAL ? m_value - step * static_cast<float>(dy)
                                       : m_value + step * static_cast<float>(dx);
        change = true;
    } else if (response == MR_ROTARY) {
        RotaryStep r;
        // These weights make the mode slower to change than 0.75/0.25: from a vote of 0.5 it takes
        // four vertical motions to go below 0, instead of two.
        if (BmpRotaryStep(m_rect.Width(), m_rect.Height(), drag.x, drag.y, x, y, m_vote, 0.9f, 0.1f, r)) {
            // The step amounts are on a percent scale, so 0.01 brings them to 0..1: a turn of 31.4
            // adds 0.314. Ctrl slows circular and vertical motion alike.
            const float scale = ctrl ? 0.001f : 0.01f;
            next = r.circular ? m_value + r.amount * scale : m_value - r.amount * scale;
            change = true;
        }
    }
    // The next motion is measured from here, so the value moves by increments and overshoot past a
    // limit is dropped.
    drag = platform::Point{x, y};
    if (change) SetUserValue(std::clamp(next, 0.0f, 1.0f));
}

void CMyBmpCtrl2::DoLButtonUp(unsigned flags, int x, int y) {
    ReleaseMouse();
    // Returns a momentary control to 0; latching ones wait for the next press.
    if (m_picture != nullptr && m_picture->m_response == MR_CLICK && !m_latching) SetUserValue(0.0f);
    CPaintObject::DoLButtonUp(flags, x, y);
}

void CMyBmpCtrl2::DoKeyDown(int key, int repeat, unsigned flags) {
    CPaintObject::DoKeyDown(key, repeat, flags);
    if (m_picture == nullptr || !IsOpen()) return;
    const int response = m_picture->m_response;
    if (response == MR_VERTICAL || response == MR_HORIZONTAL || response == MR_ROTARY) {
        float step = 0.0f;
        // One key press moves a hundredth of the range, and the clamp below holds the value at its
        // ends.
        if (key == platform::VK_UP || key == platform::VK_RIGHT) step = 0.01f;
        if (key == platform::VK_DOWN || key == platform::VK_LEFT) step = -0.01f;
        if (step != 0.0f) SetUserValue(std::clamp(m_value + step, 0.0f, 1.0f));
    } else if (response == MR_CLICK && key == platform::VK_SPACE) {
        Press();
    }
}

void CMyBmpCtrl2::DoKeyUp(int key, int repeat, unsigned flags) {
    CPaintObject::DoKeyUp(key, repeat, flags);
    if (m_picture == nullptr || !IsOpen()) return;
    // Only the space bar starts a press from the keyboard, so only its release ends one.
    if (m_picture->m_response == MR_CLICK && !m_latching && key == platform::VK_SPACE) SetUserValue(0.0f);
}

}  // namespace kv
