/*
 * Draws a folder's files as desktop icons into an offscreen RGBA image that is uploaded to the
 * device and drawn over the scene, and handles pointer, key and drop input for them. The folder's
 * changed signal rebuilds icons_; relayout places them in cells through MakeIconGrids and
 * LayOutIcons, using the positions kept in store_; and every change marks a dirty rectangle that
 * Paint redraws on the next DrawOver, while bounds_ covers what the overlay shows. Input comes
 * through the window's event filter or HandleInput; an open drawn menu takes it first, then mouse
 * handlers manage selection, rubber-band selection, dragging and renaming in place. File actions
 * go through desktop:: helpers, the copier's worker and the UrlOpener, and then rescan the folder.
 */
#include "app/DesktopIconLayer.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleHints>
#include <QTextLayout>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include "app/UrlOpener.h"
#include "desktop/DesktopFileOps.h"
#include "desktop/DesktopNames.h"

namespace corvanne::app {

namespace {

// Label text height in pixels and the most lines a label may take.
constexpr int kLabelPixels = 12;
constexpr int kLabelLines = 2;
// The clipboard type that holds "cut" or "copy" followed by one URL per line, written by
// copySelection and read back by paste.
constexpr const char* kCopiedFilesType = "x-special/gnome-copied-files";

// The desktop:: helpers key names and positions by std::string.
std::string Utf8(const QString& s) { return s.toStdString(); }

struct LabelLines {
    QStringList lines;
    QFont font;
};

// Wraps at word boundaries, or anywhere when one word is wider than `width`; the lines before the
// last are taken as laid out, and the last takes all remaining text, elided on the right, so a
// name needing three lines shows two, the second ending in an ellipsis.
LabelLines LayOutLabel(const QString& text, int width) {
    LabelLines result;
    result.font = QGuiApplication::font();
    result.font.setPixelSize(kLabelPixels);
    const QFontMetrics metrics(result.font);
    QTextLayout layout(text, result.font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (int i = 0; i < kLabelLines; ++i) {
        QTextLine line = layout.createLine();
        // A short label has fewer lines than kLabelLines.
        if (!line.isValid()) break;
        line.setLineWidth(width);
        if (i == kLabelLines - 1)
            result.lines << metrics.elidedText(text.mid(line.textStart()).trimmed(), Qt::ElideRight, width);
        else
            result.lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return result;
}

} // namespace

// The event filter gives the layer the window's input; folderChanged at the end fills icons_ and
// lays them out before the first paint.
DesktopIconLayer::DesktopIconLayer(QWindow* window, QString folder, std::unique_ptr<UrlOpener> opener, QObject* parent)
    : QObject(parent), window_(window), folder_(folder), copier_(folder), opener_(std::move(opener)) {
    connect(&folder_, &desktop::DesktopFolder::changed, this, &DesktopIconLayer::folderChanged);
    // Only errors matter here: each copy that failed gets one line in a single dialog, and new
    // files appear through the folder's changed signal.
    connect(&copier_, &desktop::DropCopier::finished, this, [this](const QStringList&, const QStringList& errors) {
        if (!errors.isEmpty()) message(QStringLiteral("Copy"), errors.join(QLatin1Char('\n')));
    });
    // Without a window, input must be passed in through HandleInput.
    if (window_) window_->installEventFilter(this);
    folderChanged();
}

DesktopIconLayer::~DesktopIconLayer() {
    // Removing the filter keeps the window from calling into a destroyed layer.
    if (window_) window_->removeEventFilter(this);
}

// QtIconClipboard forwards each call to the application clipboard.
void QtIconClipboard::SetMimeData(QMimeData* data) { QGuiApplication::clipboard()->setMimeData(data); }

const QMimeData* QtIconClipboard::MimeData() { return QGuiApplication::clipboard()->mimeData(); }

void QtIconClipboard::Clear() { QGuiApplication::clipboard()->clear(); }

void DesktopIconLayer::SetClipboard(std::unique_ptr<IconClipboard> clipboard) {
    // Passing null goes back to the application clipboard.
    clipboard_ = clipboard ? std::move(clipboard) : std::make_unique<QtIconClipboard>();
}

QString DesktopIconLayer::UserDesktopFolder() { return desktop::DesktopFolder::DefaultPath(); }

void DesktopIconLayer::SetShown(bool shown) {
    // An unchanged state repaints nothing.
    if (shown == shown_) return;
    shown_ = shown;
    // Hiding closes the drawn menu, drops an unfinished rename without saving it and empties the
    // selection.
    if (!shown) {
        menu_.Close();
        cancelRename();
        selection_.clear();
    }
    // markAllDirty also clears what was drawn before, so hiding erases the icons.
    markAllDirty();
}

void DesktopIconLayer::SetMonitors(std::vector<desktop::IconMonitor> monitors) {
    monitors_ = std::move(monitors);
    relayout();
}

void DesktopIconLayer::SetCanvasSize(QSize pixels) {
    // At least 1×1, so the picture is never empty.
    canvasSize_ = pixels.expandedTo(QSize(1, 1));
    relayout();
}

void DesktopIconLayer::SetPixelScale(qreal scale) {
    // Kept within 1 to 8 so the divisions by scale_ stay finite.
    scale_ = std::clamp(scale, 1.0, 8.0);
    relayout();
}

// Layer units to picture pixels, rounded outward and clipped to the picture: at scale 1.5,
// (3,3,10,10) becomes (4.5,4.5,15,15) and then (4,4,16,16).
QRect DesktopIconLayer::toPicture(const QRect& rect) const {
    if (rect.isEmpty()) return {};
    return QRectF(rect.x() * scale_, rect.y() * scale_, rect.width() * scale_, rect.height() * scale_).toAlignedRect() &
           picture_.rect();
}

// Picture size in layer units, truncated: 1921×1080 pixels at scale 2 give 960×540.
QRect DesktopIconLayer::area() const {
    return QRect(0, 0, static_cast<int>(picture_.width() / scale_), static_cast<int>(picture_.height() / scale_));
}

// Monitor rectangles are in picture pixels; dividing by scale_ puts them in the layer units the
// grid uses.
std::vector<desktop::IconMonitor> DesktopIconLayer::scaledMonitors() const {
    std::vector<desktop::IconMonitor> scaled = monitors_;
    for (desktop::IconMonitor& m : scaled) {
        const QRect r = QRectF(m.available.x / scale_, m.available.y / scale_, m.available.width / scale_,
                               m.available.height / scale_)
                            .toRect();
        m.available = {r.x(), r.y(), r.width(), r.height()};
    }
    return scaled;
}

void DesktopIconLayer::SetIconSize(int pixels) {
    // The same size skips a relayout.
    if (pixels == iconSize_) return;
    iconSize_ = pixels;
    relayout();
}

QStringList DesktopIconLayer::SelectedNames() const {
    QStringList names(selection_.begin(), selection_.end());
    // QSet order is arbitrary; NaturalLess gives opening, arrow keys and moves a stable order by
    // name.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return desktop::NaturalLess(Utf8(a), Utf8(b)); });
    return names;
}

// ---- The folder ----

void DesktopIconLayer::folderChanged() {
    // Refreshed on every change so the layer can tell whether the folder itself is there.
    folderExists_ = folder_.Exists();
    // Files renamed outside the player keep their place under the new name.
    const desktop::IconCells rekeyed =
        desktop::ReKeyPositions(folder_.PreviousInodes(), folder_.Inodes(), store_.Positions());
    // The store is written only when a position actually moved to another name.
    if (rekeyed != store_.Positions()) store_.Replace(rekeyed);
    icons_.clear();
    for (const desktop::DesktopEntry& entry : folder_.Entries()) {
        DesktopIcon icon;
        icon.fileName = entry.fileName;
        icon.label = entry.label;
        icon.isDirectory = entry.isDirectory;
        icon.isLauncher = entry.isLauncher;
        icon.trusted = entry.trusted;
        // An entry without an icon of its own gets the built-in one for a folder or a file.
        icon.icon = entry.icon.isNull() ? desktop::BuiltInFileIcon(entry.isDirectory) : entry.icon;
        icons_.push_back(std::move(icon));
    }
    // The selection follows names that are still there.
    QSet<QString> kept;
    // Names that no longer exist leave the selection.
    for (const QString& name : selection_)
        if (indexOf(name) >= 0) kept.insert(name);
    selection_ = kept;
    // The rename editor closes if its file vanished.
    if (!editing_.isEmpty() && indexOf(editing_) < 0) cancelRename();
    relayout();
}

// ---- Layout ----

desktop::CellSize DesktopIconLayer::cellSize() const { return {std::max(iconSize_ + 44, 92), iconSize_ + 50}; }

QRect DesktopIconLayer::iconRect(const desktop::GridCell& cell) const {
    // No cell rectangle gives a null QRect, which iconAt never hits and markDirty ignores.
    const std::optional<desktop::PixelRect> r = desktop::CellRect(grids_, cell);
    return r ? QRect(r->x, r->y, r->width, r->height) : QRect();
}

qreal DesktopIconLayer::pixelRatio() const { return window_ ? window_->devicePixelRatio() : 1.0; }

// Where the event is in the layer's units.
QPoint DesktopIconLayer::layerPosition(const QMouseEvent* event) const {
    // The event is in window logical pixels; multiplying by the device pixel ratio gives picture
    // pixels, and dividing by scale_ gives layer units: ratio 2 and scale 2 leave (100,50) as
    // (100,50).
    return (event->position() * pixelRatio() / scale_).toPoint();
}

void DesktopIconLayer::relayout() {
    // With a window, the picture matches its size in device pixels; without one, canvasSize_.
    const QSize size = window_ ? window_->size() * pixelRatio() : canvasSize_;
    if (picture_.size() != size) {
        // Reallocated only when the size changes, and filled because a new QImage holds undefined
        // pixels.
        picture_ = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_RGBA8888_Premultiplied);
        picture_.fill(Qt::transparent);
    }
    // The grids are rebuilt every time, since monitors, scale or icon size may be what changed.
    grids_ = desktop::MakeIconGrids(scaledMonitors(), cellSize());
    const desktop::IconCells cells =
        desktop::LayOutIcons(desktop::LayoutEntries(folder_.Entries()), store_.Positions(), grids_);
    for (DesktopIcon& icon : icons_) {
        const auto it = cells.find(Utf8(icon.fileName));
        // A name missing from the result gets a default cell and its rect from there.
        icon.cell = it != cells.end() ? it->second : desktop::GridCell{};
        icon.rect = iconRect(icon.cell);
    }
    markAllDirty();
}

void DesktopIconLayer::markDirty(const QRect& rect) {
    if (rect.isEmpty()) return;
    // Grown by 2 on each side to cover the outline and antialiasing that reach past the rect;
    // bounds_ is kept inside area().
    dirty_ |= rect.adjusted(-2, -2, 2, 2);
    bounds_ |= rect.adjusted(-2, -2, 2, 2);
    bounds_ &= area();
    // Tells the owner that a frame must be drawn.
    emit pictureChanged();
}

void DesktopIconLayer::markAllDirty() {
    // Clears what was drawn before, and draws what there is now.
    QRect now = menu_.Area();
    for (const DesktopIcon& icon : icons_) now |= icon.rect;
    dirty_ |= bounds_;
    bounds_ = now.adjusted(-2, -2, 2, 2) & area();
    dirty_ |= bounds_;
    emit pictureChanged();
}

// The first icon whose rect holds the point wins.
int DesktopIconLayer::iconAt(const QPoint& pos) const {
    for (std::size_t i = 0; i < icons_.size(); ++i) {
        // The icon and its label, not the empty sides of the cell.
        const QRect& r = icons_[i].rect;
        // Narrows the hit area to the icon's width plus 28: a 92-wide cell with 48-pixel icons
        // gives a margin of (92-48-28)/2 = 8 on each side.
        const int margin = std::max(0, (r.width() - iconSize_ - 28) / 2);
        if (r.adjusted(margin, 2, -margin, -2).contains(pos)) return int(i);
    }
    return -1;
}

int DesktopIconLayer::indexOf(const QString& fileName) const {
    for (std::size_t i = 0; i < icons_.size(); ++i)
        if (icons_[i].fileName == fileName) return int(i);
    return -1;
}

QString DesktopIconLayer::pathOf(const QString& fileName) const { return folder_.Path() + QLatin1Char('/') + fileName; }

// Only icons whose membership changes are repainted, the names in one set but not the other.
void DesktopIconLayer::setSelection(const QSet<QString>& names) {
    if (names == selection_) return;
    for (const QString& name : selection_ + names) {
        if (selection_.contains(name) == names.contains(name)) continue;
        const int i = indexOf(name);
        if (i >= 0) markDirty(icons_[std::size_t(i)].rect);
    }
    selection_ = names;
}

// ---- Painting ----

QRect DesktopIconLayer::Paint() {
    // dirty_ is used up here, so the next Paint starts empty.
    const QRect dirty = dirty_ & area();
    dirty_ = QRect();
    const QRect changed = toPicture(dirty);
    // An empty result tells DrawOver that nothing needs uploading.
    if (changed.isEmpty()) return {};
    QPainter painter(&picture_);
    painter.setClipRect(changed);
    // Source mode makes the fill clear the pixels to transparent; SourceOver then blends the icons
    // onto them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(changed, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Everything below is laid out in the layer's units; the picture holds scale_ pixels for each.
    painter.scale(scale_, scale_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (Visible()) {
        for (const DesktopIcon& icon : icons_) {
            // A dragged icon is drawn twice: in its place and as a 60% ghost moved by dragOffset_.
            const bool moving = dragging_ && selection_.contains(icon.fileName);
            if (icon.rect.intersects(dirty)) paintIcon(painter, icon, QPoint());
            if (moving && icon.rect.translated(dragOffset_).intersects(dirty)) {
                painter.setOpacity(0.6);
                paintIcon(painter, icon, dragOffset_);
                painter.setOpacity(1.0);
            }
        }
        if (banding_ && !band_.isEmpty()) {
            painter.setPen(QPen(QColor(150, 190, 255, 220), 1));
            painter.setBrush(QColor(80, 140, 230, 70));
            painter.drawRect(QRectF(band_).adjusted(0.5, 0.5, -0.5, -0.5));
        }
        // The editor follows the icons so it lies over them, and the menu comes last, above
        // everything.
        if (!editing_.isEmpty()) paintEditor(painter);
        if (menu_.IsOpen()) menu_.Paint(painter);
    }
    // In picture pixels, the form the upload needs.
    return changed;
}

void DesktopIconLayer::DrawOver(gfx::Device& device, float scaleX, float scaleY) {
    // Only the changed pixels are uploaded; the overlay is drawn on every frame while visible,
    // even when nothing changed.
    const QRect changed = Paint();
    if (!changed.isEmpty()) overlay_.Upload(device, picture_, changed);
    if (Visible()) overlay_.Draw(device, Bounds(), scaleX, scaleY);
}

void DesktopIconLayer::paintIcon(QPainter& painter, const DesktopIcon& icon, const QPoint& offset) {
    const QRect cell = icon.rect.translated(offset);
    const int labelWidth = cell.width() - 8;
    const LabelLines label = LayOutLabel(icon.label, labelWidth);
    const QFontMetrics metrics(label.font);
    // The icon starts 6 below the cell's top and the text 4 below the icon.
    const int iconTop = cell.y() + 6;
    const int textTop = iconTop + iconSize_ + 4;
    int widest = iconSize_;
    for (const QString& line : label.lines) widest = std::max(widest, metrics.horizontalAdvance(line));
    // The highlight spans the widest label line or the icon, whichever is wider, plus 4 on each
    // side.
    const QRect used(cell.center().x() - widest / 2 - 4, cell.y() + 2, widest + 8,
                     textTop - cell.y() + int(label.lines.size()) * metrics.height() + 2);
    if (selection_.contains(icon.fileName)) {
        painter.setPen(QPen(QColor(150, 190, 255, 200), 1));
        painter.setBrush(QColor(70, 130, 230, 110));
        painter.drawRoundedRect(QRectF(used).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
    const bool dimmed = cutNames_.contains(icon.fileName);
    const QRect iconArea(cell.center().x() - iconSize_ / 2, iconTop, iconSize_, iconSize_);
    const qreal opacity = painter.opacity();
    // Cut icons are drawn at half the current opacity, so a cut icon's drag ghost is at 0.3.
    if (dimmed) painter.setOpacity(opacity * 0.5);
    icon.icon.paint(&painter, iconArea, Qt::AlignCenter,
                    icon.isLauncher && !icon.trusted ? QIcon::Disabled : QIcon::Normal);
    if (editing_ == icon.fileName) {
        // Opacity is restored before the early return as well.
        painter.setOpacity(opacity);
        return; // the editor takes the label's place
    }
    // White text over a soft dark outline reads on any scene, light or dark.
    QPainterPath path;
    // Each line's baseline is one font height below the last.
    int baseline = textTop + metrics.ascent();
    for (const QString& line : label.lines) {
        path.addText(cell.center().x() - metrics.horizontalAdvance(line) / 2.0, baseline, label.font, line);
        baseline += metrics.height();
    }
    // The stroke comes first so the fill covers its inner half, leaving a dark outline around
    // white text.
    painter.strokePath(path, QPen(QColor(0, 0, 0, 170), 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.fillPath(path, QColor(255, 255, 255));
    painter.setOpacity(opacity);
}

void DesktopIconLayer::paintEditor(QPainter& painter) {
    const int i = indexOf(editing_);
    if (i < 0) return;
    const QRect cell = icons_[std::size_t(i)].rect;
    QFont font = QGuiApplication::font();
    font.setPixelSize(kLabelPixels);
    const QFontMetrics metrics(font);
    // The box is at least as wide as the cell and grows with the text, 12 pixels wider than it.
    const int width = std::max(cell.width(), metrics.horizontalAdvance(editText_) + 12);
    const QRect box(cell.center().x() - width / 2, cell.y() + 6 + iconSize_ + 2, width, metrics.height() + 6);
    // bounds_ grows here, in Paint, because the box may reach past the icon's rect.
    bounds_ |= box.adjusted(-2, -2, 2, 2); // key presses mark this area dirty as the text grows
    bounds_ &= area();
    painter.setPen(QPen(QColor(70, 130, 230), 1));
    painter.setBrush(QColor(255, 255, 255));
    painter.drawRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5));
    const QRect text = box.adjusted(6, 3, -6, -3);
    // editReplaces_ means the whole name is selected and the next typed key replaces it, so the
    // text is drawn highlighted.
    if (editReplaces_)
        painter.fillRect(text.x(), text.y(), metrics.horizontalAdvance(editText_), text.height(),
                         QColor(150, 190, 255));
    painter.setPen(Qt::black);
    painter.setFont(font);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, editText_);
    // The caret is always at the end of the text; caret keys do not move it.
    const int caret = text.x() + metrics.horizontalAdvance(editText_);
    painter.drawLine(caret, text.y(), caret, text.bottom());
}

// ---- Input ----

bool DesktopIconLayer::eventFilter(QObject* watched, QEvent* event) {
    // Events of other objects, and all events while hidden, go to the default filter.
    if (watched != window_ || !Visible()) return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::Expose) {
        // Shown again (or for the first time) while the scene is paused: a frame must draw the icons.
        emit pictureChanged();
        // Expose is passed on (false) so the window still handles it.
        return false;
    }
    // Input the layer uses is consumed; the rest goes on to the default filter.
    return HandleInput(event) || QObject::eventFilter(watched, event);
}

bool DesktopIconLayer::HandleInput(QEvent* event) {
    // While hidden the layer takes no input.
    if (!Visible()) return false;
    // A click that closed a menu may be the first of a double-click: its second click is not the
    // icons' either.
    if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) &&
        !menuClosedAt_.hasExpired() &&
        (layerPosition(static_cast<QMouseEvent*>(event)) - menuClosedWhere_).manhattanLength() <=
            QGuiApplication::styleHints()->mouseDoubleClickDistance())
        return true;
    // An open drawn menu gets the event before the icons.
    if (menuInput(event)) return true;
    switch (event->type()) {
    case QEvent::MouseButtonPress: mousePress(static_cast<QMouseEvent*>(event)); return true;
    case QEvent::MouseMove: mouseMove(static_cast<QMouseEvent*>(event)); return true;
    case QEvent::MouseButtonRelease: mouseRelease(static_cast<QMouseEvent*>(event)); return true;
    case QEvent::MouseButtonDblClick: mouseDoubleClick(static_cast<QMouseEvent*>(event)); return true;
    case QEvent::KeyPress: return keyPress(static_cast<QKeyEvent*>(event));
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // Only URL drags are accepted, but every drag event is consumed.
        if (drag->mimeData()->hasUrls()) drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: drop(static_cast<QDropEvent*>(event)); return true;
    default: return false;
    }
}

void DesktopIconLayer::mousePress(QMouseEvent* event) {
    const QPoint pos = layerPosition(event);
    // Activation lets key presses reach the window afterwards.
    if (window_) window_->requestActivate();
    if (!editing_.isEmpty()) {
        // A click ends a pending rename; if the name is refused, the editor stays and the click
        // does nothing else.
        commitRename();
        if (!editing_.isEmpty()) return; // the name was refused: the editor stays
    }
    const int hit = iconAt(pos);
    // Ctrl and Shift both toggle icons in and out of the selection.
    const bool adds = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    if (event->button() == Qt::RightButton) {
        if (hit >= 0) {
            // A right click on an unselected icon selects only it; on a selected one, the
            // selection stays so the menu acts on all of it.
            if (!selection_.contains(icons_[std::size_t(hit)].fileName))
                setSelection({icons_[std::size_t(hit)].fileName});
            popUp(iconMenu(), pos, event->globalPosition().toPoint());
        } else {
            setSelection({});
            popUp(backgroundMenu(), pos, event->globalPosition().toPoint());
        }
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    // Left presses record the state that mouseMove and mouseRelease act on.
    pressed_ = true;
    pressPos_ = pos;
    pressAdds_ = adds;
    dragging_ = false;
    banding_ = false;
    if (hit >= 0) {
        pressedName_ = icons_[std::size_t(hit)].fileName;
        QSet<QString> next = selection_;
        if (adds) {
            if (next.contains(pressedName_))
                next.remove(pressedName_);
            else
                next.insert(pressedName_);
        } else if (!next.contains(pressedName_)) {
            next = {pressedName_};
        }
        setSelection(next);
    } else {
        pressedName_.clear();
        // A band started with a modifier adds to the earlier selection; without one it starts
        // empty.
        selectionBeforeBand_ = adds ? selection_ : QSet<QString>();
        if (!adds) setSelection({});
    }
}

void DesktopIconLayer::mouseMove(QMouseEvent* event) {
    if (!pressed_) return;
    const QPoint pos = layerPosition(event);
    // Movement below the drag distance does nothing until a drag or band has begun.
    if (!dragging_ && !banding_ && (pos - pressPos_).manhattanLength() < QApplication::startDragDistance()) return;
    // A press on an icon starts a drag; a press on the background starts a band.
    if (!pressedName_.isEmpty()) {
        // The old and new ghosts of every dragged icon change.
        for (const QString& name : selection_) {
            const int i = indexOf(name);
            if (i < 0) continue;
            // The old ghost and the new one are both marked before the offset changes.
            markDirty(icons_[std::size_t(i)].rect.translated(dragOffset_));
            markDirty(icons_[std::size_t(i)].rect.translated(pos - pressPos_));
        }
        dragging_ = true;
        dragOffset_ = pos - pressPos_;
        return;
    }
    markDirty(band_);
    banding_ = true;
    // Normalized, so the band works in any direction.
    band_ = QRect(pressPos_, pos).normalized();
    markDirty(band_);
    // The selection is rebuilt from the pre-band one on each move, so shrinking the band drops
    // icons again.
    QSet<QString> next = selectionBeforeBand_;
    for (const DesktopIcon& icon : icons_)
        if (band_.intersects(icon.rect.adjusted(icon.rect.width() / 4, 4, -icon.rect.width() / 4, -4)))
            next.insert(icon.fileName);
    setSelection(next);
}

void DesktopIconLayer::mouseRelease(QMouseEvent* event) {
    if (!pressed_ || event->button() != Qt::LeftButton) return;
    pressed_ = false;
    if (dragging_) {
        // The offset is kept before the reset below, for moveDragged.
        const QPoint offset = dragOffset_;
        for (const QString& name : selection_) {
            const int i = indexOf(name);
            if (i >= 0) markDirty(icons_[std::size_t(i)].rect.translated(offset));
        }
        dragging_ = false;
        dragOffset_ = {};
        // moveDragged relayouts, which repaints the icons in their new cells.
        moveDragged(offset);
    } else if (banding_) {
        banding_ = false;
        markDirty(band_);
        band_ = {};
    } else if (!pressedName_.isEmpty() && !pressAdds_) {
        setSelection({pressedName_}); // a click on one of several selected icons keeps that one
    }
}

void DesktopIconLayer::mouseDoubleClick(QMouseEvent* event) {
    // Ignored while renaming.
    if (event->button() != Qt::LeftButton || !editing_.isEmpty()) return;
    const int hit = iconAt(layerPosition(event));
    if (hit < 0) return;
    const QString name = icons_[std::size_t(hit)].fileName;
    setSelection({name});
    // After this event: opening may ask a question in a dialog of its own.
    QTimer::singleShot(0, this, [this, name] { open(name); });
}

bool DesktopIconLayer::keyPress(QKeyEvent* event) {
    // The editor takes all keys while a rename is open.
    if (!editing_.isEmpty()) return editorKey(event);
    const bool control = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const QStringList names = SelectedNames();
        // The names are copied and opening waits until after this event, since opening may show a
        // dialog.
        QTimer::singleShot(0, this, [this, names] {
            for (const QString& name : names) open(name);
        });
        return true;
    }
    case Qt::Key_F2:
        // Renaming needs exactly one selected icon.
        if (selection_.size() == 1) startRename(*selection_.begin());
        return true;
    case Qt::Key_Delete: moveSelectionToTrash(); return true;
    case Qt::Key_Escape:
        // Escape drops the cut marks and the selection; markAllDirty because cut icons are drawn
        // dimmed.
        if (!cutNames_.isEmpty()) {
            cutNames_.clear();
            markAllDirty();
        }
        setSelection({});
        return true;
    case Qt::Key_Left: moveSelectionBy(-1, 0); return true;
    case Qt::Key_Right: moveSelectionBy(1, 0); return true;
    case Qt::Key_Up: moveSelectionBy(0, -1); return true;
    case Qt::Key_Down: moveSelectionBy(0, 1); return true;
    case Qt::Key_A:
        // Without Ctrl the letter is not taken (false) and goes on to the window.
        if (!control) return false;
        {
            QSet<QString> all;
            for (const DesktopIcon& icon : icons_) all.insert(icon.fileName);
            setSelection(all);
        }
        return true;
    case Qt::Key_C:
        if (!control) return false;
        copySelection(false);
        return true;
    case Qt::Key_X:
        if (!control) return false;
        copySelection(true);
        return true;
    case Qt::Key_V:
        if (!control) return false;
        paste();
        return true;
    default: return false;
    }
}

