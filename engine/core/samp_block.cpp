/*
 * Allocates, fills and frees the aligned sample memory of one output, slack included.
 */
#include "engine/core/samp_block.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace kv {

USampBlock::USampBlock(int sub_block_size) : m_size(std::max(sub_block_size, 0)) {
    const int count = m_size + kSlackFloats;
    m_samples = static_cast<float*>(::operator new[](sizeof(float) * count, std::align_val_t(kAlignment)));
    std::fill(m_samples, m_samples + count, 0.0f);
}

// Memory from the aligned new must go back through the delete with the same alignment.
USampBlock::~USampBlock() { ::operator delete[](m_samples, std::align_val_t(kAlignment)); }

void USampBlock::Fill(int first, int count, float value) {
    if (count <= 0) return;
    std::fill(m_samples + first, m_samples + first + count, value);
}

void USampBlock::SetAllShared(float value) {
    // Relaxed order keeps each sample whole but lets a reader meet old and new values side by
    // side.
    for (int i = 0; i < m_size; ++i) std::atomic_ref<float>(m_samples[i]).store(value, std::memory_order_relaxed);
}

}  // namespace kv
