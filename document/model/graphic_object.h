#pragma once
// The panel object of early documents ("CGraphicObject"). Only read: the
// container turns the old objects built on it (wires, panel boxes) into
// their present classes.
#include <cstdint>

#include "document/archive/archive.h"
#include "document/archive/rect.h"
#include "document/archive/runtime_class.h"

namespace kv {

class CGraphicObject : public Serializable {
public:
    // "CGraphicObject", schema 1, made by the archive.
    static const RuntimeClass s_class;

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // Its record: from file version 8 an int32 identifier (-1 below), a
    // reference to the old parent container (read and dropped), then the
    // rectangle. The system writes no new ones; storing writes the same
    // layout with a null parent, so the record reads back.
    void Serialize(Archive& ar) override;

    int32_t GetId() const { return m_id; }
    const Rect& GetRect() const { return m_rect; }
    void SetId(int32_t id) { m_id = id; }
    void SetRect(const Rect& rect) { m_rect = rect; }

private:
    int32_t m_id = -1;
    Rect m_rect;
};

}  // namespace kv
