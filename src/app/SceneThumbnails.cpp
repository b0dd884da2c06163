/*
 * Keeps small scene pictures for the settings dialog. Thumbnail answers at once from memory, from
 * the set of failed scenes or from a PNG on disk; otherwise it queues the scene's path and returns
 * a placeholder. startNext runs the render program for one queued path at a time, writing to a
 * side file that is renamed onto the cache path once the process exits with code 0. Each finished
 * render, good or failed, is recorded under its cache path and announced with thumbnailReady, and
 * then the next queued path starts, so callers ask Thumbnail again on that signal.
 */
#include "app/SceneThumbnails.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QTimer>

namespace corvanne::app {
namespace {

// A picture from the first slide once its fade-in is over.
const char kThumbnailTime[] = "2";
const char kFrameEveryMs[] = "250";
// A scene that takes longer than this to render a few small frames is not waited for.
constexpr int kRenderTimeoutMs = 30000;

} // namespace

SceneThumbnails::SceneThumbnails(QString renderProgram, QString cacheFolder, QObject* parent)
    : QObject(parent), renderProgram_(std::move(renderProgram)), cacheFolder_(std::move(cacheFolder)) {}

// Disconnecting first keeps the finish handler from running on an object being destroyed while the
// killed process is reaped; the wait is bounded to one second.
SceneThumbnails::~SceneThumbnails() {
    if (running_) {
        running_->disconnect(this);
        running_->kill();
        running_->waitForFinished(1000);
    }
}

QString SceneThumbnails::DefaultCacheFolder() {
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME is ignored just like an empty one, so the cache lands under an
    // absolute folder.
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache)) cache = QDir::homePath() + QStringLiteral("/.cache");
    return cache + QStringLiteral("/corvanne/thumbnails");
}

QString SceneThumbnails::DefaultRenderProgram() {
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/corvanne-render");
    // The build-time path is used only when nothing executable sits beside the program; without
    // that macro the path beside the program is returned anyway, and a render then fails to start.
    if (QFileInfo(beside).isExecutable()) return beside;
#ifdef CORVANNE_BUILD_TREE_RENDER
    return QStringLiteral(CORVANNE_BUILD_TREE_RENDER);
#else
    return beside;
#endif
}

QString SceneThumbnails::CachePath(const SceneEntry& scene) const {
    // The built-in scene changes only with the program.
    const QFileInfo info(scene.builtIn() ? QCoreApplication::applicationFilePath() : scene.path);
    // The key joins the path, byte size, modification time in ms and picture size, so replacing
    // the file or changing kWidth/kHeight gives a new file name and a fresh render; e.g. a
    // 52431-byte scene gives "<path>\n52431\n<ms>\n160x90". The built-in scene takes the program
    // file's size and time.
    const QString key = QStringLiteral("%1\n%2\n%3\n%4x%5")
                            .arg(scene.builtIn() ? QStringLiteral("built-in") : info.absoluteFilePath())
                            .arg(info.size())
                            .arg(info.lastModified().toMSecsSinceEpoch())
                            .arg(kWidth)
                            .arg(kHeight);
    // SHA-256 in hex is 64 characters; the first 32 are kept for the file name.
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return cacheFolder_ + QLatin1Char('/') + QString::fromLatin1(hash) + QStringLiteral(".png");
}

QPixmap SceneThumbnails::Thumbnail(const SceneEntry& scene) {
    const QString cached = CachePath(scene);
    // Because failed_ is keyed by cache path, a scene that failed is tried again once its file
    // changes.
    if (auto it = loaded_.constFind(cached); it != loaded_.constEnd()) return *it;
    if (failed_.contains(cached)) return placeholder(true);
    QPixmap picture;
    if (QFileInfo::exists(cached) && picture.load(cached, "PNG")) {
        loaded_.insert(cached, picture);
        return picture;
    }
    // queued_ keeps a path from being queued twice while its render is pending; extra zero-delay
    // calls of startNext return at once while a render runs.
    if (!queued_.contains(scene.path)) {
        queued_.insert(scene.path);
        queue_ << scene.path;
        // Not from inside the caller's paint or refresh.
        QTimer::singleShot(0, this, &SceneThumbnails::startNext);
    }
    return placeholder(false);
}

void SceneThumbnails::startNext() {
    if (running_ || queue_.isEmpty()) return;
    runningPath_ = queue_.takeFirst();
    const SceneEntry scene{QString(), runningPath_};
    const QString target = CachePath(scene);
    // When the folder cannot be made, the scene is marked failed and announced, and the next path
    // is tried in the same call.
    if (!QDir().mkpath(cacheFolder_)) {
        failed_.insert(target);
        queued_.remove(runningPath_);
        emit thumbnailReady(runningPath_);
        startNext();
        return;
    }
    // Written beside and renamed, so that a half-written picture is never read.
    const QString partial = target + QStringLiteral(".part.png");
    QStringList arguments{QStringLiteral("--time"),     QLatin1String(kThumbnailTime),
                          QStringLiteral("--every"),    QLatin1String(kFrameEveryMs),
                          QStringLiteral("--size"),     QStringLiteral("%1x%2").arg(kWidth).arg(kHeight),
                          QStringLiteral("--position"), QStringLiteral("fill"),
                          QStringLiteral("--out"),      partial};
    if (!scene.builtIn()) arguments << QStringLiteral("--scene") << scene.path;
    running_ = new QProcess(this);
    running_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    running_->setStandardOutputFile(QProcess::nullDevice());
    // The old target is removed first because QFile::rename does not overwrite. A failed rename or
    // load counts as failure, and the partial file is removed in every case. runningPath_ is read
    // before startNext replaces it.
    auto finish = [this, target, partial](bool ok) {
        running_->deleteLater();
        running_ = nullptr;
        QPixmap picture;
        if (ok && QFile::exists(partial)) {
            QFile::remove(target);
            ok = QFile::rename(partial, target) && picture.load(target, "PNG");
        }
        QFile::remove(partial);
        if (ok) {
            loaded_.insert(target, picture);
        } else {
            failed_.insert(target);
        }
        queued_.remove(runningPath_);
        emit thumbnailReady(runningPath_);
        startNext();
    };
    // A nonzero exit code or a crash, including the kill from the timeout, counts as failure.
    connect(running_, &QProcess::finished, this,
            [finish](int code, QProcess::ExitStatus status) { finish(status == QProcess::NormalExit && code == 0); });
    // A process that never starts emits no finished signal, so FailedToStart is the one error that
    // has to end the render here.
    connect(running_, &QProcess::errorOccurred, this, [finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) finish(false);
    });
    QProcess* process = running_;
    // The process is the timer's context, so after the process is deleted the timer no longer
    // fires.
    QTimer::singleShot(kRenderTimeoutMs, process, [process] { process->kill(); });
    running_->start(renderProgram_, arguments);
}

QPixmap SceneThumbnails::placeholder(bool failed) {
    QPixmap pixmap(kWidth, kHeight);
    pixmap.fill(failed ? QColor(70, 30, 30) : QColor(40, 40, 48));
    QPainter p(&pixmap);
    p.setPen(QColor(220, 220, 220));
    p.drawText(pixmap.rect(), Qt::AlignCenter, failed ? QStringLiteral("Does not load") : QStringLiteral("\u2026"));
    return pixmap;
}

} // namespace corvanne::app
