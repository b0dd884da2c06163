/*
 * Keeps the entry list for one folder up to date: the constructor connects a single-shot timer and
 * a QFileSystemWatcher, watcher events on the folder or its parent start the timer, and its
 * timeout runs Rescan. Rescan re-arms the watches, lists the folder, reuses each cached entry
 * whose lstat/stat stamp is unchanged and describes the rest (MIME type, launcher trust and name,
 * icon). It then sorts folders first and the rest in natural order, and emits changed only when
 * the sorted entries differ. Each scan also rotates the name-to-inode maps so the last two scans
 * can be compared for renames. Icons are cached per MIME type and per launcher icon string in one
 * hash.
 */
#include "desktop/DesktopFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStandardPaths>

#include <algorithm>

#include "desktop/LauncherFile.h"

namespace corvanne::desktop {

namespace {

// The language launchers' names are shown in, as gettext picks it.
std::string messagesLocale() {
    // The first non-empty variable wins, so LC_ALL overrides LC_MESSAGES, which overrides LANG;
    // with all three unset the empty string is passed on to ReadLauncher.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QByteArray value = qgetenv(variable);
        if (!value.isEmpty()) return value.toStdString();
    }
    return {};
}

// Hidden names and editor backups get no icon, for example ".bashrc" and "notes.txt~".
bool shown(const QString& name) { return !name.startsWith('.') && !name.endsWith('~'); }

std::uint64_t inodeOf(const QString& path) {
    struct stat st {};
    // lstat, not stat, so a symlink reports its own inode rather than its target's; 0 when lstat
    // fails.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<std::uint64_t>(st.st_ino) : 0;
}

bool sameEntries(const std::vector<DesktopEntry>& a, const std::vector<DesktopEntry>& b) {
    // Takes both ranges, so lists of different lengths compare unequal; the icon is not compared,
    // so a change of icon alone emits no changed signal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const DesktopEntry& x, const DesktopEntry& y) {
        return x.fileName == y.fileName && x.label == y.label && x.mimeType == y.mimeType &&
               x.isDirectory == y.isDirectory && x.isLauncher == y.isLauncher && x.trusted == y.trusted &&
               x.inode == y.inode;
    });
}

// A launcher's own icon: a theme name, or an absolute path to a readable image file.
QIcon launcherIcon(const std::string& icon) {
    if (icon.empty()) return {};
    const QString name = QString::fromStdString(icon);
    // A relative name with a '/' is neither a theme name nor an absolute path, so it gets no icon.
    if (!QDir::isAbsolutePath(name)) return name.contains('/') ? QIcon() : QIcon::fromTheme(name);
    const QFileInfo file(name);
    // Anything over 4 MiB is refused before an image reader opens it; an empty icon makes describe
    // fall back to the MIME type's icon.
    if (!file.isFile() || !file.isReadable() || file.size() > 4 * 1024 * 1024) return {};
    QImageReader reader(name);
    // canRead checks that the file's header names a format Qt can decode, before the path is
    // handed to QIcon.
    if (!reader.canRead()) return {};
    return QIcon(name);
}

} // namespace

QString DesktopFolder::DefaultPath() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty()) return {};
    // canonicalPath resolves symlinks but gives an empty string for a path that does not exist, so
    // the cleaned textual comparison also catches a missing desktop folder spelled as the home
    // path.
    if (QDir(desktop).canonicalPath() == QDir(QDir::homePath()).canonicalPath() ||
        QDir::cleanPath(desktop) == QDir::cleanPath(QDir::homePath()))
        return {};
    return QDir::cleanPath(desktop);
}

DesktopFolder::DesktopFolder(QString path, QObject* parent) : QObject(parent), path_(std::move(path)) {
    // Single-shot, so each start gives exactly one Rescan.
    rescanTimer_.setSingleShot(true);
    rescanTimer_.setInterval(kRescanDelayMs);
    connect(&rescanTimer_, &QTimer::timeout, this, &DesktopFolder::Rescan);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &DesktopFolder::onDirectoryChanged);
    // With an empty path the timer and watcher are wired but nothing is watched, and Entries stays
    // empty.
    if (path_.isEmpty()) return;
    Rescan();
}

bool DesktopFolder::Exists() const { return !path_.isEmpty() && QFileInfo(path_).isDir(); }

const DesktopEntry* DesktopFolder::Find(const QString& fileName) const {
    // Linear search over the last scan; the pointer stays valid only until the next Rescan
    // replaces entries_.
    for (const auto& entry : entries_)
        if (entry.fileName == fileName) return &entry;
    return nullptr;
}

