#pragma once
// What the engine asks of the application object that owns it. The
// application (CKorvaneAppBase) implements it; tests use a small stand-in.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class RefreshQueue;
class Refreshable;
class LookupTablePool;
namespace vst2 {
struct VstTimeInfo;
}

class EngineApp {
public:
    virtual ~EngineApp() = default;

    // The process's sample rate in Hz; set while the engine is stopped.
    virtual float GetSampleRate() = 0;
    // The queue of objects the GUI thread refreshes after the engine changed
    // them.
    virtual RefreshQueue& GetRefreshQueue() = 0;
    // Any thread (the audio thread included); never locks, allocates, prints
    // or waits: appends a text to the messages that the GUI thread shows
    // later. False when the list is full: the text was dropped (and counted,
    // for the GUI to report).
    virtual bool AppendMessage(std::string_view text) = 0;
    // The object whose refresh shows the queued messages (the application).
    virtual Refreshable* GetMessageRefreshable() = 0;
    // Audio thread, at the start of a block when the host changed parameters.
    virtual void ApplyHostParameters() {}
    // Audio thread: the host's time information for the request flags, or
    // null when the host gives none. Valid until the next call.
    virtual const vst2::VstTimeInfo* GetHostTimeInfo(int32_t /*request_flags*/) { return nullptr; }
    // The shared lookup tables, which live as long as the application (see
    // LookupTablePool for the threads that may call it).
    virtual LookupTablePool& GetLookupTablePool() = 0;
    // Set-up thread: the path a file name of a document stands for: '\'
    // becomes '/', a name without an extension gets the default one, and a
    // relative name lands in the folder of its file type. Without a module
    // database the name keeps its place.
    virtual std::string GetFullPath(std::string_view name, std::string_view default_extension);
    // The folder of the plug-in file ('/' separated, ending with '/'); empty
    // when unknown.
    virtual std::string GetInstallDir() const { return std::string(); }
    // The command launcher's thread: whether the patch may run this command
    // line. When it may not, `message` gets the text to show, or stays empty
    // when it was shown already. Commands run only where the application
    // says so: by default none.
    virtual bool MayRunCommand(std::string_view /*line*/, std::string& /*message*/) { return false; }
    // Set-up thread: the folder relative names of a file type land in
    // ("wav", "mid"; ending with '/'), and every folder of the plug-in's own
    // (the install folder and each file type's folder). Empty when unknown.
    virtual std::string GetFileTypeFolder(std::string_view /*extension*/) { return std::string(); }
    virtual std::vector<std::string> GetOwnFolders() { return {}; }
};

}  // namespace kv
