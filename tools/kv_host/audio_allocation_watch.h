#pragma once
// Counts the heap allocations and frees made on a watched thread: kv_host
// edit --alloc-report watches its audio thread once the first second has
// played, when a plug-in's steady state should neither allocate nor free.
// kv_host replaces the global operator new and delete for that (every
// plug-in it loads allocates through them); under ThreadSanitizer, whose
// run-time brings its own, it listens to the run-time's allocation hooks,
// which see malloc as well.
namespace kv::tools {

class AudioAllocationWatch {
public:
    // Starts or stops counting on the calling thread.
    static void WatchThisThread(bool on);
    // What the watched threads allocated and freed so far (any thread).
    static long Allocations();
    static long Frees();
    // True when a new/delete pair on a watched thread is seen: the report
    // means something in this build.
    static bool Probe();
};

}  // namespace kv::tools
