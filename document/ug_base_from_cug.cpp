// The unit set-up that reads a document module: it lives with the document
// modules because it walks their plugs; the engine library knows modules
// only by name.
#include <vector>

#include "document/cug.h"
#include "document/document_seam.h"
#include "document/plug2.h"
#include "engine/kv_audio_master.h"
#include "engine/ug_base.h"
#include "engine/uplug.h"

namespace kv {

void ug_base::SetupFromCug(CUG* module) {
    ApplicationContext* app = module->GetApp();
    if (KvAudioMaster* master = app ? app->GetEngineMaster() : nullptr) {
        m_master = master;
        m_clock = master->SampleClock();
    }

    std::vector<InterfaceObject> pins;
    ListInterface(pins);
    for (CPlug2* plug : module->GetPlugs()) {
        if (!plug->HasEnginePlug()) continue;
        const std::size_t index = plug->GetPinIndex();
        const InterfaceObject* pin = index < pins.size() ? &pins[index] : nullptr;
        if (pin && !(pin->GetFlags() & IOF_DOCUMENT_MADE_MASK))
            AddPlug(new UPlug(this, *pin, static_cast<int32_t>(index)));
        else
            AddPlug(new UPlug(this, plug->GetDirection(), plug->GetDatatype()));
    }
    SetDocumentModule(module, module);
    SetupPlugs();
}

void ug_base::LoadPlugValuesFromCug() {
    if (!m_cug) return;
    int index = 0;
    for (CPlug2* plug : m_cug->GetPlugs()) {
        if (!plug->HasEnginePlug()) continue;
        if (index >= PlugCount()) break;
        UPlug* unit_plug = GetPlug(index++);
        if (plug->TakesFixedValue()) unit_plug->SetValueFromText(plug->GetValueText());
    }
}

}  // namespace kv
