#pragma once
// kv_host's real-time session with the editor open: one or more instances
// of a plug-in, each in a top-level X11 window of its own, played by an
// audio thread at the sample rate's pace while the main thread (the GUI
// thread) pumps the windows and the editors' idle, as a DAW does.
#include <cstdint>
#include <string>

namespace kv::tools {

struct EditOptions {
    std::string plugin;
    int instances = 1;
    std::string midi_path;      // played from the start; empty: no MIDI
    std::string input_path;     // fed to the inputs, then silence; empty: silence
    std::string output_path;    // empty: nothing written
    std::string midi_out_path;  // empty: the plug-in's MIDI is not kept
    double seconds = 0.0;       // 0: until every window is closed or SIGTERM
    uint32_t sample_rate = 48000;
    bool rate_given = false;
    int32_t block_size = 512;
    double idle_hz = 60.0;  // effEditIdle calls per second
    bool cpu_report = false;
    int scale = 1;  // the editor's display scale (Korvane plug-ins)
    // Counts what the audio thread allocates and frees after the first
    // second and prints it at the end.
    bool alloc_report = false;
};

// The file for instance `index` of `count`: the path itself for one
// instance, else the path with ".INDEX" before its extension ("out.wav"
// gives "out.1.wav"; a path without an extension gets ".INDEX" appended).
std::string InstancePath(const std::string& path, int index, int count);

// Runs the session; the process exit code (0 on success). Prints
// "window I 0xID" once instance I's window is mapped and
// "automate I INDEX VALUE" for each automation the plug-in reports, each
// line flushed at once for whoever drives the session.
int RunEdit(const EditOptions& options);

}  // namespace kv::tools
