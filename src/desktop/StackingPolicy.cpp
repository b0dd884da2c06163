#include "desktop/StackingPolicy.h"

namespace corvanne::desktop {

RestackAction DecideRestack(std::span<const StackedWindow> bottomToTop, WindowId self) {
    long selfIndex = -1;
    long topDesktop = -1; // topmost desktop-type window other than ours
    for (std::size_t i = 0; i < bottomToTop.size(); ++i) {
        if (bottomToTop[i].id == self) {
            selfIndex = static_cast<long>(i);
        } else if (bottomToTop[i].desktopType) {
            topDesktop = static_cast<long>(i);
        }
    }
    if (selfIndex < 0) return {};
    if (topDesktop < 0) {
        return selfIndex == 0 ? RestackAction{} : RestackAction{RestackKind::ToBottom, 0};
    }
    // In place exactly when the other desktop window is directly below us; anything between
    // (or the other desktop window above us) means we moved or were covered.
    if (topDesktop == selfIndex - 1) return {};
    return {RestackKind::AboveSibling, bottomToTop[static_cast<std::size_t>(topDesktop)].id};
}

} // namespace corvanne::desktop
