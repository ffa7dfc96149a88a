#include "modules/envelopes/ctl_env_edit.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/leading_number.h"
#include "engine/core/ug_base.h"

namespace kv {

namespace {

constexpr float kEnvMaxTime = 999.0f;

void AppendFixed(std::string& out, float value) {
    // Six decimals, as "%f", whatever locale the host set.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                      std::chars_format::fixed, 6);
    out.append(buffer, result.ptr);
}

}  // namespace

const RuntimeClass Ctl_Env_Edit::s_class{"Ctl_Env_Edit", 1, false, &CreateSerializable<Ctl_Env_Edit>,
                                         &Ctl_SelfDrawing::s_class};

Ctl_Env_Edit::Ctl_Env_Edit(Module_Info* type) : Ctl_SelfDrawing(type) {
    SetDatatype(DT_TEXT);
    for (int p = 0; p < GetStoredPatchCount(); ++p) StorePatchText(p, "");
    OnValueChanged(false);
}

Ctl_Env_Edit::~Ctl_Env_Edit() = default;

CDocOb* Ctl_Env_Edit::CreateForModuleType(Module_Info* type) { return new (std::nothrow) Ctl_Env_Edit(type); }

Ctl_Env_Edit::Shape Ctl_Env_Edit::ParseShape(std::string_view text) {
    Shape shape;
    while (!text.empty() && static_cast<int>(shape.nodes.size()) < kMaxNodes) {
        const std::size_t close = text.find(')');
        if (close == std::string_view::npos || close < 1) break;
        const bool sustain = text.front() == 'S';
        std::string_view group = text.substr(0, close);
        const std::size_t open = group.find('(');
        if (open != std::string_view::npos) group.remove_prefix(open + 1);
        const std::size_t comma = group.find(',');
        const double time = ReadLeadingDecimal(group.substr(0, comma));
        const double level = comma == std::string_view::npos ? 0.0 : ReadLeadingDecimal(group.substr(comma + 1));
        env_seg node;
        node.time = static_cast<float>(std::clamp(time, 0.0, static_cast<double>(kEnvMaxTime)));
        node.level = static_cast<float>(std::clamp(level, -1.0, 1.0));
        if (sustain) shape.sustain = static_cast<int>(shape.nodes.size());
        shape.nodes.push_back(node);
        text.remove_prefix(close + 1);
    }
    return shape;
}

std::string Ctl_Env_Edit::ShapeText(const Shape& shape) {
    std::string text;
    for (std::size_t i = 0; i < shape.nodes.size(); ++i) {
        if (static_cast<int>(i) == shape.sustain) text += 'S';
        text += '(';
        AppendFixed(text, shape.nodes[i].time);
        text += ',';
        AppendFixed(text, shape.nodes[i].level);
        text += ')';
    }
    return text;
}

std::vector<ug_env_seg> Ctl_Env_Edit::Compile(const Shape& shape) {
    std::vector<ug_env_seg> records;
    records.reserve(shape.nodes.size() + 1);
    float previous_time = 0.0f;
    float previous_level = 0.0f;
    for (std::size_t i = 0; i < shape.nodes.size(); ++i) {
        const env_seg& node = shape.nodes[i];
        const float dt = std::max(std::fabs(node.time - previous_time), 0.0001f);
        ug_env_seg record{};
        record.level = node.level;
        record.rate = std::fabs((node.level - previous_level) / dt);
        record.kind = static_cast<int>(i) == shape.sustain ? ug_env_seg::KIND_HOLD : ug_env_seg::KIND_NORMAL;
        if (i + 1 == shape.nodes.size()) record.kind = ug_env_seg::KIND_END;
        records.push_back(record);
        previous_time = node.time;
        previous_level = node.level;
    }
    records.push_back(ug_env_seg{0.0f, 10.0f, ug_env_seg::KIND_END});
    return records;
}

void Ctl_Env_Edit::ReadShape(const std::string& text) {
    const int selected = m_selected;
    m_shape = ParseShape(text);
    m_selected = selected >= 0 && selected < static_cast<int>(m_shape.nodes.size()) ? selected : -1;
}

void Ctl_Env_Edit::Serialize(Archive& ar) {
    Ctl_SelfDrawing::Serialize(ar);
    if (ar.IsLoading()) ReadShape(GetPatchText(-1));
}

ug_base* Ctl_Env_Edit::CreateUnitGenerator() {
    ug_base* unit = CUG::CreateUnitGenerator();
    if (unit) SendValueToUnit();
    return unit;
}

void Ctl_Env_Edit::OnValueChanged(bool user) {
    std::string text = GetPatchText(-1);
    if (text.empty()) {
        text = kDefaultShape;
        const int program = GetCurrentPatch();
        if (program >= 0) StorePatchText(program, text);
    }
    ReadShape(text);
    CControl::OnValueChanged(user);
    Redraw();
}

void Ctl_Env_Edit::SendValueToUnit() {
    if (!GetUnit()) return;
    PublishTable();
    PostToUnitGenerators(kCodeSegmentsChanged, 0);
}

void Ctl_Env_Edit::PublishTable() {
    const std::vector<ug_env_seg> records = Compile(m_shape);
    auto table = std::make_unique<ug_env_seg_pointer>();
    table->records = std::make_unique<ug_env_seg[]>(records.size());
    std::copy(records.begin(), records.end(), table->records.get());
    table->count = static_cast<int32_t>(records.size());
    PruneTables();
    m_tables.push_back(std::move(table));
    m_newest.store(m_tables.back().get(), std::memory_order_seq_cst);
}

void Ctl_Env_Edit::PruneTables() {
    // A unit that read the newest pointer but has not counted itself yet
    // is counted in m_units_taking. With none such (read after the newest
    // pointer last changed), every table older than the newest is either
    // counted by the units that hold it or can no longer be taken.
    if (m_tables.size() <= 2) return;
    if (m_units_taking.load(std::memory_order_seq_cst) != 0) return;
    const std::size_t keep_from = m_tables.size() - 2;
    std::vector<std::unique_ptr<ug_env_seg_pointer>> kept;
    kept.reserve(m_tables.size());
    for (std::size_t i = 0; i < m_tables.size(); ++i)
        if (i >= keep_from || m_tables[i]->use_count.load(std::memory_order_seq_cst) != 0)
            kept.push_back(std::move(m_tables[i]));
    m_tables = std::move(kept);
}

const ug_env_seg_pointer* Ctl_Env_Edit::TakeNewestTable() {
    m_units_taking.fetch_add(1, std::memory_order_seq_cst);
    ug_env_seg_pointer* table = m_newest.load(std::memory_order_seq_cst);
    if (table) table->use_count.fetch_add(1, std::memory_order_seq_cst);
    m_units_taking.fetch_sub(1, std::memory_order_seq_cst);
    return table;
}

void Ctl_Env_Edit::ReleaseTable(const ug_env_seg_pointer* table) {
    if (table) table->use_count.fetch_sub(1, std::memory_order_seq_cst);
}

}  // namespace kv
