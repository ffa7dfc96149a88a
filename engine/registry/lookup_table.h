#pragma once
// Precomputed curves that many units share: filter coefficients per pitch,
// pitch-to-increment tables, pan and level curves, wave shapes. A table is
// named and lives in the application's pool (LookupTablePool) for as long as
// the application does, so a table filled once stays filled across engine
// restarts until its key (the sample rate, or -1) changes.
//
// Filling protocol: a unit fetches a table when it opens (ug_base::
// GetSharedTable / GetSharedIntTable); when it is not IsFilled(), the unit
// calls SetSize, stores every entry with SetValue and then SetFilled(true).
// Readers keep the table's address, or its entry array, while they run.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class LookupTable {
public:
    LookupTable() = default;
    virtual ~LookupTable() = default;
    LookupTable(const LookupTable&) = delete;
    LookupTable& operator=(const LookupTable&) = delete;

    int32_t Size() const { return m_size; }
    // The entries hold the table's values (acquire: a reader on another
    // thread that sees true also sees the entries).
    bool IsFilled() const { return m_filled.load(std::memory_order_acquire); }
    void SetFilled(bool filled) { m_filled.store(filled, std::memory_order_release); }

protected:
    int32_t m_size = 0;
    std::atomic<bool> m_filled{false};
    // Serialises SetSize of one table (open time only, never steady state).
    std::mutex m_size_lock;
};

// Entries are kept until the table is destroyed: SetSize with the size the
// table already has keeps the array, and a new size retires the old array
// instead of freeing it, so a unit of another engine that still reads the
// old array never reads freed memory.
template <class T>
class LookupStorage {
public:
    // Load thread: makes room for n entries (a new array is zeroed).
    T* Resize(int32_t n, int32_t current_size) {
        if (n == current_size && m_entries) return m_entries;
        if (m_entries) m_retired.push_back(std::move(m_owner));
        m_owner = std::make_unique<T[]>(static_cast<size_t>(n > 0 ? n : 0));
        m_entries = m_owner.get();
        return m_entries;
    }
    T* m_entries = nullptr;

private:
    std::unique_ptr<T[]> m_owner;
    std::vector<std::unique_ptr<T[]>> m_retired;
};

class ULookup : public LookupTable {
public:
    // Room for n entries; the filled flag is not changed. The entries of a
    // new array start at 0.
    void SetSize(int32_t n);
    // Stores the value; a magnitude below 1e-20 other than 0 is stored as 0,
    // so that tables hold no denormal numbers.
    void SetValue(int32_t index, float value);
    // The entry at the index; an index outside the table reads its nearest
    // end (an empty table reads 0).
    float GetValue(int32_t index) const;
    // The table read as a function of x over 0..1 in 512 steps, interpolated
    // linearly: entry i stands for x = i / 512, and entry 513 guards the
    // interpolation at x = 1. x below 0 (-0 included) and NaN read x = 0;
    // x above 1 reads x = 1 (or the last step of a smaller table). Works
    // under any rounding mode and leaves the caller's mode unchanged.
    float InterpolateUnit(float x) const;

    float* GetEntries() const { return m_storage.m_entries; }

private:
    LookupStorage<float> m_storage;
};

class ULookup_Integer : public LookupTable {
public:
    // Room for n entries; the filled flag is not changed.
    void SetSize(int32_t n);
    void SetValue(int32_t index, int32_t value);
    // As ULookup::GetValue.
    int32_t GetValue(int32_t index) const;

    int32_t* GetEntries() const { return m_storage.m_entries; }

private:
    LookupStorage<int32_t> m_storage;
};

// The key of a table that depends on the sample rate: the rate truncated to
// an integer (0 for a rate that is not a positive number). Tables that do
// not depend on it use kTableKeyNone.
int32_t TableKeyForSampleRate(float sample_rate);
inline constexpr int32_t kTableKeyNone = -1;

// One pool entry.
struct lookup_table_entry {
    std::unique_ptr<LookupTable> m_table;
    std::atomic<int32_t> m_key;
    std::string m_name;
    bool m_integer;
    std::atomic<lookup_table_entry*> m_next{nullptr};
};

// The application's shared tables, in creation order.
//
// Threads: units open on the GUI (load) thread at sound start, and on the
// audio thread when a voice is added during play. Finding a table that
// exists with its key unchanged takes no lock and allocates nothing (the
// audio-thread case: the voice's first copy opened the table already).
// Making a new table, or changing a key, takes the pool's lock; that only
// happens while units open for the first time after the sample rate changed.
class LookupTablePool {
public:
    LookupTablePool() = default;
    ~LookupTablePool();
    LookupTablePool(const LookupTablePool&) = delete;
    LookupTablePool& operator=(const LookupTablePool&) = delete;

    // The table of this exact (case-sensitive) name. Found with another key:
    // marked unfilled and given the new key, so the next unit refills it.
    // Not found: a new empty, unfilled table of the kind asked for. A name
    // keeps the kind it was made with: asking for the other kind gives null.
    LookupTable* GetLookupTable(std::string_view name, int32_t key, bool integer);
    ULookup* GetFloatTable(std::string_view name, int32_t key);
    ULookup_Integer* GetIntegerTable(std::string_view name, int32_t key);

    // Number of tables (GUI thread; for tests and diagnostics).
    int Count() const;
    // The key stored with a table of this name; kTableKeyNone when none.
    int32_t KeyOf(std::string_view name) const;

    // Engines that run without an application (tools) share this pool.
    static LookupTablePool& Fallback();

private:
    lookup_table_entry* Find(std::string_view name) const;

    std::atomic<lookup_table_entry*> m_head{nullptr};
    lookup_table_entry* m_tail = nullptr;  // under m_lock
    mutable std::mutex m_lock;
};

}  // namespace kv
