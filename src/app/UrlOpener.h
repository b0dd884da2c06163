#pragma once
// How the desktop icons open things: files and folders through the desktop's URL handler, trusted
// launchers through `gio launch`. Tests record the requests instead.

#include <QString>
#include <QStringList>
#include <QUrl>

namespace corvanne::app {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual void OpenUrl(const QUrl& url) = 0;
    // Runs a launcher the user trusts (an absolute path to a .desktop file).
    virtual void LaunchDesktopFile(const QString& path) = 0;
};

class DesktopUrlOpener final : public UrlOpener {
public:
    void OpenUrl(const QUrl& url) override;
    void LaunchDesktopFile(const QString& path) override;
};

class RecordingUrlOpener final : public UrlOpener {
public:
    void OpenUrl(const QUrl& url) override { opened.push_back(url.toString()); }
    void LaunchDesktopFile(const QString& path) override { launched.push_back(path); }

    QStringList opened;
    QStringList launched;
};

} // namespace corvanne::app
