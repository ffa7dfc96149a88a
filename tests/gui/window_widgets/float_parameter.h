#pragma once
// A 0..1 parameter for widget tests: it keeps a float, records every
// normalised value and value text it is sent, and announces each change as
// document parameters do.
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/interface_object.h"
#include "tests/parameters/test_parameter.h"

namespace kv::test {

class FloatParameter : public StoringParameter {
public:
    explicit FloatParameter(float value = 0.0f) : StoringParameter(DT_NORMALISED, "", ""), m_normalised(value) {
        m_value = Format(value);
    }
    float GetNormalised() override { return m_normalised; }
    void SetNormalised(float normalised) override {
        m_normalised = normalised;
        m_value = Format(normalised);
        m_sent.push_back(normalised);
        NotifyValueChanged();
    }
    void SetValueText(const std::string& text) override {
        float v = 0.0f;
        std::from_chars(text.data(), text.data() + text.size(), v);
        m_normalised = v;
        StoringParameter::SetValueText(text);
    }
    std::string GetDisplayText() override { return m_value; }
    bool IsEditable() override { return m_editable; }

    static std::string Format(float v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", double(v));
        return text;
    }

    float m_normalised;
    bool m_editable = true;
    std::vector<float> m_sent;
};

}  // namespace kv::test
