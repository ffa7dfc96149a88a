/*
 * Handles the trust command: it lists entries, removes them, or adds a patch after showing what
 * the patch contains. To add one, Trust gets the patch bytes, reads the document to collect its
 * command lines, reads the same bytes again for the embedded files, and only then calls
 * TrustDocument. A failure in finding or reading the patch therefore leaves no new entry, and the
 * details printed belong to the very bytes passed on. Listing and removing work on TrustFile alone
 * and never open a patch.
 */
#include "tools/kv_host/trust_command.h"

#include <filesystem>
#include <memory>
#include <span>
#include <system_error>

#include "base/sha256.h"
#include "base/trust_file.h"
#include "builtin/builtin_modules.h"
#include "document/archive/archive.h"
#include "document/containers/container.h"
#include "document/containers/control.h"
#include "document/file/korvane_doc_base.h"
#include "document/model/document_classes.h"
#include "document/model/imbedded_file.h"
#include "document/modules/cug.h"
#include "document/modules/plug2.h"
#include "engine/registry/module_info.h"
#include "engine/registry/module_info_list.h"
#include "platform/files/file_bytes.h"
#include "platform/messages/message_sink.h"
#include "platform/resource/own_library.h"
#include "platform/resource/patch_resource.h"

namespace kv::tools {

namespace {

// What the printout needs of one embedded file, copied out so that the file object itself can be
// freed.
struct EmbeddedSummary {
    std::string name;
    size_t size = 0;
    std::string sha256;
};

// The bytes of the patch at path, as the plug-in reads them: a library's
// patch section, else (for a library) the ".dat" file beside it, else the
// file itself as a document.
bool PatchBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& source, std::string& error) {
    platform::PatchResource resource = platform::ReadPatchResource(path, kMaxDocumentBytes);
    if (resource.section.status == platform::SectionStatus::Found) {
        bytes = std::move(resource.section.bytes);
        source = path + " (its patch section)";
        return true;
    }
    // An oversized section ends the search. Falling through to the file beside the library would
    // report on a different patch from the one the library carries.
    if (resource.section.status == platform::SectionStatus::TooLarge) {
        error = path + ": its patch is larger than 256 MiB";
        return false;
    }
    // The length test also keeps compare from starting before the string, and a path of just ".so"
    // counts as a document.
    const bool library = path.size() > 3 && path.compare(path.size() - 3, 3, ".so") == 0;
    // Set before reading, so messages name the file actually used and not the library given on the
    // command line.
    source = library ? platform::DataFilePathFor(path) : path;
    return platform::ReadFileBytes(source, kMaxDocumentBytes, "document", bytes, error);
}

// Reads just the start of the document: the version, then the list of embedded files. It catches
// no exception from the archive, so it expects bytes that CommandLines has already read
// successfully.
std::vector<EmbeddedSummary> EmbeddedFiles(std::span<const uint8_t> bytes) {
    std::vector<EmbeddedSummary> files;
    Archive ar(bytes, DocumentFileClasses());
    const int32_t version = ar.ReadInt32();
    // Up to this version the function reports no files and does not try to read a list.
    if (version <= 82) return files;
    ar.SetFileVersion(version);
    for (imbedded_file* file : ar.ReadObjectList<imbedded_file>()) {
        // The list hands out plain pointers; taking each one here frees it at the end of its turn,
        // also when the loop skips it or a later step throws.
        std::unique_ptr<imbedded_file> owned(file);
        if (!file) continue;
        files.push_back({file->GetName(), file->GetBytes().size(), Sha256::HexOf(file->GetBytes())});
    }
    return files;
}

// Walks the module tree depth first, adding to one shared list, so commands nested in a container
// come before those of the modules after it.
void CollectCommands(const CContainer* container, std::vector<std::string>& lines) {
    for (CDocOb* child : container->GetChildren()) {
        auto* module = dynamic_cast<CUG*>(child);
        if (!module) continue;
        // A module can be a container too. Its children are visited before its own type is
        // checked, since most of the tests below would skip the container and everything in it.
        if (auto* inner = dynamic_cast<const CContainer*>(module)) CollectCommands(inner, lines);
        if (!module->GetType() || module->GetType()->GetName() != "OS Command") continue;
        CPlug2* plug = module->FindPlugByName("Command");
        if (!plug) continue;
        // The plug's own text is listed even when it is wired, so one module may give several
        // lines.
        lines.push_back(module->GetName() + ": " + plug->GetValueText());
        // A wired line comes from the module at the other end: each of its
        // programs' texts may run.
        CPlug2* source = plug->GetConnectedPlug();
        auto* control = source ? dynamic_cast<CControl*>(source->GetOwner()) : nullptr;
        if (!control) continue;
        for (int n = 0; n < control->GetPatchCount(); ++n)
            lines.push_back(module->GetName() + " (from " + control->GetName() + ", program " + std::to_string(n) +
                            "): " + control->GetPatchText(n));
    }
}

// The command lines of the document; false with the reason when it cannot
// be read. Read untrusted: nothing is extracted or loaded.
bool CommandLines(std::span<const uint8_t> bytes, std::vector<std::string>& lines, std::string& error) {
    // The module types and the database have to be in place before the document is read, because
    // reading looks up the modules it names.
    RegisterBuiltinModules();
    std::error_code ec;
    AttachModuleDatabase(std::filesystem::temp_directory_path(ec).string());
    // What reading says about unknown modules or refused code is not the
    // question here.
    platform::MessageSinkFn previous =
        platform::SetMessageSink([](const platform::MessageRequest&) { return platform::MsgAnswer::Ok; });
    bool read = false;
    try {
        CKorvaneDocBase document(nullptr);
        Archive ar(bytes, DocumentFileClasses());
        // Declared last and so destroyed first: the module tree goes before the archive and the
        // document it was read with, and all three are gone before the module database is
        // released.
        std::unique_ptr<CContainer> root;
        read = document.ReadDocument(ar, root, false);
        // Collecting also runs on a tree that was only partly read, but Trust ignores the lines
        // when this function returns false.
        if (root) CollectCommands(root.get(), lines);
        if (!read) error = "holds no document this version can read";
    } catch (const std::exception& x) {
        error = std::string("damaged document (") + x.what() + ")";
    }
    // Both ways out of the try block come through here, so the earlier message sink is put back
    // and the database released after damaged documents too.
    platform::SetMessageSink(previous);
    ReleaseModuleDatabase();
    return read;
}

int Trust(const std::string& path, std::FILE* out, std::FILE* err) {
    std::vector<uint8_t> bytes;
    std::string source, error;
    if (!PatchBytes(path, bytes, source, error)) {
        std::fprintf(err, "kv_host: %s\n", error.c_str());
        return 1;
    }
    std::vector<std::string> lines;
    if (!CommandLines(bytes, lines, error)) {
        std::fprintf(err, "kv_host: %s: %s\n", source.c_str(), error.c_str());
        return 1;
    }
    const std::vector<EmbeddedSummary> files = EmbeddedFiles(bytes);
    std::error_code ec;
    // An absolute path keeps the entry meaningful from any folder. If it cannot be worked out, the
    // path is stored as given.
    const std::string absolute = std::filesystem::absolute(path, ec).string();
    if (!TrustDocument(bytes, absolute.empty() ? path : absolute, error)) {
        std::fprintf(err, "kv_host: %s\n", error.c_str());
        return 1;
    }
    // Printed only once the entry has been made, so the word "trusted" never appears for a patch
    // that failed.
    std::fprintf(out, "trusted %s\n  patch: %s (%zu bytes, SHA-256 %s)\n", path.c_str(), source.c_str(), bytes.size(),
                 Sha256::HexOf(bytes).c_str());
    std::fprintf(out, "  command lines: %zu\n", lines.size());
    for (const std::string& line : lines) std::fprintf(out, "    %s\n", line.c_str());
    std::fprintf(out, "  embedded files: %zu\n", files.size());
    for (const EmbeddedSummary& file : files)
        std::fprintf(out, "    %s  %zu bytes  SHA-256 %s%s\n", file.name.c_str(), file.size, file.sha256.c_str(),
                     IsNativeCodeFile(file.name) ? "  (native code)" : "");
    return 0;
}

}  // namespace

