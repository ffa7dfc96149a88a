// Texts that documents store for the shapers and the multistage envelope:
// the same bytes as a formula (the evaluator, with and without x), as the
// wave shaper's points text and as the envelope's shape text, each read,
// turned into its curve or table and, for the shape, written back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/evaluator.h"
#include "modules/envelopes/ctl_env_edit.h"
#include "modules/shapers/ctl_wave_shape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    double sum = 0.0;

    kv::Evaluator evaluator;
    double result = 0.0;
    int assigned = 0;
    sum += evaluator.Evaluate(text, result, assigned);
    const kv::Evaluator::Local x[] = {{"x", -5.0}};
    sum += evaluator.Evaluate(text.substr(0, 199), result, assigned, x);
    sum += static_cast<double>(evaluator.ErrorOffset() + evaluator.ErrorToken().size());

    kv::Ctl_WaveShape::Points points = kv::Ctl_WaveShape::DefaultPoints();
    kv::Ctl_WaveShape::ParsePoints(text, points);
    kv::Ctl_WaveShape::CurveEntries curve{};
    kv::Ctl_WaveShape::FillCurve(points, curve);
    for (float v : curve) sum += v;

    const kv::Ctl_Env_Edit::Shape shape = kv::Ctl_Env_Edit::ParseShape(text);
    for (const kv::ug_env_seg& record : kv::Ctl_Env_Edit::Compile(shape)) sum += record.rate + record.kind;
    sum += static_cast<double>(kv::Ctl_Env_Edit::ShapeText(shape).size());

    volatile double keep = sum;
    (void)keep;
    return 0;
}