bool DesktopIconLayer::editorKey(QKeyEvent* event) {
    const int i = indexOf(editing_);
    // The wide area is marked before the text changes, since the editor box may grow or shrink.
    if (i >= 0) markDirty(icons_[std::size_t(i)].rect.adjusted(-200, 0, 200, 40));
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: commitRename(); return true;
    case Qt::Key_Escape: cancelRename(); return true;
    case Qt::Key_Backspace:
        // With the whole name selected, Backspace clears all of it.
        if (editReplaces_)
            editText_.clear();
        else
            editText_.chop(1);
        editReplaces_ = false;
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    // Caret keys only end replace mode.
    case Qt::Key_End: editReplaces_ = false; return true;
    default: break;
    }
    const QString text = event->text();
    // Keys without printable text are swallowed.
    if (text.isEmpty() || !text.at(0).isPrint()) return true;
    if (editReplaces_) editText_.clear();
    editReplaces_ = false;
    editText_ += text;
    return true;
}

void DesktopIconLayer::moveSelectionBy(int dx, int dy) {
    if (icons_.empty()) return;
    const QStringList names = SelectedNames();
    // Moves from the last selected icon in name order.
    const int from = names.isEmpty() ? -1 : indexOf(names.last());
    if (from < 0) {
        // Without a selection, the first icon is selected.
        setSelection({icons_.front().fileName});
        return;
    }
    // The nearest icon in that direction, measured between cell centres.
    const QPoint centre = icons_[std::size_t(from)].rect.center();
    int best = -1;
    long bestScore = 0;
    for (std::size_t i = 0; i < icons_.size(); ++i) {
        const QPoint d = icons_[i].rect.center() - centre;
        const int along = d.x() * dx + d.y() * dy;
        if (along <= 0) continue;
        const int across = std::abs(dx != 0 ? d.y() : d.x());
        // Only icons ahead in that direction count, scored as distance along plus three times
        // distance across: moving right, an icon 100 ahead in the same row scores 100 and beats
        // one 40 ahead and 30 down, which scores 130.
        const long score = long(along) + 3L * across;
        if (best < 0 || score < bestScore) {
            best = int(i);
            bestScore = score;
        }
    }
    if (best >= 0) setSelection({icons_[std::size_t(best)].fileName});
}

