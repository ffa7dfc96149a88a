#pragma once
// A block of zeros for the inputs of a unit that no source feeds (a unit
// run outside a container, or an input the document left without a plug):
// the unit reads 0 V there instead of following a null pointer.
#include <initializer_list>
#include <memory>

#include "engine/core/samp_block.h"
#include "engine/core/ug_base.h"

namespace kv {

class silent_input {
public:
    // Set-up thread (the unit's Open, after ug_base::Open handed out the
    // buffer addresses): every null pointer among inputs gets the zeros.
    void Fill(const ug_base* unit, std::initializer_list<float**> inputs) {
        for (float** input : inputs)
            if (!*input) *input = Samples(unit);
    }
    // The zeros, made on first use (set-up thread only).
    float* Samples(const ug_base* unit) {
        if (!m_block) m_block = std::make_unique<USampBlock>(unit->SubBlockSize());
        return m_block->GetSamples();
    }

private:
    std::unique_ptr<USampBlock> m_block;
};

}  // namespace kv
