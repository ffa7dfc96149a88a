#pragma once
// Free controls and control groups: panel-only document objects. A free
// control ("Free Control") shows one skinned widget on the panel and binds
// the widget's controls to features of another document object (its linked
// object); it has no engine unit. A control group ("Control Group") is a
// free control that holds other free controls and moves them as one; its
// children keep panel rectangles relative to the group's top-left corner.
//
// GUI thread (and the thread that reads a document).
#include <cstdint>
#include <memory>
#include <vector>

#include "document/model/doc_ob.h"
#include "document/modules/parameter_cug_xtra2.h"

namespace kv {


class control_ob : public CDocOb {
public:
    // "control_ob", schema 1; the archive makes it empty.
    static const RuntimeClass s_class;
    // The widget types of the "Object Type" property.
    static constexpr const char* kObjectTypeChoices = "Bitmap,Button,Bitmap (Tinted)";
    // The context command that free controls take and ignore.
    static constexpr int kCmdIgnored = 34922;

    struct binding {
        int32_t feature_id = 0;  // the index the linked object's GetFeature understands
        int32_t control_id = 0;  // the index the widget's control list understands
        int32_t mapper_kind = 0;  // 0 "Direct Link", 1 "Float to Event"
    };

    explicit control_ob(Module_Info* type = nullptr);
    // The module-type factory ("Free Control").
    static CDocOb* CreateForModuleType(Module_Info* type);
    // Tells the container (NC_CHILD_REMOVED with this object).
    ~control_ob() override;

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // The CDocOb record, the panel rectangle (4 x int32), the object type
    // (int32), a reference to the linked object (null allowed), then per
    // binding its feature id, control id and mapper kind (int32 each), ended
    // by int32 -1. A copy of a selection writes no linked object that is not
    // copied with it (the pasted control then has none).
    void Serialize(Archive& ar) override;
    void OnLoadAborted() override;
    // Panel (128): the stored rectangle, 8 pixels larger on every side while
    // the object is selected. Other kinds: empty.
    Rect GetRect(int kind) const override;
    // Panel only: while selected the rectangle is first shrunk by 8 on every
    // side; a change is stored and notified (NC_RECT_CHANGED, 0x80).
    void SetRect(int kind, const Rect& rect) override;
    // kCmdIgnored is taken and does nothing; the rest goes to CDocOb.
    void OnCommand(int unused, int command) override;
    // The "Object Type" property only.
    GenericIterator<generic_parameter>* CreateParameterIterator() override;

    // Replaces any binding of the same control id, appends the new one
    // (the target becomes the linked object) and tells the container
    // (NC_CHILD_CHANGED with this object).
    void AddBinding(int control_id, CDocOb* target, int feature_id, int mapper_kind);
    const std::vector<binding>& GetBindings() const { return m_bindings; }
    CDocOb* GetLinkedObject() const { return m_linked; }
    void SetLinkedObject(CDocOb* object) { m_linked = object; }
    int GetObjectType() const { return m_object_type; }
    // Stores the type and tells the container (NC_CHILD_CHANGED).
    void SetObjectType(int type);
    // The panel rectangle without the selection margin.
    const Rect& GetStoredRect() const { return m_rect; }
    void SetStoredRect(const Rect& rect) { m_rect = rect; }

protected:
    void NotifyContainer(int code);

private:
    std::vector<generic_parameter*> m_parameters;  // "Object Type"
    std::unique_ptr<parameter_cug_xtra2> m_object_type_property;
    Rect m_rect{};
    int m_object_type = 0;
    CDocOb* m_linked = nullptr;  // not owned
    std::vector<binding> m_bindings;
};

class control_group_ob : public control_ob {
public:
    // "control_group_ob", schema 1; the archive makes it empty.
    static const RuntimeClass s_class;

    explicit control_group_ob(Module_Info* type = nullptr) : control_ob(type) {}
    // The module-type factory ("Control Group").
    static CDocOb* CreateForModuleType(Module_Info* type);
    // Tells the container, then deletes every child.
    ~control_group_ob() override;

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // The free-control record, each child as an object, then a null
    // reference. Loading reads children up to the null reference; an object
    // that is not a free control is dropped.
    void Serialize(Archive& ar) override;
    void OnLoadAborted() override;
    // Stores the container and gives it to every child.
    void SetContainer(DocObHolder* container) override;

    // Appends the free control (owned from now on) and gives it the group's
    // container.
    void AddChild(control_ob* child);
    // The group's rectangle becomes the union of the children's (from the
    // first non-empty one); the children move by minus its top-left corner.
    void FitToChildren();
    // Hands every child, first to last, to the container: selected, moved
    // back to panel coordinates by the group's top-left corner, added with
    // AddChild. The group is left empty.
    void ReleaseChildren(CContainer* container);
    const std::vector<control_ob*>& GetChildren() const { return m_children; }

private:
    std::vector<control_ob*> m_children;  // owned
};

void RegisterControlObClasses(ClassRegistry& registry);

}  // namespace kv
