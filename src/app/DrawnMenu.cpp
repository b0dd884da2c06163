/*
 * Draws a context menu and its open submenus as a stack of panels, and turns pointer and key input
 * into highlighting, submenu opening and actions. Open measures and places the root panel. Each
 * submenu opened from a hovered or activated entry is placed by the same routine and pushed on
 * top, and choosing a different entry first cuts the stack back to that entry's panel. Hit tests
 * run from the last panel back to the first, matching Paint, which draws first to last so submenus
 * lie over their parents. Picking a leaf entry closes the whole menu and hands its action back to
 * the caller to run.
 */
#include "app/DrawnMenu.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <algorithm>

namespace corvanne::app {

namespace {

constexpr int kPadding = 4; // above the first entry and below the last
constexpr int kSeparatorHeight = 9;
constexpr int kCheckColumn = 26; // left of the text: the check mark
constexpr int kArrowColumn = 28; // right of the text: a submenu's arrow
constexpr int kMinimumWidth = 150;

// Separators (empty text) and disabled entries can never be hovered, reached with the arrow keys
// or activated.
bool Selectable(const MenuItem& entry) { return !entry.text.isEmpty() && entry.enabled; }

int EntryHeight(const MenuItem& entry, const QFontMetrics& metrics) {
    // Text rows are the font's line height plus 10 px. For a 17 px line, a menu of two entries and
    // one separator is 8 + 27 + 9 + 27 = 71 px tall.
    return entry.text.isEmpty() ? kSeparatorHeight : metrics.height() + 10;
}

} // namespace

// Sizes a panel to its widest text plus both side columns, never under kMinimumWidth, then keeps
// it inside bounds_. A submenu's caller passes its parent's right edge less 2 and flipLeftBy equal
// to the parent's width less 4, so a flipped submenu ends at the parent's left edge plus 1. For
// example, a parent at x 1000 of width 200 gives 1197 − 196 = 1001. The root passes 0, so a
// flipped root ends at the pointer.
DrawnMenu::Panel DrawnMenu::place(std::vector<MenuItem> entries, QPoint at, int flipLeftBy) const {
    const QFontMetrics metrics(font_);
    int width = kMinimumWidth, height = 2 * kPadding;
    for (const MenuItem& entry : entries) {
        width = std::max(width, kCheckColumn + metrics.horizontalAdvance(entry.text) + kArrowColumn);
        height += EntryHeight(entry, metrics);
    }
    QRect rect(at, QSize(width, height));
    // Where it would leave the monitor, it opens the other way.
    if (rect.right() > bounds_.right()) rect.moveRight(std::max(bounds_.left() + width - 1, at.x() - flipLeftBy));
    // The top is clamped after the bottom, so a panel taller than the monitor keeps its top edge
    // on screen and runs off the bottom.
    if (rect.bottom() > bounds_.bottom()) rect.moveBottom(bounds_.bottom());
    if (rect.top() < bounds_.top()) rect.moveTop(bounds_.top());
    if (rect.left() < bounds_.left()) rect.moveLeft(bounds_.left());
    // Every new panel starts with nothing hovered.
    return {std::move(entries), rect, -1};
}

void DrawnMenu::Open(std::vector<MenuItem> entries, QPoint at, QRect bounds) {
    // The font and bounds are read once here and used by every later measurement and paint until
    // the next Open.
    font_ = QGuiApplication::font();
    bounds_ = bounds;
    panels_.clear();
    panels_.push_back(place(std::move(entries), at, 0));
}

QRect DrawnMenu::Area() const {
    QRect area;
    // Paint draws the shadow 2 px right and down, so each panel's rect is grown to cover it. With
    // no panels the result is a null rect.
    for (const Panel& panel : panels_) area |= panel.rect.adjusted(-2, -2, 3, 3); // with the shadow
    return area;
}

QRect DrawnMenu::entryRect(const Panel& panel, int index) const {
    const QFontMetrics metrics(font_);
    // Rows are stacked from the top padding, so an entry's y is the sum of the heights before it.
    // The 1 px inset on each side keeps rows inside the border. `index` must be a valid entry.
    int y = panel.rect.top() + kPadding;
    for (int i = 0; i < index; ++i) y += EntryHeight(panel.entries[std::size_t(i)], metrics);
    return {panel.rect.left() + 1, y, panel.rect.width() - 2, EntryHeight(panel.entries[std::size_t(index)], metrics)};
}

int DrawnMenu::entryAt(const Panel& panel, QPoint pos) const {
    // Points in the top or bottom padding are inside the panel but on no entry, and give -1.
    if (!panel.rect.contains(pos)) return -1;
    for (int i = 0; i < int(panel.entries.size()); ++i)
        if (entryRect(panel, i).contains(pos)) return i;
    return -1;
}

void DrawnMenu::openSubmenu(std::size_t panelIndex, int entry) {
    // Drops every panel deeper than panelIndex first, so hovering any entry closes a sibling's
    // submenu even when the new entry has none.
    panels_.resize(panelIndex + 1);
    const Panel& parent = panels_[panelIndex];
    const MenuItem& item = parent.entries[std::size_t(entry)];
    if (item.children.empty() || !item.enabled) return;
    const QRect row = entryRect(parent, entry);
    // The child starts 2 px left of the parent's right edge, and is raised by the padding so its
    // first entry lines up with the parent's row.
    panels_.push_back(
        place(item.children, QPoint(parent.rect.right() - 2, row.top() - kPadding), parent.rect.width() - 4));
}

bool DrawnMenu::Hover(QPoint pos) {
    // Panels are searched from the top of the stack down, so a submenu lying over its parent takes
    // the pointer.
    for (std::size_t k = panels_.size(); k-- > 0;) {
        Panel& panel = panels_[k];
        if (!panel.rect.contains(pos)) continue;
        const int entry = entryAt(panel, pos);
        // A separator, a disabled entry or the padding all count as no entry.
        const int hovered = entry >= 0 && Selectable(panel.entries[std::size_t(entry)]) ? entry : -1;
        // When the highlight is unchanged the stack is left as is and false spares a repaint.
        if (hovered == panel.hovered) return false;
        panel.hovered = hovered;
        // Leaving every entry of a panel closes the submenus above it. A pointer outside all
        // panels changes nothing, so open submenus stay while the pointer crosses a gap.
        if (hovered >= 0)
            openSubmenu(k, hovered);
        else
            panels_.resize(k + 1);
        return true;
    }
    return false;
}

// A submenu entry opens instead of running and gives an empty function. A leaf closes the menu and
// returns a callable even when it has no action, so a non-empty result means an entry was chosen.
std::function<void()> DrawnMenu::activate(std::size_t panelIndex, int entry) {
    const MenuItem& item = panels_[panelIndex].entries[std::size_t(entry)];
    if (!Selectable(item)) return {};
    if (!item.children.empty()) {
        panels_[panelIndex].hovered = entry;
        openSubmenu(panelIndex, entry);
        if (panels_.size() > panelIndex + 1) panels_.back().hovered = -1;
        return {};
    }
    // The action is copied before Close, which clears panels_ and with it the entry `item` refers
    // to.
    std::function<void()> run = item.run;
    Close();
    return run ? run : [] {};
}

// `inside` must be non-null. It is true whenever pos is on any panel, even on its padding or a
// separator, where nothing is activated.
std::function<void()> DrawnMenu::Press(QPoint pos, bool* inside) {
    for (std::size_t k = panels_.size(); k-- > 0;) {
        if (!panels_[k].rect.contains(pos)) continue;
        *inside = true;
        const int entry = entryAt(panels_[k], pos);
        return entry >= 0 ? activate(k, entry) : std::function<void()>();
    }
    *inside = false;
    // A press outside every panel closes the whole menu.
    Close();
    return {};
}

// Returns false only when no menu is open, so an open menu consumes every key. Only the last panel
// in the stack responds, and `run` is written only when an entry is activated.
bool DrawnMenu::Key(int key, std::function<void()>* run) {
    if (panels_.empty()) return false;
    Panel& panel = panels_.back();
    const int count = int(panel.entries.size());
    switch (key) {
    case Qt::Key_Escape:
    case Qt::Key_Left:
        // Escape and Left close one submenu level. On the root panel Escape closes the menu and
        // Left does nothing.
        if (panels_.size() > 1)
            panels_.pop_back();
        else if (key == Qt::Key_Escape)
            Close();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int step = key == Qt::Key_Down ? 1 : -1;
        int next = panel.hovered;
        for (int tries = 0; tries < count; ++tries) {
            // Steps with wrap-around, starting at the first or last entry when none is hovered.
            // With 4 entries, Down from 3 gives (3 + 1 + 4) % 4 = 0 and Up from 0 gives 3.
            // Unselectable entries are skipped; after `count` tries with none selectable the
            // highlight is unchanged, and moving by key never opens a submenu.
            next = next < 0 ? (step > 0 ? 0 : count - 1) : (next + step + count) % count;
            if (Selectable(panel.entries[std::size_t(next)])) {
                panel.hovered = next;
                break;
            }
        }
        return true;
    }
    case Qt::Key_Right:
        // Right only enters a submenu; on a leaf it does nothing.
        if (panel.hovered >= 0 && !panel.entries[std::size_t(panel.hovered)].children.empty())
            *run = activate(panels_.size() - 1, panel.hovered);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (panel.hovered >= 0) *run = activate(panels_.size() - 1, panel.hovered);
        return true;
    default: return true; // an open menu takes every key
    }
}

