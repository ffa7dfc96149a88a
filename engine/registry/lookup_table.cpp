/*
 * Stores named float and integer curves in a pool that several units share, so a curve computed
 * once can be read by the rest. A unit asks for a table through ug_base, which picks the
 * application's pool or the fallback one; the pool finds the entry in a linked list or appends a
 * new one, and clears the filled flag when the key differs. The caller then sizes the table,
 * stores its values and sets the flag last. Searches run without a lock because entries stay
 * linked until the pool is destroyed, while appending and key changes are serialised by the pool's
 * mutex.
 */
#include "engine/registry/lookup_table.h"

#include <array>
#include <climits>
#include <cmath>

#include "engine/core/engine_app.h"
#include "engine/core/kv_audio_master.h"
#include "engine/core/ug_base.h"

namespace kv {

namespace {

template <class T>
T ReadClamped(const T* entries, int32_t size, int32_t index) {
    if (size <= 0 || !entries) return T{};
    if (index < 0) index = 0;
    // With 4 entries, index 9 reads entry 3 and index -2 reads entry 0. The size test above has to
    // come first, since a size of 0 would turn the index into -1 here.
    if (index >= size) index = size - 1;
    return entries[index];
}

}  // namespace

// ---- tables ------------------------------------------------------------

void ULookup::SetSize(int32_t n) {
    std::lock_guard<std::mutex> lock(m_size_lock);
    // Resize compares n with the size the table still has, so m_size may change only after this
    // call; otherwise a new size would look like the present one and the old array would be kept.
    m_storage.Resize(n, m_size);
    m_size = n > 0 ? n : 0;
}

void ULookup::SetValue(int32_t index, float value) {
    if (index < 0 || index >= m_size) return;
    const double magnitude = std::fabs(static_cast<double>(value));
    // 1e-25 is stored as 0 while 1e-10 stays as it is. NaN fails the comparison and is stored
    // unchanged.
    m_storage.m_entries[index] = (magnitude < 1e-20 && value != 0.0f) ? 0.0f : value;
}

float ULookup::GetValue(int32_t index) const { return ReadClamped(m_storage.m_entries, m_size, index); }

float ULookup::InterpolateUnit(float x) const {
    const float* e = m_storage.m_entries;
    if (m_size < 2 || !e) return m_size == 1 && e ? e[0] : 0.0f;
    // 512 x is exact in single precision, and truncating a value that is not
    // negative is its floor whatever the rounding mode, so no mode change is
    // needed. !(y > 0) also catches NaN.
    float y = x * 512.0f;
    if (std::signbit(x) || !(y > 0.0f)) y = 0.0f;
    // Entry i + 1 is read below, so i may reach m_size - 2 at most. With 514 entries the cap is
    // 512, and x = 1 reads entries 512 and 513 with f = 0; with 3 entries the cap is 1.
    const float top = static_cast<float>(m_size - 2 < 512 ? m_size - 2 : 512);
    if (y > top) y = top;
    const int32_t i = static_cast<int32_t>(y);
    const float f = y - static_cast<float>(i);
    return e[i] + f * (e[i + 1] - e[i]);
}

void ULookup_Integer::SetSize(int32_t n) {
    std::lock_guard<std::mutex> lock(m_size_lock);
    m_storage.Resize(n, m_size);
    m_size = n > 0 ? n : 0;
}

void ULookup_Integer::SetValue(int32_t index, int32_t value) {
    if (index < 0 || index >= m_size) return;
    m_storage.m_entries[index] = value;
}

int32_t ULookup_Integer::GetValue(int32_t index) const { return ReadClamped(m_storage.m_entries, m_size, index); }

int32_t TableKeyForSampleRate(float sample_rate) {
    if (!(sample_rate > 0.0f)) return 0;
    // 2147483648 is the first float that does not fit in int32_t, and converting it would be
    // undefined, hence the cap. A rate of 44100.5 becomes 44100.
    if (sample_rate >= 2147483648.0f) return INT32_MAX;
    return static_cast<int32_t>(sample_rate);
}

// ---- pool --------------------------------------------------------------

LookupTablePool::~LookupTablePool() {
    lookup_table_entry* e = m_head.load(std::memory_order_acquire);
    while (e) {
        lookup_table_entry* next = e->m_next.load(std::memory_order_acquire);
        delete e;
        e = next;
    }
}

lookup_table_entry* LookupTablePool::Find(std::string_view name) const {
    for (lookup_table_entry* e = m_head.load(std::memory_order_acquire); e;
         e = e->m_next.load(std::memory_order_acquire))
        if (e->m_name == name) return e;
    return nullptr;
}

LookupTable* LookupTablePool::GetLookupTable(std::string_view name, int32_t key, bool integer) {
    // Entries are only ever appended, and published complete (release), so
    // the search needs no lock.
    lookup_table_entry* entry = Find(name);
    if (!entry) {
        std::lock_guard<std::mutex> lock(m_lock);
        entry = Find(name);  // another thread may have made it meanwhile
        if (!entry) {
            auto* made = new lookup_table_entry;
            if (integer)
                made->m_table = std::make_unique<ULookup_Integer>();
            else
                made->m_table = std::make_unique<ULookup>();
            made->m_key.store(key, std::memory_order_relaxed);
            made->m_name = std::string(name);
            made->m_integer = integer;
            if (m_tail)
                m_tail->m_next.store(made, std::memory_order_release);
            else
                m_head.store(made, std::memory_order_release);
            m_tail = made;
            entry = made;
        }
    }
    if (entry->m_key.load(std::memory_order_acquire) != key) {
        std::lock_guard<std::mutex> lock(m_lock);
        if (entry->m_key.load(std::memory_order_relaxed) != key) {
            // The flag is cleared before the key is published: a thread that reads the new key
            // without the lock then also sees the table as unfilled, instead of taking values made
            // for the old key.
            entry->m_table->SetFilled(false);
            entry->m_key.store(key, std::memory_order_release);
        }
    }
    return entry->m_integer == integer ? entry->m_table.get() : nullptr;
}

ULookup* LookupTablePool::GetFloatTable(std::string_view name, int32_t key) {
    // The cast holds because GetLookupTable answers null when the entry was made as the other
    // kind.
    return static_cast<ULookup*>(GetLookupTable(name, key, false));
}

ULookup_Integer* LookupTablePool::GetIntegerTable(std::string_view name, int32_t key) {
    return static_cast<ULookup_Integer*>(GetLookupTable(name, key, true));
}

int LookupTablePool::Count() const {
    int n = 0;
    for (lookup_table_entry* e = m_head.load(std::memory_order_acquire); e;
         e = e->m_next.load(std::memory_order_acquire))
        ++n;
    return n;
}

int32_t LookupTablePool::KeyOf(std::string_view name) const {
    const lookup_table_entry* e = Find(name);
    return e ? e->m_key.load(std::memory_order_acquire) : kTableKeyNone;
}

LookupTablePool& LookupTablePool::Fallback() {
    static LookupTablePool pool;
    return pool;
}

// ---- unit access -------------------------------------------------------

namespace {

LookupTablePool& PoolOf(const ug_base* unit) {
    KvAudioMaster* master = unit->m_master;
    if (master && master->App()) return master->App()->GetLookupTablePool();
    return LookupTablePool::Fallback();
}

}  // namespace

void ug_base::GetSharedTable(std::string_view name, ULookup** table, int32_t key) {
    *table = PoolOf(this).GetFloatTable(name, key);
}

void ug_base::GetSharedIntTable(std::string_view name, ULookup_Integer** table, int32_t key) {
    *table = PoolOf(this).GetIntegerTable(name, key);
}

float* ug_base::GetInterpolationTable() {
    ULookup* table = nullptr;
    GetSharedTable("Sine-C Interpolation", &table, kTableKeyNone);
    if (!table) return nullptr;
    if (!table->IsFilled()) {
        std::array<float, kSineCInterpolationSize> values{};
        FillSineCInterpolation(values.data());
        table->SetSize(kSineCInterpolationSize);
        for (int i = 0; i < kSineCInterpolationSize; ++i) table->SetValue(i, values[static_cast<size_t>(i)]);
        table->SetFilled(true);
    }
    return table->GetEntries();
}

}  // namespace kv
