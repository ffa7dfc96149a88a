#pragma once
// Compares a picture a test drew with a reference PNG stored beside the
// test. Two pixels differ when the largest difference of their channels
// (alpha, red, green, blue as cairo loads them) exceeds 8 of 255; a case
// states how many differing pixels it allows (0 for geometry, about 0.5 %
// of the pixels where text is drawn: TextLimit).
//
// On a failure the actual picture and a difference picture (the actual one
// faded, differing pixels in red) are written to KV_BINARY_DIR/test-output
// and named in the message. With KV_UPDATE_REFERENCES=1 in the environment
// the reference is rewritten from the actual picture instead (look at it
// before committing).
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace kv::test {

struct PngDifference {
    bool same_size = false;
    long differing = 0;  // pixels whose largest channel difference exceeds 8
};

inline uint32_t PngComparePixel(cairo_surface_t* s, int x, int y) {
    const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                         static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(s));
    uint32_t p = row[x];
    if (cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24) p |= 0xFF000000u;
    return p;
}

inline int LargestChannelDifference(uint32_t a, uint32_t b) {
    int most = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    }
    return most;
}

// Compares two image surfaces; a difference picture is drawn into diff when
// it is given (same size as actual, ARGB32).
inline PngDifference ComparePictures(cairo_surface_t* actual, cairo_surface_t* expected,
                                     cairo_surface_t* diff = nullptr) {
    PngDifference d;
    cairo_surface_flush(actual);
    cairo_surface_flush(expected);
    const int w = cairo_image_surface_get_width(actual);
    const int h = cairo_image_surface_get_height(actual);
    d.same_size = w == cairo_image_surface_get_width(expected) && h == cairo_image_surface_get_height(expected);
    if (!d.same_size) return d;
    auto* out = diff != nullptr ? reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(diff)) : nullptr;
    const int out_stride = diff != nullptr ? cairo_image_surface_get_stride(diff) / 4 : 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t a = PngComparePixel(actual, x, y);
            const bool differs = LargestChannelDifference(a, PngComparePixel(expected, x, y)) > 8;
            if (differs) ++d.differing;
            if (out != nullptr) {
                const uint32_t grey = (((a >> 16) & 0xFF) + ((a >> 8) & 0xFF) + (a & 0xFF)) / 3 / 4 + 191;
                out[y * out_stride + x] = differs ? 0xFFFF0000u : (0xFF000000u | grey << 16 | grey << 8 | grey);
            }
        }
    }
    if (diff != nullptr) cairo_surface_mark_dirty(diff);
    return d;
}

// Half a percent of a picture's pixels: the allowance where text is drawn.
inline long TextLimit(cairo_surface_t* s) {
    return static_cast<long>(cairo_image_surface_get_width(s)) * cairo_image_surface_get_height(s) / 200;
}

inline std::string PngCompareOutputDir() {
    const char* bin = std::getenv("KV_BINARY_DIR");
    std::filesystem::path dir = std::filesystem::path(bin != nullptr ? bin : ".") / "test-output";
    std::filesystem::create_directories(dir);
    return dir.string();
}

// actual: an image surface; reference: the stored PNG's path; max_differing:
// the pixels allowed to differ.
inline ::testing::AssertionResult MatchesReferencePng(cairo_surface_t* actual, const std::string& reference,
                                                      long max_differing) {
    cairo_surface_flush(actual);
    const char* update = std::getenv("KV_UPDATE_REFERENCES");
    if (update != nullptr && std::string(update) == "1") {
        std::filesystem::create_directories(std::filesystem::path(reference).parent_path());
        if (cairo_surface_write_to_png(actual, reference.c_str()) != CAIRO_STATUS_SUCCESS) {
            return ::testing::AssertionFailure() << "cannot rewrite the reference " << reference;
        }
        std::fprintf(stderr, "rewrote the reference %s\n", reference.c_str());
        return ::testing::AssertionSuccess();
    }
    const std::string stem = std::filesystem::path(reference).stem().string();
    const std::string dir = PngCompareOutputDir();
    const std::string actual_path = dir + "/" + stem + ".actual.png";
    const std::string diff_path = dir + "/" + stem + ".diff.png";
    cairo_surface_t* expected = cairo_image_surface_create_from_png(reference.c_str());
    if (cairo_surface_status(expected) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(expected);
        cairo_surface_write_to_png(actual, actual_path.c_str());
        return ::testing::AssertionFailure() << "no reference " << reference << " (the actual picture is "
                                             << actual_path << "; KV_UPDATE_REFERENCES=1 writes it)";
    }
    cairo_surface_t* diff = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(actual),
                                                       cairo_image_surface_get_height(actual));
    const PngDifference d = ComparePictures(actual, expected, diff);
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    if (!d.same_size || d.differing > max_differing) {
        cairo_surface_write_to_png(actual, actual_path.c_str());
        if (d.same_size) cairo_surface_write_to_png(diff, diff_path.c_str());
        result = ::testing::AssertionFailure();
        if (!d.same_size) {
            result << "size differs from " << reference << ": " << cairo_image_surface_get_width(actual) << "x"
                   << cairo_image_surface_get_height(actual) << " against "
                   << cairo_image_surface_get_width(expected) << "x" << cairo_image_surface_get_height(expected)
                   << "; actual: " << actual_path;
        } else {
            result << d.differing << " pixels differ from " << reference << " (at most " << max_differing
                   << " allowed); actual: " << actual_path << ", difference: " << diff_path;
        }
    }
    cairo_surface_destroy(diff);
    cairo_surface_destroy(expected);
    return result;
}

}  // namespace kv::test
