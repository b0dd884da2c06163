/*
 * Carries out the desktop's file operations and returns each outcome as a FileOpResult whose error
 * text is shown to the user. Every placement goes through renameNoReplaceAt, so an existing name
 * is never overwritten. CopyIntoFolder uses ClashFreeName to pick a free name and tries again when
 * another file takes that name first. Dropped files are copied by copyTree and copyFile under a
 * hidden temporary name, then renamed into view. A move removes its source only after that rename
 * succeeds, and a stopped or failed copy deletes its temporary.
 */
#include "desktop/DesktopFileOps.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "desktop/DesktopNames.h"

namespace corvanne::desktop {

namespace {

QString quoted(const QString& name) { return QStringLiteral("\u201c%1\u201d").arg(name); }

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

FileOpResult failure(QString message) { return {std::move(message), {}}; }

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    // Owns `fd`. A negative value from a failed open is held but never closed.
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// A name of one path component, as the rename and drop rules allow it.
bool isPlainName(const QString& name) { return !name.isEmpty() && name != "." && name != ".." && !name.contains('/'); }

// 0 or errno. renameat2 refuses to replace; where the file system lacks it, a link and an unlink do
// the same for files (link fails on an existing name), and folders are refused.
int renameNoReplaceAt(int dirFd, const char* from, int toDirFd, const char* to) {
    // With RENAME_NOREPLACE the kernel fails with EEXIST instead of replacing an existing `to`.
    if (::renameat2(dirFd, from, toDirFd, to, RENAME_NOREPLACE) == 0) return 0;
    const int error = errno;
    // Only these errors mean the flag is unsupported. Any other error, such as EEXIST or ENOENT,
    // is the real answer.
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return error;
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW makes a symlink to a folder count as a link here, so it is linked rather
    // than refused.
    if (::fstatat(dirFd, from, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return error;
    // linkat fails with EEXIST on an existing name, which keeps the no-replace rule. If the
    // following unlink fails, the file stays under both names.
    if (::linkat(dirFd, from, toDirFd, to, 0) != 0) return errno;
    if (::unlinkat(dirFd, from, 0) != 0) return errno;
    return 0;
}

// Pure string comparison after cleaning: "/a/b/c" is inside "/a/b", but "/a/bc" and "/a/b" itself
// are not.
bool insideFolder(const QString& path, const QString& folder) {
    const QString clean = QDir::cleanPath(path), base = QDir::cleanPath(folder);
    return clean.startsWith(base + '/') && clean.size() > base.size() + 1;
}

// The trash folders a file may rightly go to: the home trash, or a trash at the top of another
// mount (".Trash/<uid>" or ".Trash-<uid>").
bool isTrashFilesPath(const QString& path) {
    const QString files = TrashPath() + QStringLiteral("/files");
    if (insideFolder(path, files)) return true;
    // Compared again after resolving symlinks. canonicalFilePath is empty for a missing path,
    // which skips this test.
    const QString canonical = QFileInfo(path).canonicalFilePath(), canonicalFiles = QDir(files).canonicalPath();
    if (!canonical.isEmpty() && !canonicalFiles.isEmpty() && insideFolder(canonical, canonicalFiles)) return true;
    const QString uid = QString::number(::getuid());
    const QString clean = QDir::cleanPath(path);
    // Matched by substring with the current uid. For example, uid 1000 accepts
    // "/mnt/usb/.Trash-1000/files/x".
    return clean.contains(QStringLiteral("/.Trash-%1/files/").arg(uid)) ||
           clean.contains(QStringLiteral("/.Trash/%1/files/").arg(uid));
}

// Copies one regular file to a new path, checking `stop` between chunks.
std::error_code copyFile(const std::filesystem::path& from, const std::filesystem::path& to,
                         std::filesystem::perms permissions, const std::atomic<bool>* stop) {
    const auto lastError = [] { return std::error_code(errno, std::generic_category()); };
    // O_NOFOLLOW refuses a symlink, and O_NONBLOCK keeps the open from blocking on a FIFO. The
    // file type is then checked on the opened descriptor.
    const Descriptor in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (in.get() < 0) return lastError();
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) return lastError();
    if (!S_ISREG(st.st_mode)) return std::make_error_code(std::errc::not_supported);
    // O_EXCL fails if `to` exists. Mode 0600 keeps the partial copy private until the real
    // permissions are set at the end.
    const Descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0) return lastError();
    // `stop` is checked before each 1 MiB read, so a stop takes effect within one chunk.
    std::vector<char> buffer(1 << 20);
    for (;;) {
        if (stop && stop->load()) return std::make_error_code(std::errc::operation_canceled);
        const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
        // Interrupted reads and writes are retried, and a short write resumes from `written`.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return lastError();
        if (got == 0) break;
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = ::write(out.get(), buffer.data() + written, static_cast<std::size_t>(got - written));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) return lastError();
            written += put;
        }
    }
    if (::fchmod(out.get(), static_cast<mode_t>(permissions) & 07777) != 0) return lastError();
    return {};
}

