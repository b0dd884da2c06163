#include "app/DesktopIconLayer.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStyle>
#include <QTextLayout>
#include <QThread>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <tuple>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/UrlOpener.h"

namespace corvanne::app {

namespace {

constexpr int kRescanDebounceMs = 150;
constexpr int kSaveDebounceMs = 500;
constexpr int kLabelPixels = 12;
constexpr int kLabelLines = 2;
constexpr const char* kCopiedFilesType = "x-special/gnome-copied-files";

std::string Utf8(const QString& s) { return s.toStdString(); }

QString StateFile() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state)) state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/corvanne/desktop-icons.json");
}

QString TrashFolder() {
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || !QDir::isAbsolutePath(data)) data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/Trash");
}

// Renames without ever replacing what is at `to`; an error message, empty on success.
QString RenameNoReplace(const QString& from, const QString& to) {
    const QByteArray a = QFile::encodeName(from), b = QFile::encodeName(to);
    if (renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0) return {};
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // File systems without the flag: a hard link fails on an existing name, as wanted.
        struct stat st {};
        if (lstat(a.constData(), &st) == 0 && S_ISREG(st.st_mode)) {
            if (link(a.constData(), b.constData()) == 0) {
                unlink(a.constData());
                return {};
            }
            error = errno;
        }
    }
    if (error == EEXIST) return QStringLiteral("“%1” already exists.").arg(QFileInfo(to).fileName());
    return QString::fromLocal8Bit(std::strerror(error));
}

// Copies a file or a folder to `to`, which must not exist yet.
bool CopyTree(const QString& from, const QString& to) {
    const QFileInfo info(from);
    if (info.isSymLink()) return QFile::link(info.symLinkTarget(), to);
    if (!info.isDir()) return QFile::copy(from, to);
    if (!QDir().mkdir(to)) return false;
    const QDir source(from);
    for (const QFileInfo& child :
         source.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (!CopyTree(child.filePath(), to + QLatin1Char('/') + child.fileName())) return false;
    return true;
}

// Puts `source` into `folder` under a free name: copied to a temporary name first, so that a
// half-written file never shows under the real one, then renamed without replacing.
QString CopyInto(const QString& source, const QString& folder, bool move) {
    const QFileInfo info(source);
    if (!info.exists() && !info.isSymLink()) return QStringLiteral("“%1” is gone.").arg(source);
    if (QFileInfo(info.absolutePath()).canonicalFilePath() == QFileInfo(folder).canonicalFilePath() && move)
        return {}; // already here
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::string name = ClashFreeName(Utf8(info.fileName()), [&](const std::string& n) {
            return QFileInfo::exists(folder + QLatin1Char('/') + QString::fromStdString(n)) ||
                   QFileInfo(folder + QLatin1Char('/') + QString::fromStdString(n)).isSymLink();
        });
        if (name.empty()) return QStringLiteral("No free name for “%1”.").arg(info.fileName());
        const QString target = folder + QLatin1Char('/') + QString::fromStdString(name);
        if (move) {
            const QString error = RenameNoReplace(source, target);
            if (error.isEmpty()) return {};
            if (QFileInfo::exists(target)) continue; // someone took the name meanwhile
            // Another file system: copy, then remove the source once the copy is whole.
        }
        const QString partial = folder + QStringLiteral("/.corvanne-partial-%1-%2").arg(getpid()).arg(attempt);
        if (QFileInfo::exists(partial)) QDir(partial).removeRecursively(), QFile::remove(partial);
        if (!CopyTree(source, partial)) {
            QDir(partial).removeRecursively();
            QFile::remove(partial);
            return QStringLiteral("Cannot copy “%1”.").arg(info.fileName());
        }
        const QString error = RenameNoReplace(partial, target);
        if (!error.isEmpty()) {
            QDir(partial).removeRecursively();
            QFile::remove(partial);
            if (QFileInfo::exists(target)) continue;
            return error;
        }
        if (move) {
            if (info.isDir() && !info.isSymLink())
                QDir(source).removeRecursively();
            else
                QFile::remove(source);
        }
        return {};
    }
    return QStringLiteral("No free name for “%1”.").arg(info.fileName());
}

QStringList LocalPaths(const QList<QUrl>& urls) {
    QStringList paths;
    for (const QUrl& url : urls)
        if (url.isLocalFile()) paths << url.toLocalFile();
    return paths;
}

