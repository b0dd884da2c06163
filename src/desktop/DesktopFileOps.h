#pragma once
// What the icons do to files on the desktop: trash, rename, allow a launcher to run, and copy or
// move a dropped file in (DropCopier does that in the background). None of them ever replaces an
// existing file.

#include <QString>

#include <atomic>
#include <cstdint>

namespace corvanne::desktop {

struct FileOpResult {
    QString error; // for the user; empty on success
    QString path;  // where the file went (trash, rename, drop)
    bool ok() const { return error.isEmpty(); }
};

// $XDG_DATA_HOME (else ~/.local/share) /Trash.
QString TrashPath();

// Moves a file or folder to the user's trash. Creates the trash's files/ and info/ first (without
// them QFile::moveToTrash reports success but writes under the working directory), and checks the
// path it reports lies inside that trash.
FileOpResult MoveToTrash(const QString& path);

// Renames `from` to `to` inside `dir`, never replacing: a clash is an error naming the file. Uses
// renameat2(RENAME_NOREPLACE); where the file system lacks it, files are linked then unlinked and
// folders are refused.
FileOpResult RenameNoReplace(const QString& dir, const QString& from, const QString& to);

// Sets the owner's execute bit of a launcher the user owns (a regular file, not a symlink).
FileOpResult AllowLaunching(const QString& path, std::uint32_t uid);

// One dropped file into a folder, synchronously (the worker's step; tested on its own). Returns the
// new name or the error.
FileOpResult CopyIntoFolder(const QString& source, const QString& folder, bool move,
                            const std::atomic<bool>* stop = nullptr);

} // namespace corvanne::desktop
