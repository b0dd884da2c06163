#pragma once
// Small pictures of the library's scenes for the settings dialog, rendered headless by
// corvanne-render one at a time in the background and kept as PNG in
// $XDG_CACHE_HOME/corvanne/thumbnails, named by a hash of the file's path, size and time.

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QStringList>

#include "app/SceneLibrary.h"

class QProcess;

namespace corvanne::app {

class SceneThumbnails : public QObject {
    Q_OBJECT
public:
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 90;

    // `renderProgram`: the corvanne-render executable; `cacheFolder`: where the PNGs go.
    SceneThumbnails(QString renderProgram, QString cacheFolder, QObject* parent = nullptr);
    ~SceneThumbnails() override;

    // The folder from the environment (XDG_CACHE_HOME or ~/.cache).
    static QString DefaultCacheFolder();
    // corvanne-render beside the running program, else the one of the build tree.
    static QString DefaultRenderProgram();

    // The cached picture, or a placeholder while it is being made (a render is queued) or when
    // the scene does not load.
    QPixmap Thumbnail(const SceneEntry& scene);
    // The PNG a scene's picture is kept in.
    QString CachePath(const SceneEntry& scene) const;
    bool Failed(const SceneEntry& scene) const { return failed_.contains(CachePath(scene)); }

signals:
    // A picture was made (or failed) for the scene at `path` (empty: the built-in one).
    void thumbnailReady(const QString& path);

private:
    void startNext();
    static QPixmap placeholder(bool failed);

    QString renderProgram_;
    QString cacheFolder_;
    QStringList queue_; // scene paths; a lone "" is the built-in one
    QSet<QString> queued_;
    QSet<QString> failed_; // cache paths whose scene did not render
    QHash<QString, QPixmap> loaded_;
    QProcess* running_ = nullptr;
    QString runningPath_;
};

} // namespace corvanne::app