struct LabelLines {
    QStringList lines;
    QFont font;
};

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

DesktopIconLayer::DesktopIconLayer(QWindow* window, QString folder, std::unique_ptr<UrlOpener> opener, QObject* parent)
    : QObject(parent), window_(window), folder_(std::move(folder)), opener_(std::move(opener)) {
    rescanTimer_.setSingleShot(true);
    rescanTimer_.setInterval(kRescanDebounceMs);
    connect(&rescanTimer_, &QTimer::timeout, this, &DesktopIconLayer::rescan);
    saveTimer_.setSingleShot(true);
    saveTimer_.setInterval(kSaveDebounceMs);
    connect(&saveTimer_, &QTimer::timeout, this, &DesktopIconLayer::savePositions);
    auto changed = [this] { rescanTimer_.start(); };
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, changed);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, changed);
    if (window_) window_->installEventFilter(this);
    loadPositions();
    rearmWatcher();
    rescan();
}

DesktopIconLayer::~DesktopIconLayer() {
    if (window_) window_->removeEventFilter(this);
    if (saveTimer_.isActive()) savePositions();
    for (QThread* worker : std::vector<QThread*>(workers_)) {
        worker->disconnect(this);
        worker->wait();
        delete worker;
    }
}

QString DesktopIconLayer::UserDesktopFolder() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty()) return {};
    const QFileInfo info(desktop);
    if (!info.isDir()) return {};
    if (info.canonicalFilePath() == QFileInfo(QDir::homePath()).canonicalFilePath()) return {};
    return info.absoluteFilePath();
}

void DesktopIconLayer::SetShown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    if (!shown) {
        cancelRename();
        selection_.clear();
    }
    markAllDirty();
}

void DesktopIconLayer::SetMonitors(std::vector<IconMonitor> monitors) {
    monitors_ = std::move(monitors);
    relayout();
}

void DesktopIconLayer::SetIconSize(int pixels) {
    if (pixels == iconSize_) return;
    iconSize_ = pixels;
    relayout();
}

QStringList DesktopIconLayer::SelectedNames() const {
    QStringList names(selection_.begin(), selection_.end());
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return NaturalLess(Utf8(a), Utf8(b)); });
    return names;
}

// ---- The folder ----

void DesktopIconLayer::rearmWatcher() {
    if (folder_.isEmpty()) return;
    // The parent too: a folder removed and made again is watched again.
    const QString parent = QFileInfo(folder_).absolutePath();
    if (!watcher_.directories().contains(parent) && QFileInfo(parent).isDir()) watcher_.addPath(parent);
    if (!watcher_.directories().contains(folder_) && QFileInfo(folder_).isDir()) watcher_.addPath(folder_);
}

