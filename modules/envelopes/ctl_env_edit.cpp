/*
 * Edits an envelope as a line through nodes on a panel and compiles it into the segment table that
 * engine units play. The patch text is the stored form: ReadShape parses it into m_shape, editing
 * changes m_shape, and StoreShape writes it back as text. SendValueToUnit compiles m_shape, not
 * the text, into a new table and announces it. Units take and release tables by count, and old
 * tables are freed when a later one is published. The selection, m_span and m_scroll tie the
 * drawing, hit test, mouse, keys and the three properties together.
 */
#include "modules/envelopes/ctl_env_edit.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/conversions.h"
#include "base/leading_number.h"
#include "document/model/document_seam.h"
#include "document/modules/parameter_cug_xtra2.h"
#include "engine/core/ug_base.h"
#include "platform/canvas/canvas.h"
#include "platform/canvas/font.h"
#include "platform/menus/menu.h"
#include "platform/x11/virtual_key.h"

namespace kv {

namespace {

// In seconds. Parsing clamps node times to it, and it is the right-hand limit for the last node,
// which has no neighbour there.
constexpr float kEnvMaxTime = 999.0f;

constexpr platform::COLORREF kGridColour = 0x006400;
constexpr platform::COLORREF kNodeColour = 0x00FF00;
constexpr platform::COLORREF kSelectedColour = 0xFFFFFF;
// The visual flag that lets a frame be resized in edit mode.
constexpr uint32_t kVisualResizable = 0x20;

// A pixel coordinate from a view position: far outside any window when the
// view is scrolled or zoomed a long way, so kept to a range the drawing
// and the hit test can still take (the canvas clips what is drawn).
int ViewPixel(double v) {
    // The comparisons below are negated so that a NaN, which fails them both ways, ends at the
    // lower limit. Converting a NaN or an out-of-range double to int would be undefined.
    constexpr double kLimit = 1.0e7;
    if (!(v > -kLimit)) return static_cast<int>(-kLimit);
    if (!(v < kLimit)) return static_cast<int>(kLimit);
    return static_cast<int>(std::trunc(v));
}

// printf's "%<width>.<decimals>f" without the locale: blanks on the left up
// to the width.
std::string PaddedDecimals(double value, int decimals, std::size_t width) {
    std::string text = FormatDecimals(value, decimals);
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

void AppendFixed(std::string& out, float value) {
    // Six decimals, as "%f", whatever locale the host set.
    char buffer[64];
    // The result needs no error check: the largest float takes 47 characters in this form, sign
    // included, and the buffer holds 64.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                      std::chars_format::fixed, 6);
    out.append(buffer, result.ptr);
}

}  // namespace

const RuntimeClass Ctl_Env_Edit::s_class{"Ctl_Env_Edit", 1, false, &CreateSerializable<Ctl_Env_Edit>,
                                         &Ctl_SelfDrawing::s_class};

Ctl_Env_Edit::Ctl_Env_Edit(Module_Info* type) : Ctl_SelfDrawing(type) {
    auto add = [this](std::unique_ptr<parameter_cug_xtra2> property) {
        // The plain pointer is noted for NotifyProperties before release() gives up ownership;
        // afterwards property.get() would be null.
        m_properties.push_back(property.get());
        AddParameter(property.release());
    };
    add(parameter_cug_xtra2::ConstructInt(
        this, "Cur Segment", [this](int n) { SetCurSegment(n); }, [this] { return GetCurSegment(); }, ""));
    add(parameter_cug_xtra2::ConstructFloat(
        this, "Segment Rate", [this](float x) { SetSegmentRate(x); }, [this] { return GetSegmentRate(); }));
    add(parameter_cug_xtra2::ConstructFloat(
        this, "Segment Level", [this](float v) { SetSegmentLevel(v); }, [this] { return GetSegmentLevel(); }));
    SetDatatype(DT_TEXT);
    for (int p = 0; p < GetStoredPatchCount(); ++p) StorePatchText(p, "");
    OnValueChanged(false);
}

Ctl_Env_Edit::~Ctl_Env_Edit() {
    // Idle updates must not outlive the editor. m_polled tells whether a start is still open, so
    // the stop is not called without one.
    if (m_polled) StopIdleUpdates();
}

CDocOb* Ctl_Env_Edit::CreateForModuleType(Module_Info* type) { return new (std::nothrow) Ctl_Env_Edit(type); }

// Reads groups of the form "(time,level)", with an 'S' in front of the sustain node. For
// "(0.5,1)S(2,0.3)" the result is two nodes, at 0.5 s and 2 s, with sustain at index 1. If several
// groups carry an 'S', the last one counts.
Ctl_Env_Edit::Shape Ctl_Env_Edit::ParseShape(std::string_view text) {
    Shape shape;
    while (!text.empty() && static_cast<int>(shape.nodes.size()) < kMaxNodes) {
        const std::size_t close = text.find(')');
        // A missing or leading ')' ends the parsing; the nodes read so far are kept.
        if (close == std::string_view::npos || close < 1) break;
        const bool sustain = text.front() == 'S';
        std::string_view group = text.substr(0, close);
        const std::size_t open = group.find('(');
        if (open != std::string_view::npos) group.remove_prefix(open + 1);
        const std::size_t comma = group.find(',');
        // Without a comma, substr takes the whole group as the time and the level becomes 0.
        const double time = ReadLeadingDecimal(group.substr(0, comma));
        const double level = comma == std::string_view::npos ? 0.0 : ReadLeadingDecimal(group.substr(comma + 1));
        env_seg node;
        // Values are limited one by one, but the times are not put in ascending order. Compile and
        // MoveSelectedNode therefore have to cope with a node that lies before its predecessor.
        node.time = static_cast<float>(std::clamp(time, 0.0, static_cast<double>(kEnvMaxTime)));
        node.level = static_cast<float>(std::clamp(level, -1.0, 1.0));
        // Set before the push_back, while the size is still the index of this node.
        if (sustain) shape.sustain = static_cast<int>(shape.nodes.size());
        shape.nodes.push_back(node);
        text.remove_prefix(close + 1);
    }
    return shape;
}

// Writes the form that ParseShape reads. Six decimals are kept, so a shape that is stored and read
// back can differ from the edited one by rounding.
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

// Turns node positions into a target level and a rate of change per second, starting from level 0
// at time 0. Nodes at 0.5 s with level 1 and at 1.5 s with level 0.5 give the rates 1 / 0.5 = 2
// and 0.5 / 1 = 0.5. The rate has no sign; the direction follows from the levels.
std::vector<ug_env_seg> Ctl_Env_Edit::Compile(const Shape& shape) {
    std::vector<ug_env_seg> records;
    records.reserve(shape.nodes.size() + 1);
    float previous_time = 0.0f;
    float previous_level = 0.0f;
    for (std::size_t i = 0; i < shape.nodes.size(); ++i) {
        const env_seg& node = shape.nodes[i];
        // The lower bound avoids a division by zero for two nodes at the same time: a jump from 0
        // to 1 then gets a rate of about 10000. The absolute value covers times that run
        // backwards.
        const float dt = std::max(std::fabs(node.time - previous_time), 0.0001f);
        ug_env_seg record{};
        record.level = node.level;
        record.rate = std::fabs((node.level - previous_level) / dt);
        record.kind = static_cast<int>(i) == shape.sustain ? ug_env_seg::KIND_HOLD : ug_env_seg::KIND_NORMAL;
        // Overrides the hold, so a sustain mark on the last node has no effect in the table.
        if (i + 1 == shape.nodes.size()) record.kind = ug_env_seg::KIND_END;
        records.push_back(record);
        previous_time = node.time;
        previous_level = node.level;
    }
    // Appended whatever the shape holds, so even a shape without nodes gives a table with one
    // KIND_END record.
    records.push_back(ug_env_seg{0.0f, 10.0f, ug_env_seg::KIND_END});
    return records;
}

void Ctl_Env_Edit::ReadShape(const std::string& text) {
    // The selection is kept by index, not by node, and is dropped when the new shape is too short
    // for it. This lets an edit pass through the patch text without losing the selected node.
    const int selected = m_selected;
    m_shape = ParseShape(text);
    m_selected = selected >= 0 && selected < static_cast<int>(m_shape.nodes.size()) ? selected : -1;
}

void Ctl_Env_Edit::Serialize(Archive& ar) {
    Ctl_SelfDrawing::Serialize(ar);
    // m_shape itself is not archived here. It is rebuilt from the patch text, so the base class
    // has to load first.
    if (ar.IsLoading()) ReadShape(GetPatchText(-1));
}

ug_base* Ctl_Env_Edit::CreateUnitGenerator() {
    ug_base* unit = CUG::CreateUnitGenerator();
    // SendValueToUnit does nothing while there is no unit, so a new unit needs the current shape
    // published now.
    if (unit) SendValueToUnit();
    return unit;
}

void Ctl_Env_Edit::OnValueChanged(bool user) {
    std::string text = GetPatchText(-1);
    if (text.empty()) {
        text = kDefaultShape;
        // With a negative program number the default shape is shown but not stored.
        const int program = GetCurrentPatch();
        if (program >= 0) StorePatchText(program, text);
    }
    // Has to come before the base class call and Redraw: publishing and drawing both work from
    // m_shape, which would still hold the previous shape.
    ReadShape(text);
    CControl::OnValueChanged(user);
    Redraw();
}

void Ctl_Env_Edit::SendValueToUnit() {
    if (!GetUnit()) return;
    // The table must be in m_newest before the message goes out, or a unit reacting to it could
    // take the previous one.
    PublishTable();
    PostToUnitGenerators(kCodeSegmentsChanged, 0);
}

// Builds the table completely before its pointer is stored in m_newest. After that its records are
// not changed, so units can read them without a lock; an edit publishes another table instead.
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
    // Pruning is merely put off when a unit is in the middle of taking a table. The list grows by
    // one and the next publication tries again.
    if (m_units_taking.load(std::memory_order_seq_cst) != 0) return;
    // The two latest tables stay regardless of their counts. With five tables keep_from is 3, so
    // tables 0 to 2 stay only while a unit holds them.
    const std::size_t keep_from = m_tables.size() - 2;
    std::vector<std::unique_ptr<ug_env_seg_pointer>> kept;
    kept.reserve(m_tables.size());
    for (std::size_t i = 0; i < m_tables.size(); ++i)
        if (i >= keep_from || m_tables[i]->use_count.load(std::memory_order_seq_cst) != 0)
            kept.push_back(std::move(m_tables[i]));
    m_tables = std::move(kept);
}

const ug_env_seg_pointer* Ctl_Env_Edit::TakeNewestTable() {
    // The order matters: the unit announces itself, reads the pointer, counts itself on the table,
    // and only then withdraws the announcement. Without the announcement, PruneTables could free
    // the table between the read and the count. The result is null before the first publication;
    // any other result has to be handed to ReleaseTable.
    m_units_taking.fetch_add(1, std::memory_order_seq_cst);
    ug_env_seg_pointer* table = m_newest.load(std::memory_order_seq_cst);
    if (table) table->use_count.fetch_add(1, std::memory_order_seq_cst);
    m_units_taking.fetch_sub(1, std::memory_order_seq_cst);
    return table;
}

void Ctl_Env_Edit::ReleaseTable(const ug_env_seg_pointer* table) {
    // Only lowers the count and frees nothing, so the releasing thread does no memory management.
    // PruneTables deletes the table later.
    if (table) table->use_count.fetch_sub(1, std::memory_order_seq_cst);
}

// ---- editing ---------------------------------------------------------------------

void Ctl_Env_Edit::NotifyProperties() {
    for (generic_parameter* property : m_properties) property->NotifyValueChanged();
}

void Ctl_Env_Edit::SelectNode(int index) {
    // An index of -1 is accepted and clears the selection; other indices outside the shape are
    // ignored.
    if (index < -1 || index >= static_cast<int>(m_shape.nodes.size())) return;
    m_selected = index;
    NotifyProperties();
    Redraw();
}

void Ctl_Env_Edit::StoreShape() {
    // The comparison is made on the text, so a change too small for six decimals is not stored.
    // When it is stored, ReadShape replaces m_shape, and references to its nodes must not be used
    // afterwards.
    const std::string text = ShapeText(m_shape);
    if (text != GetPatchText(-1)) {
        SetPatchText(-1, text);  // read back, announced, sent to the unit
    } else {
        Redraw();
    }
}

// Takes dt in seconds and dl in level units counted downwards, like window coordinates: a dl of
// 0.1 lowers the node by 0.1. The node cannot pass its neighbours, and the last node is set to
// level 0 by any move. This changes m_shape alone; storing or publishing is left to the caller.
void Ctl_Env_Edit::MoveSelectedNode(float dt, float dl) {
    const int count = static_cast<int>(m_shape.nodes.size());
    if (m_selected < 0 || m_selected >= count) return;
    env_seg& node = m_shape.nodes[static_cast<std::size_t>(m_selected)];
    const bool last = m_selected + 1 == count;
    const float earliest = m_selected > 0 ? m_shape.nodes[static_cast<std::size_t>(m_selected - 1)].time : 0.0f;
    const float latest = last ? kEnvMaxTime : m_shape.nodes[static_cast<std::size_t>(m_selected + 1)].time;
    node.level = last ? 0.0f : std::clamp(node.level - dl, -1.0f, 1.0f);
    // std::clamp needs a lower bound that is not above the upper one, which parsed times in the
    // wrong order would break.
    node.time = std::clamp(node.time + dt, earliest, std::max(earliest, latest));
}

void Ctl_Env_Edit::SetView(float span, float scroll) {
    m_span = std::isfinite(span) ? std::clamp(span, kMinSpan, kMaxSpan) : kDefaultSpan;
    m_scroll = std::isfinite(scroll) ? scroll : 0.0f;
    Redraw();
}

void Ctl_Env_Edit::StartRepeat(int action) {
    m_repeat_action = action;
    // An action can replace another while the polling runs; the idle updates are not started
    // twice.
    if (!m_polled) {
        m_polled = true;
        StartIdleUpdates();
    }
}

void Ctl_Env_Edit::StopRepeat() {
    m_repeat_action = REPEAT_NONE;
    if (m_polled) {
        m_polled = false;
        StopIdleUpdates();
    }
}

// ---- properties ------------------------------------------------------------------

int Ctl_Env_Edit::GetCurSegment() const { return m_selected >= 0 ? m_selected : 0; }

void Ctl_Env_Edit::SetCurSegment(int index) {
    // Unlike SelectNode, this refuses -1, so the property cannot clear the selection.
    // GetCurSegment reports 0 both for the first node and for no selection.
    if (index < 0 || index >= static_cast<int>(m_shape.nodes.size())) return;
    SelectNode(index);
}

// Despite the name, this is a duration: the seconds from the previous node, or from time 0, to the
// selected one. Nodes at 0.5 s and 2 s give 1.5 for the second.
float Ctl_Env_Edit::GetSegmentRate() const {
    if (m_selected < 0) return 0.0f;
    const float previous = m_selected > 0 ? m_shape.nodes[static_cast<std::size_t>(m_selected - 1)].time : 0.0f;
    return m_shape.nodes[static_cast<std::size_t>(m_selected)].time - previous;
}

void Ctl_Env_Edit::SetSegmentRate(float seconds) {
    if (m_selected < 0 || !std::isfinite(seconds)) return;
    const float previous = m_selected > 0 ? m_shape.nodes[static_cast<std::size_t>(m_selected - 1)].time : 0.0f;
    // Kept between the neighbours, as a drag keeps it.
    MoveSelectedNode(previous + seconds - m_shape.nodes[static_cast<std::size_t>(m_selected)].time, 0.0f);
    StoreShape();
}

// Levels from -1 to 1 are shown as -10 to 10 volts, so 0.5 reads as 5.
float Ctl_Env_Edit::GetSegmentLevel() const {
    return m_selected >= 0 ? m_shape.nodes[static_cast<std::size_t>(m_selected)].level * 10.0f : 0.0f;
}

void Ctl_Env_Edit::SetSegmentLevel(float volts) {
    // The last node is refused because its level is held at 0, as in MoveSelectedNode.
    if (m_selected < 0 || m_selected + 1 == static_cast<int>(m_shape.nodes.size()) || !std::isfinite(volts)) return;
    m_shape.nodes[static_cast<std::size_t>(m_selected)].level = std::clamp(volts * 0.1f, -1.0f, 1.0f);
    StoreShape();
}

// ---- commands, frame, idle -------------------------------------------------------

void Ctl_Env_Edit::OnCommand(int unused, int command) {
    const int count = static_cast<int>(m_shape.nodes.size());
    const bool selected = m_selected >= 0 && m_selected < count;
    // The three segment commands work on the selected node and are dropped without one. The range
    // test relies on their identifiers lying together; other commands go on to the base class.
    if (command >= CMD_DEL_SEGMENT && command <= CMD_SUSTAIN_SEG && !selected) return;
    switch (command) {
        case CMD_DEL_SEGMENT:
            m_shape.nodes.erase(m_shape.nodes.begin() + m_selected);
            // The sustain index has to follow its node: with sustain at 3, deleting node 1 makes
            // it 2, and deleting node 3 itself clears it.
            if (m_shape.sustain == m_selected)
                m_shape.sustain = -1;
            else if (m_shape.sustain > m_selected)
                --m_shape.sustain;
            // Cleared before the properties are notified, since their getters index the nodes with
            // m_selected and the last one may just have gone.
            m_selected = -1;
            NotifyProperties();
            StoreShape();
            return;
        case CMD_INS_SEGMENT: {
            const env_seg previous =
                m_selected > 0 ? m_shape.nodes[static_cast<std::size_t>(m_selected - 1)] : env_seg{};
            const env_seg& node = m_shape.nodes[static_cast<std::size_t>(m_selected)];
            // The new node lies halfway on the line to the selected one, so the drawn shape does
            // not change: between 1 s at level 0 and 2 s at level 1 it is put at 1.5 s, level 0.5.
            // It is computed before the insertion, which invalidates the reference to the node.
            const env_seg middle{(previous.level + node.level) * 0.5f, (previous.time + node.time) * 0.5f};
            m_shape.nodes.insert(m_shape.nodes.begin() + m_selected, middle);
            if (m_shape.sustain >= m_selected) ++m_shape.sustain;
            ++m_selected;  // the same node stays selected
            NotifyProperties();
            StoreShape();
            return;
        }
        case CMD_SUSTAIN_SEG:
            // A shape has at most one sustain node: marking another moves the mark, marking the
            // same one removes it.
            m_shape.sustain = m_shape.sustain == m_selected ? -1 : m_selected;
            StoreShape();
            return;
        default: CUG::OnCommand(unused, command); return;
    }
}

CVisualOb* Ctl_Env_Edit::CreateFrame(int kind) {
    CVisualOb* frame = CUG::CreateFrame(kind);
    if (frame)
        if (DocumentGui* gui = GetDocumentGui()) gui->SetVisualFlags(frame, kVisualResizable, 0);
    return frame;
}

void Ctl_Env_Edit::BuildVisual(CVisualOb* frame) {
    Ctl_SelfDrawing::BuildVisual(frame);
    if (DocumentGui* gui = GetDocumentGui(); gui && frame) gui->BuildVisual(*this, frame);
}

// Performs one step of the action started by a mouse press and returns true to be called again.
// Node steps change m_shape alone; OnLButtonUp stores the result.
bool Ctl_Env_Edit::IdleUpdate() {
    switch (m_repeat_action) {
        case REPEAT_WIDEN:
            m_span = std::min(m_span * 1.1f, kMaxSpan);
            Redraw();
            return true;
        case REPEAT_NARROW:
            // The factor is 1 / 1.1, so a step of narrowing undoes a step of widening, apart from
            // rounding and the limits.
            m_span = std::max(m_span * 0.9090909f, kMinSpan);
            Redraw();
            return true;
        case REPEAT_NODE_LEFT:
        case REPEAT_NODE_RIGHT: {
            const int count = static_cast<int>(m_shape.nodes.size());
            if (m_selected < 0 || m_selected >= count) return true;
            env_seg& node = m_shape.nodes[static_cast<std::size_t>(m_selected)];
            float target;
            if (m_repeat_action == REPEAT_NODE_LEFT) {
                const float earliest =
                    m_selected > 0 ? m_shape.nodes[static_cast<std::size_t>(m_selected - 1)].time : 0.0f;
                target = std::max(node.time - m_nudge_step, earliest);
            } else {
                const float latest =
                    m_selected + 1 < count ? m_shape.nodes[static_cast<std::size_t>(m_selected + 1)].time : kEnvMaxTime;
                target = std::min(node.time + m_nudge_step, latest);
            }
            const float moved = target - node.time;
            // A node stopped by its neighbour keeps the polling alive, as the mouse button may
            // still be down.
            if (moved == 0.0f) return true;
            node.time = target;
            m_scroll -= moved;  // the node stays under the mouse
            Redraw();
            return true;
        }
        // OnMouseMove and OnLButtonDown may set REPEAT_NONE without stopping the polling, which
        // then ends here. Clearing m_polled lets StartRepeat start it again.
        default:
            m_polled = false;  // the application drops the editor now
            return false;
    }
}

// ---- the drawing window ----------------------------------------------------------

int Ctl_Env_Edit::HitTest(platform::Size client, int x, int y) const {
    const int w = client.cx;
    const int m = client.cy / 2;
    // Moves x to an axis without scroll, on which the nodes are compared. In a window 200 wide
    // with a span of 4 s and a scroll of -1 s, x = 30 becomes 80, which is 1.6 s.
    x = ViewPixel(x - m_scroll / m_span * static_cast<float>(w));
    for (std::size_t i = 0; i < m_shape.nodes.size(); ++i) {
        const env_seg& node = m_shape.nodes[i];
        const int left = ViewPixel(static_cast<float>(w) * node.time / m_span) - 3;
        const int top = ViewPixel(static_cast<float>(m) - node.level * static_cast<float>(m)) - 3;
        // Accepts 3 pixels on either side of the node's centre. Where boxes overlap, the node with
        // the lower index wins.
        if (x >= left && x < left + 7 && y >= top && y < top + 7) return static_cast<int>(i);
    }
    return -1;
}

void Ctl_Env_Edit::Draw(OwnerDrawnWindow& window, platform::Canvas& dc) {
    const platform::Size client = window.GetClientSize();
    const int w = client.cx;
    const int h = client.cy;
    if (w <= 0 || h <= 0) return;
    const int m = h / 2;
    const double span = m_span;
    const double d = w / span;  // pixels per second
    const double scroll = m_scroll;

    const OwnerDrawnFont skin_font = window.GetSkinFont("tty");
    const platform::Font font(skin_font.face, skin_font.size);
    const platform::Font* old_font = dc.SelectFont(&font);
    const platform::COLORREF old_colour = dc.SetTextColor(skin_font.colour);
    const int old_mode = dc.SetBkMode(platform::TRANSPARENT);
    const unsigned old_align = dc.SetTextAlign(platform::TA_CENTER | platform::TA_TOP);
    const int ch = font.Height();

    // The grid.
    const platform::Pen old_pen = dc.SelectPen(platform::Pen{platform::PS_SOLID, 1, kGridColour});
    dc.MoveTo(0, m);
    dc.LineTo(w, m);
    dc.MoveTo(w / 2, 0);
    dc.LineTo(w / 2, h);

    // Time ticks: a long one every tenth, a label every L-th.
    double step = 0.1;
    int decimals = 1;
    if (d > 400.0) {
        step = 0.01;
        decimals = 2;
    }
    // Finds how many ticks fill about 50 pixels and brings that to a multiple of 5, or to 1 when
    // ticks are wide apart. At 40 pixels per second a tick takes 4 pixels, 50 / 4 gives 12, and
    // (12 + 3) / 5 * 5 puts a label at each 15th tick, 60 pixels apart.
    const int every = std::max(1, 5 * ((static_cast<int>(std::trunc(50.0 / (step * d))) + 3) / 5));
    // Ticks left of the window are skipped, but from a label before the
    // first visible tick on, whose text may reach into the window.
    long first = 0;
    if (scroll < 0.0) {
        const long hidden = static_cast<long>(std::floor(-scroll / step));
        // The start must be a multiple of the label distance. With a scroll of -3.25 s, ticks of
        // 0.1 s and labels every 5, 32 ticks are hidden and drawing starts at tick 25.
        first = std::max(0L, (hidden / every - 1) * every);
    }
    for (long f = first;; ++f) {
        const double t = static_cast<double>(f) * step;
        const double x = (t + scroll) * d;
        if (!(x < w)) break;
        const int xi = ViewPixel(x);
        const int half = f % 10 == 0 ? 4 : 2;
        dc.MoveTo(xi, m + half);
        dc.LineTo(xi, m - half);
        if (f % every == 0) dc.TextOut(xi, m - half - ch, PaddedDecimals(t, decimals, 2));
    }
    // Level labels, in volts.
    dc.SetTextAlign(platform::TA_LEFT | platform::TA_TOP);
    for (int v : {-10, -5, 0, 5, 10}) {
        // Ten volts reach half the window height: in a window 200 high, 5 V lies 50 pixels above
        // the middle. Half the font height is taken off to centre the text on its level.
        const int y = static_cast<int>(std::trunc(m - v * h * 0.05 - ch / 2));
        dc.TextOut(w / 2 + 2, y, PaddedDecimals(v, 1, 2));
    }

    // The shape.
    dc.MoveTo(ViewPixel(scroll * d), m);
    for (std::size_t i = 0; i < m_shape.nodes.size(); ++i) {
        const env_seg& node = m_shape.nodes[i];
        const int x = ViewPixel((node.time + scroll) * d);
        const int y = ViewPixel(m - node.level * m);
        const bool selected = static_cast<int>(i) == m_selected;
        dc.SelectPen(platform::Pen{platform::PS_SOLID, 1, selected ? kSelectedColour : kNodeColour});
        dc.LineTo(x, y);
        const platform::Brush old_brush = dc.SelectBrush(platform::Brush::Null());
        dc.Rectangle(platform::Rect{x - 3, y - 3, x + 3, y + 3});
        dc.SelectBrush(old_brush);
        if (static_cast<int>(i) == m_shape.sustain) {
            // The sustain mark, a small S, goes above the node's box, or below it near the top
            // edge: for y = 20 it starts at 9, for y = 8 at 13.
            const int top = y - 3 < 7 ? y - 3 + 8 : y - 3 - 8;
            const platform::Point s_glyph[] = {{x - 3, top + 6}, {x + 3, top + 6}, {x + 3, top + 3},
                                               {x - 3, top + 3}, {x - 3, top},     {x + 3, top}};
            dc.Polyline(s_glyph, 6);
        }
        // The next line must start at the node's centre, wherever drawing the box and the mark
        // left the position.
        dc.MoveTo(x, y);
    }
    dc.SelectPen(old_pen);
    dc.SetTextAlign(old_align);
    dc.SetBkMode(old_mode);
    dc.SetTextColor(old_colour);
    // The font selected above is local to this call, so the previous one has to be back before it
    // is destroyed.
    dc.SelectFont(old_font);

    // The zoom buttons.
    dc.DrawPicture(ZoomPicture(), w - 25, 1, platform::PictureMode::TransparentColour);
}

void Ctl_Env_Edit::OnLButtonDown(OwnerDrawnWindow& window, unsigned /*flags*/, int x, int y) {
    const platform::Size client = window.GetClientSize();
    const int w = client.cx;
    m_repeat_action = REPEAT_NONE;
    m_last_x = x;
    m_last_y = y;
    m_grabbed = false;
    // Nodes are tested before the zoom buttons, so a node lying under a button can still be
    // grabbed.
    const int hit = HitTest(client, x, y);
    if (hit >= 0) {
        m_grabbed = true;
        if (hit != m_selected) {
            m_selected = hit;
            NotifyProperties();
            window.Invalidate();
        }
        // The time that 5 pixels stand for, used by IdleUpdate when the node is held at an edge:
        // 0.1 s for a span of 10 s in a window 500 wide.
        m_nudge_step = w > 0 ? m_span * 5.0f / static_cast<float>(w) : 0.0f;
        return;
    }
    if (y < 12 && x > w - 24) {
        if (x > w - 12) {  // the magnifier with "-": more time shown
            m_span = std::min(m_span * 1.1f, kMaxSpan);
            window.Invalidate();
            StartRepeat(REPEAT_WIDEN);
        } else {
            m_span = std::max(m_span * 0.9090909f, kMinSpan);
            window.Invalidate();
            StartRepeat(REPEAT_NARROW);
        }
    }
}

void Ctl_Env_Edit::OnMouseMove(OwnerDrawnWindow& window, unsigned /*flags*/, int x, int y) {
    if (!window.HasCapture()) return;
    const platform::Size client = window.GetClientSize();
    const int w = client.cx;
    const int m = client.cy / 2;
    if (w <= 0) return;
    const float seconds_per_pixel = m_span / static_cast<float>(w);
    // A drag that did not start on a node scrolls the view, by as much time as the mouse covered
    // in pixels.
    if (!m_grabbed) {
        // Time 0 stays at most 10 pixels from the left edge.
        m_scroll = std::min(m_scroll - static_cast<float>(m_last_x - x) * seconds_per_pixel, 10.0f * seconds_per_pixel);
        window.Invalidate();
        m_last_x = x;
        m_last_y = y;
        return;
    }
    // The repeat starts when the mouse enters the margin from inside, not on further moves within
    // it.
    if (x < 10 && m_last_x > 9)
        StartRepeat(REPEAT_NODE_LEFT);
    else if (x > w - 10 && m_last_x < w - 9)
        StartRepeat(REPEAT_NODE_RIGHT);
    else if (x > 10 && x < w - 9)
        m_repeat_action = REPEAT_NONE;
    if (m_selected >= 0 && m_selected < static_cast<int>(m_shape.nodes.size())) {
        const float time = m_shape.nodes[static_cast<std::size_t>(m_selected)].time;
        // The time follows the mouse position itself, so the node returns under the mouse after a
        // neighbour held it back. The level follows the distance moved since the last event.
        MoveSelectedNode(static_cast<float>(x) * seconds_per_pixel - m_scroll - time,
                         m > 0 ? static_cast<float>(y - m_last_y) / static_cast<float>(m) : 0.0f);
    }
    window.Invalidate();
    m_last_x = x;
    m_last_y = y;
    // Units hear the shape during the drag, while the patch text is written once, when the button
    // is released.
    SendValueToUnit();
    NotifyProperties();
}

void Ctl_Env_Edit::OnLButtonUp(OwnerDrawnWindow& /*window*/, unsigned /*flags*/, int /*x*/, int /*y*/) {
    // Stopped first, so that no further idle step moves the node after its shape is stored.
    StopRepeat();
    if (!m_grabbed) return;
    m_grabbed = false;
    Redraw();
    SetPatchText(-1, ShapeText(m_shape));
}

void Ctl_Env_Edit::OnKeyDown(OwnerDrawnWindow& window, int key, int /*repeat*/, unsigned flags) {
    if (flags & platform::kKeyFlagRepeat) return;
    const int count = static_cast<int>(m_shape.nodes.size());
    const platform::Size client = window.GetClientSize();
    switch (key) {
        case platform::VK_TAB: {
            const bool back = (window.GetKeyModifiers() & (platform::MK_SHIFT | platform::MK_CONTROL)) != 0;
            const int next = back ? m_selected - 1 : m_selected + 1;
            // Tab stops at either end instead of wrapping round. With nothing selected, forward
            // picks node 0 and backward does nothing.
            if (next < 0 || next >= count || (back && m_selected < 0)) return;
            m_selected = next;
            window.Invalidate();
            NotifyProperties();
            return;
        }
        case platform::VK_LEFT:
        case platform::VK_RIGHT:
        case platform::VK_UP:
        case platform::VK_DOWN: {
            // The height must be at least 2 because the level step divides by half of it, in whole
            // pixels.
            if (m_selected < 0 || client.cx <= 0 || client.cy < 2) return;
            // An arrow key moves the node by one pixel's worth: 0.02 s for a span of 8 s in a
            // window 400 wide.
            const float seconds = m_span / static_cast<float>(client.cx);
            const float level = 1.0f / static_cast<float>(client.cy / 2);
            if (key == platform::VK_LEFT) MoveSelectedNode(-seconds, 0.0f);
            if (key == platform::VK_RIGHT) MoveSelectedNode(seconds, 0.0f);
            if (key == platform::VK_UP) MoveSelectedNode(0.0f, -level);
            if (key == platform::VK_DOWN) MoveSelectedNode(0.0f, level);
            window.Invalidate();
            StoreShape();
            return;
        }
        default: return;
    }
}

void Ctl_Env_Edit::AddContextMenuItems(OwnerDrawnWindow& window, platform::Menu& menu, int x, int y) {
    const int hit = HitTest(window.GetClientSize(), x, y);
    if (hit < 0) return;
    // OnCommand acts on the selected node, so the node under the mouse has to be selected before
    // the menu is used.
    if (hit != m_selected) SelectNode(hit);
    // The last node gets no delete entry.
    if (hit + 1 < static_cast<int>(m_shape.nodes.size())) menu.Append(CMD_DEL_SEGMENT, "Del Segment");
    menu.Append(CMD_INS_SEGMENT, "Ins Segment");
    menu.Append(CMD_SUSTAIN_SEG, "Sustain Seg", hit == m_shape.sustain);
}

// ---- the zoom buttons' picture ----------------------------------------------------

const platform::Picture& Ctl_Env_Edit::ZoomPicture() {
    // '.' the transparent background, '#' the glasses' rims, handles and
    // signs, 'o' the glass: "+" on the left, "-" on the right.
    static const char* const kRows[11] = {
        "..#####.......#####.....",
        ".#ooooo#.....#ooooo#....",
        "#ooo#ooo#...#ooooooo#...",
        "#oo###oo#...#oo###oo#...",
        "#ooo#ooo#...#ooooooo#...",
        ".#ooooo##....#ooooo##...",
        "..#####.##....#####.##..",
        "........###.........###.",
        ".........###.........###",
        "..........##..........##",
        "........................",
    };
    static const platform::Picture picture = [] {
        platform::Picture p(24, 11);
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 24; ++x) {
                // Must match the colour given to SetTransparentColour below, or the background
                // would be drawn in magenta.
                uint32_t argb = 0xFFFF00FF;  // the key colour
                switch (kRows[y][x]) {
                    case '#': argb = 0xFF000000; break;
                    case 'o': argb = 0xFFE0E0E0; break;
                    default: break;
                }
                p.SetPixel(x, y, argb);
            }
        p.SetTransparentColour(platform::Rgb(255, 0, 255));
        return p;
    }();
    return picture;
}

}  // namespace kv
