/*
 * Offers a parameter's choices in a native drop-down list and writes a picked one back as decimal
 * text. Fill stores a number with each text, and entries are matched by that number, not by
 * position. Parameter changes arrive in OnValueChanged and go to SelectNumber; user picks arrive
 * in Picked and go to the parameter. The list must be filled before an entry is selected, so Open
 * and OnChoicesChanged keep that order.
 */
#include "gui/window_widgets/my_combobox.h"

#include <charconv>

#include "base/enum_list.h"
#include "gui/window_widgets/widget_window.h"
#include "parameters/generic_parameter.h"
#include "platform/canvas/system_metrics.h"
#include "platform/x11/drop_down_list.h"

namespace kv {

class CMyCombobox::Window : public WidgetWindow<platform::DropDownList> {
public:
    Window(CMyCombobox& owner, int scale) : WidgetWindow(owner, scale), m_owner(owner) {
        m_on_select = [this](int index) { m_owner.Picked(index); };
    }
    void OnButtonDown(int button, platform::Point point, uint32_t modifiers) override {
        if (button == 1) SetFocus();
        WidgetWindow::OnButtonDown(button, point, modifiers);
        if (button == 1) m_owner.ClickSelect();
    }
    void OnFocus(bool gained) override {
        platform::DropDownList::OnFocus(gained);
        // The qualified call runs CVisualOb's own version, not an override of it.
        if (gained) m_owner.CVisualOb::SetFocus();
    }
    bool OnChar(const platform::KeyEvent& key) override {
        m_owner.DefOnChar(int(key.character));
        return true;
    }

private:
    CMyCombobox& m_owner;
};

namespace {

// The decimal number of a value text; none when it holds something else.
bool DecimalOf(const std::string& text, long& number) {
    // The whole text must be a number that fits a long: "12" and "-3" pass, while "12 dB", " 12",
    // "+12" and an empty text fail.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

CMyCombobox::CMyCombobox(const platform::Rect& rect) {
    SetFlags(VOF_STRETCH_X, true);
    m_rect = rect;
}

CMyCombobox::~CMyCombobox() {
    Close();
    SetParameter(nullptr);
}

generic_parameter* CMyCombobox::Parameter() const { return dynamic_cast<generic_parameter*>(GetParameter()); }

platform::DropDownList* CMyCombobox::GetList() const { return m_list; }

void CMyCombobox::Fill() {
    generic_parameter* p = Parameter();
    if (p == nullptr || m_list == nullptr) return;
    m_list->ResetContent();
    it_enum_list it(p->GetEnumList());
    // Choices beyond kMaxChoiceItems are left out of the list.
    for (it.First(); !it.IsDone() && m_list->GetCount() < kMaxChoiceItems; it.Next()) {
        m_list->AddString(it.CurrentItem()->text, it.CurrentItem()->value);
    }
}

void CMyCombobox::SelectNumber(long number) {
    if (m_list == nullptr || m_list->GetCount() == 0) return;
    const int index = m_list->FindData(static_cast<intptr_t>(number));
    // A number not in the list falls back to the first entry. With the values 0, 5 and 10, 5
    // selects index 1 and 7 selects index 0.
    m_list->SetCurSel(index >= 0 ? index : 0);
}

void CMyCombobox::Open() {
    const WidgetHost host = FindWidgetHost(*this);
    if (m_list == nullptr && host.window != nullptr) {
        auto window = std::make_unique<Window>(*this, host.scale);
        m_font = SkinEditFont(*this);
        window->m_font = &m_font->Font();
        if (window->CreateAt(host, GetRectInHost(), kControlId)) {
            m_list = window.get();
            SetWindowObject(std::move(window));
        }
    }
    // Without a parameter the list stays empty and the tooltip flag is not set here.
    if (Parameter() != nullptr) {
        Fill();
        OnValueChanged();
        SetFlags(VOF_TOOLTIP, true);
    }
    CWndOb::Open();
}

void CMyCombobox::Close() {
    m_list = nullptr;
    CWndOb::Close();
    // The font goes after the window, which holds a raw pointer into it.
    m_font.reset();
}

platform::Size CMyCombobox::GetMinSize() {
    const std::shared_ptr<const FontCache> font = SkinEditFont(*this);
    // Characters 13 high and an edge of 2 give a height of 13 + 4 * 2 = 21.
    return {m_width_chars * font->CharWidth(),
            font->CharHeight() + 4 * platform::GetSystemMetrics(platform::SM_CYEDGE)};
}

std::string CMyCombobox::GetTooltipText() {
    generic_parameter* p = Parameter();
    return p != nullptr ? p->GetHint() : std::string();
}

void CMyCombobox::OnValueChanged() {
    generic_parameter* p = Parameter();
    if (p == nullptr || m_list == nullptr) return;
    long number = 0;
    if (DecimalOf(p->GetValueText(), number)) {
        SelectNumber(number);
    } else if (m_list->GetCount() > 0) {
        m_list->SetCurSel(0);
    }
}

void CMyCombobox::OnChoicesChanged() {
    if (m_list == nullptr) return;
    const int selected = m_list->GetCurSel();
    const bool had = selected >= 0;
    // Read before Fill empties the list, as the old index may then belong to another choice. If 5
    // moves from index 1 to index 2, it stays selected.
    const long number = had ? static_cast<long>(m_list->GetItemData(selected)) : 0;
    Fill();
    if (had) {
        SelectNumber(number);
    } else if (m_list->GetCount() > 0) {
        m_list->SetCurSel(0);
    }
}

void CMyCombobox::Picked(int index) {
    generic_parameter* p = Parameter();
    if (p == nullptr || m_list == nullptr || index < 0 || index >= m_list->GetCount()) return;
    // Writes the entry's number, not its text or index: with the values 0, 5 and 10, picking index
    // 2 writes "10".
    p->SetValueText(std::to_string(static_cast<long>(m_list->GetItemData(index))));
}

}  // namespace kv
