/*
 * Builds the tray icon's Qt menu from the toolkit-free model in TrayMenuModel and keeps it in step
 * with the player and scene library. The menu is made once; before each opening, refreshChecks
 * rebuilds the model, copies its check marks onto the actions and remakes the "Scene" submenu's
 * items when the library's names change. Every action is kept in actions_ by command id, and
 * triggering one goes through execute, which sends scene commands to the chooser and all others to
 * the controller. The tray icon itself is made lazily on the first Show, which also sends a
 * desktop notification.
 */
#include "app/TrayIcon.h"

#include <QAction>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "app/PlayerController.h"
#include "app/SceneChooser.h"

namespace corvanne::app {
namespace {

const char kTooltip[] = "Orvelle Wallpaper Manager";
const char kRunningTitle[] = "Corvanne";
const char kRunningText[] = "Corvanne is running";

// Draws the icon at one square size, scaling every coordinate by size: at 16 pixels the corner
// radius is about 2.9 and the waves are 1 pixel wide, drawn at heights 0.66 and 0.80 of the side.
QPixmap PaintIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    QLinearGradient sky(0, 0, 0, s);
    sky.setColorAt(0, QColor(18, 24, 64));
    sky.setColorAt(1, QColor(44, 86, 140));
    p.setBrush(sky);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0, 0, s, s), s * 0.18, s * 0.18);
    // Crescent moon: a disc with a second disc cut away.
    QPainterPath moon;
    moon.addEllipse(QRectF(s * 0.50, s * 0.12, s * 0.32, s * 0.32));
    QPainterPath bite;
    bite.addEllipse(QRectF(s * 0.42, s * 0.06, s * 0.30, s * 0.30));
    p.setBrush(QColor(246, 232, 170));
    p.drawPath(moon.subtracted(bite));
    // Water lines.
    QPen wave(QColor(160, 210, 240), s / 16.0, Qt::SolidLine, Qt::RoundCap);
    p.setPen(wave);
    for (int i = 0; i < 2; ++i) {
        const qreal y = s * (0.66 + 0.14 * i);
        QPainterPath path(QPointF(s * 0.14, y));
        path.cubicTo(QPointF(s * 0.32, y - s * 0.08), QPointF(s * 0.50, y + s * 0.08), QPointF(s * 0.86, y));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    return pixmap;
}

} // namespace

// Adds one pixmap per common tray size so the platform can pick the closest one instead of scaling
// a single image.
QIcon CorvanneIcon() {
    QIcon icon;
    for (int size : {16, 22, 32, 48, 64}) icon.addPixmap(PaintIcon(size));
    return icon;
}

// The menu is built once from the model; the recursive lambda walks submenus, and a submenu whose
// last item is a scene command is taken for the scene list and left empty here.
TrayIcon::TrayIcon(PlayerController& controller, SceneChooser* scenes, QObject* parent)
    : QObject(parent), controller_(controller), scenes_(scenes), menu_(std::make_unique<QMenu>()) {
    // A std::function is used so the lambda can call itself for nested submenus.
    std::function<void(QMenu*, const std::vector<MenuEntry>&)> fill = [&](QMenu* menu,
                                                                          const std::vector<MenuEntry>& entries) {
        for (const MenuEntry& entry : entries) {
            if (entry.IsSeparator()) {
                menu->addSeparator();
            } else if (!entry.submenu.empty() && IsSceneCommand(entry.submenu.back().command)) {
                // Made again whenever the library changes: see refreshSceneMenu.
                sceneMenu_ = menu->addMenu(QString::fromStdString(entry.text));
            } else if (!entry.submenu.empty()) {
                fill(menu->addMenu(QString::fromStdString(entry.text)), entry.submenu);
            } else {
                QAction* action = menu->addAction(QString::fromStdString(entry.text));
                const int command = entry.command;
                connect(action, &QAction::triggered, this, [this, command] { execute(command); });
                actions_[command] = action;
            }
        }
    };
    fill(menu_.get(), menuModel());
    // These commands come from the model at construction and are the only fixed checkable items;
    // refreshChecks only sets marks on checkable actions.
    for (int command : {kCommandToggleIcons, kCommandIconSmoothing, kCommandStretch, kCommandFit, kCommandFill})
        actions_[command]->setCheckable(true);
    // Marks are brought up to date each time the menu is about to show; the call below also fills
    // the empty "Scene" submenu for the first time.
    connect(menu_.get(), &QMenu::aboutToShow, this, &TrayIcon::refreshChecks);
    refreshChecks();
}