void DesktopIconLayer::rescan() {
    rearmWatcher();
    std::vector<DesktopIcon> previous = std::move(icons_);
    icons_.clear();
    if (!folder_.isEmpty() && QFileInfo(folder_).isDir()) {
        const QDir dir(folder_);
        static const QMimeDatabase mimes;
        const QString locale = QLocale().name();
        const uid_t uid = getuid();
        for (const QFileInfo& info : dir.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            const QString name = info.fileName();
            if (name.startsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char('~'))) continue;
            DesktopIcon icon;
            icon.fileName = name;
            icon.label = name;
            icon.isDirectory = info.isDir();
            struct stat st {};
            const QByteArray encoded = QFile::encodeName(info.absoluteFilePath());
            const bool linked = lstat(encoded.constData(), &st) == 0 && S_ISLNK(st.st_mode);
            struct stat target {};
            const bool statted = stat(encoded.constData(), &target) == 0;
            icon.inode = linked ? quint64(st.st_ino) : statted ? quint64(target.st_ino) : 0;
            QString iconName;
            if (name.endsWith(QStringLiteral(".desktop")) && !icon.isDirectory) {
                icon.isLauncher = true;
                icon.trusted = statted && IsTrustedLauncher({S_ISREG(st.st_mode), linked, st.st_uid, st.st_mode}, uid);
                if (icon.trusted) {
                    QFile file(info.absoluteFilePath());
                    if (file.open(QIODevice::ReadOnly)) {
                        const QByteArray bytes = file.read(qint64(kMaxLauncherBytes));
                        const LauncherText text =
                            ParseLauncher(std::string_view(bytes.constData(), bytes.size()), locale.toStdString());
                        if (!text.name.empty()) icon.label = QString::fromStdString(text.name);
                        iconName = QString::fromStdString(text.icon);
                    }
                }
            }
            if (!iconName.isEmpty()) {
                if (QDir::isAbsolutePath(iconName)) {
                    if (QFileInfo(iconName).isFile() && QFileInfo(iconName).isReadable()) icon.icon = QIcon(iconName);
                } else {
                    icon.icon = QIcon::fromTheme(iconName);
                }
            }
            if (icon.icon.isNull()) {
                const QMimeType type = icon.isLauncher && !icon.trusted
                                           ? mimes.mimeTypeForName(QStringLiteral("application/x-executable"))
                                           : mimes.mimeTypeForFile(info);
                const QString key = icon.isDirectory ? QStringLiteral("inode/directory") : type.name();
                auto cached = iconsByType_.find(key);
                if (cached == iconsByType_.end()) {
                    QIcon found = QIcon::fromTheme(icon.isDirectory ? QStringLiteral("folder") : type.iconName());
                    if (found.isNull() && !icon.isDirectory) found = QIcon::fromTheme(type.genericIconName());
                    if (found.isNull() && qApp && qobject_cast<QApplication*>(qApp))
                        found = QApplication::style()->standardIcon(icon.isDirectory ? QStyle::SP_DirIcon
                                                                                     : QStyle::SP_FileIcon);
                    cached = iconsByType_.insert(key, found);
                }
                icon.icon = cached.value();
            }
            icons_.push_back(std::move(icon));
        }
    }
    // A name gone while a new one holds its inode was renamed outside: its place follows it. The
    // same name with a new inode (an editor's atomic save) keeps its place by name.
    std::map<std::string, std::uint64_t> before, now;
    for (const DesktopIcon& icon : previous) before[Utf8(icon.fileName)] = icon.inode;
    for (const DesktopIcon& icon : icons_) now[Utf8(icon.fileName)] = icon.inode;
    const bool rekeyed = ReKeyPositions(before, now, positions_);
    if (rekeyed) schedulePositionsSave();
    // The selection follows names that are still there.
    QSet<QString> kept;
    for (const QString& name : selection_)
        if (indexOf(name) >= 0) kept.insert(name);
    selection_ = kept;
    if (!editing_.isEmpty() && indexOf(editing_) < 0) cancelRename();
    relayout();
}

// ---- Layout ----

CellSize DesktopIconLayer::cellSize() const { return {std::max(iconSize_ + 44, 92), iconSize_ + 50}; }

std::vector<GridMonitor> DesktopIconLayer::gridMonitors() const {
    std::vector<GridMonitor> grids;
    for (const IconMonitor& m : monitors_)
        grids.push_back(
            {Utf8(m.name), m.available.x(), m.available.y(), m.available.width(), m.available.height(), m.primary});
    return grids;
}

QRect DesktopIconLayer::iconRect(const GridCell& cell) const {
    if (cell.monitor < 0 || cell.monitor >= int(monitors_.size())) return {};
    const CellSize size = cellSize();
    const QRect& area = monitors_[std::size_t(cell.monitor)].available;
    return QRect(area.x() + cell.column * size.width, area.y() + cell.row * size.height, size.width, size.height);
}

void DesktopIconLayer::relayout() {
    const qreal ratio = window_ ? window_->devicePixelRatio() : 1.0;
    const QSize size = window_ ? window_->size() * ratio : QSize(1, 1);
    if (picture_.size() != size) {
        picture_ = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_RGBA8888_Premultiplied);
        picture_.fill(Qt::transparent);
    }
    std::vector<IconEntry> entries;
    for (const DesktopIcon& icon : icons_) entries.push_back({Utf8(icon.fileName), icon.isDirectory});
    const std::vector<GridCell> cells = LayOutIcons(entries, positions_, gridMonitors(), cellSize());
    for (std::size_t i = 0; i < icons_.size(); ++i) {
        icons_[i].cell = cells[i];
        icons_[i].rect = iconRect(cells[i]);
    }
    markAllDirty();
}

void DesktopIconLayer::markDirty(const QRect& rect) {
    if (rect.isEmpty()) return;
    dirty_ |= rect.adjusted(-2, -2, 2, 2);
    bounds_ |= rect.adjusted(-2, -2, 2, 2);
    bounds_ &= picture_.rect();
    emit pictureChanged();
}

