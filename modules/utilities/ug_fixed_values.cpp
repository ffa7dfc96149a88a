/*
 * Lists a single output that the document can rename and duplicate, and opens straight into sleep
 * as no samples are computed here.
 */
#include "modules/utilities/ug_fixed_values.h"

namespace kv {

void ug_fixed_values::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Spare Value", DR_OUT, DT_AUDIO, "0", "",
                      IOF_RENAMEABLE | IOF_AUTODUPLICATE | IOF_VALUE_OUTPUT | IOF_DYNAMIC, "Pre-Set Voltage");
}

void ug_fixed_values::Open() {
    ug_base::Open();
    SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
}

}  // namespace kv