// The parent is watched only to see the folder come back: its other changes (files saved in the
// home folder) do not concern us while the folder is there and watched.
void DesktopFolder::onDirectoryChanged(const QString& path) {
    // Parent events are dropped only while the folder is both watched and present; if it is
    // missing or unwatched, any parent change may be its creation, so a rescan is scheduled.
    if (path != path_ && watcher_.directories().contains(path_) && QFileInfo(path_).isDir()) return;
    scheduleRescan();
}

// Not restarted by later events: a file written without pause must not hold the rescan off.
void DesktopFolder::scheduleRescan() {
    // Events at 0, 100 and 200 ms give a rescan at 150 ms; the timer is idle again at 200 ms, so
    // that event starts another one for 350 ms.
    if (!rescanTimer_.isActive()) rescanTimer_.start();
}

void DesktopFolder::arm() {
    // The watcher drops a folder once it is deleted; the parent's events tell when it is back.
    const QString parent = QFileInfo(path_).absolutePath();
    // Only an existing parent is added, and only once.
    if (!watcher_.directories().contains(parent) && QFileInfo(parent).isDir()) watcher_.addPath(parent);
    const bool watched = watcher_.directories().contains(path_);
    const bool present = QFileInfo(path_).isDir();
    // A folder moved away stays watched under its old path: drop that watch, or its return is missed.
    if (watched && !present) watcher_.removePath(path_);
    // A folder that has appeared, or was never watched, is watched again.
    if (!watched && present) watcher_.addPath(path_);
}

namespace {

// Changes to a file that can change its entry: type, owner, mode, size, times, and the same for
// what a symlink points at.
template <typename Stamp> Stamp stampOf(const QString& path) {
    Stamp stamp;
    const QByteArray name = QFile::encodeName(path);
    struct stat link {
    }, target{};
    // A file that vanished between the listing and lstat keeps all ten values zero.
    if (::lstat(name.constData(), &link) != 0) return stamp;
    // stat follows a symlink; a dangling link leaves the four target values zero.
    const bool followed = ::stat(name.constData(), &target) == 0;
    std::uint64_t* v = stamp.values;
    v[0] = link.st_ino;
    v[1] = link.st_mode;
    v[2] = link.st_uid;
    v[3] = static_cast<std::uint64_t>(link.st_size);
    // Times as nanosecond counts, so two writes within one second still change the stamp.
    v[4] = static_cast<std::uint64_t>(link.st_mtim.tv_sec) * 1000000000u +
           static_cast<std::uint64_t>(link.st_mtim.tv_nsec);
    v[5] = static_cast<std::uint64_t>(link.st_ctim.tv_sec) * 1000000000u +
           static_cast<std::uint64_t>(link.st_ctim.tv_nsec);
    if (followed) {
        // The target's own fields catch edits to what a symlink points at, which leave the link's
        // lstat data unchanged.
        v[6] = target.st_ino;
        v[7] = target.st_mode;
        v[8] = static_cast<std::uint64_t>(target.st_size);
        v[9] = static_cast<std::uint64_t>(target.st_mtim.tv_sec) * 1000000000u +
               static_cast<std::uint64_t>(target.st_mtim.tv_nsec);
    }
    return stamp;
}

} // namespace

void DesktopFolder::Rescan() {
    if (path_.isEmpty()) return;
    // Watches are re-armed before listing, so a change made during the scan still raises an event.
    arm();
    std::vector<DesktopEntry> entries;
    InodeScan inodes;
    QHash<QString, KnownEntry> known;
    const std::string locale = messagesLocale();
    const QFileInfoList files =
        QDir(path_).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& file : files) {
        const QString name = file.fileName();
        if (!shown(name)) continue;
        // Unchanged files keep their entry: no content sniffing or launcher reading on every event.
        const FileStamp stamp = stampOf<FileStamp>(file.filePath());
        const auto previous = known_.constFind(name);
        DesktopEntry entry =
            previous != known_.cend() && previous->stamp == stamp ? previous->entry : describe(file, locale);
        // A fresh map each scan, so files that vanished drop out of the cache.
        known.insert(name, {stamp, entry});
        inodes[name.toStdString()] = entry.inode; // keyed as positions are
        entries.push_back(std::move(entry));
    }
    // The same order SortForLayout gives the layout: folders first, then NaturalLess on the file
    // names.
    std::sort(entries.begin(), entries.end(), [](const DesktopEntry& a, const DesktopEntry& b) {
        if (a.isDirectory != b.isDirectory) return a.isDirectory;
        return NaturalLess(a.fileName.toStdString(), b.fileName.toStdString());
    });
    // Compared before entries_ is replaced; the maps and entries below are swapped in whether or
    // not anything changed.
    const bool same = sameEntries(entries, entries_);
    known_ = std::move(known);
    // Every scan shifts the maps, so PreviousInodes holds the scan just before the latest one.
    previousInodes_ = std::move(inodes_);
    inodes_ = std::move(inodes);
    entries_ = std::move(entries);
    // Listeners hear only of real changes, not of every watcher event.
    if (!same) emit changed();
}

