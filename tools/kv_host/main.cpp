// kv_host: a small command-line VST 2 host.
//   kv_host info PLUGIN.so
//   kv_host render PLUGIN.so [--midi IN.mid] [--in IN.wav] --out OUT.wav [--midi-out OUT.mid]
//                  [--rate HZ] [--block FRAMES] [--tail SECONDS] [--bits 16|32]
//                  [--param INDEX|NAME=VALUE ...]
//   kv_host chunk get|set PLUGIN.so FILE
//   kv_host trust PLUGIN.so|DOCUMENT | --list | --remove DIGEST|PATH
//   kv_host edit PLUGIN.so [--instances N] [--midi IN.mid] [--in IN.wav] [--out OUT.wav]
//                [--midi-out OUT.mid] [--seconds S] [--rate HZ] [--block FRAMES]
//                [--idle-hz H] [--cpu-report] [--alloc-report] [--scale N]
//   kv_host panel PLUGIN.so --png OUT.png [--midi IN.mid] [--in IN.wav] [--seconds S] [--scale N]
//                 [--rate HZ] [--block FRAMES]
// Exit codes: 0 success, 1 failure, 2 bad arguments.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "platform/files/file_bytes.h"
#include "platform/vst2/vst_plugin_host.h"
#include "tools/kv_host/edit_job.h"
#include "tools/kv_host/midi_capture.h"
#include "tools/kv_host/plugin_report.h"
#include "tools/kv_host/render_job.h"
#include "tools/kv_host/trust_command.h"