void DesktopIconLayer::markAllDirty() {
    // Clears what was drawn before, and draws what there is now.
    QRect now;
    for (const DesktopIcon& icon : icons_) now |= icon.rect;
    dirty_ |= bounds_;
    bounds_ = now.adjusted(-2, -2, 2, 2) & picture_.rect();
    dirty_ |= bounds_;
    emit pictureChanged();
}

int DesktopIconLayer::iconAt(const QPoint& pos) const {
    for (std::size_t i = 0; i < icons_.size(); ++i) {
        // The icon and its label, not the empty sides of the cell.
        const QRect& r = icons_[i].rect;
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

QString DesktopIconLayer::pathOf(const QString& fileName) const { return folder_ + QLatin1Char('/') + fileName; }

void DesktopIconLayer::setSelection(const QSet<QString>& names) {
    if (names == selection_) return;
    for (const QString& name : selection_ + names) {
        if (selection_.contains(name) == names.contains(name)) continue;
        const int i = indexOf(name);
        if (i >= 0) markDirty(icons_[std::size_t(i)].rect);
    }
    selection_ = names;
}

// ---- Positions ----

void DesktopIconLayer::loadPositions() {
    QFile file(StateFile());
    if (!file.exists()) return;
    if (!file.open(QIODevice::ReadOnly)) return;
    constexpr qint64 kMaxStateBytes = 16 * 1024 * 1024;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.read(kMaxStateBytes), &error);
    const QJsonValue icons = document.object().value(QStringLiteral("icons"));
    if (error.error != QJsonParseError::NoError || !icons.isObject()) {
        std::fprintf(stderr, "corvanne: %s is not a list of icon positions; it will be written anew\n",
                     qPrintable(file.fileName()));
        schedulePositionsSave();
        return;
    }
    const QJsonObject all = icons.toObject();
    for (auto it = all.begin(); it != all.end(); ++it) {
        const QJsonObject record = it.value().toObject();
        const QJsonValue monitor = record.value(QStringLiteral("monitor"));
        const QJsonValue column = record.value(QStringLiteral("column"));
        const QJsonValue row = record.value(QStringLiteral("row"));
        if (!monitor.isString() || !column.isDouble() || !row.isDouble()) continue;
        positions_[Utf8(it.key())] = SavedCell{Utf8(monitor.toString()), column.toInt(), row.toInt()};
    }
}

void DesktopIconLayer::schedulePositionsSave() { saveTimer_.start(); }

void DesktopIconLayer::savePositions() {
    saveTimer_.stop();
    QJsonObject icons;
    for (const auto& [name, cell] : positions_)
        icons.insert(QString::fromStdString(name),
                     QJsonObject{{QStringLiteral("monitor"), QString::fromStdString(cell.monitor)},
                                 {QStringLiteral("column"), cell.column},
                                 {QStringLiteral("row"), cell.row}});
    const QString path = StateFile();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("icons"), icons}}).toJson()) < 0 || !file.commit())
        std::fprintf(stderr, "corvanne: cannot write %s\n", qPrintable(path));
}

// ---- Painting ----

