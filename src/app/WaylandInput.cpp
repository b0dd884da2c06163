/*
 * Turns the seat's pointer and key events into Qt mouse and key events handed to `deliver`. Handle
 * works out each event from the kind of seat event and from state kept between calls: the buttons
 * held, the pointer's last place, the last press (to tell a double-click) and the key being held.
 * The pointer's place is stored on enter, motion and button events, so a later release built on
 * leave uses the last known place. A held key is sent once at once; the repeat timer then calls
 * sendKey, first after the compositor's delay and afterwards at its rate.
 */
#include "app/WaylandInput.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>

#include <linux/input-event-codes.h>

#include <algorithm>
#include <cmath>

namespace corvanne::app {

namespace {

// Seat modifier bits without a Qt counterpart here are dropped.
Qt::KeyboardModifiers QtModifiers(unsigned bits) {
    Qt::KeyboardModifiers modifiers;
    if (bits & desktop::kSeatShift) modifiers |= Qt::ShiftModifier;
    if (bits & desktop::kSeatControl) modifiers |= Qt::ControlModifier;
    if (bits & desktop::kSeatAlt) modifiers |= Qt::AltModifier;
    if (bits & desktop::kSeatSuper) modifiers |= Qt::MetaModifier;
    return modifiers;
}

// Only these five Linux button codes map; any other gives NoButton, which Handle ignores for both
// presses and releases.
Qt::MouseButton QtButton(std::uint32_t button) {
    switch (button) {
    case BTN_LEFT: return Qt::LeftButton;
    case BTN_RIGHT: return Qt::RightButton;
    case BTN_MIDDLE: return Qt::MiddleButton;
    case BTN_SIDE: return Qt::BackButton;
    case BTN_EXTRA: return Qt::ForwardButton;
    default: return Qt::NoButton;
    }
}

} // namespace

// Handle sets the first interval to the repeat delay; each timeout's sendKey(true) then sets it to
// the rate.
WaylandInput::WaylandInput(QObject* parent) : QObject(parent) {
    repeat_.setSingleShot(false);
    connect(&repeat_, &QTimer::timeout, this, [this] { sendKey(true); });
}

WaylandInput::~WaylandInput() = default;

int WaylandInput::QtKey(std::uint32_t keysym) {
    static constexpr std::pair<std::uint32_t, int> kNamed[] = {
        {XKB_KEY_Return, Qt::Key_Return},
        {XKB_KEY_KP_Enter, Qt::Key_Enter},
        {XKB_KEY_Escape, Qt::Key_Escape},
        {XKB_KEY_BackSpace, Qt::Key_Backspace},
        {XKB_KEY_Tab, Qt::Key_Tab},
        {XKB_KEY_ISO_Left_Tab, Qt::Key_Backtab},
        {XKB_KEY_Delete, Qt::Key_Delete},
        {XKB_KEY_KP_Delete, Qt::Key_Delete},
        {XKB_KEY_Insert, Qt::Key_Insert},
        {XKB_KEY_Home, Qt::Key_Home},
        {XKB_KEY_End, Qt::Key_End},
        {XKB_KEY_Left, Qt::Key_Left},
        {XKB_KEY_Right, Qt::Key_Right},
        {XKB_KEY_Up, Qt::Key_Up},
        {XKB_KEY_Down, Qt::Key_Down},
        {XKB_KEY_Page_Up, Qt::Key_PageUp},
        {XKB_KEY_Page_Down, Qt::Key_PageDown},
        {XKB_KEY_Menu, Qt::Key_Menu},
        {XKB_KEY_Shift_L, Qt::Key_Shift},
        {XKB_KEY_Shift_R, Qt::Key_Shift},
        {XKB_KEY_Control_L, Qt::Key_Control},
        {XKB_KEY_Control_R, Qt::Key_Control},
        {XKB_KEY_Alt_L, Qt::Key_Alt},
        {XKB_KEY_Alt_R, Qt::Key_Alt},
        {XKB_KEY_Super_L, Qt::Key_Meta},
        {XKB_KEY_Super_R, Qt::Key_Meta},
    };
    // Linear search over the table; the first matching keysym wins.
    for (const auto& [sym, key] : kNamed)
        if (sym == keysym) return key;
    // F keys run in one unbroken range in both XKB and Qt, so F3 gives Qt::Key_F1 + 2.
    if (keysym >= XKB_KEY_F1 && keysym <= XKB_KEY_F35) return Qt::Key_F1 + int(keysym - XKB_KEY_F1);
    // Latin letters are one key whatever the case, as Qt has them.
    if (keysym >= XKB_KEY_a && keysym <= XKB_KEY_z) return Qt::Key_A + int(keysym - XKB_KEY_a);
    // For printable ASCII keysyms (uppercase letters among them) the keysym's value is already
    // Qt's key code.
    if (keysym >= XKB_KEY_space && keysym <= XKB_KEY_asciitilde) return int(keysym);
    return Qt::Key_unknown;
}

void WaylandInput::Handle(const desktop::SeatEvent& event, QPointF position, QPointF globalPosition) {
    using Kind = desktop::SeatEvent::Kind;
    // With no receiver, nothing is recorded either: buttons, position and repeat state stay as
    // they were.
    if (!deliver) return;
    const Qt::KeyboardModifiers modifiers = QtModifiers(event.modifiers);
    switch (event.kind) {
    case Kind::PointerEnter:
    case Kind::PointerMotion: {
        position_ = position;
        globalPosition_ = globalPosition;
        // Entering only records where the pointer is; no move is sent for it.
        if (event.kind == Kind::PointerEnter) return;
        QMouseEvent move(QEvent::MouseMove, position_, position_, globalPosition_, Qt::NoButton, buttons_, modifiers);
        deliver(&move);
        return;
    }
    case Kind::PointerLeave:
        // A drag that leaves the surface ends there: its release will not come here.
        if (buttons_ != Qt::NoButton) {
            // Each held one of these three gets its own release, with buttons_ already cleared of
            // it, as Qt gives the buttons still held after the event.
            for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
                if (!(buttons_ & button)) continue;
                buttons_ &= ~button;
                QMouseEvent release(QEvent::MouseButtonRelease, position_, position_, globalPosition_, button, buttons_,
                                    modifiers);
                deliver(&release);
            }
        }
        return;
    case Kind::PointerButton: {
        const Qt::MouseButton button = QtButton(event.button);
        if (button == Qt::NoButton) return;
        position_ = position;
        globalPosition_ = globalPosition;
        if (!event.pressed) {
            // A release whose press was never recorded here (pressed before entering, or ended on
            // leave) is dropped.
            if (!(buttons_ & button)) return;
            buttons_ &= ~button;
            QMouseEvent release(QEvent::MouseButtonRelease, position_, position_, globalPosition_, button, buttons_,
                                modifiers);
            deliver(&release);
            return;
        }
        buttons_ |= button;
        QMouseEvent press(QEvent::MouseButtonPress, position_, position_, globalPosition_, button, buttons_, modifiers);
        deliver(&press);
        // As Qt does on other platforms: a second press soon and near enough is also a double
        // click, and a third starts over.
        const QStyleHints* hints = QGuiApplication::styleHints();
        const QPointF moved = position_ - lastPressPosition_;
        // Example with a 400 ms interval and a 4 px distance: a press at 1000 ms, then the same
        // button at 1300 ms moved by (3, 2), is a double click; a third press finds
        // lastPressWasDouble_ set and starts over. The press itself is always delivered first.
        const bool isDouble = !lastPressWasDouble_ && button == lastPressButton_ &&
                              event.timeMs - lastPressMs_ < std::uint32_t(hints->mouseDoubleClickInterval()) &&
                              std::max(std::abs(moved.x()), std::abs(moved.y())) <= hints->mouseDoubleClickDistance();
        lastPressButton_ = button;
        lastPressMs_ = event.timeMs;
        lastPressPosition_ = position_;
        lastPressWasDouble_ = isDouble;
        if (isDouble) {
            QMouseEvent dbl(QEvent::MouseButtonDblClick, position_, position_, globalPosition_, button, buttons_,
                            modifiers);
            deliver(&dbl);
        }
        return;
    }
    case Kind::KeyboardEnter: return;
    case Kind::KeyboardLeave:
        // The key's release will not come here once focus is gone, so the repeat ends now.
        repeat_.stop();
        repeating_.reset();
        return;
    case Kind::Key: {
        const int key = QtKey(event.keysym);
        const QString text = QString::fromUtf8(event.text.data(), qsizetype(event.text.size()));
        if (!event.pressed) {
            // Only releasing the held key stops the repeat; releasing any other key leaves it
            // going.
            if (event.keysym == repeatKeysym_) {
                repeat_.stop();
                repeating_.reset();
            }
            QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
            deliver(&release);
            return;
        }
        // Each press replaces the held key; its repeats keep the modifiers it was pressed with.
        repeating_ = std::make_unique<QKeyEvent>(QEvent::KeyPress, key, modifiers, text);
        repeatKeysym_ = event.keysym;
        repeatRate_ = event.repeatRate;
        sendKey(false);
        // Stopped before a possible restart so that every new press waits the full delay again;
        // without repeats the timer stays stopped.
        repeat_.stop();
        if (event.repeats && event.repeatRate > 0) {
            repeat_.setInterval(event.repeatDelayMs);
            repeat_.start();
        }
        return;
    }
    }
}

void WaylandInput::sendKey(bool autoRepeat) {
    if (!repeating_ || !deliver) return;
    QKeyEvent key(QEvent::KeyPress, repeating_->key(), repeating_->modifiers(), repeating_->text(), autoRepeat);
    if (autoRepeat) {
        // After the delay, the compositor's rate.
        const int rate = std::max(1, repeatRate_);
        // The rate is clamped to at least 1 before dividing: 25 keys per second gives 40 ms, and
        // rates above 1000 give 1 ms.
        repeat_.setInterval(std::max(1, 1000 / rate));
    }
    deliver(&key);
}

} // namespace corvanne::app