namespace {

using kv::vst2::VstPluginHost;
using namespace kv::tools;

constexpr int kExitFailure = 1;
// Run compares RunTrust's result with this number to decide whether the usage text follows, so the
// two have to agree on it.
constexpr int kExitUsage = 2;

// Set-up values for the commands that do not render.
constexpr uint32_t kInfoRate = 48000;
constexpr int32_t kInfoBlock = 512;
// Chunk files larger than this are refused.
constexpr size_t kMaxChunkBytes = 256u << 20;

// Adjacent literals join into one string, so each line needs its own newline. Usage sends the text
// to stderr, the help command to stdout.
const char* const kUsage =
    "usage:\n"
    "  kv_host info PLUGIN.so\n"
    "  kv_host render PLUGIN.so [--midi IN.mid] [--in IN.wav] --out OUT.wav\n"
    "                 [--rate HZ] [--block FRAMES] [--tail SECONDS] [--bits 16|32]\n"
    "                 [--param INDEX=VALUE | --param NAME=VALUE ...] [--midi-out OUT.mid]\n"
    "  kv_host chunk get PLUGIN.so FILE\n"
    "  kv_host chunk set PLUGIN.so FILE\n"
    "  kv_host trust PLUGIN.so | DOCUMENT    (lets that patch run commands and load its native code)\n"
    "  kv_host trust --list | --remove DIGEST|PATH\n"
    "  kv_host edit PLUGIN.so [--instances N] [--midi IN.mid] [--in IN.wav] [--out OUT.wav]\n"
    "               [--midi-out OUT.mid] [--seconds S] [--rate HZ] [--block FRAMES]\n"
    "               [--idle-hz H] [--cpu-report] [--alloc-report] [--scale N]\n"
    "  kv_host panel PLUGIN.so --png OUT.png [--midi IN.mid] [--in IN.wav] [--seconds S] [--scale N]\n"
    "                [--rate HZ] [--block FRAMES]\n";

// The value of the option at args[i], written "--name=value" or "--name
// value": arg keeps the name alone and i moves past a separate value.
// False when the value is missing.
bool TakeOptionValue(const std::vector<std::string>& args, size_t& i, std::string& arg, std::string& value) {
    // The first '=' splits, so a value may hold more of them: "--param=3=0.5" gives "--param" and
    // "3=0.5". "--midi=" counts as a value that is given but empty.
    const size_t eq = arg.find('=');
    if (eq != std::string::npos) {
        // The value has to be copied out before the next line cuts arg at the '='.
        value = arg.substr(eq + 1);
        arg.resize(eq);
        return true;
    }
    if (i + 1 >= args.size()) return false;
    // This moves the caller's own loop index, so its next ++i steps past the value. The text is
    // not examined: in "--midi --out" the MIDI path becomes "--out".
    value = args[++i];
    return true;
}

// Gives back the exit code as well as printing, so a command can end with one return statement. An
// empty message prints the usage text alone.
int Usage(const std::string& message) {
    if (!message.empty()) std::fprintf(stderr, "kv_host: %s\n", message.c_str());
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

// Counterpart of Usage for work that failed although the arguments were well formed: same prefix,
// no usage text, the other exit code.
int Fail(const std::string& message) {
    std::fprintf(stderr, "kv_host: %s\n", message.c_str());
    return kExitFailure;
}

// Numbers are parsed without the locale, whole text only.
template <class T>
bool ParseNumber(std::string_view text, T& value) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character that does not fit, so p must have reached the end:
    // "48000x" stores 48000 in value and still returns false. Callers must therefore not use value
    // after a false. Empty text, a leading space and a leading '+' fail as well.
    return ec == std::errc() && p == end;
}

// The --rate and --block values render and edit share: "" when the text is
// one, else the message.
std::string ParseRate(const std::string& value, uint32_t& rate) {
    // The number is parsed straight into the caller's option, so a refused one can stay there;
    // callers return at once on a non-empty message.
    if (ParseNumber(value, rate) && rate >= kMinRenderRate && rate <= kMaxRenderRate) return {};
    return "--rate must be a whole number of Hz from " + std::to_string(kMinRenderRate) + " to " +
           std::to_string(kMaxRenderRate) + ", not '" + value + "'";
}
std::string ParseBlock(const std::string& value, int32_t& frames) {
    // frames is signed, so "-5" parses and it is the lower bound that refuses it.
    if (ParseNumber(value, frames) && frames >= 1 && frames <= 65536) return {};
    return "--block must be a whole number of frames from 1 to 65536, not '" + value + "'";
}

// "INDEX=VALUE" or "NAME=VALUE": a whole number before the last '=' is an
// index, anything else a parameter name; the value is normalised, 0 to 1.
bool ParseParameter(const std::string& text, ParameterSetting& setting, std::string& error) {
    // Searching from the end lets a name contain '=': "Mix=Wet=0.5" sets "Mix=Wet" to 0.5.
    const size_t eq = text.rfind('=');
    // An empty key must be refused here, because the digit test below finds no non-digit in it and
    // would take it for an index.
    if (eq == std::string::npos || eq == 0) {
        error = "--param takes INDEX=VALUE or NAME=VALUE, not '" + text + "'";
        return false;
    }
    setting = ParameterSetting{};
    setting.text = text;
    const std::string key = text.substr(0, eq);
    const std::string value = text.substr(eq + 1);
    double v = 0.0;
    // For a double, from_chars also reads "nan" and "inf". NaN compares false with both limits, so
    // without isfinite it would pass as a value. The limits 0 and 1 themselves are accepted.
    if (!ParseNumber(value, v) || !std::isfinite(v) || v < 0.0 || v > 1.0) {
        error = "--param " + text + ": the value must be a number from 0 to 1, not '" + value + "'";
        return false;
    }
    setting.value = float(v);
    // An all-digit key is taken as an index, so a parameter whose name is just "12" cannot be
    // addressed by that name.
    const bool digits = key.find_first_not_of("0123456789") == std::string::npos;
    if (digits) {
        // The key is known to be digits, so this fails when the number is too large for the index
        // type. Whether the plug-in has such a parameter is not checked here, as no plug-in is
        // open yet.
        if (!ParseNumber(key, setting.index)) {
            error = "--param " + text + ": no parameter index " + key;
            return false;
        }
    } else {
        setting.by_name = true;
        setting.name = key;
    }
    return true;
}

int CmdInfo(const std::vector<std::string>& args) {
    if (args.size() != 1) return Usage("info takes one plug-in path");
    VstPluginHost host("Vistamor", "kv_host");
    std::string error;
    if (!OpenPlugin(host, args[0], kInfoRate, kInfoBlock, error)) return Fail(error);
    PrintInfo(host, stdout);
    host.Close();
    return 0;
}

// Collects the whole command line into RenderOptions before RunRender does any work, so a bad
// argument costs no plug-in load. Options and the plug-in path may come in any order; the first
// argument without "--" is the path and a second one is an error. A repeated option replaces its
// earlier value, except --param, which accumulates.
int CmdRender(const std::vector<std::string>& args) {
    RenderOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        // A copy, because TakeOptionValue shortens arg to the bare option name.
        std::string arg = args[i];
        std::string value;
        // rfind with position 0 can match at the very start alone, which makes this a prefix test.
        if (arg.rfind("--", 0) == 0) {
            if (!TakeOptionValue(args, i, arg, value)) return Usage("option " + arg + " needs a value");
            if (arg == "--midi") {
                o.midi_path = value;
            } else if (arg == "--midi-out") {
                o.midi_out_path = value;
            } else if (arg == "--in") {
                o.input_path = value;
            } else if (arg == "--out") {
                o.output_path = value;
            } else if (arg == "--rate") {
                if (const std::string bad = ParseRate(value, o.sample_rate); !bad.empty()) return Usage(bad);
                o.rate_given = true;
            } else if (arg == "--block") {
                if (const std::string bad = ParseBlock(value, o.block_size); !bad.empty()) return Usage(bad);
            } else if (arg == "--tail") {
                // Here too isfinite is what stops NaN, which passes both comparisons. 0 is a valid
                // tail.
                if (!ParseNumber(value, o.tail_seconds) || !std::isfinite(o.tail_seconds) || o.tail_seconds < 0.0 ||
                    o.tail_seconds > 3600.0)
                    return Usage("--tail must be a number of seconds from 0 to 3600, not '" + value + "'");
            } else if (arg == "--param") {
                ParameterSetting setting;
                std::string error;
                if (!ParseParameter(value, setting, error)) return Usage(error);
                // Settings are kept in command-line order, duplicates included.
                o.parameters.push_back(setting);
            } else if (arg == "--bits") {
                if (!ParseNumber(value, o.bits) || (o.bits != 16 && o.bits != 32))
                    return Usage("--bits must be 16 or 32, not '" + value + "'");
            } else {
                return Usage("unknown option " + arg);
            }
        } else if (o.plugin.empty()) {
            o.plugin = arg;
        } else {
            return Usage("unexpected argument '" + arg + "'");
        }
    }
    // Required arguments can be checked only after the loop, since they may stand anywhere on the
    // line.
    if (o.plugin.empty()) return Usage("render needs a plug-in path");
    if (o.output_path.empty()) return Usage("render needs --out OUT.wav");
    if (o.midi_path.empty() && o.input_path.empty()) return Usage("render needs --midi IN.mid or --in IN.wav");
    return RunRender(o);
}