QRect DesktopIconLayer::Paint() {
    const QRect dirty = dirty_ & picture_.rect();
    dirty_ = QRect();
    if (dirty.isEmpty()) return {};
    QPainter painter(&picture_);
    painter.setClipRect(dirty);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(dirty, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (Visible()) {
        for (const DesktopIcon& icon : icons_) {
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
        if (!editing_.isEmpty()) paintEditor(painter);
    }
    return dirty;
}

void DesktopIconLayer::DrawOver(gfx::Device& device, float scaleX, float scaleY) {
    const QRect changed = Paint();
    if (!changed.isEmpty()) overlay_.Upload(device, picture_, changed);
    if (Visible()) overlay_.Draw(device, bounds_, scaleX, scaleY);
}

void DesktopIconLayer::paintIcon(QPainter& painter, const DesktopIcon& icon, const QPoint& offset) {
    const QRect cell = icon.rect.translated(offset);
    const int labelWidth = cell.width() - 8;
    const LabelLines label = LayOutLabel(icon.label, labelWidth);
    const QFontMetrics metrics(label.font);
    const int iconTop = cell.y() + 6;
    const int textTop = iconTop + iconSize_ + 4;
    int widest = iconSize_;
    for (const QString& line : label.lines) widest = std::max(widest, metrics.horizontalAdvance(line));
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
    if (dimmed) painter.setOpacity(opacity * 0.5);
    icon.icon.paint(&painter, iconArea, Qt::AlignCenter,
                    icon.isLauncher && !icon.trusted ? QIcon::Disabled : QIcon::Normal);
    if (editing_ == icon.fileName) {
        painter.setOpacity(opacity);
        return; // the editor takes the label's place
    }
    // White text over a soft dark outline reads on any scene, light or dark.
    QPainterPath path;
    int baseline = textTop + metrics.ascent();
    for (const QString& line : label.lines) {
        path.addText(cell.center().x() - metrics.horizontalAdvance(line) / 2.0, baseline, label.font, line);
        baseline += metrics.height();
    }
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
    const int width = std::max(cell.width(), metrics.horizontalAdvance(editText_) + 12);
    const QRect box(cell.center().x() - width / 2, cell.y() + 6 + iconSize_ + 2, width, metrics.height() + 6);
    bounds_ |= box.adjusted(-2, -2, 2, 2); // key presses mark this area dirty as the text grows
    bounds_ &= picture_.rect();
    painter.setPen(QPen(QColor(70, 130, 230), 1));
    painter.setBrush(QColor(255, 255, 255));
    painter.drawRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5));
    const QRect text = box.adjusted(6, 3, -6, -3);
    if (editReplaces_)
        painter.fillRect(text.x(), text.y(), metrics.horizontalAdvance(editText_), text.height(),
                         QColor(150, 190, 255));
    painter.setPen(Qt::black);
    painter.setFont(font);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, editText_);
    const int caret = text.x() + metrics.horizontalAdvance(editText_);
    painter.drawLine(caret, text.y(), caret, text.bottom());
}

// ---- Input ----

bool DesktopIconLayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_ || !Visible()) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Expose:
        // Shown again (or for the first time) while the scene is paused: a frame must draw the icons.
        emit pictureChanged();
        return false;
    case QEvent::MouseButtonPress: mousePress(static_cast<QMouseEvent*>(event)); return true;
    case QEvent::MouseMove: mouseMove(static_cast<QMouseEvent*>(event)); return true;
    case QEvent::MouseButtonRelease: mouseRelease(static_cast<QMouseEvent*>(event)); return true;
    case QEvent::MouseButtonDblClick: mouseDoubleClick(static_cast<QMouseEvent*>(event)); return true;
    case QEvent::KeyPress: return keyPress(static_cast<QKeyEvent*>(event));
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (drag->mimeData()->hasUrls()) drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: drop(static_cast<QDropEvent*>(event)); return true;
    default: return QObject::eventFilter(watched, event);
    }
}

void DesktopIconLayer::mousePress(QMouseEvent* event) {
    const QPoint pos = (event->position() * window_->devicePixelRatio()).toPoint();
    if (window_) window_->requestActivate();
    if (!editing_.isEmpty()) {
        commitRename();
        if (!editing_.isEmpty()) return; // the name was refused: the editor stays
    }
    const int hit = iconAt(pos);
    const bool adds = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    if (event->button() == Qt::RightButton) {
        if (hit >= 0) {
            if (!selection_.contains(icons_[std::size_t(hit)].fileName))
                setSelection({icons_[std::size_t(hit)].fileName});
            showIconMenu(event->globalPosition().toPoint());
        } else {
            setSelection({});
            showBackgroundMenu(event->globalPosition().toPoint());
        }
        return;
    }
    if (event->button() != Qt::LeftButton) return;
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
        selectionBeforeBand_ = adds ? selection_ : QSet<QString>();
        if (!adds) setSelection({});
    }
}

void DesktopIconLayer::mouseMove(QMouseEvent* event) {
    if (!pressed_) return;
    const QPoint pos = (event->position() * window_->devicePixelRatio()).toPoint();
    if (!dragging_ && !banding_ && (pos - pressPos_).manhattanLength() < QApplication::startDragDistance()) return;
    if (!pressedName_.isEmpty()) {
        // The old and new ghosts of every dragged icon change.
        for (const QString& name : selection_) {
            const int i = indexOf(name);
            if (i < 0) continue;
            markDirty(icons_[std::size_t(i)].rect.translated(dragOffset_));
            markDirty(icons_[std::size_t(i)].rect.translated(pos - pressPos_));
        }
        dragging_ = true;
        dragOffset_ = pos - pressPos_;
        return;
    }
    markDirty(band_);
    banding_ = true;
    band_ = QRect(pressPos_, pos).normalized();
    markDirty(band_);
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
        const QPoint offset = dragOffset_;
        for (const QString& name : selection_) {
            const int i = indexOf(name);
            if (i >= 0) markDirty(icons_[std::size_t(i)].rect.translated(offset));
        }
        dragging_ = false;
        dragOffset_ = {};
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
    if (event->button() != Qt::LeftButton || !editing_.isEmpty()) return;
    const int hit = iconAt((event->position() * window_->devicePixelRatio()).toPoint());
    if (hit < 0) return;
    const QString name = icons_[std::size_t(hit)].fileName;
    setSelection({name});
    // After this event: opening may ask a question in a dialog of its own.
    QTimer::singleShot(0, this, [this, name] { open(name); });
}