// With no chooser the scene state stays empty, so the model has no "Scene" submenu.
std::vector<MenuEntry> TrayIcon::menuModel() {
    SceneMenuState sceneState;
    if (scenes_) {
        for (const SceneEntry& scene : scenes_->Scenes()) sceneState.names.push_back(scene.name.toStdString());
        sceneState.current = scenes_->CurrentIndex();
    }
    return BuildTrayMenu(controller_.CurrentMenuState(), sceneState);
}

void TrayIcon::execute(int command) {
    // Add scene counts as a scene command, so it also goes to the chooser; with no chooser, scene
    // commands are ignored.
    if (IsSceneCommand(command)) {
        if (scenes_) scenes_->ExecuteMenuCommand(command);
    } else {
        controller_.ExecuteMenuCommand(command);
    }
}

void TrayIcon::refreshSceneMenu(const std::vector<MenuEntry>& entries) {
    std::vector<std::string> names;
    for (const MenuEntry& entry : entries)
        if (entry.command >= kCommandFirstScene && entry.command <= kCommandLastScene) names.push_back(entry.text);
    // Only the names decide whether to rebuild; a changed current scene needs no rebuild because
    // refreshChecks sets the marks afterwards. An empty submenu is always rebuilt, which covers
    // the first fill.
    if (names == sceneNames_ && !sceneMenu_->isEmpty()) return;
    sceneNames_ = names;
    // The old scene actions are about to be destroyed by clear(), so their entries are removed
    // from actions_ first.
    for (auto it = actions_.begin(); it != actions_.end();)
        it = IsSceneCommand(it->first) ? actions_.erase(it) : std::next(it);
    sceneMenu_->clear();
    for (const MenuEntry& entry : entries) {
        if (entry.IsSeparator()) {
            sceneMenu_->addSeparator();
            continue;
        }
        // File names may hold "&", which a menu would take for a shortcut mark.
        QAction* action =
            sceneMenu_->addAction(QString::fromStdString(entry.text).replace(QLatin1Char('&'), QStringLiteral("&&")));
        const int command = entry.command;
        // Scene items carry a check mark for the playing scene; Add scene is a plain command.
        action->setCheckable(command != kCommandAddScene);
        connect(action, &QAction::triggered, this, [this, command] { execute(command); });
        actions_[command] = action;
    }
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::refreshChecks() {
    const std::vector<MenuEntry> model = menuModel();
    std::function<void(const std::vector<MenuEntry>&)> apply = [&](const std::vector<MenuEntry>& entries) {
        for (const MenuEntry& entry : entries) {
            // The scene submenu is rebuilt before its entries are walked, so the fresh actions are
            // in actions_ when their check marks are set.
            if (sceneMenu_ && !entry.submenu.empty() && IsSceneCommand(entry.submenu.back().command))
                refreshSceneMenu(entry.submenu);
            apply(entry.submenu);
            if (auto it = actions_.find(entry.command); it != actions_.end() && it->second->isCheckable())
                it->second->setChecked(entry.checked);
        }
    };
    apply(model);
}

QMenu* TrayIcon::Menu() {
    refreshChecks();
    return menu_.get();
}

QAction* TrayIcon::ActionFor(int command) const {
    const auto it = actions_.find(command);
    return it == actions_.end() ? nullptr : it->second;
}

void TrayIcon::Show() {
    if (!icon_) {
        // Made on the first Show only; later calls reuse the same icon and menu.
        icon_ = new QSystemTrayIcon(CorvanneIcon(), this);
        icon_->setToolTip(QString::fromLatin1(kTooltip));
        icon_->setContextMenu(menu_.get());
        connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // The right click opens the context menu by itself; the left click and double click too.
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                refreshChecks();
                menu_->popup(QCursor::pos());
            }
        });
    }
    icon_->show();
    notifyRunning();
}

void TrayIcon::Hide() {
    if (icon_) icon_->hide();
}

void TrayIcon::notifyRunning() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus the notification is skipped; the icon still shows.
    if (!bus.isConnected()) return;
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Notify's arguments are application name, an id of 0 for a new notification, icon name,
    // summary, body, no actions, no hints and an expiry of -1 for the server's default.
    message << QStringLiteral("Corvanne") << 0u << QStringLiteral("preferences-desktop-wallpaper")
            << QString::fromLatin1(kRunningTitle) << QString::fromLatin1(kRunningText) << QStringList() << QVariantMap()
            << -1;
    // No reply is awaited: a missing notification service must not hold the player up.
    bus.call(message, QDBus::NoBlock);
}

} // namespace corvanne::app
