/*
 * Sends a modal dialog to one of two places: the recorder, when one lives, or else the window
 * system installed last. Either way the dialog's own DoModal runs the loop, and the id it ends
 * with goes back to the caller. The list of systems and the recorder pointer are shared by the
 * whole process.
 */
#include "platform/x11/modal_dialog.h"

#include <algorithm>

#include "platform/x11/window_system.h"

namespace kv::platform {

namespace {

// GUI thread only, like the windows themselves.
std::vector<WindowSystem*>& Systems() {
    static std::vector<WindowSystem*> systems;
    return systems;
}

DialogRecorder*& Recorder() {
    static DialogRecorder* recorder = nullptr;
    return recorder;
}

constexpr int kDialogOffset = 40;

}  // namespace

void InstallDialogSystem(WindowSystem* system) {
    if (!system) return;
    // Taking it out first keeps a system in the list once and moves it to the end: with A and B
    // installed, installing A again gives B, A.
    RemoveDialogSystem(system);
    Systems().push_back(system);
}

void RemoveDialogSystem(WindowSystem* system) {
    auto& systems = Systems();
    systems.erase(std::remove(systems.begin(), systems.end(), system), systems.end());
}

WindowSystem* CurrentDialogSystem() { return Systems().empty() ? nullptr : Systems().back(); }

int RunModalDialog(DialogWindow& dialog, const DialogTemplate& dialog_template) {
    if (DialogRecorder* recorder = Recorder()) return recorder->Run(dialog, dialog_template);
    WindowSystem* system = CurrentDialogSystem();
    if (!system) return IDCANCEL;
    const Point origin = system->HostOrigin();
    return dialog.DoModal(*system, dialog_template, {origin.x + kDialogOffset, origin.y + kDialogOffset});
}

DialogRecorder::DialogRecorder() : m_system(WindowSystem::OpenHeadless()), m_previous(Recorder()) {
    Recorder() = this;
}

DialogRecorder::~DialogRecorder() {
    // Recorders nest like a stack; one that is no longer the current one leaves the pointer alone.
    if (Recorder() == this) Recorder() = m_previous;
}

int DialogRecorder::Run(DialogWindow& dialog, const DialogTemplate& dialog_template) {
    int round = 0;
    // Copied: the user may replace itself while it acts.
    const User user = m_user;
    m_system->SetModalStep([&] {
        if (dialog.Ended()) return;
        if (user && user(dialog, round++)) return;
        // Escape; a handler that keeps the dialog open still loses it here.
        dialog.Command(IDCANCEL);
        if (!dialog.Ended()) dialog.EndDialog(IDCANCEL);
    });
    const int result = dialog.DoModal(*m_system, dialog_template, {kDialogOffset, kDialogOffset});
    // The step refers to this call's locals, so it must be gone before they are.
    m_system->SetModalStep(nullptr);
    m_records.push_back({dialog_template.caption, result});
    return result;
}

}  // namespace kv::platform
