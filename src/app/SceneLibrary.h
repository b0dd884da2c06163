#pragma once
// The scenes a user can pick from: the built-in scene, then the scene files of the user's folder
// ($XDG_DATA_HOME/corvanne/scenes) and of each system data folder ($XDG_DATA_DIRS/corvanne/scenes).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace corvanne::app {

struct SceneEntry {
    QString name; // shown to the user: the file name without its extension
    QString path; // absolute; empty for the built-in scene
    bool builtIn() const { return path.isEmpty(); }
};

// Checks that bytes are a scene that loads: false with the loader's message when not.
using SceneCheck = std::function<bool(const QByteArray& bytes, QString* error)>;

// Scene documents are small: a larger file is refused unread.
inline constexpr qint64 kMaxSceneFileBytes = qint64(1) << 30;

// Reads a whole scene file; false with a reason when it cannot be read or is too large.
bool ReadSceneFile(const QString& path, QByteArray* bytes, QString* error);

class SceneLibrary {
public:
    // The folders from the environment (XDG_DATA_HOME, XDG_DATA_DIRS and their defaults).
    SceneLibrary();
    // Explicit folders, for tests: the first is the user's, where added scenes go.
    SceneLibrary(QString userFolder, QStringList systemFolders);

    // The built-in scene first, then the user's scenes, then the system ones, each folder sorted
    // by name. A name found in an earlier folder hides the same file name in later ones.
    std::vector<SceneEntry> Scenes() const;
    // The index of `path` in Scenes() (an empty path: the built-in scene), or -1.
    int IndexOf(const QString& path) const;
    bool Contains(const QString& path) const { return IndexOf(path) >= 0; }

    // Copies the file into the user's folder, never over an existing file ("name (2).scene" and
    // so on); the file must first pass `check`. Returns the new path, or empty with a reason.
    QString Add(const QString& file, const SceneCheck& check, QString* error) const;

    const QString& UserFolder() const { return userFolder_; }
    const QStringList& SystemFolders() const { return systemFolders_; }

private:
    QString userFolder_;
    QStringList systemFolders_;
};

// The name a scene file is listed under.
QString SceneDisplayName(const QString& path);

} // namespace corvanne::app
