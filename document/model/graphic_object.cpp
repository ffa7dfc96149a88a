/*
 * Stores and reads a rectangle with an identifier; both directions test the same file version, so
 * the two layouts stay in step.
 */
#include "document/model/graphic_object.h"

namespace kv {

const RuntimeClass CGraphicObject::s_class{"CGraphicObject", 1, false,
                                           &CreateSerializable<CGraphicObject>,
                                           &Serializable::s_class};

void CGraphicObject::Serialize(Archive& ar) {
    const int version = ar.GetFileVersion();
    if (ar.IsStoring()) {
        if (version >= 8) ar.WriteInt32(m_id);
        ar.WriteObject(nullptr);
        WriteRect(ar, m_rect);
        return;
    }
    m_id = version >= 8 ? ar.ReadInt32() : -1;
    // The result is dropped, but without this read the rectangle would start at the wrong place.
    ar.ReadObject();  // the old parent container
    m_rect = ReadRect(ar);
}

}  // namespace kv