void DesktopIconLayer::moveDragged(const QPoint& offset) {
    desktop::IconCells layout;
    // The current cells of all icons are the layout MoveIcons starts from.
    for (const DesktopIcon& icon : icons_) layout[Utf8(icon.fileName)] = icon.cell;
    std::vector<std::string> moving;
    for (const QString& name : SelectedNames()) moving.push_back(Utf8(name));
    // MoveIcons gives the new positions, which are stored and then laid out.
    store_.Set(desktop::MoveIcons(layout, moving, {offset.x(), offset.y()}, grids_));
    relayout();
}

void DesktopIconLayer::drop(QDropEvent* event) {
    const QList<QUrl> paths = event->mimeData()->urls();
    if (paths.isEmpty()) return;
    // Shift moves the dropped files; otherwise they are copied.
    const bool move = event->modifiers() & Qt::ShiftModifier;
    event->setDropAction(move ? Qt::MoveAction : Qt::CopyAction);
    event->accept();
    copyIntoFolder(paths, move);
}

// ---- Menus ----

std::vector<MenuItem> DesktopIconLayer::iconMenu() {
    const QStringList names = SelectedNames();
    std::vector<MenuItem> menu;
    // The names are captured when the menu is built, so the action acts on the selection at that
    // time.
    menu.push_back(MenuItem::Action(QStringLiteral("Open"), [this, names] {
        for (const QString& name : names) open(name);
    }));
    if (names.size() == 1) {
        const int i = indexOf(names.front());
        // Offered only for a single launcher not yet trusted.
        if (i >= 0 && icons_[std::size_t(i)].isLauncher && !icons_[std::size_t(i)].trusted)
            menu.push_back(MenuItem::Action(QStringLiteral("Allow launching"),
                                            [this, name = names.front()] { allowLaunching(name); }));
    }
    menu.push_back(MenuItem::Separator());
    menu.push_back(MenuItem::Action(QStringLiteral("Cut"), [this] { copySelection(true); }));
    menu.push_back(MenuItem::Action(QStringLiteral("Copy"), [this] { copySelection(false); }));
    if (names.size() == 1)
        menu.push_back(MenuItem::Action(QStringLiteral("Rename"), [this, name = names.front()] { startRename(name); }));
    menu.push_back(MenuItem::Separator());
    menu.push_back(MenuItem::Action(QStringLiteral("Move to Trash"), [this] { moveSelectionToTrash(); }));
    return menu;
}

