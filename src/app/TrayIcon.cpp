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

namespace corvanne::app {
namespace {

const char kTooltip[] = "Orvelle Wallpaper Manager";
const char kRunningTitle[] = "Corvanne";
const char kRunningText[] = "Corvanne is running";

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

QIcon CorvanneIcon() {
    QIcon icon;
    for (int size : {16, 22, 32, 48, 64}) icon.addPixmap(PaintIcon(size));
    return icon;
}

TrayIcon::TrayIcon(PlayerController& controller, QObject* parent)
    : QObject(parent), controller_(controller), menu_(std::make_unique<QMenu>()) {
    std::function<void(QMenu*, const std::vector<MenuEntry>&)> fill = [&](QMenu* menu,
                                                                          const std::vector<MenuEntry>& entries) {
        for (const MenuEntry& entry : entries) {
            if (entry.IsSeparator()) {
                menu->addSeparator();
            } else if (!entry.submenu.empty()) {
                fill(menu->addMenu(QString::fromStdString(entry.text)), entry.submenu);
            } else {
                QAction* action = menu->addAction(QString::fromStdString(entry.text));
                const int command = entry.command;
                connect(action, &QAction::triggered, this,
                        [this, command] { controller_.ExecuteMenuCommand(command); });
                actions_[command] = action;
            }
        }
    };
    fill(menu_.get(), BuildTrayMenu(controller_.CurrentMenuState()));
    for (int command : {kCommandToggleIcons, kCommandIconSmoothing, kCommandStretch, kCommandFit, kCommandFill})
        actions_[command]->setCheckable(true);
    connect(menu_.get(), &QMenu::aboutToShow, this, &TrayIcon::refreshChecks);
    refreshChecks();
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::refreshChecks() {
    const std::vector<MenuEntry> model = BuildTrayMenu(controller_.CurrentMenuState());
    std::function<void(const std::vector<MenuEntry>&)> apply = [&](const std::vector<MenuEntry>& entries) {
        for (const MenuEntry& entry : entries) {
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
    if (!bus.isConnected()) return;
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    message << QStringLiteral("Corvanne") << 0u << QStringLiteral("preferences-desktop-wallpaper")
            << QString::fromLatin1(kRunningTitle) << QString::fromLatin1(kRunningText) << QStringList() << QVariantMap()
            << -1;
    // No reply is awaited: a missing notification service must not hold the player up.
    bus.call(message, QDBus::NoBlock);
}

} // namespace corvanne::app