// Parses like CmdRender, with two switches that take no value. The plug-in path is the one
// required argument; the rest falls back to the defaults in EditOptions.
int CmdEdit(const std::vector<std::string>& args) {
    EditOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        // The switches are matched before TakeOptionValue, which would otherwise swallow the next
        // argument: "--cpu-report synth.so" would lose the plug-in path. Written as
        // "--cpu-report=1" the switch does not match here and ends as an unknown option.
        if (arg == "--cpu-report") {
            o.cpu_report = true;
            continue;
        }
        if (arg == "--alloc-report") {
            o.alloc_report = true;
            continue;
        }
        std::string value;
        if (arg.rfind("--", 0) == 0) {
            if (!TakeOptionValue(args, i, arg, value)) return Usage("option " + arg + " needs a value");
            if (arg == "--instances") {
                if (!ParseNumber(value, o.instances) || o.instances < 1 || o.instances > 64)
                    return Usage("--instances must be a whole number from 1 to 64, not '" + value + "'");
            } else if (arg == "--midi") {
                o.midi_path = value;
            } else if (arg == "--in") {
                o.input_path = value;
            } else if (arg == "--out") {
                o.output_path = value;
            } else if (arg == "--midi-out") {
                o.midi_out_path = value;
            } else if (arg == "--seconds") {
                // 0 is refused because EditOptions uses it for a session with no time limit;
                // leaving the option out is the way to ask for that.
                if (!ParseNumber(value, o.seconds) || !std::isfinite(o.seconds) || o.seconds <= 0.0 ||
                    o.seconds > 86400.0)
                    return Usage("--seconds must be a number of seconds above 0, at most 86400, not '" + value + "'");
            } else if (arg == "--rate") {
                if (const std::string bad = ParseRate(value, o.sample_rate); !bad.empty()) return Usage(bad);
                // sample_rate is 48000 by default, so this flag is what tells an explicit "--rate
                // 48000" from no --rate at all.
                o.rate_given = true;
            } else if (arg == "--block") {
                if (const std::string bad = ParseBlock(value, o.block_size); !bad.empty()) return Usage(bad);
            } else if (arg == "--scale") {
                if (!ParseNumber(value, o.scale) || o.scale < 1 || o.scale > kMaxPanelScale)
                    return Usage("--scale must be a whole number from 1 to " + std::to_string(kMaxPanelScale) +
                                 ", not '" + value + "'");
            } else if (arg == "--idle-hz") {
                // The limits put the idle calls between one second and one millisecond apart.
                if (!ParseNumber(value, o.idle_hz) || !std::isfinite(o.idle_hz) || o.idle_hz < 1.0 ||
                    o.idle_hz > 1000.0)
                    return Usage("--idle-hz must be a number from 1 to 1000, not '" + value + "'");
            } else {
                return Usage("unknown option " + arg);
            }
        } else if (o.plugin.empty()) {
            o.plugin = arg;
        } else {
            return Usage("unexpected argument '" + arg + "'");
        }
    }
    if (o.plugin.empty()) return Usage("edit needs a plug-in path");
    return RunEdit(o);
}