std::vector<MenuItem> DesktopIconLayer::backgroundMenu() {
    std::vector<MenuItem> menu;
    menu.push_back(MenuItem::Action(QStringLiteral("New Folder"), [this] {
        const auto name = desktop::ClashFreeName(
            "New Folder", [this](const std::string& n) { return QFileInfo::exists(pathOf(QString::fromStdString(n))); },
            true);
        // A missing free name and a failed mkdir both give the same message.
        if (!name || !QDir().mkdir(pathOf(QString::fromStdString(*name))))
            message(QStringLiteral("New Folder"), QStringLiteral("Cannot make a folder on the desktop."));
    }));
    const QMimeData* clip = clipboard_->MimeData();
    menu.push_back(MenuItem::Action(
        QStringLiteral("Paste"), [this] { paste(); }, clip && clip->hasUrls()));
    menu.push_back(MenuItem::Separator());
    menu.push_back(MenuItem::Action(QStringLiteral("Arrange by Name"), [this] { arrangeByName(); }));
    std::vector<MenuItem> sizes;
    // Three fixed sizes; the current one is checked, and any other size leaves none checked.
    const std::pair<const char*, int> steps[] = {{"Small", 32}, {"Medium", 48}, {"Large", 64}};
    for (const auto& [label, pixels] : steps)
        sizes.push_back(
            MenuItem::Check(QString::fromLatin1(label), pixels == iconSize_, [this, p = pixels] { SetIconSize(p); }));
    menu.push_back(MenuItem::Submenu(QStringLiteral("Icon Size"), std::move(sizes)));
    menu.push_back(MenuItem::Action(QStringLiteral("Open Desktop Folder"),
                                    [this] { opener_->OpenUrl(QUrl::fromLocalFile(folder_.Path())); }));
    menu.push_back(MenuItem::Separator());
    // Checked because this menu shows only while icons are shown; choosing it asks the owner to
    // hide them.
    menu.push_back(MenuItem::Check(QStringLiteral("Show Desktop Icons"), true, [this] { emit shownToggled(false); }));
    menu.push_back(MenuItem::Action(QStringLiteral("Settings…"), [this] { emit settingsRequested(); }));
    return menu;
}

