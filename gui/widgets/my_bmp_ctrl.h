#pragma once
// The skinned control of the built-in panel widgets (knobs, switches,
// program arrows, list buttons): it shows a film strip of the container's
// skin for a position of 0..100 and turns the mouse and keys into a new
// position, which its mapper (owned) passes to the bound value. The mapper
// answers through SetValue.
//
// GUI thread only.
#include <memory>
#include <string>

#include "gui/visuals/paint_object.h"
#include "parameters/control_mapper_bmc.h"

namespace kv {

class CAnimBitmap;

class CMyBmpCtrl : public CPaintObject, public bmc_widget {
public:
    // Takes the mapper (may be null) and becomes its widget.
    CMyBmpCtrl(std::string picture_name, control_mapper_bmc* mapper);
    ~CMyBmpCtrl() override;

    // bmc_widget: the bound value changed (0..1).
    void SetValue(float normalised) override;
    void ShowChoiceMenu(generic_parameter& parameter) override;
    void ShowCommandMenu(const platform::Menu& menu) override;

    // The user's change, in percent.
    void SetPosition(float percent);
    float GetPosition() const { return m_position; }
    int32_t GetFrameOffset() const { return m_frame_offset; }
    void SetLatching(bool latching) { m_latching = latching; }
    bool IsLatching() const { return m_latching; }
    void SetFrameRate(float rate, float offset) {
        m_frame_rate = rate;
        m_frame_rate_offset = offset;
    }
    control_mapper_bmc* GetMapper() const { return m_mapper; }
    const std::string& GetPictureName() const { return m_picture_name; }
    const std::shared_ptr<CAnimBitmap>& GetPicture() const { return m_picture; }

    std::string GetTooltipText() override;
    void OnCommand(int id, int x, int y) override;
    // Without a picture the control stays closed.
    void Open() override;
    // The frame size; 20 x 20 without a picture.
    platform::Size GetMinSize() override;
    void DoKeyDown(int key, int repeat, unsigned flags) override;
    void DoKeyUp(int key, int repeat, unsigned flags) override;
    void Paint(platform::Canvas& dc) override;
    void DoLButtonDown(unsigned flags, int x, int y) override;
    void DoLButtonUp(unsigned flags, int x, int y) override;
    void DoMouseMove(unsigned flags, int x, int y) override;

private:
    bool FetchPicture();
    int32_t ComputeFrameOffset();
    // Stores a new frame offset and redraws (at once under VOF_REDRAW_NOW).
    void UpdateFrame();
    void Press();
    // A menu closed without a choice: this control is no longer its target.

    std::shared_ptr<CAnimBitmap> m_picture;
    int32_t m_frame_offset = 0;
    float m_vote = 0.0f;
    bool m_latching = false;
    std::string m_picture_name;
    float m_position = 0.0f;
    control_mapper_bmc* m_mapper = nullptr;
    float m_frame_rate_offset = 0.0f;
    float m_frame_rate = 0.0f;
};

}  // namespace kv