// Copies a file, symlink or folder tree to `to`, which must not exist. Symlinks are copied as
// links, never followed; special files (FIFOs, devices, sockets) are refused, not opened.
std::error_code copyTree(const std::filesystem::path& from, const std::filesystem::path& to,
                         const std::atomic<bool>* stop, int depth) {
    namespace fs = std::filesystem;
    // Bounds the recursion, so a very deep tree fails with an error instead of exhausting the
    // stack.
    constexpr int kMaxDepth = 128;
    if (stop && stop->load()) return std::make_error_code(std::errc::operation_canceled);
    if (depth > kMaxDepth) return std::make_error_code(std::errc::filename_too_long);
    std::error_code error;
    // symlink_status, not status, so a link is examined as itself and never followed.
    const fs::file_status status = fs::symlink_status(from, error);
    if (error) return error;
    if (fs::is_symlink(status)) {
        fs::copy_symlink(from, to, error);
        return error;
    }
    if (fs::is_regular_file(status)) return copyFile(from, to, status.permissions(), stop);
    if (!fs::is_directory(status)) return std::make_error_code(std::errc::not_supported);
    // create_directory returns false with no error when the folder already exists. That case is
    // turned into file_exists, so the copy never merges into an existing folder.
    if (!fs::create_directory(to, error)) return error ? error : std::make_error_code(std::errc::file_exists);
    // Stops at the first iteration error or failed child and leaves the partial copy for the
    // caller to remove.
    for (fs::directory_iterator it(from, error), end; !error && it != end; it.increment(error))
        if (const std::error_code inner = copyTree(it->path(), to / it->path().filename(), stop, depth + 1))
            return inner;
    // Folder permissions are set after its contents are copied, so a read-only source folder still
    // lets its children be created.
    if (!error) fs::permissions(to, status.permissions(), error);
    return error;
}

} // namespace

QString TrashPath() {
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules require, so the trash
    // never depends on the working directory.
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || QDir::isRelativePath(data)) data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/Trash");
}

FileOpResult MoveToTrash(const QString& path) {
    const QFileInfo info(path);
    // exists() follows links, so a dangling symlink is accepted through isSymLink() instead.
    if (!info.exists() && !info.isSymLink())
        return failure(QStringLiteral("%1 no longer exists.").arg(quoted(info.fileName())));
    const QString trash = TrashPath();
    if (!QDir().mkpath(trash + QStringLiteral("/files")) || !QDir().mkpath(trash + QStringLiteral("/info")))
        return failure(QStringLiteral("Cannot create the trash folder %1.").arg(trash));
    QString trashed;
    if (!QFile::moveToTrash(path, &trashed))
        return failure(QStringLiteral("Cannot move %1 to the trash.").arg(quoted(info.fileName())));
    // The reported path must be absolute and lie in a trash's files/ folder. Anything else is
    // treated as misplaced.
    if (trashed.isEmpty() || QDir::isRelativePath(trashed) || !isTrashFilesPath(trashed)) {
        // It went somewhere that is not a trash: bring it back rather than lose it.
        if (!trashed.isEmpty())
            renameNoReplaceAt(AT_FDCWD, QFile::encodeName(trashed).constData(), AT_FDCWD,
                              QFile::encodeName(QFileInfo(path).absoluteFilePath()).constData());
        return failure(QStringLiteral("Cannot move %1 to the trash: it was not placed in %2.")
                           .arg(quoted(info.fileName()), trash));
    }
    return {{}, trashed};
}

