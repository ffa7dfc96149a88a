#include "modules/displays/ctl_scope.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "document/model/document_seam.h"
#include "document/modules/plug2.h"
#include "platform/canvas/canvas.h"
#include "platform/canvas/font.h"

namespace kv {

namespace {

// The panel GUI's flag of a frame the user may resize.
constexpr uint32_t kVisualResizable = 0x20;

// A pixel coordinate from a computed position, truncated towards zero. A
// sample that is not a number draws on the axis; huge ones stay far outside
// the window instead of overflowing the conversion.
int Pixel(double position, int axis) {
    if (std::isnan(position)) return axis;
    if (position > 1e6) return 1000000;
    if (position < -1e6) return -1000000;
    return static_cast<int>(position);
}

}  // namespace

const RuntimeClass Ctl_Scope::s_class{"Ctl_Scope", 1, false, &CreateSerializable<Ctl_Scope>,
                                      &Ctl_SelfDrawing::s_class};

Ctl_Scope::Ctl_Scope(Module_Info* type) : Ctl_SelfDrawing(type) {
    SetDatatype(DT_ENUM);
    m_panel_rect = Rect{0, 0, 100, 100};
    m_rect = Rect{0, 0, 100, 120};
}

Ctl_Scope::~Ctl_Scope() = default;

CDocOb* Ctl_Scope::CreateForModuleType(Module_Info* type) { return new (std::nothrow) Ctl_Scope(type); }

CVisualOb* Ctl_Scope::CreateFrame(int kind) {
    CVisualOb* frame = CUG::CreateFrame(kind);
    if (frame)
        if (DocumentGui* gui = GetDocumentGui()) gui->SetVisualFlags(frame, kVisualResizable, 0);
    return frame;
}

ug_base* Ctl_Scope::CreateUnitGenerator() {
    ug_base* unit = CControl::CreateUnitGenerator();
    if (auto* scope = dynamic_cast<ug_scope*>(unit)) {
        scope->SetTraceStorage(m_traces, &m_input_state_error);
        CPlug2* a = FindPlugByName("Signal A");
        CPlug2* b = FindPlugByName("Signal B");
        ShowTraces(a && a->CountLiveConnections() > 0, b && b->CountLiveConnections() > 0);
    }
    return unit;
}

void Ctl_Scope::Draw(OwnerDrawnWindow& window, platform::Canvas& dc) {
    const platform::Size size = window.GetClientSize();
    const int w = size.cx;
    const int h = size.cy;
    const int m = h / 2;
    const double s = h * kScale;

    // The axes, ticks and labels change only with the size, the skin's
    // font and the error flag: they are drawn into a kept picture, and
    // each snapshot's repaint copies it and draws the traces over it.
    const bool input_state_error = HasInputStateError();
    DisplayBackdrop::Key key;
    key.width = w;
    key.height = h;
    key.background = window.GetBackgroundColour();
    key.opaque_format = dc.Target().IsOpaqueFormat();
    if (h > 30) {
        const OwnerDrawnFont skin_font = window.GetSkinFont("tty");
        key.face = skin_font.face;
        key.font_size = skin_font.size;
        key.font_colour = skin_font.colour;
    }
    key.own = input_state_error ? 1 : 0;
    if (platform::Canvas* still = m_backdrop.Begin(key)) DrawStillParts(*still, key, input_state_error);
    // Without a kept picture (none of that size could be made), straight
    // onto the window.
    if (!m_backdrop.CopyTo(dc)) DrawStillParts(dc, key, input_state_error);

    const platform::Pen old_pen = dc.SelectPen(platform::Pen{platform::PS_SOLID, 1, kTraceAColour});
    for (int trace = 0; trace < 2; ++trace) {
        if (!(trace == 0 ? m_show_a : m_show_b)) continue;
        dc.SelectPen(platform::Pen{platform::PS_SOLID, 1, trace == 0 ? kTraceAColour : kTraceBColour});
        dc.MoveTo(0, Pixel(m - s * GetTraceSample(trace, 0), m));
        for (int k = 1; k < kDrawnSamples; ++k)
            dc.LineTo(k * w / kDrawnSamples, Pixel(m - s * GetTraceSample(trace, k), m));
    }
    dc.SelectPen(old_pen);
}

void Ctl_Scope::DrawStillParts(platform::Canvas& dc, const DisplayBackdrop::Key& key, bool input_state_error) {
    const int w = key.width;
    const int h = key.height;
    const int m = h / 2;
    const double s = h * kScale;
    const int centre = w / 2;

    const platform::Pen old_pen = dc.SelectPen(platform::Pen{platform::PS_SOLID, 1, kAxesColour});
    dc.MoveTo(0, m);
    dc.LineTo(w, m);
    dc.MoveTo(centre, 0);
    dc.LineTo(centre, h);

    const int step = h < 50 ? 4 : 1;
    for (int volts = -10; volts <= 10; volts += step) {
        const int y = Pixel(m + volts * s * 0.1, m);
        const int half = volts % 5 == 0 ? 4 : 2;
        dc.MoveTo(centre - half, y);
        dc.LineTo(centre + half, y);
    }

    if (h > 30) {
        if (!m_font || m_font->Face() != key.face || m_font->PixelSize() != key.font_size)
            m_font = std::make_unique<platform::Font>(key.face, key.font_size);
        const platform::Font* old_font = dc.SelectFont(m_font.get());
        const unsigned old_align = dc.SetTextAlign(platform::TA_LEFT | platform::TA_TOP);
        const platform::COLORREF old_colour = dc.SetTextColor(key.font_colour);
        const int old_mode = dc.SetBkMode(platform::TRANSPARENT);
        const int char_height = m_font->Height();
        for (int volts = -10; volts <= 10; volts += 5) {
            char label[8];
            std::snprintf(label, sizeof label, "%2.0f", static_cast<double>(volts));
            dc.TextOut(centre + 4, Pixel(m - volts * s * 0.1 - char_height / 2, m), label);
        }
        if (input_state_error) dc.TextOut(0, 0, "IN STATE ERR!");
        dc.SetBkMode(old_mode);
        dc.SetTextColor(old_colour);
        dc.SetTextAlign(old_align);
        dc.SelectFont(old_font);
    }
    dc.SelectPen(old_pen);
}

}  // namespace kv
