#pragma once
// The document object of "Multistage Env": an envelope drawn as a list of
// nodes (time, level), one of which may be the sustain node. Each program
// stores its shape as a text, one "(time,level)" group per node with "S"
// before the sustain node's group; the default is
// "(0.1,1.0)S(0.4,0.8)(1.0,0.0)".
//
// Hand-over to the unit (ug_envelope_ms): the nodes are compiled into a
// table of segment records (target level, rate, kind), published as the
// newest table through an atomic pointer, and the unit and its voice clones
// are told by UI event 7. A table is never changed after publication; each
// unit holds one (counted by an atomic use count) and takes the newest when
// told. The GUI thread frees a table only when it is neither of the two
// newest, no unit holds it, and no unit is between reading the newest
// pointer and counting itself, so no table is freed under a unit and
// nothing is freed on the audio thread.
//
// GUI thread, as CControl, apart from TakeNewestTable and ReleaseTable.
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "modules/controls/ctl_self_drawing.h"

namespace kv {

// One node of the drawn shape.
struct env_seg {
    float level = 0.0f;  // 1.0 = 10 V, -1 .. 1
    float time = 0.0f;   // seconds from the start, 0 .. 999
    bool operator==(const env_seg&) const = default;
};

// One record of a compiled table.
struct ug_env_seg {
    enum { KIND_NORMAL = 0, KIND_HOLD = 1, KIND_END = 2 };
    float level;   // the segment's target (1.0 = 10 V)
    float rate;    // level change per second toward the target
    int32_t kind;  // the first KIND_END record ends the table
};
static_assert(sizeof(ug_env_seg) == 12);

// One published table and the count of units holding it.
struct ug_env_seg_pointer {
    mutable std::atomic<int32_t> use_count{0};
    std::unique_ptr<ug_env_seg[]> records;
    int32_t count = 0;
};

class Ctl_Env_Edit : public Ctl_SelfDrawing {
public:
    // "Ctl_Env_Edit", schema 1; the archive creates it without a type.
    static const RuntimeClass s_class;

    static constexpr const char* kDefaultShape = "(0.1,1.0)S(0.4,0.8)(1.0,0.0)";
    // Nodes read from one text; a longer text's further groups are dropped
    // (segment indexes of the unit stay far inside their 16 bits).
    static constexpr int kMaxNodes = 10000;
    static constexpr int32_t kCodeSegmentsChanged = 7;

    struct Shape {
        std::vector<env_seg> nodes;
        int sustain = -1;  // index of the sustain node; -1 none
    };

    // Datatype DT_TEXT, every program empty, then the current program gets
    // the default shape.
    explicit Ctl_Env_Edit(Module_Info* type = nullptr);
    ~Ctl_Env_Edit() override;
    static CDocOb* CreateForModuleType(Module_Info* type);

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // The self-drawing control's record; after loading, the current
    // program's shape is read.
    void Serialize(Archive& ar) override;
    // The unit (without the control's first-value event), then a table is
    // published for it before it opens.
    ug_base* CreateUnitGenerator() override;
    // An empty current program quietly gets the default shape; the text is
    // read into the nodes, the change announced (a user change sends the
    // table to the unit), the picture redrawn. A program change comes here
    // too but sends nothing: the running envelope keeps its table until the
    // next edit or sound start.
    void OnValueChanged(bool user) override;
    // While a unit exists: publishes the compiled nodes and posts UI event 7
    // to the unit and its voice clones.
    void SendValueToUnit() override;

    // The shape of a text: groups while the text's first ")" lies beyond
    // its start; time and level between "(" and "," and between "," and
    // ")" (a missing one reads 0), levels kept to -1..1 and times to 0..999;
    // a group right after "S" is the sustain node. Never fails.
    static Shape ParseShape(std::string_view text);
    // The text of a shape: "(%f,%f)" per node, "S" before the sustain node.
    static std::string ShapeText(const Shape& shape);
    // One record per node and a final (0, 10, end): rate = |level change| /
    // max(|time change|, 0.0001) from the previous node (or (0, 0)); the
    // sustain node is the hold, the last node an end.
    static std::vector<ug_env_seg> Compile(const Shape& shape);

    const Shape& GetShape() const { return m_shape; }
    int GetSelectedNode() const { return m_selected; }

    // GUI thread: compiles the nodes and publishes them as the newest table
    // (SendValueToUnit without a unit check or event); older tables no unit
    // holds are freed.
    void PublishTable();
    // Tables kept (GUI thread; for tests and diagnostics).
    size_t TableCount() const { return m_tables.size(); }

    // Audio thread: the newest table, now held by the caller (null when none
    // was published). Release it with ReleaseTable.
    const ug_env_seg_pointer* TakeNewestTable();
    // Any thread: the caller no longer holds the table.
    static void ReleaseTable(const ug_env_seg_pointer* table);

private:
    void ReadShape(const std::string& text);
    void PruneTables();

    Shape m_shape;
    int m_selected = -1;

    // GUI thread: every table not yet freed, oldest first.
    std::vector<std::unique_ptr<ug_env_seg_pointer>> m_tables;
    std::atomic<ug_env_seg_pointer*> m_newest{nullptr};
    // Units between reading m_newest and raising its use count.
    std::atomic<int32_t> m_units_taking{0};
};

}  // namespace kv