FileOpResult RenameNoReplace(const QString& dir, const QString& from, const QString& to) {
    // `from` must be a single path component. `to` is checked by ValidateRename, and any problem
    // it returns becomes the error text.
    if (!isPlainName(from)) return failure(QStringLiteral("%1 is not a file name.").arg(quoted(from)));
    if (const auto problem = ValidateRename(to.toStdString())) return failure(QString::fromStdString(*problem));
    if (from == to) return {{}, QDir(dir).filePath(to)};
    // Both names are looked up relative to this one opened folder.
    const Descriptor dirFd(::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() < 0) return failure(QStringLiteral("Cannot open the folder %1: %2").arg(dir, systemError(errno)));
    const int error = renameNoReplaceAt(dirFd.get(), QFile::encodeName(from).constData(), dirFd.get(),
                                        QFile::encodeName(to).constData());
    // A clash can show up as ENOTEMPTY when the existing target is a non-empty folder.
    if (error == EEXIST || error == ENOTEMPTY)
        return failure(QStringLiteral("A file named %1 already exists.").arg(quoted(to)));
    if (error == ENOENT) return failure(QStringLiteral("%1 no longer exists.").arg(quoted(from)));
    if (error != 0)
        return failure(QStringLiteral("Cannot rename %1 to %2: %3").arg(quoted(from), quoted(to), systemError(error)));
    return {{}, QDir(dir).filePath(to)};
}

FileOpResult AllowLaunching(const QString& path, std::uint32_t uid) {
    // Through a descriptor, so the file checked is the file changed.
    const Descriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    const QString name = quoted(QFileInfo(path).fileName());
    if (fd.get() < 0) return failure(QStringLiteral("Cannot open %1: %2").arg(name, systemError(errno)));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return failure(QStringLiteral("Cannot read %1: %2").arg(name, systemError(errno)));
    if (!S_ISREG(st.st_mode)) return failure(QStringLiteral("%1 is not a regular file.").arg(name));
    if (st.st_uid != uid) return failure(QStringLiteral("%1 belongs to another user.").arg(name));
    // Adds only the owner's execute bit to the existing mode. A file its owner can already execute
    // is left unchanged and counts as success.
    if ((st.st_mode & S_IXUSR) == 0 && ::fchmod(fd.get(), (st.st_mode & 07777) | S_IXUSR) != 0)
        return failure(QStringLiteral("Cannot allow %1 to launch: %2").arg(name, systemError(errno)));
    return {{}, path};
}

