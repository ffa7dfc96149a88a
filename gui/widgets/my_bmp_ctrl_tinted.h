#pragma once
// The "Bitmap (Tinted)" control: a "Bitmap" whose picture is a grey-level
// coverage mask painted in one colour, chosen by three more properties:
// "Hue", "Saturation" and "Brightness" (0..1 each).
//
// GUI thread only.
#include "gui/widgets/my_bmp_ctrl2.h"

namespace kv {

class CMyBmpCtrlTinted : public CMyBmpCtrl2 {
public:
    CMyBmpCtrlTinted();
    ~CMyBmpCtrlTinted() override;

    // 0 and 1 as "Bitmap"; 2 "Hue", 3 "Saturation", 4 "Brightness".
    bool GetControlProperty(int id, std::string& name, generic_control*& control) override;
    // The picture as tint coverage (load mode 2), then the colour.
    void LoadImage() override;
    // Only while open: knobs and bar graphs in the colour.
    void Paint(platform::Canvas& dc) override;

    platform::COLORREF GetColour() const { return m_colour; }

private:
    void OnTintChanged();
    void ComputeColour();

    platform::COLORREF m_colour = 0;
    control_addin<CMyBmpCtrlTinted, control_float_normalised> m_hue;
    control_addin<CMyBmpCtrlTinted, control_float_normalised> m_saturation;
    control_addin<CMyBmpCtrlTinted, control_float_normalised> m_brightness;
};

}  // namespace kv
