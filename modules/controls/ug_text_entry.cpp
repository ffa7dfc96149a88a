/*
 * Holds one string that recalls overwrite and connected inputs copy, both under the refresh
 * queue's lock. Open makes room for the document's longest text before it opens the base unit, and
 * later recalls assign into that room.
 */
#include "modules/controls/ug_text_entry.h"

#include <new>

#include "base/refresh_queue.h"
#include "engine/core/engine_app.h"
#include "engine/core/kv_audio_master.h"
#include "engine/core/uplug.h"
#include "modules/controls/ctl_text.h"

namespace kv {

ug_base* ug_text_entry::CreateInstance() { return new (std::nothrow) ug_text_entry(); }

ug_text_entry::ug_text_entry() { m_text.reserve(kInitialRoom); }

void ug_text_entry::ListInterface(std::vector<InterfaceObject>& pins) {
    ug_control::ListInterface(pins);
    pins.emplace_back(&m_text, "Text Out", DR_OUT, DT_TEXT, "0", "", 0, "");
    // An option only the document reads: no variable.
    pins.emplace_back(nullptr, "Show Title On Panel", DR_PARAMETER, DT_BOOL, "1", "", 0,
                      "Leaves control's title blank on Control Panel");
}

// The receivers copy the text under the same lock (CopyPlugValue).
template <class Fn>
void ug_text_entry::WithValueLock(Fn&& fn) {
    // With no master or no app there is no queue to lock, and fn runs unguarded.
    if (m_master && m_master->App())
        m_master->App()->GetRefreshQueue().WithLock(fn);
    else
        fn();
}

void ug_text_entry::Open() {
    if (const auto* control = dynamic_cast<const Ctl_Text*>(m_cug)) ReserveText(control->LongestTextLength());
    ug_control::Open();
    // Nothing to compute: the unit wakes for its events.
    SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
}

void ug_text_entry::ReserveText(std::size_t length) {
    WithValueLock([&] {
        // Growing moves the characters to a new buffer, which is why this too happens under the
        // lock.
        if (m_text.capacity() < length) m_text.reserve(length);
    });
}

void ug_text_entry::RecallPatchValue(int32_t program, int32_t /*ramp*/) {
    const auto* control = dynamic_cast<const Ctl_Text*>(m_cug);
    WithValueLock([&] {
        // The text is copied inside the callback because the published string is protected only
        // while the read lasts.
        if (control)
            control->ReadPatchTextForUnit(program, [&](const std::string& text) { m_text.assign(text); });
        else
            m_text.clear();
    });
    // Sent after the lock is released, since the receivers take it themselves to copy.
    if (m_flags & UGF_OPEN) GetPlug(PN_TEXT_OUT)->TransmitState(m_clock, ST_ONE_OFF);
}

}  // namespace kv
