#pragma once
// The seat's pointer and keys on the Wayland background surfaces, turned into the Qt events a
// window would get: mouse presses, moves, releases and double-clicks, key presses with Qt's key
// codes and text, repeated while held as the compositor asks. Qt never sees these surfaces, so
// nothing else would.

#include <QObject>
#include <QPointF>
#include <QTimer>

#include <functional>
#include <memory>

#include "desktop/WaylandSeat.h"

class QEvent;
class QKeyEvent;

namespace corvanne::app {

class WaylandInput : public QObject {
    Q_OBJECT
public:
    explicit WaylandInput(QObject* parent = nullptr);
    ~WaylandInput() override;

    // Receives each event; it lives only for the call.
    std::function<void(QEvent*)> deliver;

    // `position`: where the pointer is, in the player's picture pixels; `globalPosition`: the same
    // on the screen, as menus are placed.
    void Handle(const desktop::SeatEvent& event, QPointF position, QPointF globalPosition);

    // Qt's key code for an XKB keysym (Qt::Key_unknown when it has none).
    static int QtKey(std::uint32_t keysym);

private:
    void sendKey(bool autoRepeat);

    Qt::MouseButtons buttons_;
    QPointF position_, globalPosition_;
    // The last press, to tell a double-click.
    Qt::MouseButton lastPressButton_ = Qt::NoButton;
    std::uint32_t lastPressMs_ = 0;
    QPointF lastPressPosition_;
    bool lastPressWasDouble_ = false;

    QTimer repeat_;
    std::uint32_t repeatKeysym_ = 0;
    int repeatRate_ = 0; // keys per second
    std::unique_ptr<QKeyEvent> repeating_;
};

} // namespace corvanne::app