DesktopEntry DesktopFolder::describe(const QFileInfo& file, const std::string& locale) {
    const QString name = file.fileName();
    DesktopEntry entry;
    entry.fileName = name;
    entry.label = name;
    entry.isDirectory = file.isDir();
    // The entry's own inode, gathered once here and reused while the stamp holds.
    entry.inode = inodeOf(file.filePath());
    // Content is looked at only for regular files: reading a FIFO or device could block.
    const QMimeType mime = file.isFile() || file.isDir()
                               ? mimeDatabase_.mimeTypeForFile(file)
                               : mimeDatabase_.mimeTypeForFile(file, QMimeDatabase::MatchExtension);
    entry.mimeType = mime.name();
    QIcon ownIcon;
    // A folder whose name ends in ".desktop" is not a launcher.
    if (!entry.isDirectory && name.endsWith(QStringLiteral(".desktop"))) {
        entry.isLauncher = true;
        const std::string path = QFile::encodeName(file.filePath()).toStdString();
        const auto facts = ReadLauncherFacts(path);
        // Trust rests on the lstat facts and the current uid; an untrusted launcher keeps its file
        // name as label and the MIME type's icon.
        entry.trusted = facts && IsTrustedLauncher(*facts, static_cast<std::uint32_t>(::getuid()));
        if (entry.trusted) {
            // Only a trusted launcher is parsed for its name and icon.
            if (const auto launcher = ReadLauncher(path, locale)) {
                if (!launcher->name.empty()) entry.label = QString::fromStdString(launcher->name);
                // The "launcher:" prefix keeps these keys apart from the MIME type keys sharing
                // the cache.
                const QString key = QStringLiteral("launcher:") + QString::fromStdString(launcher->icon);
                auto cached = iconCache_.find(key);
                // A null result is cached too, so a launcher icon that failed to load is not
                // looked up again by later scans.
                if (cached == iconCache_.end()) cached = iconCache_.insert(key, launcherIcon(launcher->icon));
                ownIcon = *cached;
            }
        }
    }
    // A launcher's own icon wins; otherwise the icon of the file's MIME type.
    entry.icon = !ownIcon.isNull() ? ownIcon : iconFor(mime.name(), mime.genericIconName(), mime.iconName());
    return entry;
}

// Tries the type's specific theme icon, then its generic one, then the drawn built-in page or
// folder; whichever is found is cached under the MIME type, built-in included.
QIcon DesktopFolder::iconFor(const QString& mimeType, const QString& genericIconName, const QString& iconName) {
    auto cached = iconCache_.find(mimeType);
    if (cached != iconCache_.end()) return *cached;
    QIcon icon = QIcon::fromTheme(iconName);
    if (icon.isNull()) icon = QIcon::fromTheme(genericIconName);
    if (icon.isNull()) icon = BuiltInFileIcon(mimeType == QStringLiteral("inode/directory"));
    iconCache_.insert(mimeType, icon);
    return icon;
}

std::vector<IconEntry> LayoutEntries(const std::vector<DesktopEntry>& entries) {
    std::vector<IconEntry> result;
    result.reserve(entries.size());
    // Only the name and the folder flag, in the same order as the entries.
    for (const auto& entry : entries) result.push_back({entry.fileName.toStdString(), entry.isDirectory});
    return result;
}

QIcon BuiltInFileIcon(bool isDirectory) {
    constexpr int kSize = 64;
    // A 64 by 64 transparent canvas; the folder is a tabbed outline and the page has a folded
    // top-right corner.
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(60, 60, 60), 2));
    if (isDirectory) {
        QPainterPath folder;
        folder.moveTo(6, 14);
        folder.lineTo(26, 14);
        folder.lineTo(31, 20);
        folder.lineTo(58, 20);
        folder.lineTo(58, 54);
        folder.lineTo(6, 54);
        folder.closeSubpath();
        painter.setBrush(QColor(230, 185, 90));
        painter.drawPath(folder);
    } else {
        QPainterPath page;
        page.moveTo(14, 6);
        page.lineTo(40, 6);
        page.lineTo(52, 18);
        page.lineTo(52, 58);
        page.lineTo(14, 58);
        page.closeSubpath();
        painter.setBrush(QColor(245, 245, 245));
        painter.drawPath(page);
        // The crease of the folded corner, drawn over the filled page.
        painter.drawPolyline(QPolygonF({QPointF(40, 6), QPointF(40, 18), QPointF(52, 18)}));
    }
    // The painter is ended before the image is turned into a pixmap.
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

} // namespace corvanne::desktop
