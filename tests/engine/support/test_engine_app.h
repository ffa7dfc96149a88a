#pragma once
// A stand-in for the application object: sample rate, refresh queue, the
// message list the GUI shows, the audio-thread hook and host time info.
#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "base/refresh_queue.h"
#include "engine/core/engine_app.h"
#include "engine/registry/lookup_table.h"
#include "platform/vst2/vst_time_info.h"

namespace kv::test {

class TestEngineApp : public EngineApp {
public:
    float GetSampleRate() override { return m_sample_rate; }
    RefreshQueue& GetRefreshQueue() override { return m_queue; }
    // Unlike the application's, allocates and locks: for tests that do not
    // count either while units send messages.
    bool AppendMessage(std::string_view text) override {
        m_queue.WithLock([&] { m_messages.emplace_back(text); });
        return true;
    }
    Refreshable* GetMessageRefreshable() override { return &m_shower; }
    void ApplyHostParameters() override { m_hook_calls.fetch_add(1); }
    const vst2::VstTimeInfo* GetHostTimeInfo(int32_t request_flags) override {
        m_last_time_flags = request_flags;
        return m_has_time ? &m_time : nullptr;
    }

    LookupTablePool& GetLookupTablePool() override { return m_tables; }
    // A relative name lands in m_file_folder (when set); a name without a
    // '.' in its file part gets the default extension.
    std::string GetFullPath(std::string_view name, std::string_view default_extension) override {
        std::string path(name);
        const size_t slash = path.rfind('/');
        const size_t dot = path.rfind('.');
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
            path += "." + std::string(default_extension);
        if (!path.empty() && path[0] != '/') path = m_file_folder + path;
        return path;
    }

    std::string GetInstallDir() const override { return m_install_dir; }
    bool MayRunCommand(std::string_view line, std::string& message) override {
        if (m_may_run_commands) return true;
        message = "refused: " + std::string(line);
        return false;
    }
    std::string GetFileTypeFolder(std::string_view /*extension*/) override { return m_file_folder; }
    std::vector<std::string> GetOwnFolders() override {
        std::vector<std::string> folders;
        if (!m_install_dir.empty()) folders.push_back(m_install_dir);
        if (!m_file_folder.empty()) folders.push_back(m_file_folder);
        return folders;
    }
    // GUI thread: what an idle call does (refreshes, messages shown).
    void Idle() { m_queue.RefreshAll(); }
    // GUI thread: the messages shown so far.
    std::vector<std::string> Shown() {
        std::vector<std::string> copy;
        m_queue.WithLock([&] { copy = m_shown; });
        return copy;
    }

    float m_sample_rate = 48000.0f;
    std::string m_install_dir;
    RefreshQueue m_queue;
    std::vector<std::string> m_messages;  // under m_queue's lock
    std::vector<std::string> m_shown;     // under m_queue's lock
    std::atomic<int> m_hook_calls{0};
    vst2::VstTimeInfo m_time{};
    bool m_has_time = false;
    int32_t m_last_time_flags = 0;
    LookupTablePool m_tables;
    std::string m_file_folder;  // ends with '/' when set
    std::atomic<bool> m_may_run_commands{false};

private:
    // Takes the messages off the list under the queue's lock.
    struct MessageShower : Refreshable {
        explicit MessageShower(TestEngineApp* app) : m_app(app) {}
        void Refresh() override {
            m_app->m_queue.WithLock([this] {
                for (auto& m : m_app->m_messages) m_app->m_shown.push_back(m);
                m_app->m_messages.clear();
            });
        }
        TestEngineApp* m_app;
    } m_shower{this};
};

}  // namespace kv::test
