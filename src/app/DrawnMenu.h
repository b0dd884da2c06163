#pragma once
// A context menu the desktop icons layer draws into its own picture. On the Wayland background
// Qt has no window to hang a popup on (it would open the menu as a window of its own, which a
// tiling compositor lays out over the whole screen), so the menu is drawn where it was asked
// for and answers the pointer and keys the layer gets.

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <vector>

class QPainter;

namespace corvanne::app {

// One line of a context menu, whichever way it is shown.
struct MenuItem {
    QString text; // empty: a separator
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
    std::function<void()> run;
    std::vector<MenuItem> children; // a submenu

    static MenuItem Action(QString text, std::function<void()> run, bool enabled = true) {
        MenuItem entry;
        entry.text = std::move(text);
        entry.run = std::move(run);
        entry.enabled = enabled;
        return entry;
    }
    static MenuItem Check(QString text, bool checked, std::function<void()> run) {
        MenuItem entry = Action(std::move(text), std::move(run));
        entry.checkable = true;
        entry.checked = checked;
        return entry;
    }
    static MenuItem Submenu(QString text, std::vector<MenuItem> children) {
        MenuItem entry;
        entry.text = std::move(text);
        entry.children = std::move(children);
        return entry;
    }
    static MenuItem Separator() { return {}; }
};

class DrawnMenu {
public:
    // Opens at `at`, kept inside `bounds` (the monitor's area).
    void Open(std::vector<MenuItem> entries, QPoint at, QRect bounds);
    void Close() { panels_.clear(); }
    bool IsOpen() const { return !panels_.empty(); }
    // Where the menu and its open submenu are drawn.
    QRect Area() const;

    void Paint(QPainter& painter) const;

    // The pointer moved: highlights the entry under it and opens its submenu. True when
    // something changed.
    bool Hover(QPoint pos);
    // A press: on an entry, its action to run after the menu closes (empty when it has none);
    // outside the menu, the menu closes. `inside` tells which.
    std::function<void()> Press(QPoint pos, bool* inside);
    // Arrow keys move, Return runs, Escape closes. `run` gets an entry's action.
    bool Key(int key, std::function<void()>* run);

private:
    struct Panel {
        std::vector<MenuItem> entries;
        QRect rect;
        int hovered = -1;
    };
    QRect entryRect(const Panel& panel, int index) const;
    int entryAt(const Panel& panel, QPoint pos) const;
    void openSubmenu(std::size_t panelIndex, int entry);
    Panel place(std::vector<MenuItem> entries, QPoint at, int flipLeftBy) const;
    std::function<void()> activate(std::size_t panelIndex, int entry);

    std::vector<Panel> panels_;
    QRect bounds_;
    QFont font_;
};

} // namespace corvanne::app
