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

// Our own artwork: a night lake under a crescent moon.
QIcon CorvanneIcon();

class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(PlayerController& controller, QObject* parent = nullptr);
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

    PlayerController& controller_;
    std::unique_ptr<QMenu> menu_;
    QSystemTrayIcon* icon_ = nullptr;
    std::map<int, QAction*> actions_;
};

} // namespace corvanne::app
