/*
 * Prepares a plug-in for use and prints what it says about itself. OpenPlugin must succeed before
 * the printing functions are called, as they ask the running plug-in for each value. Text from the
 * plug-in goes through Printable on its way to the output, and PrintInfo ends by calling
 * PrintParameters on the same host. Listing programs may change the selected one, so PrintInfo
 * puts it back before the parameters are read.
 */
#include "tools/kv_host/plugin_report.h"

#include <algorithm>

namespace kv::tools {
namespace {

using namespace kv::vst2;

// Lists longer than this are cut short in the printout.
constexpr int32_t kMaxListed = 4096;

const char* CategoryName(int32_t c) {
    switch (c) {
        case kPlugCategEffect: return "effect";
        case kPlugCategSynth: return "synth";
        case kPlugCategAnalysis: return "analysis";
        case kPlugCategMastering: return "mastering";
        case kPlugCategSpacializer: return "spacializer";
        case kPlugCategRoomFx: return "room fx";
        case kPlugSurroundFx: return "surround fx";
        case kPlugCategRestoration: return "restoration";
        case kPlugCategOfflineProcess: return "offline process";
        case kPlugCategShell: return "shell";
        case kPlugCategGenerator: return "generator";
        default: return "unknown";
    }
}

const char* YesNo(bool b) { return b ? "yes" : "no"; }

}  // namespace

bool OpenPlugin(VstPluginHost& host, const std::string& path, uint32_t sample_rate, int32_t block_size,
                std::string& error) {
    // The dynamic loader searches its library folders for a bare file name
    // and never the current folder: a plug-in named on the command line is
    // a file, so a bare name means the one in the current folder.
    if (!host.Load(path.find('/') == std::string::npos ? "./" + path : path)) {
        error = host.Error();
        return false;
    }
    // The rate and block size are sent to an opened plug-in, so Open comes first. Nothing here
    // starts processing; RunRender does that later with Resume and StartProcess.
    host.Open();
    host.SetSampleRate(float(sample_rate));
    host.SetBlockSize(block_size);
    return true;
}

std::string Printable(const std::string& text) {
    std::string s = text;
    for (char& c : s) {
        // The unsigned copy matters where char is signed: a byte of 0x80 or above would be
        // negative and count as below 0x20. Such bytes are kept, so UTF-8 names come through
        // whole.
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) c = '?';
    }
    return s;
}

// Reads the id from its highest byte to its lowest, so 0x41424300 becomes "ABC?". The result has
// four characters whatever the id, and quotes around it stay aligned.
std::string FourChars(int32_t id) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        // The shift is done on an unsigned value, so a negative id brings in no sign bits.
        unsigned char c = static_cast<unsigned char>(uint32_t(id) >> shift);
        s += (c >= 0x20 && c < 0x7F) ? char(c) : '?';
    }
    return s;
}

void PrintParameters(VstPluginHost& host, std::FILE* out) {
    const int32_t n = host.NumParams();
    std::fprintf(out, "parameters: %d\n", n);
    // The count comes from the plug-in, so the limit keeps a huge number from flooding the output.
    // A zero or negative count prints no lines.
    for (int32_t i = 0; i < std::min(n, kMaxListed); ++i) {
        std::fprintf(out, "  param %d: \"%s\" value=%.6f display=\"%s\" label=\"%s\"\n", i,
                     Printable(host.GetParamName(i)).c_str(), double(host.GetParameter(i)),
                     Printable(host.GetParamDisplay(i)).c_str(), Printable(host.GetParamLabel(i)).c_str());
    }
    if (n > kMaxListed) std::fprintf(out, "  ... %d more\n", n - kMaxListed);
}

void PrintInfo(VstPluginHost& host, std::FILE* out) {
    const int32_t flags = host.Flags();
    const int32_t category = host.GetPlugCategory();
    std::fprintf(out, "plugin: %s\n", Printable(host.Path()).c_str());
    std::fprintf(out, "name: %s\n", Printable(host.GetEffectName()).c_str());
    std::fprintf(out, "vendor: %s\n", Printable(host.GetVendorString()).c_str());
    std::fprintf(out, "product: %s\n", Printable(host.GetProductString()).c_str());
    std::fprintf(out, "vendor version: %d\n", host.GetVendorVersion());
    std::fprintf(out, "vst version: %d\n", host.GetVstVersion());
    std::fprintf(out, "unique id: %d '%s'\n", host.UniqueId(), FourChars(host.UniqueId()).c_str());
    std::fprintf(out, "version: %d\n", host.Version());
    std::fprintf(out, "category: %s (%d)\n", CategoryName(category), category);
    std::fprintf(out, "inputs: %d\n", host.NumInputs());
    std::fprintf(out, "outputs: %d\n", host.NumOutputs());
    std::fprintf(out, "initial delay: %d\n", host.InitialDelay());
    std::fprintf(out, "flags: synth=%s chunks=%s editor=%s replacing=%s double=%s\n",
                 YesNo(flags & effFlagsIsSynth), YesNo(flags & effFlagsProgramChunks), YesNo(flags & effFlagsHasEditor),
                 YesNo(flags & effFlagsCanReplacing), YesNo(flags & effFlagsCanDoubleReplacing));
    // The answers are printed as numbers because a VST 2 plug-in may say yes (1), no (-1) or don't
    // know (0), which yes/no would blur.
    std::fprintf(out, "can do: receiveVstMidiEvent=%ld sendVstMidiEvent=%ld\n",
                 long(host.CanDo("receiveVstMidiEvent")), long(host.CanDo("sendVstMidiEvent")));

    const int32_t programs = host.NumPrograms();
    // Read before the loop, since naming programs one by one may select others.
    const int32_t current = host.GetProgram();
    std::fprintf(out, "programs: %d (current %d)\n", programs, current);
    for (int32_t i = 0; i < std::min(programs, kMaxListed); ++i) {
        std::string name;
        if (!host.GetProgramNameIndexed(i, name)) {
            // Older plug-ins name only their current program: select each in turn.
            host.SetProgram(i);
            name = host.GetProgramName();
        }
        std::fprintf(out, "  program %d: \"%s\"\n", i, Printable(name).c_str());
    }
    if (programs > kMaxListed) std::fprintf(out, "  ... %d more\n", programs - kMaxListed);
    // Restored before PrintParameters, because parameter values belong to the selected program:
    // without this the list could show those of the last program visited.
    if (host.GetProgram() != current) host.SetProgram(current);
    PrintParameters(host, out);
}

}  // namespace kv::tools
