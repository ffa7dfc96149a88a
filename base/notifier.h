#pragma once
// Synchronous change notification: a Notifier calls each registered
// Notifiable at once, in registration order, on the caller's thread.
#include <cstdint>
#include <list>

namespace kv {

// One numbering of notification codes for the whole system.
enum notify_code : int {
    NC_VIEW_REDRAW = 4,
    NC_DELETED = 8,
    NC_HIGHLIGHT_CHANGED = 9,
    NC_NAME_CHANGED = 10,
    NC_SCROLLED = 13,
    NC_CHILD_CHANGED = 14,
    NC_CHILD_REMOVED = 16,
    NC_CHILD_ADDED = 17,
    NC_OBJECT_DELETED = 18,
    NC_DISABLED_CHANGED = 19,
    NC_SKIN_CHANGED = 20,
    NC_SOURCE_CHOICES = 27,
    NC_REDRAW = 28,
    NC_VALUE_CHANGED = 31,
    NC_MIDI_CC_CHANGED = 32,
    NC_NRPN_CHANGED = 33,
    NC_BRING_TO_FRONT = 34,
    NC_RECT_CHANGED = 35,
    NC_LOOK_CHANGED = 36,
    NC_CHOICES_CHANGED = 37,
    NC_ENABLE_CHANGED = 38,
    NC_PATCH_SELECT_NOTICE = 39,
    NC_VIEW_ORIGIN_CHANGED = 42,
    NC_TABS_CHANGED = 43,
    NC_PLUG_MOVED = 45,
    NC_PLUG_HIGHLIGHT = 46,
    NC_SOURCE_VALUE = 47,
    NC_PORTAL_CHANGED = 48,
};

class Notifier;

class Notifiable {
public:
    virtual ~Notifiable() = default;
    // data: a number, a flag or an object pointer, by code.
    virtual void OnNotify(Notifier* source, int code, intptr_t data) = 0;
};

// An observer that does nothing, for places that need one.
class Notify_nobody : public Notifiable {
public:
    void OnNotify(Notifier*, int, intptr_t) override {}
    static Notify_nobody& Instance();
};

// Observer lists are used on one thread at a time (the GUI thread, or the
// host thread that sets parameters while no engine runs): no lock.
class Notifier {
public:
    Notifier() = default;
    Notifier(const Notifier&) : Notifier() {}  // a copy has its own, empty observer list
    Notifier& operator=(const Notifier&) { return *this; }
    virtual ~Notifier() = default;  // empties the list without notifying

    // Appends; an observer already registered is not added again.
    void AddNotifiable(Notifiable* observer);
    // Removes; nothing happens when the observer is not registered.
    void RemoveNotifiable(Notifiable* observer);
    // Calls every observer in list order. An observer may unregister itself
    // from inside its OnNotify (the walk reads the next node first), but must
    // not unregister others or delete this notifier there.
    void Notify(int code, intptr_t data = 0);

    const std::list<Notifiable*>& GetNotifiables() const { return m_observers; }

private:
    std::list<Notifiable*> m_observers;
};

}  // namespace kv
