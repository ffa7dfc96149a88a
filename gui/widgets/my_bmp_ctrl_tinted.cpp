/*
 * Paints a bitmap control's picture in one colour worked out from three normalised controls. A
 * change to one of them calls OnTintChanged, which recomputes the colour and then asks for a new
 * frame. LoadImage computes the colour as well, so a fresh picture has its tint before a control
 * moves. Paint only reads the stored colour.
 */
#include "gui/widgets/my_bmp_ctrl_tinted.h"

#include "gui/skins/anim_bitmap.h"
#include "gui/skins/skin_info.h"
#include "gui/widgets/bitmap_frames.h"

namespace kv {

CMyBmpCtrlTinted::CMyBmpCtrlTinted()
    : m_hue(this, &CMyBmpCtrlTinted::OnTintChanged),
      m_saturation(this, &CMyBmpCtrlTinted::OnTintChanged),
      m_brightness(this, &CMyBmpCtrlTinted::OnTintChanged) {
    SetFlags(VOF_REDRAW_NOW, true);
}

CMyBmpCtrlTinted::~CMyBmpCtrlTinted() { Close(); }

bool CMyBmpCtrlTinted::GetControlProperty(int id, std::string& name, generic_control*& control) {
    switch (id) {
        case 2:
            name = "Hue";
            control = &m_hue;
            return true;
        case 3:
            name = "Saturation";
            control = &m_saturation;
            return true;
        case 4:
            name = "Brightness";
            control = &m_brightness;
            return true;
        default:
            return CMyBmpCtrl2::GetControlProperty(id, name, control);
    }
}

void CMyBmpCtrlTinted::ComputeColour() {
    m_colour = BmpTintColour(m_hue.GetValue(), m_saturation.GetValue(), m_brightness.GetValue());
}

void CMyBmpCtrlTinted::LoadImage() {
    // A picture already held is kept, and its colour is not recomputed. Without a skin the picture
    // stays null, but the colour is still computed.
    if (m_picture != nullptr) return;
    const std::string name = m_filename.GetText();
    if (name.empty()) return;
    if (SkinInfo* skin = GetSkin()) m_picture = skin->GetImage(name, 2);
    ComputeColour();
}

void CMyBmpCtrlTinted::OnTintChanged() {
    ComputeColour();
    // No computation gives this offset: the frame is always redrawn.
    m_frame_offset = -9999999;
    UpdateFrame();
}

void CMyBmpCtrlTinted::Paint(platform::Canvas& dc) {
    // Goes straight to CPaintObject instead of through CMyBmpCtrl2, because the frame is drawn
    // below with the tint.
    CPaintObject::Paint(dc);
    if (!IsOpen() || m_picture == nullptr) return;
    if (m_picture->m_kind != ANIM_KNOB && m_picture->m_kind != ANIM_BARGRAPH) return;
    PaintBmpFrame(dc, *m_picture, m_frame_offset, false, true, m_colour);
}

}  // namespace kv
