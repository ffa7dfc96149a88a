#pragma once
// Comparing two drawings: their pixels (colours, alpha ignored) and the
// texts they record, for tests that draw one thing two ways.
#include <gtest/gtest.h>

#include <cairo.h>

#include <memory>

#include "platform/canvas/canvas.h"
#include "platform/canvas/picture.h"

namespace kv::test {

// A canvas over a new picture of the given cairo format, filled with one
// colour: the 24-bit format is what a window's back buffer uses.
struct FormatCanvas {
    FormatCanvas(int w, int h, cairo_format_t format, platform::COLORREF fill) {
        cairo_surface_t* s = cairo_image_surface_create(format, w, h);
        picture = std::make_unique<platform::Picture>(platform::Picture::Wrap(s));
        cairo_surface_destroy(s);
        dc = std::make_unique<platform::Canvas>(*picture);
        dc->FillSolidRect({0, 0, w, h}, fill);
    }
    std::unique_ptr<platform::Picture> picture;
    std::unique_ptr<platform::Canvas> dc;  // destroyed before the picture
};

inline ::testing::AssertionResult SameDrawing(const platform::Canvas& a, const platform::Canvas& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return ::testing::AssertionFailure() << "sizes differ";
    int differing = 0, first_x = -1, first_y = -1;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.GetPixel(x, y) != b.GetPixel(x, y)) {
                if (differing++ == 0) first_x = x, first_y = y;
            }
    if (differing)
        return ::testing::AssertionFailure() << differing << " pixels differ, the first at (" << first_x << ", "
                                             << first_y << ")";
    const auto& ta = a.DrawnTexts();
    const auto& tb = b.DrawnTexts();
    if (ta.size() != tb.size()) return ::testing::AssertionFailure() << ta.size() << " texts against " << tb.size();
    for (size_t i = 0; i < ta.size(); ++i)
        if (ta[i].text != tb[i].text || ta[i].position != tb[i].position || ta[i].face != tb[i].face ||
            ta[i].pixel_size != tb[i].pixel_size || ta[i].colour != tb[i].colour)
            return ::testing::AssertionFailure() << "text " << i << " differs: '" << ta[i].text << "' against '"
                                                 << tb[i].text << "'";
    return ::testing::AssertionSuccess();
}

}  // namespace kv::test
