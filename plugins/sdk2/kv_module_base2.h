#pragma once
// Base class of every module object of the newer interface. It owns the
// record the host drives the instance through and turns the dispatcher's
// opcodes and the host's events into virtual operations. The host splits
// processing at event times itself: it calls the record's `process` (the
// module's current routine) for each span between events and the record's
// `event` exactly at each event's time.
//
// Threads: the SDK has none and takes no lock; every entry is called by the
// host's processing, never two at once for one instance.
#include <cstdint>
#include <memory>

#include "plugins/sdk2/kv_pin2.h"
#include "plugins/sdk2/module_interface2.h"

namespace kv_sdk2 {

class KVModule_base2 {
public:
    KVModule_base2(host_callback2 callback, void* host_ptr);
    KVModule_base2(const KVModule_base2&) = delete;
    KVModule_base2& operator=(const KVModule_base2&) = delete;

    // Frees the pin array.
    virtual ~KVModule_base2();
    // A status change arrived for the pin (its state is already stored).
    virtual void OnInputStatusChange(KVPin2* pin);
    virtual void HandleEvent(host_event* e);
    virtual intptr_t Dispatcher(int opcode, int index, int value, void* pointer, float opt);
    // Builds the pins. Modules that override it call it.
    virtual void Open();
    virtual void Close();
    virtual void Reserved(int a, int b);
    virtual void SetSampleRate(float sampleRate);
    virtual void SetBlockSize(int blockSize);
    virtual float SampleRate();
    virtual int BlockSize();
    virtual bool GetPinProperties(int index, pin_description* description);
    virtual bool GetName(char* name);
    virtual bool GetUniqueId(char* id);
    virtual void Resume();
    // After Resume, when MOD_RESUME's index is above 0.
    virtual void OnResumeIndex(int index);
    virtual void OnMidiData(int timeStamp, int message, short pin);
    virtual void Command(int value, int index, void* pointer);

    // Calls the host with the instance's own record; 0 without a callback.
    intptr_t CallHost(int opcode, int index = 0, intptr_t value = 0, void* pointer = nullptr,
                      float opt = 0.0f);
    // Clears the description, then asks GetPinProperties.
    bool QueryPinProperties(int index, pin_description* description);
    // Pin by index; null before Open or out of range.
    KVPin2* Pin(int index);
    int PinCount() const { return m_pin_count; }
    module_record2* Record() { return &m_record; }
    process_entry2 ProcessFunction() const { return m_process; }

    static intptr_t DispatcherEntry(module_record2* record, int32_t opcode, int32_t index, int32_t value,
                                    void* pointer, float opt);
    static void EventEntry(void* object, host_event* e);
    static void EmptyRoutine(void* object, int32_t bufferOffset, int32_t sampleFrames);

    // The entry for a member routine of a module class M, to hand to
    // SetProcessFunction: each routine has an entry of its own address.
    template <class M, void (M::*Routine)(int bufferOffset, int sampleFrames)>
    static void ProcessEntry(void* object, int32_t bufferOffset, int32_t sampleFrames) {
        if (!object)
            return;
        try {
            (static_cast<M*>(static_cast<KVModule_base2*>(object))->*Routine)(bufferOffset, sampleFrames);
        } catch (...) {
        }
    }

protected:
    // Installs a process routine. When it differs from the current one, the
    // record's `process` takes it and the host hears
    // HOST_PROCESS_FUNCTION_CHANGED; the same routine again sends nothing.
    void SetProcessFunction(process_entry2 routine);

    host_callback2 m_host_callback;
    module_record2 m_record;
    float m_sample_rate = 44100.0f;
    int32_t m_block_size = 1024;
    std::unique_ptr<KVPin2[]> m_pins;
    int32_t m_pin_count = 0;
    process_entry2 m_process = &KVModule_base2::EmptyRoutine;

private:
    // MOD_GET_PROCESS_FUNCTION_INFO's answer. Each instance holds its own, so
    // instances on different threads never write one shared record.
    process_function_info m_process_info{};
};

}  // namespace kv_sdk2
