#include "app/TrayMenuModel.h"

namespace corvanne::app {

std::vector<MenuEntry> BuildTrayMenu(const MenuState& state) {
    auto item = [](const char* text, int command, bool checked = false) {
        return MenuEntry{text, command, checked, {}};
    };
    std::vector<MenuEntry> menu;
    menu.push_back(item("Settings...", kCommandSettings));
    menu.push_back(MenuEntry{"Icons",
                             0,
                             false,
                             {item("Show desktop icons", kCommandToggleIcons, state.iconsShown),
                              item("Icon smoothing", kCommandIconSmoothing, state.iconSmoothing)}});
    menu.push_back(MenuEntry{"Picture position",
                             0,
                             false,
                             {item("Stretch", kCommandStretch, state.picturePosition == 0),
                              item("Fit", kCommandFit, state.picturePosition == 1),
                              item("Fill", kCommandFill, state.picturePosition == 2)}});
    menu.push_back(item("Exit", kCommandExit));
    menu.push_back(MenuEntry{});
    menu.push_back(item("Get more wallpapers", kCommandMoreWallpapers));
    return menu;
}

} // namespace corvanne::app
