// Skin pictures and lookups:
// - a 256 x 256 pixel-form picture (colour and transparency varying per
//   pixel) blended over a panel by our integer loop, beside cairo's OVER of
//   the same picture (as a premultiplied ARGB32 surface) in the same run;
//   the last lines print the medians and the ratio ours / cairo;
// - a cached SkinInfo::GetImage and a cached SkinList::GetFont, which every
//   widget calls at every editor open.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/file/stored_skin.h"
#include "gui/skins/anim_bitmap.h"
#include "gui/skins/font_cache.h"
#include "gui/skins/skin_bitmap.h"
#include "gui/skins/skin_font_info.h"
#include "gui/skins/skin_info.h"
#include "gui/skins/skin_list.h"
#include "platform/canvas/canvas.h"

namespace {

using namespace kv;
using namespace kv::platform;

// Times two ways of blending one picture and three repeated skin lookups, then prints closing
// lines from the medians. The pictures and the skin sit in function-local statics, built by the
// first benchmark that asks for them and shared by the later ones, so building them stays outside
// the timed loops. The library repeats each benchmark and hands the aggregates to MedianReporter,
// which keeps the medians by function name; main reads them once the run is over.
constexpr int kSide = 256;

// x goes to bits 16 to 23, y to bits 8 to 15, and the low byte of x * y below them: (3, 5) gives
// 0x03050F. The fields stay apart only while both coordinates are under 256.
uint32_t ColourAt(int x, int y) { return uint32_t(x) << 16 | uint32_t(y) << 8 | uint32_t((x * y) & 0xFF); }
// Opaque, fully transparent and partly transparent pixels mixed, as a
// knob's anti-aliased rim and corners have them.
uint32_t TransparencyAt(int x, int y) {
    // 7 is coprime to 16, so 16 neighbouring pixels of a row meet each m from 0 to 15 once: six
    // are opaque, four fully transparent and six take (x + y) & 0xFF. Pixel (1, 0) has m = 7 and
    // gets 255; (2, 0) has m = 14 and gets 2.
    const int m = (x * 7 + y * 13) % 16;
    return m < 6 ? 0 : m < 10 ? 255 : static_cast<uint32_t>((x + y) & 0xFF);
}

// Both forms are made from one list of words, so the two benchmarks blend equal pixels. The struct
// owns the cairo surface.
struct Pictures {
    CSkinBitmap ours{"blend", 0};
    cairo_surface_t* cairo = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);

    Pictures() {
        std::vector<uint32_t> words;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) words.push_back(SkinPixelWord(ColourAt(x, y), TransparencyAt(x, y)));
        // The same pixels premultiplied for cairo: alpha 255 - t.
        cairo_surface_flush(cairo);
        unsigned char* data = cairo_image_surface_get_data(cairo);
        const int stride = cairo_image_surface_get_stride(cairo);
        for (int y = 0; y < kSide; ++y) {
            // The stride counts bytes, so it is applied to the byte pointer before the cast to
            // 32-bit pixels.
            auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
            for (int x = 0; x < kSide; ++x) {
                const uint32_t p = words[static_cast<size_t>(y) * kSide + x];
                // Only moves bytes, without multiplying: 0x10203040 becomes 0xBF302010, its low
                // byte 0x40 (64) turning into alpha 255 - 64 = 191.
                row[x] = (255 - (p & 0xFF)) << 24 | ((p >> 8) & 0xFF) << 16 | ((p >> 16) & 0xFF) << 8 | (p >> 24);
            }
        }
        cairo_surface_mark_dirty(cairo);
        // Moved last, because the loop above still reads the words.
        ours.SetPixelWords(kSide, kSide, std::move(words));
    }
    ~Pictures() { cairo_surface_destroy(cairo); }
};

const Pictures& ThePictures() {
    static const Pictures pictures;
    return pictures;
}

void BM_OurBlend(benchmark::State& state) {
    const Pictures& p = ThePictures();
    Canvas canvas(kSide, kSide);
    // Filled once, before the timing starts: each iteration after the first blends over the result
    // of the one before, here and in the cairo benchmark alike.
    canvas.FillSolidRect(platform::Rect{0, 0, kSide, kSide}, Rgb(30, 60, 90));
    for (auto _ : state) {
        p.ours.DrawPart(canvas, 0, 0, kSide, kSide, 0, 0);
        benchmark::DoNotOptimize(canvas.Target().Row(0)[0]);
    }
}

