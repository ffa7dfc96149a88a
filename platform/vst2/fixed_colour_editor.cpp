/*
 * Clamps the requested size once, in the constructor, into the rectangle that both the host's size
 * query and the window's opening read; the other editor calls go straight to the window.
 */
#include "platform/vst2/fixed_colour_editor.h"

#include <algorithm>

namespace kv::vst2 {
namespace {

int16_t Side(int pixels, int fallback) {
    if (pixels < 1) pixels = fallback;
    // Capped before narrowing: 40000 gives 32767, where a bare cast would turn negative.
    return int16_t(std::min(pixels, FixedColourEditor::kMaxSide));
}

}  // namespace

FixedColourEditor::FixedColourEditor(int width, int height, uint32_t rgb) : m_window(rgb) {
    m_rect.top = 0;
    m_rect.left = 0;
    m_rect.bottom = Side(height, kDefaultHeight);
    m_rect.right = Side(width, kDefaultWidth);
}

FixedColourEditor::~FixedColourEditor() { m_window.Close(); }

bool FixedColourEditor::getRect(ERect** rect) {
    if (!rect) return false;
    *rect = &m_rect;
    return true;
}

bool FixedColourEditor::open(void* parent) {
    return m_window.Open(reinterpret_cast<uintptr_t>(parent), m_rect.right, m_rect.bottom);
}

void FixedColourEditor::close() { m_window.Close(); }

void FixedColourEditor::idle() { m_window.Idle(); }

}  // namespace kv::vst2
