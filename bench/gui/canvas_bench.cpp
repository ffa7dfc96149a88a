// One panel frame drawn through the canvas, beside a plain cairo loop doing
// the same work in the same run: an 800 x 600 frame of a tiled 64 x 64
// background, 200 blits of a 32 x 32 picture with alpha and 200 texts of
// five characters at 12 px. The last lines print each side's median and
// the ratio canvas / plain cairo.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/canvas/canvas.h"
#include "platform/canvas/font.h"
#include "bench/gui/median_reporter.h"

namespace {

using namespace kv::platform;

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kTile = 64;
constexpr int kSprite = 32;
constexpr int kItems = 200;

// Inputs common to both benchmarks, so the two sides draw the same pixels, positions and words.
struct Scene {
    Picture tile{kTile, kTile};
    Picture sprite{kSprite, kSprite};
    std::vector<Point> sprites;
    std::vector<Point> texts;
    std::vector<std::string> words;

    Scene() {
        // The gradient stays within a byte per channel: at x = y = 63 red is 103 and green 113,
        // and blue peaks at 123.
        for (int y = 0; y < kTile; ++y) {
            for (int x = 0; x < kTile; ++x) tile.Row(y)[x] = PixelFromColour(Rgb(40 + x, 50 + y, 60 + (x ^ y)));
        }
        tile.Changed();
        // A knob-like disc: opaque inside, a soft rim, transparent corners.
        for (int y = 0; y < kSprite; ++y) {
            for (int x = 0; x < kSprite; ++x) {
                const double r = std::hypot(x - 15.5, y - 15.5);
                // Coverage falls from 1 to 0 over the last pixel of the radius. At (1, 15) r is
                // about 14.51, so a is 0.991 and alpha 253; at (0, 0) r is about 21.9 and alpha 0.
                const double a = std::clamp(15.5 - r, 0.0, 1.0);
                const auto alpha = static_cast<uint32_t>(a * 255 + 0.5);
                // Colour is premultiplied by alpha, as cairo's ARGB32 format requires: at x = 1
                // with alpha 253, 253 * 123 / 255 gives 122.
                const uint32_t grey = alpha * (120 + x * 3) / 255;
                sprite.Row(y)[x] = alpha << 24 | grey << 16 | grey << 8 | grey;
            }
        }
        sprite.Changed();
        // The fixed seed gives the same layout in each run, so timings from different runs stay
        // comparable.
        uint32_t seed = 12345;
        auto next = [&](int range) {
            // Unsigned arithmetic wraps modulo 2^32. The shift drops the low bits, which repeat
            // after short periods in such a generator; the result lies in 0 .. range - 1.
            seed = seed * 1664525u + 1013904223u;
            return static_cast<int>((seed >> 8) % static_cast<uint32_t>(range));
        };
        const char* const samples[] = {"Gain1", "Cut 5", "Res 2", "12.50", "Decay"};
        for (int i = 0; i < kItems; ++i) {
            // Sprites stay wholly inside the frame: x is at most 767, so the right edge is at most
            // 800. Adding another call to next would shift the positions drawn after it.
            sprites.push_back(Point{next(kWidth - kSprite), next(kHeight - kSprite)});
            texts.push_back(Point{next(kWidth - 40), next(kHeight - 14)});
            words.emplace_back(samples[i % 5]);
        }
    }
};

const Scene& TheScene() {
    // Built on the first call, which both benchmarks make before their timed loop, then reused by
    // later repetitions.
    static const Scene scene;
    return scene;
}

void BM_CanvasFrame(benchmark::State& state) {
    const Scene& scene = TheScene();
    Picture target(kWidth, kHeight);
    const Font font("DejaVu Sans", 12);
    for (auto _ : state) {
        Canvas canvas(target);
        const Rect clip = canvas.GetClipBox();
        // Starts at the tile boundary at or before the clip's edge, so a left of 100 would start
        // at 64. A clip of the full 800 x 600 takes 13 x 10 = 130 draws.
        for (int y = clip.top - clip.top % kTile; y < clip.bottom; y += kTile) {
            for (int x = clip.left - clip.left % kTile; x < clip.right; x += kTile) canvas.DrawPicture(scene.tile, x, y);
        }
        for (const Point& p : scene.sprites) canvas.DrawPicture(scene.sprite, p.x, p.y, PictureMode::Alpha);
        canvas.SelectFont(&font);
        canvas.SetBkMode(TRANSPARENT);
        canvas.SetTextColor(Rgb(230, 230, 200));
        for (size_t i = 0; i < scene.texts.size(); ++i) canvas.TextOut(scene.texts[i].x, scene.texts[i].y, scene.words[i]);
        benchmark::DoNotOptimize(target.Row(0)[0]);
    }
}

// The same frame with cairo's calls alone, the way a panel without our
// device context would draw it.
void BM_PlainCairoFrame(benchmark::State& state) {
    const Scene& scene = TheScene();
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    for (auto _ : state) {
        cairo_t* cr = cairo_create(target);
        cairo_pattern_t* tile = cairo_pattern_create_for_surface(scene.tile.Surface());
        // One paint with a repeating pattern covers the frame, in place of a call for each tile.
        cairo_pattern_set_extend(tile, CAIRO_EXTEND_REPEAT);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source(cr, tile);
        cairo_paint(cr);
        cairo_pattern_destroy(tile);
        // SOURCE replaced the previous frame's pixels; the sprites and texts need OVER to blend
        // with the background.
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        for (const Point& p : scene.sprites) {
            // The source is offset to p so that the picture's corner lands there. cairo_fill also
            // clears the path, so rectangles do not pile up from one sprite to the next.
            cairo_set_source_surface(cr, scene.sprite.Surface(), p.x, p.y);
            cairo_rectangle(cr, p.x, p.y, kSprite, kSprite);
            cairo_fill(cr);
        }
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 12);
        cairo_set_font_options(cr, options);
        cairo_set_source_rgb(cr, 230 / 255.0, 230 / 255.0, 200 / 255.0);
        for (size_t i = 0; i < scene.texts.size(); ++i) {
            // cairo puts the baseline at the current point, so 11 is added to make the scene's y
            // lie near the top of the text.
            cairo_move_to(cr, scene.texts[i].x, scene.texts[i].y + 11);
            cairo_show_text(cr, scene.words[i].c_str());
        }
        cairo_destroy(cr);
        // cairo asks for a flush before the surface's pixels are read directly.
        cairo_surface_flush(target);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(target)[0]);
    }
    cairo_font_options_destroy(options);
    cairo_surface_destroy(target);
}

