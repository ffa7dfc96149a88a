/*
 * Shows a small native window whose button 1 asks for a file and writes the answer to the watched
 * parameter as text. The dialog starts from two cached strings: SetParameter refreshes the
 * extension and OnValueChanged the path. Browse leaves the cached path alone, which changes only
 * when OnValueChanged runs. Open creates the window and Close lets it go.
 */
#include "gui/window_widgets/my_browse_button.h"

#include <array>

#include "document/model/document_seam.h"
#include "gui/window_widgets/widget_window.h"
#include "parameters/generic_parameter.h"
#include "platform/canvas/picture.h"
#include "platform/dialogs/file_dialog.h"

namespace kv {

namespace {

// "IDB_BROWSE_BTNU": a raised grey face with three dots. Letters: W white,
// L light grey, G face grey, D dark grey, K black.
constexpr std::array<const char*, 20> kBrowseArt{{
    "WWWWWWWWWWWWWWWWWWWK",
    "WLLLLLLLLLLLLLLLLLDK",
    "WLGGGGGGGGGGGGGGGGDK",
    "WLGGGGGGGGGGGGGGGGDK",
    "WLGGGGGGGGGGGGGGGGDK",
    "WLGGGGGGGGGGGGGGGGDK",
    "WLGGGGGGGGGGGGGGGGDK",
    "WLGGGGGGGGGGGGGGGGDK",
    "WLGGGGGGGGGGGGGGGGDK",
    "WLGGGGGGGGGGGGGGGGDK",
    "WLGGGGGGGGGGGGGGGGDK",
    "WLGGGGGGGGGGGGGGGGDK",
    "WLGGGKKGGKKGGKKGGGDK",
    "WLGGGKKGGKKGGKKGGGDK",
    "WLGGGGGGGGGGGGGGGGDK",
    "WLGGGGGGGGGGGGGGGGDK",
    "WLGGGGGGGGGGGGGGGGDK",
    "WLGGGGGGGGGGGGGGGGDK",
    "WDDDDDDDDDDDDDDDDDDK",
    "KKKKKKKKKKKKKKKKKKKK",
}};

// Both loops are fixed at 20, so the art needs 20 rows of 20 letters. G has no case and keeps the
// default face grey.
platform::Picture MakeBrowsePicture() {
    platform::Picture picture(20, 20);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            uint32_t rgb = 0xC0C0C0;
            switch (kBrowseArt[size_t(y)][x]) {
                case 'W': rgb = 0xFFFFFF; break;
                case 'L': rgb = 0xDFDFDF; break;
                case 'D': rgb = 0x808080; break;
                case 'K': rgb = 0x000000; break;
                default: break;
            }
            // The top byte makes the pixel opaque: D becomes 0xFF808080.
            picture.SetPixel(x, y, 0xFF000000u | rgb);
        }
    }
    picture.Changed();
    return picture;
}

}  // namespace

// Holds a plain reference to its owner, which must therefore outlive the window; the owner's
// destructor closes it first.
class CMyBrowseButton::Window : public WidgetWindow<platform::PlatformWindow> {
public:
    Window(CMyBrowseButton& owner, int scale) : WidgetWindow(owner, scale), m_owner(owner) {}

    void OnPaint(platform::Canvas& canvas, const platform::Rect&) override {
        // The fill covers what the 20 x 20 picture leaves free in a larger window.
        canvas.FillSolidRect(platform::PlatformWindow::ClientRect(), 0xC0C0C0);
        canvas.DrawPicture(BrowsePicture(), 0, 0);
    }
    void OnButtonDown(int button, platform::Point point, uint32_t modifiers) override {
        // The base sees the press first, because Browse does not return until the file question is
        // answered.
        WidgetWindow::OnButtonDown(button, point, modifiers);
        if (button == 1) m_owner.Browse();
    }
    bool OnChar(const platform::KeyEvent& key) override {
        m_owner.DefOnChar(int(key.character));
        return true;
    }

private:
    CMyBrowseButton& m_owner;
};

const platform::Picture& CMyBrowseButton::BrowsePicture() {
    // Built on the first call and then shared by the buttons.
    static const platform::Picture picture = MakeBrowsePicture();
    return picture;
}

CMyBrowseButton::~CMyBrowseButton() {
    Close();
    SetParameter(nullptr);
}

generic_parameter* CMyBrowseButton::Parameter() const {
    return dynamic_cast<generic_parameter*>(GetParameter());
}

platform::PlatformWindow* CMyBrowseButton::GetButtonWindow() const { return m_button; }

void CMyBrowseButton::SetParameter(Notifier* parameter) {
    // The base call comes first because Parameter() reads what it stores. A null parameter keeps
    // the last extension.
    ParamWatcher::SetParameter(parameter);
    if (generic_parameter* p = Parameter()) m_file_extension = p->GetFileExtension();
}

void CMyBrowseButton::OnValueChanged() {
    if (generic_parameter* p = Parameter()) m_file_path = p->GetValueText();
}

void CMyBrowseButton::Open() {
    const WidgetHost host = FindWidgetHost(*this);
    if (m_button == nullptr && host.window != nullptr) {
        auto window = std::make_unique<Window>(*this, host.scale);
        if (window->CreateAt(host, GetRectInHost(), kControlId)) {
            // The raw pointer is taken before ownership moves on. If creation fails, the
            // unique_ptr deletes the window and m_button stays null, so a later Open tries again.
            m_button = window.get();
            SetWindowObject(std::move(window));
        }
    }
    CWndOb::Open();
    OnValueChanged();
}

void CMyBrowseButton::Close() {
    // Cleared first, so the pointer does not dangle once the base gives up the window.
    m_button = nullptr;
    CWndOb::Close();
}

bool CMyBrowseButton::AskFile(std::string& path) {
    DocumentContext* document = GetDocument();
    ApplicationContext* app = document != nullptr ? document->GetApp() : nullptr;
    if (app != nullptr) return app->PromptFileName(true, m_file_extension, path);
    platform::FileDialogRequest request;
    request.open = true;
    request.default_extension = m_file_extension;
    request.initial_file = path;
    if (!m_file_extension.empty()) {
        // Pairs of label and pattern, closed by an extra null. For "wav" they are "*.wav" twice,
        // then "All Files (*.*)" and "*.*". The nulls are added as single characters, since a C
        // string would end at them.
        request.filter = "*." + m_file_extension + '\0' + "*." + m_file_extension + '\0' + "All Files (*.*)" +
                         '\0' + "*.*" + '\0' + '\0';
    }
    const std::optional<std::string> chosen = platform::AskFileName(request);
    if (!chosen) return false;
    path = *chosen;
    return true;
}

void CMyBrowseButton::Browse() {
    ClickSelect();
    std::string path = m_file_path;
    if (!AskFile(path)) return;
    // Looked up after the dialog, so a parameter replaced meanwhile is not written.
    if (generic_parameter* p = Parameter()) p->SetValueText(path);
}

}  // namespace kv
