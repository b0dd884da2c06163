#pragma once
// Readable cells in test failures.

#include <ostream>

#include "desktop/IconGrid.h"

namespace corvanne::desktop {

inline void PrintTo(const GridCell& cell, std::ostream* out) {
    *out << cell.monitor << " (" << cell.column << ", " << cell.row << ")";
}

} // namespace corvanne::desktop