// Plays the inputs, then has the plug-in write what its panel shows.
int CmdPanel(const std::vector<std::string>& args) {
    // Panel shares RenderOptions and RunRender with the render command. It sets panel_png and has
    // no option for output_path, --tail, --bits or --param.
    RenderOptions o;
    // Replaces the default tail; as panel has no --tail option, the value stays 0.
    o.tail_seconds = 0.0;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::string value;
        if (arg.rfind("--", 0) == 0) {
            if (!TakeOptionValue(args, i, arg, value)) return Usage("option " + arg + " needs a value");
            if (arg == "--png") {
                o.panel_png = value;
            } else if (arg == "--midi") {
                o.midi_path = value;
            } else if (arg == "--in") {
                o.input_path = value;
            } else if (arg == "--seconds") {
                // Unlike edit's --seconds, 0 is accepted here.
                if (!ParseNumber(value, o.seconds) || !std::isfinite(o.seconds) || o.seconds < 0.0 ||
                    o.seconds > 86400.0)
                    return Usage("--seconds must be a number of seconds from 0 to 86400, not '" + value + "'");
            } else if (arg == "--scale") {
                if (!ParseNumber(value, o.panel_scale) || o.panel_scale < 1 || o.panel_scale > kMaxPanelScale)
                    return Usage("--scale must be a whole number from 1 to " + std::to_string(kMaxPanelScale) +
                                 ", not '" + value + "'");
            } else if (arg == "--rate") {
                if (const std::string bad = ParseRate(value, o.sample_rate); !bad.empty()) return Usage(bad);
                o.rate_given = true;
            } else if (arg == "--block") {
                if (const std::string bad = ParseBlock(value, o.block_size); !bad.empty()) return Usage(bad);
            } else {
                return Usage("unknown option " + arg);
            }
        } else if (o.plugin.empty()) {
            o.plugin = arg;
        } else {
            return Usage("unexpected argument '" + arg + "'");
        }
    }
    if (o.plugin.empty()) return Usage("panel needs a plug-in path");
    // Neither --midi nor --in is demanded, in contrast to render, so a panel can be asked for with
    // no input named.
    if (o.panel_png.empty()) return Usage("panel needs --png OUT.png");
    return RunRender(o);
}