namespace {

// `context`: the actions run only while it lives.
void AddEntries(QMenu* menu, const std::vector<MenuItem>& entries, QObject* context) {
    for (const MenuItem& entry : entries) {
        // An empty text marks a separator, and children make a submenu filled recursively.
        if (entry.text.isEmpty()) {
            menu->addSeparator();
        } else if (!entry.children.empty()) {
            AddEntries(menu->addMenu(entry.text), entry.children, context);
        } else {
            // With `context` as receiver, Qt drops the connection when the layer is destroyed.
            QAction* action = menu->addAction(entry.text, context, entry.run);
            action->setEnabled(entry.enabled);
            action->setCheckable(entry.checkable);
            action->setChecked(entry.checked);
        }
    }
}

} // namespace

void DesktopIconLayer::popUp(std::vector<MenuItem> entries, const QPoint& pos, const QPoint& globalPos) {
    if (window_) {
        // The menu deletes itself on close, and popup() returns at once.
        auto* menu = new QMenu;
        menu->setAttribute(Qt::WA_DeleteOnClose);
        AddEntries(menu, entries, this);
        menu->popup(globalPos);
        return;
    }
    // No window for Qt to hang a popup on: the menu is drawn into the picture, inside the monitor
    // it opens on.
    QRect monitor = area();
    for (const desktop::IconMonitor& m : scaledMonitors()) {
        const QRect area(m.available.x, m.available.y, m.available.width, m.available.height);
        if (area.contains(pos)) monitor = area;
    }
    const QRect before = menu_.Area();
    menu_.Open(std::move(entries), pos, monitor & area());
    // The old and new menu areas are both repainted.
    markDirty(before | menu_.Area());
}