// The repetitions are what produce a median aggregate, the only kind of run MedianReporter stores;
// without them main would find no entry to print.
BENCHMARK(BM_CanvasFrame)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainCairoFrame)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kv::bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ours = reporter.m_medians.find("BM_CanvasFrame");
    const auto peer = reporter.m_medians.find("BM_PlainCairoFrame");
    // A benchmark left out by a filter has no entry, and then no comparison is printed.
    if (ours != reporter.m_medians.end() && peer != reporter.m_medians.end() && peer->second > 0) {
        const double ours_cpu = reporter.m_cpu_medians["BM_CanvasFrame"];
        const double peer_cpu = reporter.m_cpu_medians["BM_PlainCairoFrame"];
        // The medians are in the unit set at registration, milliseconds here. A ratio above 1
        // means the canvas took longer: 3 ms against 2 ms prints 1.50.
        std::printf("median frame, wall: canvas %.3f ms, plain cairo %.3f ms, canvas / plain cairo %.2f\n",
                    ours->second, peer->second, ours->second / peer->second);
        if (peer_cpu > 0) {
            std::printf("median frame, CPU:  canvas %.3f ms, plain cairo %.3f ms, canvas / plain cairo %.2f\n",
                        ours_cpu, peer_cpu, ours_cpu / peer_cpu);
        }
    }
    benchmark::Shutdown();
    return 0;
}
