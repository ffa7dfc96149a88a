#include "modules/displays/ctl_peak_meter.h"

#include <new>

namespace kv {

// The runtime class derives from CControl's, as it always has: the record
// an archive stores for the meter does not change with the shared C++ base.
const RuntimeClass Ctl_PeakMeter::s_class{"Ctl_PeakMeter", 1, false, &CreateSerializable<Ctl_PeakMeter>,
                                          &CControl::s_class};

CDocOb* Ctl_PeakMeter::CreateForModuleType(Module_Info* type) { return new (std::nothrow) Ctl_PeakMeter(type); }

}  // namespace kv
