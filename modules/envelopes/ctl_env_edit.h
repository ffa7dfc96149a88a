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
// On the panel the nodes are edited in the owner-drawn window: dragged with
// the mouse (the view scrolls and zooms, the node moves on by itself near an
// edge), moved by the arrow keys, inserted, deleted and marked as sustain
// from the context menu, and typed into the three properties "Cur Segment",
// "Segment Rate" and "Segment Level". While a node is dragged the unit gets
// a new table at every step; every other edit stores the shape text at once
// (which sends one table), so no edit waits for a later release to be kept.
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
#include "platform/canvas/picture.h"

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
    // The span of time shown across the window: at construction, and its
    // limits (a held zoom button stops there).
    static constexpr float kDefaultSpan = 3.0f;
    static constexpr float kMinSpan = 0.01f;
    static constexpr float kMaxSpan = 1000.0f;

    // Context-menu commands.
    enum : int {
        CMD_DEL_SEGMENT = 34985,
        CMD_INS_SEGMENT = 34986,
        CMD_SUSTAIN_SEG = 34987,
    };
    // What an idle poll repeats while the button is held.
    enum RepeatAction : int {
        REPEAT_NONE = 0,
        REPEAT_WIDEN = 1,
        REPEAT_NARROW = 2,
        REPEAT_NODE_LEFT = 3,
        REPEAT_NODE_RIGHT = 4,
    };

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
    // The three commands (each sends the table and redraws); the rest as
    // CUG.
    void OnCommand(int unused, int command) override;
    // The module frame, resizable.
    CVisualOb* CreateFrame(int kind) override;
    // Title and drawing window, then the panel side's group of the three
    // property boxes.
    void BuildVisual(CVisualOb* frame) override;
    // Polled while the button is held on a zoom button or a node is dragged
    // at an edge: one step of the repeat action; false when there is none.
    bool IdleUpdate() override;

    // ---- the drawing window ----

    void Draw(OwnerDrawnWindow& window, platform::Canvas& dc) override;
    void OnLButtonDown(OwnerDrawnWindow& window, unsigned flags, int x, int y) override;
    void OnLButtonUp(OwnerDrawnWindow& window, unsigned flags, int x, int y) override;
    void OnMouseMove(OwnerDrawnWindow& window, unsigned flags, int x, int y) override;
    // Tab, Shift+Tab, Ctrl+Tab and the arrows; auto-repeats are ignored.
    void OnKeyDown(OwnerDrawnWindow& window, int key, int repeat, unsigned flags) override;
    using Ctl_SelfDrawing::AddContextMenuItems;
    // On a node: it is selected, and the menu gets "Del Segment" (not on
    // the last node), "Ins Segment" and "Sustain Seg" (checked on the
    // sustain node).
    void AddContextMenuItems(OwnerDrawnWindow& window, platform::Menu& menu, int x, int y) override;
    platform::Size GetSize() override { return {100, 50}; }

    // The node whose 7 x 7 box holds the client point of a window of that
    // size, first in list order; -1 when none.
    int HitTest(platform::Size client, int x, int y) const;
    // Moves the selected node dt seconds later and dl lower in level:
    // level within -1..1, time between its neighbours (0 before the
    // first); the last node keeps level 0 and may go up to 999 s.
    void MoveSelectedNode(float dt, float dl);
    // The zoom buttons' picture: 24 x 11, a magnifier with "+" and one with
    // "-", transparent where it has its top-left pixel's colour.
    static const platform::Picture& ZoomPicture();

    float GetSpan() const { return m_span; }
    float GetScroll() const { return m_scroll; }
    int GetRepeatAction() const { return m_repeat_action; }
    bool IsNodeGrabbed() const { return m_grabbed; }
    // The view, for tests and renders: span kept within its limits.
    void SetView(float span, float scroll);
    // Selects a node (-1: none); the properties are told and the picture
    // redrawn.
    void SelectNode(int index);

    // ---- the properties ----

    int GetCurSegment() const;
    void SetCurSegment(int index);
    float GetSegmentRate() const;
    void SetSegmentRate(float seconds);
    float GetSegmentLevel() const;
    void SetSegmentLevel(float volts);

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
    // The nodes' text becomes the current program's value: a changed text
    // is read back, announced and sent to the unit (once).
    void StoreShape();
    void NotifyProperties();
    void StartRepeat(int action);
    void StopRepeat();

    Shape m_shape;
    int m_selected = -1;

    // The view and the state of a press.
    float m_span = kDefaultSpan;
    float m_scroll = 0.0f;
    int m_repeat_action = REPEAT_NONE;
    bool m_grabbed = false;
    bool m_polled = false;  // on the application's idle list
    int m_last_x = 0;
    int m_last_y = 0;
    float m_nudge_step = 0.0f;
    std::vector<generic_parameter*> m_properties;  // owned by the module's list

    // GUI thread: every table not yet freed, oldest first.
    std::vector<std::unique_ptr<ug_env_seg_pointer>> m_tables;
    std::atomic<ug_env_seg_pointer*> m_newest{nullptr};
    // Units between reading m_newest and raising its use count.
    std::atomic<int32_t> m_units_taking{0};
};

}  // namespace kv