// The open drawn menu takes the pointer and keys first; a press outside it closes it and does
// nothing else, as a popup's would.
bool DesktopIconLayer::menuInput(QEvent* event) {
    if (!menu_.IsOpen()) return false;
    const QRect before = menu_.Area();
    std::function<void()> run;
    switch (event->type()) {
    // Moving only changes the highlighted item.
    case QEvent::MouseMove: menu_.Hover(layerPosition(static_cast<QMouseEvent*>(event))); break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        bool inside = false;
        // Press returns the chosen item's action, if any, and may close the menu.
        run = menu_.Press(layerPosition(static_cast<QMouseEvent*>(event)), &inside);
        if (!menu_.IsOpen()) {
            // Where and when the menu closed lets HandleInput swallow the second click of a
            // double-click.
            menuClosedAt_.setRemainingTime(QGuiApplication::styleHints()->mouseDoubleClickInterval());
            menuClosedWhere_ = layerPosition(static_cast<QMouseEvent*>(event));
        }
        break;
    }
    // Releases are swallowed while a menu is open.
    case QEvent::MouseButtonRelease: break;
    case QEvent::KeyPress: menu_.Key(static_cast<QKeyEvent*>(event)->key(), &run); break;
    default: return false;
    }
    markDirty(before | menu_.Area());
    // After this event: an action may open a dialog of its own.
    if (run) QTimer::singleShot(0, this, std::move(run));
    return true;
}

