/*
 * Builds the tray menu as a tree of plain entries from the player's state and the scene library:
 * Settings, an optional Scene submenu, the Icons and Picture position submenus, Exit, a separator
 * and Get more wallpapers. Check marks come straight from the state, so the caller rebuilds the
 * tree whenever it needs fresh marks.
 */
#include "app/TrayMenuModel.h"

#include <algorithm>

namespace corvanne::app {

std::vector<MenuEntry> BuildTrayMenu(const MenuState& state, const SceneMenuState& sceneState) {
    auto item = [](const char* text, int command, bool checked = false) {
        return MenuEntry{text, command, checked, {}};
    };
    std::vector<MenuEntry> menu;
    menu.push_back(item("Settings...", kCommandSettings));
    if (!sceneState.names.empty()) {
        MenuEntry scenes{"Scene", 0, false, {}};
        // Scene ids run from 41000 to 41999, so at most 1000 scenes are listed; with 1200 names,
        // the last 200 are left out.
        const int count =
            std::min(static_cast<int>(sceneState.names.size()), kCommandLastScene - kCommandFirstScene + 1);
        for (int i = 0; i < count; ++i)
            scenes.submenu.push_back(item(sceneState.names[static_cast<std::size_t>(i)].c_str(), kCommandFirstScene + i,
                                          i == sceneState.current));
        // An empty entry is a separator, splitting the scenes from Add scene, which stays last so
        // the tray can tell the submenu apart.
        scenes.submenu.push_back(MenuEntry{});
        scenes.submenu.push_back(item("Add scene\u2026", kCommandAddScene));
        menu.push_back(std::move(scenes));
    }
    menu.push_back(MenuEntry{"Icons",
                             0,
                             false,
                             {item("Show desktop icons", kCommandToggleIcons, state.iconsShown),
                              item("Icon smoothing", kCommandIconSmoothing, state.iconSmoothing)}});
    // Exactly one position is checked when picturePosition is 0, 1 or 2; any other value checks
    // none.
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
