#include "modules/displays/ctl_freq_an.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>

#include "document/model/document_seam.h"
#include "document/modules/plug2.h"
#include "modules/displays/ug_freq_anal.h"
#include "platform/canvas/canvas.h"
#include "platform/canvas/font.h"

namespace kv {

const RuntimeClass Ctl_FreqAn::s_class{"Ctl_FreqAn", 1, false, &CreateSerializable<Ctl_FreqAn>,
                                       &Ctl_SelfDrawing::s_class};

namespace {

constexpr platform::COLORREF kAnalyserGridColour = platform::Rgb(0, 80, 0);
constexpr platform::COLORREF kAnalyserCurveColour = platform::Rgb(0, 255, 0);
// The decibel grid: rows at these levels, labelled.
constexpr int kAnalyserGridDb[] = {0, -20, -40, -60};
constexpr int kAnalyserTopDb = 5;
constexpr int kAnalyserRangeDb = 75;
constexpr int kAnalyserShortTick = 8;
constexpr double kAxisLowestHz = 10.0;
constexpr double kAxisOctaves = 11.0;
// The panel GUI's flag of a frame the user may resize.
constexpr uint32_t kAnalyserFrameResizable = 0x20;

}  // namespace

Ctl_FreqAn::Ctl_FreqAn(Module_Info* type) : Ctl_SelfDrawing(type) {
    SetDatatype(DT_ENUM);
    for (auto& v : m_linear) v.store(kInitialDb, std::memory_order_relaxed);
    for (auto& v : m_log) v.store(kInitialDb, std::memory_order_relaxed);
}

Ctl_FreqAn::~Ctl_FreqAn() = default;

CDocOb* Ctl_FreqAn::CreateForModuleType(Module_Info* type) { return new (std::nothrow) Ctl_FreqAn(type); }

CVisualOb* Ctl_FreqAn::CreateFrame(int kind) {
    CVisualOb* frame = Ctl_SelfDrawing::CreateFrame(kind);
    if (frame)
        if (DocumentGui* gui = GetDocumentGui()) gui->SetVisualFlags(frame, kAnalyserFrameResizable, 0);
    return frame;
}

ug_base* Ctl_FreqAn::CreateUnitGenerator() {
    ug_base* unit = Ctl_SelfDrawing::CreateUnitGenerator();
    if (auto* analyser = dynamic_cast<ug_freq_anal*>(unit)) analyser->SetDisplays(m_linear.data(), m_log.data());
    return unit;
}

std::string Ctl_FreqAn::FormatFrequency(double hz) {
    char text[32];
    if (hz > 999.0) {
        std::snprintf(text, sizeof text, "%.1f", hz * 0.001);
        std::string s = text;
        if (s.size() >= 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.erase(s.size() - 2);
        return s + "k";
    }
    std::snprintf(text, sizeof text, "%.0f", hz);
    return text;
}

int Ctl_FreqAn::RowOf(float db, int height) {
    const float row = (static_cast<float>(kAnalyserTopDb) - db) * static_cast<float>(height) / kAnalyserRangeDb + 0.5f;
    // Written so that a value that is not a number fails the first test.
    if (!(row <= 999.0f)) return 1000;
    if (row < 1.0f) return 0;
    return static_cast<int>(row);
}

bool Ctl_FreqAn::IsLinearScale() {
    CPlug2* plug = FindPlugByName("Frequency Scale");
    return plug && plug->GetValueText() == "0";
}

int Ctl_FreqAn::SampleRateHz() {
    ApplicationContext* app = GetApp();
    const float rate = app ? app->GetSampleRate() : 44100.0f;
    // A rate that is no use for an axis draws as the usual one.
    return std::isfinite(rate) && rate >= 1.0f && rate < 1e7f ? static_cast<int>(rate) : 44100;
}

void Ctl_FreqAn::Draw(OwnerDrawnWindow& window, platform::Canvas& dc) {
    const platform::Size client = window.GetClientSize();
    const int w = client.cx, h = client.cy;
    const bool linear = IsLinearScale();

    // The grid and its labels change only with the size, the skin's font,
    // the scale and (on a linear scale) the sample rate: they are drawn
    // into a kept picture, and each analysis's repaint copies it and draws
    // the curve over it.
    const OwnerDrawnFont skin_font = window.GetSkinFont("tty");
    DisplayBackdrop::Key key;
    key.width = w;
    key.height = h;
    key.background = window.GetBackgroundColour();
    key.opaque_format = dc.Target().IsOpaqueFormat();
    key.face = skin_font.face;
    key.font_size = skin_font.size;
    key.font_colour = skin_font.colour;
    key.own = linear ? SampleRateHz() : 0;
    if (platform::Canvas* still = m_backdrop.Begin(key)) DrawGrid(*still, key, linear);
    // Without a kept picture (none of that size could be made), straight
    // onto the window.
    if (!m_backdrop.CopyTo(dc)) DrawGrid(dc, key, linear);

    const platform::Pen old_pen = dc.SelectPen(platform::Pen{platform::PS_SOLID, 1, kAnalyserCurveColour});
    if (linear) {
        dc.MoveTo(-1, h);
        for (int i = 0; i < kLinearBins; ++i) {
            const int x = static_cast<int>(int64_t{i} * 2 * w / kLinearSize);
            dc.LineTo(x, RowOf(m_linear[static_cast<size_t>(i)].load(std::memory_order_relaxed), h));
        }
    } else {
        dc.MoveTo(-100, h);
        for (int i = 0; i < kBands; ++i) {
            const int x = static_cast<int>(int64_t{i} * w / kBands);
            dc.LineTo(x, RowOf(m_log[static_cast<size_t>(i)].load(std::memory_order_relaxed), h));
        }
    }
    dc.SelectPen(old_pen);
}

void Ctl_FreqAn::DrawGrid(platform::Canvas& dc, const DisplayBackdrop::Key& key, bool linear) {
    const int w = key.width, h = key.height;
    if (!m_font || m_font->Face() != key.face || m_font->PixelSize() != key.font_size)
        m_font = std::make_unique<platform::Font>(key.face, key.font_size);
    const platform::Font* old_font = dc.SelectFont(m_font.get());
    const platform::COLORREF old_colour = dc.SetTextColor(key.font_colour);
    const int old_mode = dc.SetBkMode(platform::TRANSPARENT);
    const unsigned old_align = dc.SetTextAlign(platform::TA_LEFT | platform::TA_TOP);
    const platform::Pen old_pen = dc.SelectPen(platform::Pen{platform::PS_SOLID, 1, kAnalyserGridColour});

    char label[16];
    for (const int n : kAnalyserGridDb) {
        const int y = h * (kAnalyserTopDb - n) / kAnalyserRangeDb;
        dc.MoveTo(15, y);
        dc.LineTo(w, y);
        std::snprintf(label, sizeof label, "%d", n);
        dc.TextOut(5, y - 5, label);
    }
    DrawFrequencyTicks(dc, w, h, linear);

    dc.SelectPen(old_pen);
    dc.SetTextAlign(old_align);
    dc.SetBkMode(old_mode);
    dc.SetTextColor(old_colour);
    dc.SelectFont(old_font);
}

void Ctl_FreqAn::DrawFrequencyTicks(platform::Canvas& dc, int w, int h, bool linear) {
    // From the highest frequency down; a tick gets a label while it lies
    // left of the room the last label left free (one label width beyond
    // the label's left edge).
    int label_limit = w + 100;
    auto tick = [&](int f, int x) {
        dc.MoveTo(x, h);
        if (x < label_limit) {
            const std::string text = FormatFrequency(f);
            const platform::Size size = dc.GetTextExtent(text);
            dc.LineTo(x, size.cy);
            dc.TextOut(x - size.cx / 2, 0, text);
            label_limit = (x - size.cx / 2) - size.cx;
        } else {
            dc.LineTo(x, h - kAnalyserShortTick);
        }
    };
    if (linear) {
        const int sr = SampleRateHz();
        for (int f = sr / 2 / 5000 * 5000; f > 10; f -= 1000)
            tick(f, static_cast<int>(int64_t{w} * f * 2 / sr));
    } else {
        for (int f = 20000; f > 10; f -= f > 1000 ? 1000 : f > 100 ? 100 : 10) {
            const double x = (std::log2(static_cast<double>(f)) - std::log2(kAxisLowestHz)) * w / kAxisOctaves + 0.5;
            tick(f, static_cast<int>(std::trunc(x)));
        }
    }
}

}  // namespace kv
