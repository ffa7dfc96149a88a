#include "modules/controls/ctl_freq_resp.h"

#include <new>

namespace kv {

const RuntimeClass Ctl_FreqResp::s_class{"Ctl_FreqResp", 1, false, &CreateSerializable<Ctl_FreqResp>,
                                         &Ctl_SelfDrawing::s_class};

Ctl_FreqResp::Ctl_FreqResp(Module_Info* type) : Ctl_SelfDrawing(type) { SetDatatype(DT_ENUM); }

CDocOb* Ctl_FreqResp::CreateForModuleType(Module_Info* type) { return new (std::nothrow) Ctl_FreqResp(type); }

}  // namespace kv
