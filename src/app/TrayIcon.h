#pragma once
// The tray icon and its menu. A left or right click opens the menu; showing the icon also sends
// the "Corvanne is running" desktop notification.

#include <QObject>

#include <map>
#include <memory>

#include "app/TrayMenuModel.h"

class QAction;
class QIcon;
class QMenu;
class QSystemTrayIcon;

namespace corvanne::app {

class PlayerController;
class SceneChooser;

// Our own artwork: a night lake under a crescent moon.
QIcon CorvanneIcon();

class TrayIcon : public QObject {
    Q_OBJECT
public:
    // With `scenes`, the menu has a "Scene" submenu listing the library.
    explicit TrayIcon(PlayerController& controller, SceneChooser* scenes = nullptr, QObject* parent = nullptr);
    ~TrayIcon() override;

    void Show();
    void Hide();
    // The popup menu, its check marks brought up to date (as just before it opens).
    QMenu* Menu();
    // The menu's action for a command, or null.
    QAction* ActionFor(int command) const;

private:
    void refreshChecks();
    void notifyRunning();
    std::vector<MenuEntry> menuModel();
    void execute(int command);
    // Makes the "Scene" submenu's items again when the library's names changed.
    void refreshSceneMenu(const std::vector<MenuEntry>& entries);

    PlayerController& controller_;
    SceneChooser* scenes_;
    QMenu* sceneMenu_ = nullptr;
    std::vector<std::string> sceneNames_;
    std::unique_ptr<QMenu> menu_;
    QSystemTrayIcon* icon_ = nullptr;
    std::map<int, QAction*> actions_;
};

} // namespace corvanne::app
