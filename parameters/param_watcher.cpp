#include "parameters/param_watcher.h"

namespace kv {

void ParamWatcherHelper::OnNotify(Notifier* source, int code, intptr_t) {
    switch (code) {
        case NC_DELETED:
            if (source == m_watcher->m_parameter) m_watcher->SetParameter(nullptr);
            break;
        case NC_VALUE_CHANGED: m_watcher->OnValueChanged(); break;
        case NC_CHOICES_CHANGED: m_watcher->OnChoicesChanged(); break;
        case NC_ENABLE_CHANGED: m_watcher->OnEnableChanged(); break;
        default: break;
    }
}

ParamWatcher::~ParamWatcher() {
    if (m_parameter) m_parameter->RemoveNotifiable(&m_helper);
}

void ParamWatcher::SetParameter(Notifier* parameter) {
    // A parameter being deleted removes nothing itself: unregistering from it
    // here is harmless, and forgetting it stops every further call.
    if (m_parameter && m_parameter != parameter) m_parameter->RemoveNotifiable(&m_helper);
    m_parameter = parameter;
    if (m_parameter) {
        m_parameter->AddNotifiable(&m_helper);
        OnValueChanged();
    }
}

}  // namespace kv