bool DesktopIconLayer::keyPress(QKeyEvent* event) {
    if (!editing_.isEmpty()) return editorKey(event);
    const bool control = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const QStringList names = SelectedNames();
        QTimer::singleShot(0, this, [this, names] {
            for (const QString& name : names) open(name);
        });
        return true;
    }
    case Qt::Key_F2:
        if (selection_.size() == 1) startRename(*selection_.begin());
        return true;
    case Qt::Key_Delete: moveSelectionToTrash(); return true;
    case Qt::Key_Escape:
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
    if (i >= 0) markDirty(icons_[std::size_t(i)].rect.adjusted(-200, 0, 200, 40));
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: commitRename(); return true;
    case Qt::Key_Escape: cancelRename(); return true;
    case Qt::Key_Backspace:
        if (editReplaces_)
            editText_.clear();
        else
            editText_.chop(1);
        editReplaces_ = false;
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End: editReplaces_ = false; return true;
    default: break;
    }
    const QString text = event->text();
    if (text.isEmpty() || !text.at(0).isPrint()) return true;
    if (editReplaces_) editText_.clear();
    editReplaces_ = false;
    editText_ += text;
    return true;
}

void DesktopIconLayer::moveSelectionBy(int dx, int dy) {
    if (icons_.empty()) return;
    const QStringList names = SelectedNames();
    const int from = names.isEmpty() ? -1 : indexOf(names.last());
    if (from < 0) {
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
        const long score = long(along) + 3L * across;
        if (best < 0 || score < bestScore) {
            best = int(i);
            bestScore = score;
        }
    }
    if (best >= 0) setSelection({icons_[std::size_t(best)].fileName});
}

void DesktopIconLayer::moveDragged(const QPoint& offset) {
    std::vector<PlacedIcon> placed;
    for (const DesktopIcon& icon : icons_) placed.push_back({Utf8(icon.fileName), icon.cell});
    std::set<std::string> moving;
    for (const QString& name : selection_) moving.insert(Utf8(name));
    const auto moved = MoveIcons(placed, moving, gridMonitors(), cellSize(), offset.x(), offset.y());
    for (const auto& [name, cell] : moved)
        positions_[name] = SavedCell{Utf8(monitors_[std::size_t(cell.monitor)].name), cell.column, cell.row};
    schedulePositionsSave();
    relayout();
}

void DesktopIconLayer::drop(QDropEvent* event) {
    const QStringList paths = LocalPaths(event->mimeData()->urls());
    if (paths.isEmpty()) return;
    const bool move = event->modifiers() & Qt::ShiftModifier;
    event->setDropAction(move ? Qt::MoveAction : Qt::CopyAction);
    event->accept();
    copyIntoFolder(paths, move);
}

// ---- Menus ----

