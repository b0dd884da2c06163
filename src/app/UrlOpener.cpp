#include "app/UrlOpener.h"

#include <QDesktopServices>
#include <QProcess>

#include <cstdio>

namespace corvanne::app {

void DesktopUrlOpener::OpenUrl(const QUrl& url) {
    if (!QDesktopServices::openUrl(url))
        std::fprintf(stderr, "corvanne: nothing opens %s\n", qPrintable(url.toDisplayString()));
}

void DesktopUrlOpener::LaunchDesktopFile(const QString& path) {
    // An argument list: the path reaches gio as one argument, whatever characters it holds.
    if (!QProcess::startDetached(QStringLiteral("gio"), {QStringLiteral("launch"), path}))
        std::fprintf(stderr, "corvanne: cannot run gio to launch %s\n", qPrintable(path));
}

} // namespace corvanne::app
