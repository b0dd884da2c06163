#pragma once
// The monitors as Qt sees them, in the placement math's terms.

#include <vector>

#include "desktop/MonitorPlacement.h"

class QScreen;
template <typename T> class QList;

namespace corvanne::desktop {

// Native-pixel rectangles of the screens, in Qt's order.
std::vector<PixelRect> MonitorRects(const QList<QScreen*>& screens);
// The bounding rectangle of all screens (the virtual screen).
PixelRect VirtualDesktop(const std::vector<PixelRect>& monitors);

} // namespace corvanne::desktop
