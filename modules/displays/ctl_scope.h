#pragma once
// The "Scope" panel control: a two-trace oscilloscope that draws itself. It
// owns the traces its unit ug_scope fills (two of 104 floats, A then B, in
// signal units) and draws axes, a volt scale and the traces whenever the
// unit reports a new snapshot (the refresh repaints, NC_REDRAW).
//
// Which traces show is fixed when the unit is made: a trace shows when its
// input has a live wire at that moment.
//
// GUI thread, as CControl; the traces and the input-state-error flag are
// written by the unit on the audio thread (relaxed atomics; the unit
// writes no new snapshot while one waits to be drawn).
#include <atomic>
#include <memory>

#include "modules/controls/ctl_self_drawing.h"
#include "modules/displays/display_backdrop.h"
#include "modules/displays/ug_scope.h"

namespace kv {

namespace platform {
class Font;
}

class Ctl_Scope : public Ctl_SelfDrawing {
public:
    // "Ctl_Scope", schema 1; the archive creates it without a type.
    static const RuntimeClass s_class;
    static constexpr int kTraceLength = ug_scope::kTraceStride;
    // Samples drawn of each snapshot.
    static constexpr int kDrawnSamples = 100;
    // Pixels per signal unit: the height x 20/43, so full scale (1.0 =
    // 10 V) reaches 93 per cent of the half height.
    static constexpr double kScale = 0.4651162790697674;
    // The pens: trace A bright green, axes dark green, trace B yellow.
    static constexpr platform::COLORREF kTraceAColour = 0x00FF00;
    static constexpr platform::COLORREF kAxesColour = 0x006400;
    static constexpr platform::COLORREF kTraceBColour = 0x00FAFA;

    // Datatype DT_ENUM (its value means nothing); panel rectangle
    // (0, 0, 100, 100), structure rectangle (0, 0, 100, 120); the traces
    // are zero.
    explicit Ctl_Scope(Module_Info* type = nullptr);
    ~Ctl_Scope() override;
    static CDocOb* CreateForModuleType(Module_Info* type);

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // The module's frame (CUG), resizable.
    CVisualOb* CreateFrame(int kind) override;
    // CControl's creation; a unit then writes into this control's traces,
    // and each trace shows when its input has a live wire.
    ug_base* CreateUnitGenerator() override;
    // Axes, ticks every volt (every 4 V below 50 pixels of height), the
    // labels -10, -5, 0, 5, 10 in the skin's "tty" font above 30 pixels,
    // "IN STATE ERR!" when the unit saw a static input cross zero, then the
    // shown traces (100 of each snapshot's samples across the width).
    void Draw(OwnerDrawnWindow& window, platform::Canvas& dc) override;
    // The smallest size; the frame is resizable.
    platform::Size GetSize() override { return {10, 10}; }

    // Trace A is [0, 104), trace B [104, 208).
    float GetTraceSample(int trace, int index) const {
        return m_traces[trace * kTraceLength + index].load(std::memory_order_relaxed);
    }
    void SetTraceSample(int trace, int index, float value) {
        m_traces[trace * kTraceLength + index].store(value, std::memory_order_relaxed);
    }
    void ShowTraces(bool a, bool b) {
        m_show_a = a;
        m_show_b = b;
    }
    bool ShowsTraceA() const { return m_show_a; }
    bool ShowsTraceB() const { return m_show_b; }
    bool HasInputStateError() const { return m_input_state_error.load(std::memory_order_relaxed); }
    void SetInputStateError(bool on) { m_input_state_error.store(on, std::memory_order_relaxed); }

private:
    // Axes, ticks, labels and the error text, at the key's size and font.
    void DrawStillParts(platform::Canvas& dc, const DisplayBackdrop::Key& key, bool input_state_error);

    std::atomic<bool> m_input_state_error{false};
    bool m_show_a = false;
    bool m_show_b = false;
    std::atomic<float> m_traces[2 * kTraceLength] = {};
    // The "tty" font of the labels, made again when the skin's face or size
    // changes (making one looks the face up in the font configuration).
    std::unique_ptr<platform::Font> m_font;
    // The still parts as last drawn, copied under each repaint's traces.
    DisplayBackdrop m_backdrop;
};

}  // namespace kv