void DrawnMenu::Paint(QPainter& painter) const {
    const QPalette palette = QGuiApplication::palette();
    const QFontMetrics metrics(font_);
    painter.save();
    painter.setFont(font_);
    // Panels are painted in stack order, so each submenu covers its parent.
    for (const Panel& panel : panels_) {
        // A soft shadow, so the menu stands off any scene.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 60));
        painter.drawRoundedRect(QRectF(panel.rect).translated(2, 2), 4, 4);
        painter.setPen(QPen(palette.color(QPalette::Mid), 1));
        painter.setBrush(palette.color(QPalette::Window));
        // The half-pixel inset puts the 1 px border on pixel centres, so it draws as a single
        // crisp line.
        painter.drawRoundedRect(QRectF(panel.rect).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        for (int i = 0; i < int(panel.entries.size()); ++i) {
            const MenuItem& entry = panel.entries[std::size_t(i)];
            const QRect row = entryRect(panel, i);
            if (entry.text.isEmpty()) {
                painter.setPen(QPen(palette.color(QPalette::Mid), 1));
                const int y = row.center().y();
                // A separator is a line across the middle of its row, 6 px in from each side.
                painter.drawLine(row.left() + 6, y, row.right() - 6, y);
                continue;
            }
            const bool hovered = i == panel.hovered;
            if (hovered) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(palette.color(QPalette::Highlight));
                painter.drawRoundedRect(QRectF(row).adjusted(2, 0, -2, 0), 3, 3);
            }
            // The disabled colour takes precedence over the hover colour.
            const QColor text = !entry.enabled ? palette.color(QPalette::Disabled, QPalette::WindowText)
                                : hovered      ? palette.color(QPalette::HighlightedText)
                                               : palette.color(QPalette::WindowText);
            painter.setPen(text);
            painter.drawText(row.adjusted(kCheckColumn, 0, -kArrowColumn, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             entry.text);
            if (entry.checkable && entry.checked) {
                // The tick is centred in the check column to the left of the text.
                const QPointF c(row.left() + kCheckColumn / 2.0, row.center().y() + 0.5);
                QPainterPath tick;
                tick.moveTo(c + QPointF(-4.5, 0));
                tick.lineTo(c + QPointF(-1.5, 3.5));
                tick.lineTo(c + QPointF(4.5, -4));
                painter.setBrush(Qt::NoBrush);
                painter.setPen(QPen(text, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                painter.drawPath(tick);
            }
            if (!entry.children.empty()) {
                // The arrow is centred in the column kept free to the right of the text.
                const QPointF c(row.right() - kArrowColumn / 2.0, row.center().y() + 0.5);
                QPainterPath arrow;
                arrow.moveTo(c + QPointF(-2, -4));
                arrow.lineTo(c + QPointF(2, 0));
                arrow.lineTo(c + QPointF(-2, 4));
                painter.setBrush(Qt::NoBrush);
                painter.setPen(QPen(text, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                painter.drawPath(arrow);
            }
        }
    }
    painter.restore();
}

} // namespace corvanne::app
