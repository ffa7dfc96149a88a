#pragma once
// Whose patch a document is, and what it may therefore do.
//
// The document the plug-in reads from its own library's patch section or
// the ".dat" file beside it came with the plug-in the user installed: its
// embedded module files and the plug-in files it names may load, as any
// installed code does. Everything else that reaches the engine is outside
// content (a host's state chunk, program and bank files, prefab inserts,
// documents opened as libraries, hosted plug-in files they name): it loads
// no native code unless the user trusts it. Operating-system commands run
// only for a patch in the user's trust file (base/trust_file.h), whatever
// its source, and only the command lines that trusted document holds.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Not included here: X11's headers, which some includers take first, define
// names the message header uses.
namespace kv::platform {
struct MessageAction;
}

namespace kv {

class CContainer;

enum class DocumentSource {
    OwnInstall,  // the plug-in's own patch section or ".dat" file
    Outside,     // anything else
};

struct PatchTrust {
    // Embedded module files and plug-in libraries it names may load.
    bool native_code = false;
    // It is listed in the trust file: the command lines it holds may run.
    bool commands = false;
    // The SHA-256 of the document's bytes (hex); "" for no document.
    std::string sha256;
    // How messages name the patch, and what to hand `kv_host trust`.
    std::string name;
    std::string trust_target;
};

// The trust of a document with these bytes from that source, reading the
// trust file now. Load or GUI thread.
PatchTrust TrustForDocument(std::span<const uint8_t> bytes, DocumentSource source, std::string name,
                            std::string trust_target);

// Every text the document holds that could become a command line: each
// plug's value text and each control's text in every program, in the whole
// tree under the root. Sorted, without duplicates.
std::vector<std::string> CollectDocumentTexts(const CContainer* root);

// The messages of an untrusted patch (each shown once per document).
std::string UntrustedCommandText(const PatchTrust& trust, std::string_view line);
std::string ForeignCommandText(const PatchTrust& trust, std::string_view line);
std::string UntrustedNativeCodeText(const PatchTrust& trust, std::string_view file);

// The caption of the button those two messages offer.
inline constexpr const char* kTrustPatchButton = "Trust this patch";
// That button: it writes the patch's digest and trust target to the trust
// file, as kv_host trust does, then calls on_trusted (when given); a trust
// file that cannot be written gets a message instead. It holds copies only,
// so it may run after the document and the application have gone (a
// message kept until an editor opened). GUI thread.
platform::MessageAction TrustPatchAction(const PatchTrust& trust, std::function<void()> on_trusted = {});

}  // namespace kv
