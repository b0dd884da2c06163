#pragma once
// The tray menu's items, ids and check marks, independent of any toolkit.

#include <string>
#include <vector>

namespace corvanne::app {

enum MenuCommand : int {
    kCommandExit = 40001,
    kCommandMoreWallpapers = 40006,
    kCommandSettings = 40008,
    kCommandToggleIcons = 40009,
    kCommandToggleMute = 40010, // no menu item; kept for the command table
    kCommandIconSmoothing = 40012,
    kCommandStretch = 40014,
    kCommandFit = 40015,
    kCommandFill = 40016,
    kCommandAddScene = 40020,
    // The scenes of the "Scene" submenu, in library order.
    kCommandFirstScene = 41000,
    kCommandLastScene = 41999,
};

inline bool IsSceneCommand(int command) {
    return command == kCommandAddScene || (command >= kCommandFirstScene && command <= kCommandLastScene);
}

struct MenuState {
    int picturePosition = 2;
    bool iconsShown = true;
    bool iconSmoothing = false;
};

struct SceneMenuState {
    // The library's scene names; without any, the menu has no "Scene" submenu.
    std::vector<std::string> names;
    int current = -1; // index into names, -1 when the playing scene is not in the library
};

struct MenuEntry {
    std::string text; // empty for a separator
    int command = 0;  // 0 for a submenu or separator
    bool checked = false;
    std::vector<MenuEntry> submenu;

    bool IsSeparator() const { return text.empty(); }
};

std::vector<MenuEntry> BuildTrayMenu(const MenuState& state, const SceneMenuState& scenes = {});

} // namespace corvanne::app
