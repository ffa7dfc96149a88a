/*
 * Hashes a document's bytes, looks the digest up in the trust file and turns the answer into two
 * permissions, one for native code and one for command lines. The resulting PatchTrust is a
 * snapshot from which the message builders and the trust button take their texts and digest.
 * Pressing the button records the digest but leaves that snapshot unchanged, so the new
 * permissions show only in a later TrustForDocument result. A separate tree walk gathers the
 * document's texts.
 */
#include "document/file/patch_trust.h"

#include <algorithm>
#include <string_view>

#include "base/sha256.h"
#include "base/trust_file.h"
#include "document/containers/container.h"
#include "document/containers/control.h"
#include "document/modules/cug.h"
#include "document/modules/plug2.h"
#include "platform/messages/message_sink.h"

namespace kv {

PatchTrust TrustForDocument(std::span<const uint8_t> bytes, DocumentSource source, std::string name,
                            std::string trust_target) {
    PatchTrust trust;
    trust.sha256 = Sha256::HexOf(bytes);
    TrustFile file;
    std::string error;
    // A trust file that fails to load counts as not listing the digest, and its error text is
    // dropped.
    trust.commands = file.Load(error) && file.IsTrusted(trust.sha256);
    // A listed digest grants both permissions. Unlisted, an OwnInstall document gets native_code
    // true and commands false, and an Outside one gets neither.
    trust.native_code = source == DocumentSource::OwnInstall || trust.commands;
    trust.name = std::move(name);
    trust.trust_target = std::move(trust_target);
    return trust;
}

namespace {

void CollectTexts(const CContainer* container, std::vector<std::string>& texts) {
    for (CDocOb* child : container->GetChildren()) {
        auto* module = dynamic_cast<CUG*>(child);
        // A child that is not a CUG is skipped together with anything below it.
        if (!module) continue;
        for (CPlug2* plug : module->GetPlugs()) texts.push_back(plug->GetValueText());
        if (auto* control = dynamic_cast<CControl*>(module)) {
            const int count = control->GetPatchCount();
            for (int n = 0; n < count; ++n) texts.push_back(control->GetPatchText(n));
        }
        // A module that is also a container has given its own plug texts above; the recursion adds
        // those of its children.
        if (auto* inner = dynamic_cast<const CContainer*>(module)) CollectTexts(inner, texts);
    }
}

}  // namespace

std::vector<std::string> CollectDocumentTexts(const CContainer* root) {
    std::vector<std::string> texts;
    if (root) CollectTexts(root, texts);
    // std::unique removes only adjacent repeats, so the sort must come first: b, a, b becomes a,
    // b, b and then a, b.
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    return texts;
}

std::string UntrustedCommandText(const PatchTrust& trust, std::string_view line) {
    return trust.name + ": the patch wants to run \"" + std::string(line) +
           "\"; it runs commands only once you trust it (kv_host trust " + trust.trust_target + ")";
}

std::string ForeignCommandText(const PatchTrust& trust, std::string_view line) {
    return trust.name + ": the command line \"" + std::string(line) +
           "\" came from outside the trusted patch (a host's project or a program file); only the lines the "
           "trusted patch holds run";
}

std::string UntrustedNativeCodeText(const PatchTrust& trust, std::string_view file) {
    return trust.name + ": the patch wants to load native code \"" + std::string(file) +
           "\"; it loads only once you trust the patch (kv_host trust " + trust.trust_target + ")";
}

platform::MessageAction TrustPatchAction(const PatchTrust& trust, std::function<void()> on_trusted) {
    return {kTrustPatchButton,
            [sha256 = trust.sha256, target = trust.trust_target, on_trusted = std::move(on_trusted)] {
                std::string error;
                if (!TrustDigest(sha256, target, error)) {
                    platform::MessageBox(target + ": the patch could not be trusted: " + error, "Korvane",
                                         platform::MsgButtons::Ok, platform::MsgIcon::Warning);
                    // Returning here keeps on_trusted from running when the digest was not
                    // recorded.
                    return;
                }
                // The default argument is an empty std::function, and calling one throws.
                if (on_trusted) on_trusted();
            }};
}

}  // namespace kv
