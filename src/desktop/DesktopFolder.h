#pragma once
// The user's desktop folder as icons: its entries with labels and icons, rescanned when it
// changes. The folder is QStandardPaths' desktop location; when that is the home folder itself
// there are no icons (the home folder's files are not desktop icons), and while it is missing
// there are none until it is created.

#include <QFileSystemWatcher>
#include <QHash>
#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <string>
#include <vector>

#include "desktop/DesktopNames.h"

namespace corvanne::desktop {

struct DesktopEntry {
    QString fileName; // the key for positions and input: never the label
    QString label;    // a trusted launcher's localised Name, else the file name
    QString mimeType;
    QIcon icon;
    bool isDirectory = false;
    bool isLauncher = false;
    bool trusted = false; // a launcher that may run (IsTrustedLauncher)
    std::uint64_t inode = 0;
};

class DesktopFolder : public QObject {
    Q_OBJECT
public:
    static constexpr int kRescanDelayMs = 150;

    // The desktop location, or empty when it is the home folder.
    static QString DefaultPath();

    // Scans at once, and watches the folder and its parent (to see it deleted and created again).
    // An empty path: no entries, nothing watched.
    explicit DesktopFolder(QString path = DefaultPath(), QObject* parent = nullptr);

    const QString& Path() const { return path_; }
    bool Exists() const;
    // Sorted folders first, then natural order of the file names.
    const std::vector<DesktopEntry>& Entries() const { return entries_; }
    const DesktopEntry* Find(const QString& fileName) const;
    // File name -> inode of the last scan and the one before, for ReKeyPositions.
    const InodeScan& Inodes() const { return inodes_; }
    const InodeScan& PreviousInodes() const { return previousInodes_; }

    // Scans now (the watcher calls it after kRescanDelayMs).
    void Rescan();

signals:
    void changed();

private:
    // What lstat and stat say about a file: when all of it is unchanged, so is its entry.
    struct FileStamp {
        std::uint64_t values[10] = {};
        friend bool operator==(const FileStamp&, const FileStamp&) = default;
    };
    struct KnownEntry {
        FileStamp stamp;
        DesktopEntry entry;
    };
    DesktopEntry describe(const QFileInfo& file, const std::string& locale);
    void onDirectoryChanged(const QString& path);
    void scheduleRescan();
    void arm();
    QIcon iconFor(const QString& mimeType, const QString& genericIconName, const QString& iconName);

    QString path_;
    std::vector<DesktopEntry> entries_;
    InodeScan inodes_;
    InodeScan previousInodes_;
    QFileSystemWatcher watcher_;
    QTimer rescanTimer_;
    QHash<QString, QIcon> iconCache_;  // per MIME type
    QHash<QString, KnownEntry> known_; // per file name, from the last scan
    QMimeDatabase mimeDatabase_;
};

// The entries as the layout takes them.
std::vector<IconEntry> LayoutEntries(const std::vector<DesktopEntry>& entries);

// The icon shown when neither the MIME type nor its generic name has a theme icon: a plain page
// (or folder), drawn here so it never depends on a theme.
QIcon BuiltInFileIcon(bool isDirectory);

} // namespace corvanne::desktop
