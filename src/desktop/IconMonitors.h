#pragma once
// The monitors as the icon grid takes them, from Qt's screens: name, available area (panels left
// out) and which is primary, in the player window's coordinates.

#include <QList>
#include <QPoint>

#include <vector>

#include "desktop/IconGrid.h"

class QScreen;

namespace corvanne::desktop {

// `windowOrigin` is the window's top left on the virtual screen, in Qt's device-independent
// pixels; the areas returned are relative to it. A screen without a name is named by its
// position, so its icons' positions are still saved against something stable.
std::vector<IconMonitor> IconMonitorsOf(const QList<QScreen*>& screens, const QScreen* primary, QPoint windowOrigin);

} // namespace corvanne::desktop
