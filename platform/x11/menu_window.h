#pragma once
// Popup menus drawn in popup windows and tracked in a nested loop.
// TrackPopupMenu shows a menu at a point on the screen, grabs the pointer
// and keyboard (the only windows that do), and answers the id of the item
// picked, or 0 when the menu is dismissed: Escape, a press outside every
// open menu, or a grab the server refuses. A checked item shows a check
// mark; disabled items and separators cannot be picked; a sub-menu opens
// beside its item when the pointer rests on it (or Right is pressed). A
// menu taller than kMaxMenuHeight folds into columns side by side.
//
// Threads: the GUI thread.
#include <memory>
#include <vector>

#include "platform/menus/menu.h"
#include "platform/x11/platform_window.h"

namespace kv::platform {

// Where each item of a menu lies in its window.
struct MenuLayout {
    static constexpr int kItemHeight = 18;
    static constexpr int kSeparatorHeight = 8;
    static constexpr int kCheckColumn = 20;  // left of the text
    static constexpr int kArrowColumn = 20;  // right of the text
    static constexpr int kMaxMenuHeight = 720;
    static constexpr int kBorder = 2;

    std::vector<Rect> items;  // one per item, client coordinates
    Size size;
    int columns = 1;

    static MenuLayout Of(const Menu& menu);
};

class MenuWindow : public PlatformWindow {
public:
    MenuWindow(const Menu& menu, class MenuTracker& tracker, int level);
    bool Open(WindowSystem& system, Point screen_point);

    const Menu& GetMenu() const { return m_menu; }
    const MenuLayout& Layout() const { return m_layout; }
    int Highlight() const { return m_highlight; }
    void SetHighlight(int index);
    // The item under a point of the window; -1 when none.
    int ItemAt(Point p) const;

    void OnPaint(Canvas& canvas, const Rect& clip) override;
    void OnButtonDown(int button, Point point, uint32_t modifiers) override;
    void OnButtonUp(int button, Point point, uint32_t modifiers) override;
    void OnMouseMove(Point point, uint32_t modifiers) override;
    bool OnKeyDown(const KeyEvent& key) override;

private:
    const Menu& m_menu;
    MenuTracker& m_tracker;
    int m_level;
    MenuLayout m_layout;
    int m_highlight = -1;
};

// One tracking of a menu tree. Tests reach the open menus through Current().
class MenuTracker {
public:
    // Answers the picked id or 0 (see above).
    int Track(WindowSystem& system, const Menu& menu, Point screen_point);
    // The tracker running now (innermost), null when none.
    static MenuTracker* Current();
    // The open menus, the root first.
    const std::vector<std::unique_ptr<MenuWindow>>& OpenMenus() const { return m_open; }

private:
    friend class MenuWindow;
    // A pointer event at a screen point: the deepest open menu under it.
    MenuWindow* MenuAt(Point screen, Point* local) const;
    void Pointer(Point screen, bool press, bool release);
    void Key(int level, const KeyEvent& key);
    void OpenSubMenu(int level, int item);
    void CloseFrom(int level);
    void Pick(const MenuItem& item);
    void Dismiss() { m_done = true; }

    WindowSystem* m_system = nullptr;
    std::vector<std::unique_ptr<MenuWindow>> m_open;
    int m_answer = 0;
    bool m_done = false;
    MenuTracker* m_outer = nullptr;
};

// Shows and tracks a menu; see above.
int TrackPopupMenu(WindowSystem& system, const Menu& menu, Point screen_point);

}  // namespace kv::platform
