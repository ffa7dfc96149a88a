#pragma once
// The host's view of one patch parameter. The VST host sees the patch's
// parameters as a numbered list of 0..1 floats; each entry is a param_info
// owned by the plug-in's effect object. It binds one host index to one
// parameter of the root container (normally a panel control), caches the
// last value exchanged with the host, and decides when a change is reported
// to the host as automation: a change made on the panel is, a change from
// the engine, the host or a program change (NC_VALUE_CHANGED data 1) never
// is.
//
// Threads. OnNotify runs on the thread that changed the parameter (the GUI
// thread, or the host's thread that set a parameter while no engine runs).
// The cached value and the dirty flag live in one atomic word, so each
// party reads and changes both at once without a lock: the host's
// parameter thread writes a value and dirty together; the audio thread
// hands a dirty value to the unit and only then clears dirty, and only if
// the word still holds that value (a newer host value stays dirty for the
// next block); a change of the parameter the engine or the document made
// takes the cache only while no host value waits (the host's value is
// newer than anything a unit could report before it took that value).
#include <atomic>
#include <bit>
#include <cstdint>
#include <span>

#include "base/notifier.h"

namespace kv {

class CControl;
class generic_parameter;

// What a record asks of the plug-in's effect object: the host is told that
// the user moved a parameter (VST's setParameterAutomated). The effect
// implements it; it outlives its records.
class HostAutomation {
public:
    virtual void setParameterAutomated(int index, float value) = 0;

protected:
    ~HostAutomation() = default;
};

class param_info : public Notifiable {
public:
    param_info() = default;
    // Leaves the parameter's observers when it still has a parameter.
    ~param_info() override;
    param_info(const param_info&) = delete;
    param_info& operator=(const param_info&) = delete;

    // Binds the record: effect, parameter and host index are stored, dirty
    // is cleared, the record observes the parameter and caches its
    // normalised value. A record attached before leaves its old parameter.
    void Attach(HostAutomation* effect, generic_parameter* parameter, int index);

    // From the bound parameter: NC_DELETED forgets it (the record keeps its
    // index and cached value). NC_VALUE_CHANGED re-reads the normalised
    // value. A quiet change (data 1) or the host's own value being applied
    // (in update) is cached only while no host value waits for the unit
    // (dirty), and never reported. A change the user made replaces the
    // cache and a waiting host value alike, and a different value is
    // reported to the host when the parameter is automatable. Other codes
    // and other sources are ignored.
    void OnNotify(Notifier* source, int code, intptr_t data) override;

    // ---- a value from the host (the effect's setParameter) ----

    // Host's parameter thread: a value that is not finite (NaN, +-inf) is
    // refused and a finite one clamped to 0..1; an unchanged value then does
    // nothing (false); otherwise the value is cached and marked dirty
    // (true). The effect then applies it: while an engine runs, on the
    // audio thread at the start of the next block (ApplyPending); else at
    // once (ApplyNow).
    bool SetFromHost(float value);
    // GUI thread (or the host's thread while no engine runs): the cached
    // value goes to the parameter (SetNormalised) with in update set, so the
    // change it notifies refreshes the cache but is not echoed. Dirty is
    // cleared. While an engine runs the parameter passes the value on to
    // its unit the way a panel edit does.
    void ApplyNow();
    // GUI thread, while an engine runs: the cached value is stored in the
    // bound control without reaching its unit and announced quietly
    // (CControl::StoreNormalisedQuietly), so the document holds the host's
    // value at once while its delivery stays with the audio thread: dirty
    // is left as it is and nothing goes through the engine's request ring.
    // A parameter that is no control takes the value as ApplyNow gives it.
    void StoreInDocument();
    // The bound parameter is a control whose unit is a control unit:
    // ApplyPending hands values to that unit, which returns them to the
    // document through the refresh queue. GUI thread (the module's unit
    // changes only there).
    bool HandsValuesToUnit() const;
    // Audio thread: for a dirty record, when the bound parameter is a
    // control whose running unit is a control unit, the unit takes the
    // cached value (ug_control::SetNormalisedValue); then the record is
    // clean unless the host set another value meanwhile. The unit updates
    // the control later through the refresh queue, whose quiet notification
    // only refreshes the cache.
    void ApplyPending();

    // The value the host reads (getParameter): the cache, never the
    // parameter. Any thread.
    float GetValue() const { return ValueOf(m_state.load(std::memory_order_acquire)); }
    bool IsDirty() const { return DirtyOf(m_state.load(std::memory_order_acquire)); }
    bool IsInUpdate() const { return m_in_update; }
    int GetIndex() const { return m_index; }
    // Null once the parameter was deleted.
    generic_parameter* GetParameter() const { return m_parameter; }

private:
    // The word: the value's bits low, dirty in bit 32.
    static uint64_t Pack(float value, bool dirty) {
        return uint64_t{std::bit_cast<uint32_t>(value)} | (dirty ? kDirtyBit : 0);
    }
    static float ValueOf(uint64_t word) { return std::bit_cast<float>(static_cast<uint32_t>(word)); }
    static bool DirtyOf(uint64_t word) { return (word & kDirtyBit) != 0; }
    static constexpr uint64_t kDirtyBit = uint64_t{1} << 32;

    // Dirty cleared, the value kept; the value the word held.
    float TakeDirty();
    // A value the parameter now has goes to the cache unless a host value
    // waits; true when the cache changed.
    bool CacheUnlessPending(float value);

    int m_index = 0;
    generic_parameter* m_parameter = nullptr;
    // The bound parameter as a control (null when it is none): what the
    // audio thread hands host values to.
    std::atomic<CControl*> m_control{nullptr};
    // The cached value and the dirty flag (Pack).
    std::atomic<uint64_t> m_state{0};
    static_assert(std::atomic<uint64_t>::is_always_lock_free);
    HostAutomation* m_effect = nullptr;
    bool m_in_update = false;
};

// Audio thread, at the start of a block after the host set parameters: the
// records from the last to the first (ApplyPending).
void ApplyPendingParameters(std::span<param_info> records);

}  // namespace kv