// ---- Actions ----

void DesktopIconLayer::open(const QString& fileName) {
    const int i = indexOf(fileName);
    if (i < 0) return;
    const DesktopIcon& icon = icons_[std::size_t(i)];
    const QString path = pathOf(fileName);
    // Files and folders that are not launchers open through the opener by URL.
    if (!icon.isLauncher) {
        opener_->OpenUrl(QUrl::fromLocalFile(path));
        return;
    }
    if (icon.trusted) {
        opener_->LaunchDesktopFile(path);
        return;
    }
    // A launcher without trust asks first, with Cancel as the default button.
    QMessageBox box(
        QMessageBox::Warning, QStringLiteral("Untrusted launcher"),
        QStringLiteral("“%1” is not marked as trusted. Launch it only if you know where it came from.").arg(fileName));
    box.addButton(QMessageBox::Cancel);
    QPushButton* allow = box.addButton(QStringLiteral("Allow launching"), QMessageBox::AcceptRole);
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    // Only the Allow button goes on; any other close ends here.
    if (box.clickedButton() != static_cast<QAbstractButton*>(allow)) return;
    allowLaunching(fileName);
    // Launch only what is now trusted by the same rule that drew it.
    struct stat st {};
    const QByteArray encoded = QFile::encodeName(path);
    // The file is checked again with lstat under the same rule as drawing, so if AllowLaunching
    // failed, nothing is launched.
    if (lstat(encoded.constData(), &st) == 0 &&
        desktop::IsTrustedLauncher({S_ISREG(st.st_mode), S_ISLNK(st.st_mode), st.st_uid, st.st_mode}, getuid()))
        opener_->LaunchDesktopFile(path);
}