FileOpResult CopyIntoFolder(const QString& source, const QString& folder, bool move, const std::atomic<bool>* stop) {
    namespace fs = std::filesystem;
    const QFileInfo sourceInfo(source);
    const QString name = sourceInfo.fileName();
    // An empty name, ".", or ".." is reported the same way as a missing source.
    if (!isPlainName(name) || (!sourceInfo.exists() && !sourceInfo.isSymLink()))
        return failure(QStringLiteral("%1 no longer exists.").arg(quoted(source)));
    // A move into the folder the source is already in does nothing and reports the current path.
    if (move && QDir::cleanPath(sourceInfo.absolutePath()) == QDir::cleanPath(QFileInfo(folder).absoluteFilePath()))
        return {{}, QDir(folder).filePath(name)}; // already here
    if (stop && stop->load()) return failure(QStringLiteral("Stopped before %1.").arg(quoted(name)));

    const Descriptor folderFd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.get() < 0)
        return failure(QStringLiteral("Cannot open the folder %1: %2").arg(folder, systemError(errno)));
    const bool isDirectory = sourceInfo.isDir() && !sourceInfo.isSymLink();
    // Any stat error other than ENOENT counts as taken, so a name that cannot be checked is never
    // used.
    const auto exists = [&](const std::string& candidate) {
        struct stat st {};
        return ::fstatat(folderFd.get(), candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
    };
    // Puts `from` (in `fromDir`) under a free name in the folder, trying again if another file takes
    // the name meanwhile. The new name, or nullopt with `error` set (0: no free name).
    int error = 0;
    const auto placeUnderFreeName = [&](int fromDirFd, const QByteArray& from) -> std::optional<QString> {
        error = 0;
        // Up to 16 tries. If another file takes the chosen name before the rename, EEXIST or
        // ENOTEMPTY leads to a fresh pick.
        for (int attempt = 0; attempt < 16; ++attempt) {
            const auto target = ClashFreeName(QFile::encodeName(name).toStdString(), exists, isDirectory);
            // No free name leaves `error` at 0, which placeFailure reports as running out of
            // names.
            if (!target) return std::nullopt;
            error = renameNoReplaceAt(fromDirFd, from.constData(), folderFd.get(), target->c_str());
            if (error == 0) return QFile::decodeName(QByteArray::fromStdString(*target));
            if (error != EEXIST && error != ENOTEMPTY) return std::nullopt;
        }
        return std::nullopt;
    };
    // 0, EEXIST and ENOTEMPTY all mean no name was free. Other errors are shown with the system's
    // text.
    const auto placeFailure = [&](const QString& verb) {
        return error == 0 || error == EEXIST || error == ENOTEMPTY
                   ? failure(QStringLiteral("No free name for %1 in the folder.").arg(quoted(name)))
                   : failure(QStringLiteral("Cannot %1 %2: %3").arg(verb, quoted(name), systemError(error)));
    };

    if (isDirectory) {
        // Canonical paths also catch a folder dropped into itself or into its own subfolder
        // through a link.
        const QString from = sourceInfo.canonicalFilePath(), into = QFileInfo(folder).canonicalFilePath();
        if (from == into || insideFolder(into, from))
            return failure(QStringLiteral("Cannot copy the folder %1 into itself.").arg(quoted(name)));
    }
    if (move) {
        const Descriptor sourceDirFd(
            ::open(QFile::encodeName(sourceInfo.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (sourceDirFd.get() < 0)
            return failure(QStringLiteral("Cannot move %1: %2").arg(quoted(name), systemError(errno)));
        // On one file system the move is a single no-replace rename under a free name.
        if (const auto moved = placeUnderFreeName(sourceDirFd.get(), QFile::encodeName(name)))
            return {{}, QDir(folder).filePath(*moved)};
        // Only EXDEV, meaning source and folder are on different file systems, falls through to
        // copy then delete.
        if (error != EXDEV) return placeFailure(QStringLiteral("move"));
        // Another file system: copy, and remove the source only once the copy is in place.
    }

    // Only symlinks, folders and regular files continue. Sockets, FIFOs and devices stop here.
    if (!sourceInfo.isSymLink() && !sourceInfo.isDir() && !sourceInfo.isFile())
        return failure(QStringLiteral("%1 is not a file or folder that can be copied.").arg(quoted(name)));

    // Write under a hidden temporary name first, so a half-copied file never shows as an icon. The
    // name is reserved and freed again; the copy then creates it exclusively.
    QByteArray temporary = QFile::encodeName(folder) + "/.corvanne-drop-XXXXXX";
    // mkstemp fills in the XXXXXX in `temporary` in place. Unlinking it lets copyTree create that
    // name exclusively, so a file that takes the name meanwhile makes the copy fail instead of
    // being overwritten.
    const int reserved = ::mkstemp(temporary.data());
    if (reserved < 0) return failure(QStringLiteral("Cannot write into %1: %2").arg(folder, systemError(errno)));
    ::close(reserved);
    ::unlink(temporary.constData());
    const fs::path sourcePath(QFile::encodeName(sourceInfo.absoluteFilePath()).toStdString());
    std::error_code copyError = copyTree(sourcePath, temporary.constData(), stop, 0);
    const QString temporaryPath = QFile::decodeName(temporary);
    const auto discard = [&] {
        std::error_code ignored;
        fs::remove_all(temporary.constData(), ignored);
    };
    // A stop that arrives after the copy's last check still discards the finished copy.
    if (copyError || (stop && stop->load())) {
        discard();
        // operation_canceled comes from copyTree or copyFile seeing `stop`, so it is reported as a
        // stop, not an error.
        return failure(
            copyError && copyError != std::errc::operation_canceled
                ? QStringLiteral("Cannot copy %1: %2").arg(quoted(name), QString::fromStdString(copyError.message()))
                : QStringLiteral("Stopped while copying %1.").arg(quoted(name)));
    }
    // Renames the temporary to a free visible name. Only at this point does the file show under
    // its own name.
    const auto placed = placeUnderFreeName(folderFd.get(), QFile::encodeName(QFileInfo(temporaryPath).fileName()));
    if (!placed) {
        discard();
        return placeFailure(QStringLiteral("copy"));
    }
    const QString placedPath = QDir(folder).filePath(*placed);
    if (move) {
        // The source is removed only once the copy is in place. If removal fails, the new path is
        // still returned, but with an error, so ok() is false although the copy exists.
        fs::remove_all(sourcePath, copyError);
        if (copyError)
            return {QStringLiteral("%1 was copied but could not be removed from where it was: %2")
                        .arg(quoted(name), QString::fromStdString(copyError.message())),
                    placedPath};
    }
    return {{}, placedPath};
}

} // namespace corvanne::desktop