int CmdChunk(const std::vector<std::string>& args) {
    // The size is tested first, so args[0] is not touched when the list is empty.
    if (args.size() != 3 || (args[0] != "get" && args[0] != "set"))
        return Usage("chunk takes get|set, a plug-in path and a file");
    const std::string& plugin = args[1];
    const std::string& file = args[2];
    std::string error;
    std::vector<uint8_t> bytes;
    // For set, the file is read before the plug-in is opened, so an unreadable file, or one above
    // the limit of 256 x 1048576 = 268435456 bytes, ends the command without loading anything. For
    // get, the && skips the read.
    if (args[0] == "set" && !kv::platform::ReadFileBytes(file, kMaxChunkBytes, "chunk file", bytes, error))
        return Fail(error);

    VstPluginHost host("Vistamor", "kv_host");
    if (!OpenPlugin(host, plugin, kInfoRate, kInfoBlock, error)) return Fail(error);
    // Both directions depend on this flag, so it is tested before GetChunk or SetChunk is called.
    if (!(host.Flags() & kv::vst2::effFlagsProgramChunks))
        return Fail(plugin + ": the plug-in keeps no state chunk (its chunk flag is not set)");

    if (args[0] == "get") {
        // bytes is a vector of its own, so it stays valid after the host is closed and can be
        // written out then.
        bytes = host.GetChunk(false);
        host.Close();
        // Stopping here keeps an empty chunk from replacing a file that already exists at the
        // target path.
        if (bytes.empty()) return Fail(plugin + ": the plug-in gave an empty chunk");
        if (!WriteFileBytes(file, bytes, error)) return Fail(error);
        std::printf("kv_host: wrote %zu bytes of chunk to %s\n", bytes.size(), file.c_str());
        return 0;
    }
    if (bytes.empty()) return Fail(file + ": empty chunk file");
    // The plug-in's answer is printed for the user to judge and does not affect the exit code.
    intptr_t answer = host.SetChunk(bytes, false);
    std::printf("kv_host: set %zu bytes of chunk from %s (answer %ld)\n", bytes.size(), file.c_str(), long(answer));
    // Listing the parameters after the chunk went in shows what state the plug-in took from it.
    PrintParameters(host, stdout);
    host.Close();
    return 0;
}

int Run(int argc, char** argv) {
    // Also guards the next lines: with fewer than two entries argv[1] would be no command and argv
    // + 2 would lie past the end of the arguments.
    if (argc < 2) return Usage("");
    std::string cmd = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    if (cmd == "info") return CmdInfo(args);
    if (cmd == "render") return CmdRender(args);
    if (cmd == "chunk") return CmdChunk(args);
    if (cmd == "trust") {
        const int code = RunTrust(args, stdout, stderr);
        // RunTrust gets the streams for its own messages; the usage text lives in this file, so it
        // is added here when the code says the arguments were bad.
        if (code == kExitUsage) std::fputs(kUsage, stderr);
        return code;
    }
    if (cmd == "edit") return CmdEdit(args);
    if (cmd == "panel") return CmdPanel(args);
    // Help that was asked for is a success: it goes to stdout with code 0, while the same text
    // after a mistake goes to stderr with code 2.
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    return Usage("unknown command '" + cmd + "'");
}

}  // namespace

// Turns an exception that escapes a command, such as std::bad_alloc, into a message and exit code
// 1 instead of std::terminate. This covers the main thread alone; an exception leaving another
// thread's function does not arrive here.
int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        return Fail(std::string("unexpected failure: ") + e.what());
    } catch (...) {
        // Reached by thrown objects that do not derive from std::exception, which carry no text to
        // print.
        return Fail("unexpected failure");
    }
}