// Returns 0 on success, 1 when the work itself fails and 2 for wrong arguments.
int RunTrust(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    auto usage = [err](const char* text) {
        std::fprintf(err, "kv_host: %s\n", text);
        return 2;
    };
    if (args.empty()) return usage("trust takes PLUGIN.so, a document, --list or --remove KEY");
    TrustFile file;
    std::string error;
    if (args[0] == "--list") {
        if (args.size() != 1) return usage("trust --list takes nothing more");
        if (!file.Load(error)) {
            std::fprintf(err, "kv_host: %s\n", error.c_str());
            return 1;
        }
        for (const TrustEntry& e : file.Entries()) std::fprintf(out, "%s %s\n", e.sha256.c_str(), e.path.c_str());
        return 0;
    }
    if (args[0] == "--remove") {
        if (args.size() != 2) return usage("trust --remove takes one digest or path");
        if (!file.Load(error)) {
            std::fprintf(err, "kv_host: %s\n", error.c_str());
            return 1;
        }
        // A path given as the plug-in's is also looked up as written when
        // it was trusted (absolute).
        std::error_code ec;
        const std::string absolute = std::filesystem::absolute(args[1], ec).string();
        // Tried as given first, which covers digests, then as an absolute path. The comparison
        // skips a second search for the same text, and the two counts are added.
        size_t removed = file.Remove(args[1]);
        if (!absolute.empty() && absolute != args[1]) removed += file.Remove(absolute);
        // With nothing removed the command reports failure and does not write the file.
        if (removed == 0) {
            std::fprintf(err, "kv_host: %s is not in %s\n", args[1].c_str(), file.Path().c_str());
            return 1;
        }
        if (!file.Save(error)) {
            std::fprintf(err, "kv_host: %s\n", error.c_str());
            return 1;
        }
        std::fprintf(out, "removed %zu trusted patch%s\n", removed, removed == 1 ? "" : "es");
        return 0;
    }
    // Searching back from position 0 tests only the beginning, so an unknown option such as
    // "--all" gets the usage message and is not taken for a file name.
    if (args.size() != 1 || args[0].rfind("--", 0) == 0) return usage("trust takes one plug-in or document path");
    return Trust(args[0], out, err);
}

}  // namespace kv::tools
