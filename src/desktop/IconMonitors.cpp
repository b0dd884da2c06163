/*
 * Turns Qt's screen list into the icon grid's monitor records, one for each non-null screen in the
 * given order, with its available area shifted into the window's coordinates and the screen equal
 * to `primary` flagged.
 */
#include "desktop/IconMonitors.h"

#include <QRect>
#include <QScreen>

namespace corvanne::desktop {

std::vector<IconMonitor> IconMonitorsOf(const QList<QScreen*>& screens, const QScreen* primary, QPoint windowOrigin) {
    std::vector<IconMonitor> monitors;
    for (const QScreen* screen : screens) {
        if (!screen) continue;
        // Translating by the negated origin puts an available area that starts at the window's top
        // left at (0,0).
        const QRect available = screen->availableGeometry().translated(-windowOrigin);
        QString name = screen->name();
        if (name.isEmpty())
            name = QStringLiteral("screen@%1,%2").arg(screen->geometry().x()).arg(screen->geometry().y());
        monitors.push_back({name.toStdString(),
                            {available.x(), available.y(), available.width(), available.height()},
                            screen == primary});
    }
    return monitors;
}

} // namespace corvanne::desktop
