#pragma once
// The document object of "Freq Analyser": owns the two display arrays its
// unit (ug_freq_anal) fills on the audio thread and draws them as a
// spectrum over a decibel grid (75 dB over the height, +5 dB at the top)
// on a linear or logarithmic frequency axis, as the module's "Frequency
// Scale" plug says ("0" linear, anything else log).
//
// GUI thread. The arrays are written by the unit without a lock; a repaint
// may show a mix of two analyses, and any value (huge, infinite, not a
// number) draws inside rows 0..1000.
#include <array>
#include <atomic>
#include <memory>
#include <string>

#include "modules/controls/ctl_self_drawing.h"
#include "modules/displays/display_backdrop.h"

namespace kv {

namespace platform {
class Font;
}

class Ctl_FreqAn : public Ctl_SelfDrawing {
public:
    // "Ctl_FreqAn", schema 1; the archive creates it without a type.
    static const RuntimeClass s_class;

    static constexpr int kLinearSize = 1024;  // the unit writes the first 512
    static constexpr int kLinearBins = 512;
    static constexpr int kBands = 528;
    static constexpr float kInitialDb = -100.0f;

    // Datatype DT_ENUM (its value is not used); both arrays at -100 dB.
    explicit Ctl_FreqAn(Module_Info* type = nullptr);
    ~Ctl_FreqAn() override;
    // The module-type table's document creator for "Freq Analyser"; null
    // when allocation fails.
    static CDocOb* CreateForModuleType(Module_Info* type);

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }

    // The module's frame (CUG), resizable: the display may take any size
    // in edit mode.
    CVisualOb* CreateFrame(int kind) override;
    // Sound start: the control's unit, given both display arrays.
    ug_base* CreateUnitGenerator() override;

    platform::Size GetSize() override { return {128, 50}; }
    void Draw(OwnerDrawnWindow& window, platform::Canvas& dc) override;

    // A frequency as the axis labels show it: "1k", "1.5k", "999".
    static std::string FormatFrequency(double hz);
    // The row of a value in decibels at a height: 75 dB over the height,
    // rounded, clamped to 0..1000; not a number draws at 1000.
    static int RowOf(float db, int height);

    std::array<std::atomic<float>, kLinearSize>& Linear() { return m_linear; }
    std::array<std::atomic<float>, kBands>& Log() { return m_log; }

private:
    bool IsLinearScale();
    int SampleRateHz();
    // The decibel rows, the frequency ticks and their labels.
    void DrawGrid(platform::Canvas& dc, const DisplayBackdrop::Key& key, bool linear);
    void DrawFrequencyTicks(platform::Canvas& dc, int w, int h, bool linear);

    std::array<std::atomic<float>, kLinearSize> m_linear;
    std::array<std::atomic<float>, kBands> m_log;
    // The "tty" font, made again when the skin's face or size changes.
    std::unique_ptr<platform::Font> m_font;
    // The grid as last drawn, copied under each repaint's curve.
    DisplayBackdrop m_backdrop;
};

}  // namespace kv