void DesktopIconLayer::showIconMenu(const QPoint& globalPos) {
    auto* menu = new QMenu;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QStringList names = SelectedNames();
    menu->addAction(QStringLiteral("Open"), this, [this, names] {
        for (const QString& name : names) open(name);
    });
    if (names.size() == 1) {
        const int i = indexOf(names.front());
        if (i >= 0 && icons_[std::size_t(i)].isLauncher && !icons_[std::size_t(i)].trusted)
            menu->addAction(QStringLiteral("Allow launching"), this,
                            [this, name = names.front()] { allowLaunching(name); });
    }
    menu->addSeparator();
    menu->addAction(QStringLiteral("Cut"), this, [this] { copySelection(true); });
    menu->addAction(QStringLiteral("Copy"), this, [this] { copySelection(false); });
    if (names.size() == 1)
        menu->addAction(QStringLiteral("Rename"), this, [this, name = names.front()] { startRename(name); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Move to Trash"), this, [this] { moveSelectionToTrash(); });
    menu->popup(globalPos);
}

void DesktopIconLayer::showBackgroundMenu(const QPoint& globalPos) {
    auto* menu = new QMenu;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("New Folder"), this, [this] {
        const std::string name = ClashFreeName("New Folder", [this](const std::string& n) {
            return QFileInfo::exists(pathOf(QString::fromStdString(n)));
        });
        if (name.empty() || !QDir().mkdir(pathOf(QString::fromStdString(name))))
            message(QStringLiteral("New Folder"), QStringLiteral("Cannot make a folder on the desktop."));
    });
    QAction* pasteAction = menu->addAction(QStringLiteral("Paste"), this, [this] { paste(); });
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    pasteAction->setEnabled(clip && clip->hasUrls());
    menu->addSeparator();
    menu->addAction(QStringLiteral("Arrange by Name"), this, [this] { arrangeByName(); });
    QMenu* sizes = menu->addMenu(QStringLiteral("Icon Size"));
    const std::pair<const char*, int> steps[] = {{"Small", 32}, {"Medium", 48}, {"Large", 64}};
    for (const auto& [label, pixels] : steps) {
        QAction* action = sizes->addAction(QString::fromLatin1(label), this, [this, p = pixels] { SetIconSize(p); });
        action->setCheckable(true);
        action->setChecked(pixels == iconSize_);
    }
    menu->addAction(QStringLiteral("Open Desktop Folder"), this,
                    [this] { opener_->OpenUrl(QUrl::fromLocalFile(folder_)); });
    menu->addSeparator();
    QAction* show = menu->addAction(QStringLiteral("Show Desktop Icons"), this, [this] { emit shownToggled(false); });
    show->setCheckable(true);
    show->setChecked(true);
    menu->addAction(QStringLiteral("Settings…"), this, [this] { emit settingsRequested(); });
    menu->popup(globalPos);
}

// ---- Actions ----

void DesktopIconLayer::open(const QString& fileName) {
    const int i = indexOf(fileName);
    if (i < 0) return;
    const DesktopIcon& icon = icons_[std::size_t(i)];
    const QString path = pathOf(fileName);
    if (!icon.isLauncher) {
        opener_->OpenUrl(QUrl::fromLocalFile(path));
        return;
    }
    if (icon.trusted) {
        opener_->LaunchDesktopFile(path);
        return;
    }
    QMessageBox box(
        QMessageBox::Warning, QStringLiteral("Untrusted launcher"),
        QStringLiteral("“%1” is not marked as trusted. Launch it only if you know where it came from.").arg(fileName));
    box.addButton(QMessageBox::Cancel);
    QPushButton* allow = box.addButton(QStringLiteral("Allow launching"), QMessageBox::AcceptRole);
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    if (box.clickedButton() != static_cast<QAbstractButton*>(allow)) return;
    allowLaunching(fileName);
    // Launch only what is now trusted by the same rule that drew it.
    struct stat st {};
    const QByteArray encoded = QFile::encodeName(path);
    if (lstat(encoded.constData(), &st) == 0 &&
        IsTrustedLauncher({S_ISREG(st.st_mode), S_ISLNK(st.st_mode), st.st_uid, st.st_mode}, getuid()))
        opener_->LaunchDesktopFile(path);
}

void DesktopIconLayer::allowLaunching(const QString& fileName) {
    const QByteArray path = QFile::encodeName(pathOf(fileName));
    // Only the user's own regular file, opened without following a link.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    bool done = false;
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid())
        done = fchmod(fd, st.st_mode | S_IXUSR) == 0;
    if (fd >= 0) ::close(fd);
    if (!done)
        message(QStringLiteral("Allow launching"),
                QStringLiteral("Only your own launcher files can be allowed to launch."));
    rescanTimer_.start();
}

