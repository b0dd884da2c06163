/*
 * Finds the scene folders from the XDG variables and lists their scene files as an ordered,
 * de-duplicated list headed by the built-in scene. Add copies new scenes into the user's folder.
 * Scenes() reads the disk on every call, so IndexOf and Contains also see files added since.
 */
#include "app/SceneLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace corvanne::app {
namespace {

const char kSceneSuffix[] = "scene";
const char kScenesSubfolder[] = "/corvanne/scenes";
// Past this many "name (N)" candidates something is wrong with the folder.
constexpr int kMaxCopyNumber = 1000;

QString DataHome() {
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory spec requires, and
    // ~/.local/share is used instead.
    if (home.isEmpty() || !QDir::isAbsolutePath(home)) home = QDir::homePath() + QStringLiteral("/.local/share");
    return home;
}

QStringList DataDirs() {
    QStringList dirs;
    for (const QString& dir : qEnvironmentVariable("XDG_DATA_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(dir)) dirs << dir;
    // An unset, empty or wholly relative XDG_DATA_DIRS gives the spec's default pair.
    if (dirs.isEmpty()) dirs = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    return dirs;
}

QStringList SceneFilesIn(const QString& folder) {
    QDir dir(folder);
    QStringList files;
    // Only readable regular files ending in .scene are listed, sorted by name without regard to
    // case.
    const QFileInfoList entries = dir.entryInfoList({QStringLiteral("*.") + QLatin1String(kSceneSuffix)},
                                                    QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& info : entries) files << info.absoluteFilePath();
    return files;
}

} // namespace

// completeBaseName drops only the last suffix: "a.b.scene" is listed as "a.b".
QString SceneDisplayName(const QString& path) { return QFileInfo(path).completeBaseName(); }

bool ReadSceneFile(const QString& path, QByteArray* bytes, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    // The size is checked before readAll, so an oversized file is never read into memory.
    if (file.size() > kMaxSceneFileBytes) {
        if (error) *error = QStringLiteral("%1 is too large for a scene").arg(path);
        return false;
    }
    *bytes = file.readAll();
    // readAll does not report failure in its result, so the device's error state is checked after
    // it.
    if (file.error() != QFileDevice::NoError) {
        if (error) *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

SceneLibrary::SceneLibrary() {
    userFolder_ = DataHome() + QLatin1String(kScenesSubfolder);
    for (const QString& dir : DataDirs()) systemFolders_ << dir + QLatin1String(kScenesSubfolder);
}

SceneLibrary::SceneLibrary(QString userFolder, QStringList systemFolders)
    : userFolder_(std::move(userFolder)), systemFolders_(std::move(systemFolders)) {}

std::vector<SceneEntry> SceneLibrary::Scenes() const {
    std::vector<SceneEntry> scenes;
    scenes.push_back({QStringLiteral("Built-in scene"), QString()});
    QSet<QString> seen;
    QSet<QString> folders;
    for (const QString& folder : QStringList{userFolder_} + systemFolders_) {
        // The same folder listed twice (XDG_DATA_DIRS holding XDG_DATA_HOME) is read once.
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        // canonicalFilePath is empty for a folder that does not exist, so such a folder is skipped
        // silently.
        if (canonical.isEmpty() || folders.contains(canonical)) continue;
        folders.insert(canonical);
        for (const QString& file : SceneFilesIn(folder)) {
            const QString fileName = QFileInfo(file).fileName();
            // Only the file name counts, so a user's file named like a system scene hides the
            // system one.
            if (seen.contains(fileName)) continue;
            seen.insert(fileName);
            scenes.push_back({SceneDisplayName(file), file});
        }
    }
    return scenes;
}

int SceneLibrary::IndexOf(const QString& path) const {
    const std::vector<SceneEntry> scenes = Scenes();
    // The built-in scene matches by its empty path; other paths are made absolute to compare with
    // the absolute paths in Scenes().
    const QString wanted = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    for (std::size_t i = 0; i < scenes.size(); ++i)
        if (scenes[i].path == wanted) return static_cast<int>(i);
    return -1;
}

QString SceneLibrary::Add(const QString& file, const SceneCheck& check, QString* error) const {
    auto fail = [&](const QString& reason) {
        if (error) *error = reason;
        return QString();
    };
    QByteArray bytes;
    QString reason;
    if (!ReadSceneFile(file, &bytes, &reason)) return fail(reason);
    if (check && !check(bytes, &reason))
        return fail(QStringLiteral("%1 is not a scene that loads: %2").arg(file, reason));
    if (!QDir().mkpath(userFolder_)) return fail(QStringLiteral("cannot create %1").arg(userFolder_));

    const QString base = QFileInfo(file).completeBaseName();
    const QString suffix = QStringLiteral(".") + QLatin1String(kSceneSuffix);
    for (int n = 1; n <= kMaxCopyNumber; ++n) {
        // Example: adding Forest.scene when Forest.scene and "Forest (2).scene" exist tries both
        // names, then writes "Forest (3).scene".
        const QString name = n == 1 ? base + suffix : QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix);
        const QString target = QDir(userFolder_).absoluteFilePath(name);
        // NewOnly: an existing file, even one made meanwhile by someone else, is never replaced.
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // A failed open on an existing target means the name is taken, so the next number is
            // tried; any other failure ends the add.
            if (QFileInfo::exists(target)) continue;
            return fail(QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
        }
        // A short write or failed flush would leave a partial copy, so it is removed before
        // failing and no broken file stays in the library.
        if (out.write(bytes) != bytes.size() || !out.flush()) {
            const QString problem = out.errorString();
            out.close();
            out.remove(); // our own partial copy, made just now
            return fail(QStringLiteral("cannot write %1: %2").arg(target, problem));
        }
        return target;
    }
    return fail(QStringLiteral("too many copies of %1 in %2").arg(base, userFolder_));
}

} // namespace corvanne::app
