/*
 * Builds a dialog from template data and turns its input into one result. Open creates the window,
 * then the controls in template order, runs the init hook and places the focus. Button clicks,
 * Enter, Escape and the close button lead to Command, which asks the command hook first and
 * otherwise lets IDOK and IDCANCEL reach EndDialog. EndDialog sets m_ended, the flag the nested
 * loop in DoModal waits on.
 */
#include "platform/x11/dialog_window.h"

#include "platform/canvas/system_metrics.h"
#include "platform/x11/dialog_font.h"
#include "platform/x11/drop_down_list.h"
#include "platform/x11/edit_box.h"
#include "platform/x11/list_box.h"
#include "platform/x11/push_button.h"
#include "platform/x11/scroll_bar.h"
#include "platform/x11/static_text.h"
#include "platform/x11/up_down.h"
#include "platform/x11/window_system.h"

namespace kv::platform {

DialogWindow::~DialogWindow() { ClearControls(); }

// Controls are children: they go before the window they sit in, last first,
// so an up-down goes before the edit box it steps.
void DialogWindow::ClearControls() {
    while (!m_controls.empty()) m_controls.pop_back();
}

bool DialogWindow::Open(WindowSystem& system, const DialogTemplate& dialog, Point position) {
    // Resets what an earlier run left behind, so one object can be opened repeatedly.
    ClearControls();
    m_ended = false;
    m_result = IDCANCEL;
    m_default_id = IDOK;
    const Size base = DialogBaseUnits();
    // With a 6 x 13 base, 200 x 100 units become 300 x 162 pixels (162.5 truncated).
    const int width = DialogUnitsToPixelsX(dialog.width_du, base), height = DialogUnitsToPixelsY(dialog.height_du, base);
    if (!CreateTopLevel(system, {position.x, position.y, position.x + width, position.y + height},
                        WindowBackend::TopLevel::Dialog, dialog.caption))
        return false;

    // An up-down gets the latest single-line edit box listed before it, so template order matters;
    // multi-line boxes do not count.
    EditBox* last_edit = nullptr;
    PlatformWindow* first_focus = nullptr;
    using Kind = DialogControl::Kind;
    for (const DialogControl& c : dialog.controls) {
        std::unique_ptr<PlatformWindow> control;
        switch (c.kind) {
            case Kind::PushButton:
            case Kind::DefPushButton: {
                auto b = std::make_unique<PushButton>();
                b->m_text = c.text;
                b->m_default = c.kind == Kind::DefPushButton;
                // With several default buttons the last one listed wins.
                if (b->m_default) m_default_id = c.id;
                // Copied because the click handler outlives this pass of the loop.
                const int id = c.id;
                b->m_on_click = [this, id] { Command(id); };
                control = std::move(b);
                break;
            }
            case Kind::Edit:
            case Kind::MultiLineEdit: {
                auto e = std::make_unique<EditBox>();
                e->m_multi_line = c.kind == Kind::MultiLineEdit;
                e->m_read_only = e->m_multi_line;
                e->SetText(c.text);
                if (!e->m_multi_line) last_edit = e.get();
                control = std::move(e);
                break;
            }
            case Kind::UpDown: {
                auto u = std::make_unique<UpDown>();
                control = std::move(u);
                break;
            }
            case Kind::StaticText: {
                auto t = std::make_unique<StaticText>();
                t->SetText(c.text);
                control = std::move(t);
                break;
            }
            case Kind::ScrollBar: {
                auto s = std::make_unique<ScrollBar>();
                // A square bar counts as vertical.
                s->m_vertical = c.du.Height() >= c.du.Width();
                control = std::move(s);
                break;
            }
            case Kind::ListBox: control = std::make_unique<ListBox>(); break;
            case Kind::DropDownList: control = std::make_unique<DropDownList>(); break;
        }
        // A control that cannot be created is left out and the dialog still opens, so Control can
        // answer null for an id in the template.
        if (!control->Create(system, this, DialogUnitsToPixels(c.du, base), c.id)) continue;
        if (auto* u = dynamic_cast<UpDown*>(control.get())) u->SetBuddy(last_edit);
        const bool focusable = c.kind != Kind::StaticText && c.kind != Kind::UpDown && c.kind != Kind::MultiLineEdit;
        if (!first_focus && focusable) first_focus = control.get();
        m_controls.push_back(std::move(control));
    }
    // Runs a copy, so the hook may replace m_on_init while it is executing.
    std::function<void(DialogWindow&)> init = m_on_init;
    if (init) init(*this);
    if (first_focus && first_focus->IsCreated())
        first_focus->SetFocus();
    else
        SetFocus();
    return true;
}

int DialogWindow::DoModal(WindowSystem& system, const DialogTemplate& dialog, Point position) {
    if (!Open(system, dialog, position)) return IDCANCEL;
    // A false return means the loop stopped without an end, so the window is taken down here and
    // the state set as if cancelled.
    if (!system.RunModal([this] { return m_ended; })) {
        Destroy();
        m_result = IDCANCEL;
        m_ended = true;
    }
    return m_result;
}

void DialogWindow::EndDialog(int result) {
    // The first answer wins. The flag is set before Destroy, so a call arriving during the
    // teardown changes nothing.
    if (m_ended) return;
    m_ended = true;
    m_result = result;
    // The window goes now; the controls' objects stay until the next Open
    // or the dialog's end, since one of them may be running this call.
    Destroy();
}

// With duplicate ids the first in template order is found; controls left at the default id -1
// share it.
PlatformWindow* DialogWindow::Control(int id) const {
    for (const auto& c : m_controls)
        if (c->Id() == id) return c.get();
    return nullptr;
}

void DialogWindow::Command(int id) {
    if (m_ended) return;
    std::function<bool(DialogWindow&, int)> hook = m_on_command;
    // If the hook calls EndDialog(7) for IDOK but returns false, the EndDialog(IDOK) below does
    // nothing and the result stays 7.
    if (hook && hook(*this, id)) return;
    if (id == IDOK || id == IDCANCEL) EndDialog(id);
}

void DialogWindow::OnPaint(Canvas& canvas, const Rect&) { canvas.FillSolidRect(ClientRect(), GetSysColor(COLOR_BTNFACE)); }

bool DialogWindow::OnKeyDown(const KeyEvent& key) {
    if (key.vk == VK_RETURN) {
        // A focused push button is pressed itself; else the default one.
        for (const auto& c : m_controls) {
            if (auto* b = dynamic_cast<PushButton*>(c.get()); b && b->HasFocus()) {
                b->Click();
                // Stops at once, since the click may have ended the dialog.
                return true;
            }
        }
        Command(m_default_id);
        return true;
    }
    if (key.vk == VK_ESCAPE) {
        Command(IDCANCEL);
        return true;
    }
    return false;
}

// Closing is only a request: a hook that handles IDCANCEL without ending the dialog keeps it open.
void DialogWindow::OnClose() { Command(IDCANCEL); }

}  // namespace kv::platform