void DesktopIconLayer::startRename(const QString& fileName) {
    if (indexOf(fileName) < 0) return;
    editing_ = fileName;
    editText_ = fileName;
    editReplaces_ = true;
    setSelection({fileName});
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
    if (to == from) {
        cancelRename();
        return;
    }
    if (const auto problem = ValidateRename(Utf8(to))) {
        message(QStringLiteral("Rename"), QString::fromStdString(*problem));
        return; // the editor stays open
    }
    const QString error = RenameNoReplace(pathOf(from), pathOf(to));
    if (!error.isEmpty()) {
        message(QStringLiteral("Rename"), QStringLiteral("Cannot rename “%1”: %2").arg(from, error));
        return;
    }
    // Only now, with the file renamed on disk, does its place follow the new name.
    const auto saved = positions_.find(Utf8(from));
    if (saved != positions_.end()) {
        positions_[Utf8(to)] = saved->second;
        positions_.erase(Utf8(from));
        schedulePositionsSave();
    }
    const int i = indexOf(from);
    if (i >= 0) {
        icons_[std::size_t(i)].fileName = to;
        icons_[std::size_t(i)].label = to;
    }
    cancelRename();
    selection_ = {to};
    rescan();
}

void DesktopIconLayer::moveSelectionToTrash() {
    const QStringList names = SelectedNames();
    if (names.isEmpty()) return;
    // Without these folders Qt reports success yet puts the file under the working directory.
    const QString trash = TrashFolder();
    if (!QDir().mkpath(trash + QStringLiteral("/files")) || !QDir().mkpath(trash + QStringLiteral("/info"))) {
        message(QStringLiteral("Move to Trash"), QStringLiteral("Cannot make the trash folder %1.").arg(trash));
        return;
    }
    const QString trashFiles = QFileInfo(trash + QStringLiteral("/files")).canonicalFilePath() + QLatin1Char('/');
    QStringList failed;
    for (const QString& name : names) {
        QString where;
        const QString path = pathOf(name);
        if (!QFile::moveToTrash(path, &where)) {
            failed << name;
            continue;
        }
        if (!QFileInfo(where).canonicalFilePath().startsWith(trashFiles) && !where.startsWith(trashFiles)) {
            std::fprintf(stderr, "corvanne: %s went to %s, not the trash\n", qPrintable(path), qPrintable(where));
            failed << name;
        }
    }
    if (!failed.isEmpty())
        message(QStringLiteral("Move to Trash"),
                QStringLiteral("Could not move to the trash: %1").arg(failed.join(QStringLiteral(", "))));
    rescanTimer_.start();
}

void DesktopIconLayer::copySelection(bool cut) {
    const QStringList names = SelectedNames();
    if (names.isEmpty()) return;
    QList<QUrl> urls;
    QByteArray copied = cut ? "cut" : "copy";
    for (const QString& name : names) {
        const QUrl url = QUrl::fromLocalFile(pathOf(name));
        urls << url;
        copied += '\n' + url.toEncoded();
    }
    auto* data = new QMimeData;
    data->setUrls(urls);
    data->setData(QString::fromLatin1(kCopiedFilesType), copied);
    QGuiApplication::clipboard()->setMimeData(data);
    cutNames_ = cut ? QSet<QString>(names.begin(), names.end()) : QSet<QString>();
    markAllDirty();
}

void DesktopIconLayer::paste() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasUrls()) return;
    const bool cut = data->data(QString::fromLatin1(kCopiedFilesType)).startsWith("cut");
    copyIntoFolder(LocalPaths(data->urls()), cut);
    if (cut) {
        QGuiApplication::clipboard()->clear();
        cutNames_.clear();
    }
}

void DesktopIconLayer::copyIntoFolder(const QStringList& sources, bool move) {
    if (folder_.isEmpty() || sources.isEmpty()) return;
    // Copies can be large: a worker does them, and the watcher shows the results.
    auto errors = std::make_shared<QStringList>();
    QThread* worker = QThread::create([sources, move, errors, folder = folder_] {
        for (const QString& source : sources) {
            const QString error = CopyInto(source, folder, move);
            if (!error.isEmpty()) *errors << error;
        }
    });
    connect(worker, &QThread::finished, this, [this, errors, worker] {
        worker->deleteLater();
        if (!errors->isEmpty()) message(QStringLiteral("Copy"), errors->join(QLatin1Char('\n')));
        rescanTimer_.start();
    });
    workers_.push_back(worker);
    connect(worker, &QObject::destroyed, this, [this, worker] { std::erase(workers_, worker); });
    worker->start();
}

void DesktopIconLayer::arrangeByName() {
    for (const DesktopIcon& icon : icons_) positions_.erase(Utf8(icon.fileName));
    schedulePositionsSave();
    relayout();
}

void DesktopIconLayer::message(const QString& title, const QString& text) {
    QMessageBox::warning(nullptr, title, text);
}

} // namespace corvanne::app