void BM_CairoOver(benchmark::State& state) {
    const Pictures& p = ThePictures();
    Canvas canvas(kSide, kSide);
    canvas.FillSolidRect(platform::Rect{0, 0, kSide, kSide}, Rgb(30, 60, 90));
    cairo_surface_t* target = canvas.Target().Surface();
    cairo_t* cr = cairo_create(target);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    for (auto _ : state) {
        cairo_set_source_surface(cr, p.cairo, 0, 0);
        cairo_paint(cr);
        // Completes any pending drawing inside the timed part, and must come before the pixel data
        // is read directly.
        cairo_surface_flush(target);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(target)[0]);
    }
    cairo_destroy(cr);
}

// A skin of a document with a dozen pictures and as many categories.
struct Skins {
    SkinList list;
    SkinInfo* skin = nullptr;
    Skins() {
        auto stored = std::make_shared<stored_skin>();
        stored->m_name = "default";
        for (const char* name : {"background", "knob_sm", "knob_med", "button_sm", "vslider_med", "hslider_med",
                                 "bar_graph1", "arrow_left", "arrow_right", "drop_down", "lines", "led"}) {
            auto p = std::make_shared<stored_picture>();
            p->m_name = name;
            p->m_width = p->m_height = 4;
            p->m_had_pixels = true;
            p->m_pixels.assign(16, 0);
            stored->m_pictures.push_back(p);
        }
        for (const char* c : {"control_label", "control_edit", "panel_group", "tabbox", "plug", "module_title",
                              "selector_text", "switch_label"})
            stored->m_font_categories.push_back({c, "DejaVu Sans", 12, 0});
        list.AddStoredSkins({stored});
        // Must be the name stored above, since the benchmarks use this pointer without a null
        // check.
        skin = list.FindSkin("default");
    }
};

Skins& TheSkins() {
    static Skins skins;
    return skins;
}

void BM_CachedGetImage(benchmark::State& state) {
    SkinInfo* skin = TheSkins().skin;
    const std::string name = "drop_down";  // the last of the cache
    for (auto _ : state) benchmark::DoNotOptimize(skin->GetImage(name, 0));
}

void BM_CachedGetFont(benchmark::State& state) {
    Skins& skins = TheSkins();
    const SkinFontInfo& info = skins.skin->GetFontInfo("switch_label");
    // Fetches the font once before timing, so the loop measures repeated requests only.
    skins.list.GetFont(info);
    for (auto _ : state) benchmark::DoNotOptimize(skins.list.GetFont(info));
}

// Asks the skin by category name in each iteration, where BM_CachedGetFont passes a SkinFontInfo
// it has already looked up.
void BM_CachedSkinFont(benchmark::State& state) {
    SkinInfo* skin = TheSkins().skin;
    skin->GetFont("switch_label");
    for (auto _ : state) benchmark::DoNotOptimize(skin->GetFont("switch_label"));
}

// The units matter beyond the table: main prints the medians unconverted, as us for the blends and
// ns for the lookups, so a unit changed here needs its label changed there.
BENCHMARK(BM_OurBlend)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_CairoOver)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_CachedGetImage)->Unit(benchmark::kNanosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CachedGetFont)->Unit(benchmark::kNanosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CachedSkinFont)->Unit(benchmark::kNanosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Remembers each benchmark's median for the closing lines.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // GetAdjustedCPUTime gives the time per iteration in the benchmark's own unit. The
            // function name is the key because the full run name also carries the repetition
            // count.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_medians[run.run_name.function_name] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> m_medians;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& m = reporter.m_medians;
    // A benchmark filter on the command line can leave medians out. count comes first because
    // operator[] would insert a zero for a missing name, and the last test keeps the ratio from
    // dividing by zero.
    if (m.count("BM_OurBlend") && m.count("BM_CairoOver") && m["BM_CairoOver"] > 0) {
        std::printf("median 256 x 256 blend, CPU: ours %.1f us, cairo OVER %.1f us, ours / cairo %.2f (goal <= 2)\n",
                    m["BM_OurBlend"], m["BM_CairoOver"], m["BM_OurBlend"] / m["BM_CairoOver"]);
    }
    if (m.count("BM_CachedGetImage") && m.count("BM_CachedGetFont")) {
        std::printf("median cached GetImage %.0f ns, cached SkinList::GetFont %.0f ns (goal <= 1000 ns each)\n",
                    m["BM_CachedGetImage"], m["BM_CachedGetFont"]);
    }
    benchmark::Shutdown();
    return 0;
}
