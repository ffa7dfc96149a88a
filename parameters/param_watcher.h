#pragma once
// Mix-in of widgets and mappers that observe exactly one parameter.
#include "base/notifier.h"

namespace kv {

class ParamWatcher;

class ParamWatcherHelper : public Notifiable {
public:
    explicit ParamWatcherHelper(ParamWatcher* watcher) : m_watcher(watcher) {}
    void OnNotify(Notifier* source, int code, intptr_t data) override;

private:
    ParamWatcher* m_watcher;
};

// The watched object is the parameter's notifier (every parameter is one).
class ParamWatcher {
public:
    ParamWatcher() : m_helper(this) {}
    virtual ~ParamWatcher();
    ParamWatcher(const ParamWatcher&) = delete;
    ParamWatcher& operator=(const ParamWatcher&) = delete;

    virtual void OnValueChanged() = 0;
    virtual void OnChoicesChanged() {}
    virtual void OnEnableChanged() {}
    // GUI thread. Stores the parameter (or none); with one, registers and
    // calls OnValueChanged once so the watcher shows the current value. A
    // parameter watched before is unregistered first.
    virtual void SetParameter(Notifier* parameter);

    Notifier* GetParameter() const { return m_parameter; }

private:
    friend class ParamWatcherHelper;
    Notifier* m_parameter = nullptr;
    ParamWatcherHelper m_helper;
};

}  // namespace kv