void DesktopIconLayer::allowLaunching(const QString& fileName) {
    const desktop::FileOpResult result = desktop::AllowLaunching(pathOf(fileName), getuid());
    if (!result.ok()) message(QStringLiteral("Allow launching"), result.error);
    // The rescan redraws the icon with its new trust state.
    folder_.Rescan();
}

void DesktopIconLayer::startRename(const QString& fileName) {
    if (indexOf(fileName) < 0) return;
    // Editing starts with the whole name selected for replacement.
    editing_ = fileName;
    editText_ = fileName;
    editReplaces_ = true;
    setSelection({fileName});
    // Widened 200 to each side and 40 down to cover the editor box as it grows.
    markDirty(icons_[std::size_t(indexOf(fileName))].rect.adjusted(-200, 0, 200, 40));
}

void DesktopIconLayer::cancelRename() {
    const int i = indexOf(editing_);
    if (i >= 0) markDirty(icons_[std::size_t(i)].rect.adjusted(-200, 0, 200, 40));
    editing_.clear();
    editText_.clear();
}

void DesktopIconLayer::commitRename() {
    if (editing_.isEmpty()) return;
    const QString from = editing_;
    const QString to = editText_;
    // An unchanged name just closes the editor.
    if (to == from) {
        cancelRename();
        return;
    }
    // An invalid name is reported and the editor stays open with the typed text.
    if (const auto problem = desktop::ValidateRename(Utf8(to))) {
        message(QStringLiteral("Rename"), QString::fromStdString(*problem));
        return; // the editor stays open
    }
    // A failed rename is reported and the editor stays open as well.
    const desktop::FileOpResult result = desktop::RenameNoReplace(folder_.Path(), from, to);
    if (!result.ok()) {
        message(QStringLiteral("Rename"), result.error);
        return;
    }
    // Only now, with the file renamed on disk, does its place follow the new name.
    store_.Rename(Utf8(from), Utf8(to));
    cancelRename();
    // Set directly to the new name; the rescan's folderChanged keeps it only if the folder lists
    // that name.
    selection_ = {to};
    folder_.Rescan();
}

void DesktopIconLayer::moveSelectionToTrash() {
    QStringList errors;
    // Every selected file is tried; failures are gathered into one dialog.
    for (const QString& name : SelectedNames()) {
        const desktop::FileOpResult result = desktop::MoveToTrash(pathOf(name));
        if (!result.ok()) errors << result.error;
    }
    if (!errors.isEmpty()) message(QStringLiteral("Move to Trash"), errors.join(QLatin1Char('\n')));
    folder_.Rescan();
}

void DesktopIconLayer::copySelection(bool cut) {
    const QStringList names = SelectedNames();
    if (names.isEmpty()) return;
    QList<QUrl> urls;
    // The data starts with "cut" or "copy", then one encoded URL per line, the form paste() reads
    // back.
    QByteArray copied = cut ? "cut" : "copy";
    for (const QString& name : names) {
        const QUrl url = QUrl::fromLocalFile(pathOf(name));
        urls << url;
        copied += '\n' + url.toEncoded();
    }
    auto* data = new QMimeData;
    data->setUrls(urls);
    data->setData(QString::fromLatin1(kCopiedFilesType), copied);
    // The same data also carries plain URLs for programs that read only those.
    clipboard_->SetMimeData(data);
    // Cut icons stay dimmed until a paste or Escape.
    cutNames_ = cut ? QSet<QString>(names.begin(), names.end()) : QSet<QString>();
    markAllDirty();
}

void DesktopIconLayer::paste() {
    const QMimeData* data = clipboard_->MimeData();
    if (!data || !data->hasUrls()) return;
    // Whether the files move depends on that data starting with "cut"; plain URLs without it are
    // copied.
    const bool cut = data->data(QString::fromLatin1(kCopiedFilesType)).startsWith("cut");
    copyIntoFolder(data->urls(), cut);
    if (cut) {
        // After a cut is pasted, the clipboard is cleared so a second paste cannot move the files
        // again.
        clipboard_->Clear();
        cutNames_.clear();
    }
}

void DesktopIconLayer::copyIntoFolder(const QList<QUrl>& sources, bool move) {
    // Without a folder path or sources, nothing happens.
    if (folder_.Path().isEmpty() || sources.isEmpty()) return;
    // Copies can be large: the copier's worker does them, and the folder's watcher shows them.
    copier_.Drop(sources, move);
}

void DesktopIconLayer::arrangeByName() {
    // With no stored positions left, LayOutIcons places every icon afresh.
    for (const DesktopIcon& icon : icons_) store_.Remove(Utf8(icon.fileName));
    relayout();
}

void DesktopIconLayer::message(const QString& title, const QString& text) {
    // A modal warning with no parent window.
    QMessageBox::warning(nullptr, title, text);
}

} // namespace corvanne::app
