#pragma once
// The "Bitmap" control of free panel controls: a film strip of the skin
// "global" showing a 0..1 value. Two properties bind it: "Animation
// Position" (the value) and "Filename" (the picture's name).
//
// GUI thread only.
#include <memory>
#include <string>

#include "gui/visuals/paint_object.h"
#include "gui/widgets/control_addin.h"
#include "parameters/control_float_normalised.h"
#include "parameters/control_text.h"
#include "parameters/has_control_properties.h"

namespace kv {

class CAnimBitmap;

class CMyBmpCtrl2 : public CPaintObject, public has_control_properties {
public:
    CMyBmpCtrl2();
    ~CMyBmpCtrl2() override;

    // 0 "Animation Position", 1 "Filename".
    bool GetControlProperty(int id, std::string& name, generic_control*& control) override;

    // The user's change (0..1): through "Animation Position" while open.
    void SetUserValue(float value);
    float GetValue() const { return m_value; }
    int32_t GetFrameOffset() const { return m_frame_offset; }
    void SetLatching(bool latching) { m_latching = latching; }
    void SetFrameRate(float rate, float offset) {
        m_frame_rate = rate;
        m_frame_rate_offset = offset;
    }
    const std::shared_ptr<CAnimBitmap>& GetPicture() const { return m_picture; }

    std::string GetTooltipText() override { return {}; }
    // The skin "global" of the installed skin provider (the library's list).
    SkinInfo* GetSkin() override;
    void OnCommand(int /*id*/, int /*x*/, int /*y*/) override {}
    void Open() override;
    platform::Size GetMinSize() override;
    void DoKeyDown(int key, int repeat, unsigned flags) override;
    void DoKeyUp(int key, int repeat, unsigned flags) override;
    // Also while closed: without a picture the placeholder.
    void Paint(platform::Canvas& dc) override;
    void DoLButtonDown(unsigned flags, int x, int y) override;
    void DoLButtonUp(unsigned flags, int x, int y) override;
    void DoMouseMove(unsigned flags, int x, int y) override;

    // Fetches the picture named by "Filename" when there is none.
    virtual void LoadImage();

    // The 14 x 16 picture shown without a picture of its own.
    static const CAnimBitmap& Placeholder();

protected:
    void OnAnimationPositionChanged();
    void OnFilenameChanged();
    // Computes the frame offset; when it changed, stores it and redraws at
    // once through the parent.
    void UpdateFrame();
    virtual void PaintPicture(platform::Canvas& dc);
    int32_t ComputeFrameOffset() const;

    control_addin<CMyBmpCtrl2, control_float_normalised> m_animation_position;
    control_addin<CMyBmpCtrl2, control_text> m_filename;
    std::shared_ptr<CAnimBitmap> m_picture;
    int32_t m_frame_offset = 0;

private:
    void Press();

    float m_vote = 0.0f;
    bool m_latching = false;
    float m_value = 0.0f;
    float m_frame_rate_offset = 0.0f;
    float m_frame_rate = 0.0f;
};

}  // namespace kv
