#pragma once
// The user's desktop folder drawn over the scene: scans and watches the folder, lays the icons
// out on a grid per monitor, keeps moved positions, paints the layer into an image that changes
// only where something changed, and answers mouse, keys, menus and drops on the player's window.

#include <QDeadlineTimer>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSet>

#include <memory>
#include <vector>

#include "app/DrawnMenu.h"
#include "app/IconClipboard.h"
#include "app/IconOverlay.h"
#include "desktop/DesktopFolder.h"
#include "desktop/DropCopier.h"
#include "desktop/IconGrid.h"
#include "desktop/IconPositionStore.h"

class QWindow;
class QMouseEvent;
class QKeyEvent;
class QDropEvent;
class QPainter;
class QUrl;

namespace corvanne::app {

class UrlOpener;

struct DesktopIcon {
    QString fileName; // the key: positions and selection follow it, never the label
    QString label;
    bool isDirectory = false;
    bool isLauncher = false;
    bool trusted = false;
    QIcon icon;
    desktop::GridCell cell;
    QRect rect; // the layer's units: window pixels, or an output's logical pixels on Wayland
};

class DesktopIconLayer : public QObject {
    Q_OBJECT
public:
    // `folder`: the desktop folder (empty: none). Events of `window` are read through a filter.
    // Without a window (the Wayland background, which Qt does not know) the picture's size comes
    // from SetCanvasSize and input from HandleInput.
    DesktopIconLayer(QWindow* window, QString folder, std::unique_ptr<UrlOpener> opener, QObject* parent = nullptr);
    ~DesktopIconLayer() override;

    // The folder Qt names the desktop; empty when it is the home folder itself.
    static QString UserDesktopFolder();

    // Qt's clipboard unless given another (null gives Qt's back).
    void SetClipboard(std::unique_ptr<IconClipboard> clipboard);

    void SetShown(bool shown);
    // Shown and with a folder to show: the window then stays mapped while the scene is paused.
    bool Visible() const { return shown_ && folderExists_; }
    void SetMonitors(std::vector<desktop::IconMonitor> monitors);
    void SetCanvasSize(QSize pixels);
    // Picture pixels per unit of the layout (icons, labels, menus): an output's scale on Wayland,
    // where the canvas and the monitors come in buffer pixels. Positions of input events are in
    // picture pixels too.
    void SetPixelScale(qreal scale);
    // A mouse or key event in picture pixels; true when the layer took it.
    bool HandleInput(QEvent* event);
    // Icon size steps of the background menu: a fixed list, so choosing one always ends.
    void SetIconSize(int pixels);

    // The picture: window-sized, premultiplied RGBA. Paint() brings the dirty part up to date and
    // returns it (empty when nothing changed); Bounds() is the part that holds anything. Both are
    // in picture pixels; the icons' rects are in the layer's units.
    const QImage& Picture() const { return picture_; }
    QRect Paint();
    QRect Bounds() const { return Visible() ? toPicture(bounds_) : QRect(); }

    // Brings the overlay's texture up to date and draws it over the frame in `device`, whose back
    // buffer is `scaleX`, `scaleY` times the window.
    void DrawOver(gfx::Device& device, float scaleX, float scaleY);
    void SetSmoothing(bool on) { overlay_.SetSmoothing(on); }
    // Before the device goes.
    void ReleaseGraphics() { overlay_.Release(); }

    const std::vector<DesktopIcon>& Icons() const { return icons_; }
    QStringList SelectedNames() const;

signals:
    // The picture changed: a frame should show it.
    void pictureChanged();
    void settingsRequested();
    void shownToggled(bool shown);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void folderChanged();
    void relayout();
    void markDirty(const QRect& rect);
    void markAllDirty();
    void paintIcon(QPainter& painter, const DesktopIcon& icon, const QPoint& offset);
    void paintEditor(QPainter& painter);
    desktop::CellSize cellSize() const;
    qreal pixelRatio() const;
    QRect toPicture(const QRect& rect) const;
    // The picture's area in the layer's units.
    QRect area() const;
    std::vector<desktop::IconMonitor> scaledMonitors() const;
    QPoint layerPosition(const QMouseEvent* event) const;
    QRect iconRect(const desktop::GridCell& cell) const;
    int iconAt(const QPoint& pos) const;
    int indexOf(const QString& fileName) const;
    QString pathOf(const QString& fileName) const;
    void setSelection(const QSet<QString>& names);

    void mousePress(QMouseEvent* event);
    void mouseMove(QMouseEvent* event);
    void mouseRelease(QMouseEvent* event);
    void mouseDoubleClick(QMouseEvent* event);
    bool keyPress(QKeyEvent* event);
    bool editorKey(QKeyEvent* event);
    void drop(QDropEvent* event);
    std::vector<MenuItem> iconMenu();
    std::vector<MenuItem> backgroundMenu();
    // A Qt menu at `globalPos` with a window; without, a menu drawn at `pos`.
    void popUp(std::vector<MenuItem> entries, const QPoint& pos, const QPoint& globalPos);
    bool menuInput(QEvent* event);

    void open(const QString& fileName);
    void allowLaunching(const QString& fileName);
    void startRename(const QString& fileName);
    void commitRename();
    void cancelRename();
    void moveSelectionToTrash();
    void copySelection(bool cut);
    void paste();
    void copyIntoFolder(const QList<QUrl>& sources, bool move);
    void moveSelectionBy(int dx, int dy);
    void moveDragged(const QPoint& offset);
    void arrangeByName();
    void message(const QString& title, const QString& text);

    QWindow* window_;
    desktop::DesktopFolder folder_;
    desktop::IconPositionStore store_;
    desktop::DropCopier copier_;
    std::unique_ptr<UrlOpener> opener_;
    std::unique_ptr<IconClipboard> clipboard_ = std::make_unique<QtIconClipboard>();
    bool shown_ = true;
    bool folderExists_ = false;
    std::vector<desktop::IconMonitor> monitors_;
    QSize canvasSize_{1, 1};
    qreal scale_ = 1.0;
    std::vector<desktop::MonitorGrid> grids_;
    std::vector<DesktopIcon> icons_;
    QSet<QString> selection_;
    QSet<QString> cutNames_;
    int iconSize_ = 48;

    QImage picture_;
    IconOverlay overlay_;
    DrawnMenu menu_;
    // A press that closed the menu just now, and where.
    QDeadlineTimer menuClosedAt_{0};
    QPoint menuClosedWhere_;
    QRect dirty_;
    QRect bounds_;

    // A press: where, on which icon, and whether it became a drag or a rubber band.
    bool pressed_ = false;
    QPoint pressPos_;
    QString pressedName_;
    bool pressAdds_ = false;
    bool dragging_ = false;
    QPoint dragOffset_;
    bool banding_ = false;
    QRect band_;
    QSet<QString> selectionBeforeBand_;

    // Rename in place.
    QString editing_;
    QString editText_;
    bool editReplaces_ = false; // the whole name is selected: typing replaces it
};

} // namespace corvanne::app
