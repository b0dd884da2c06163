/*
 * Tests the desktop icon layer through two input paths, and also tests the tile overlay that
 * uploads the layer's picture. In the first path the layer sits on a QWindow and gets Qt mouse and
 * key events sent to it. In the second it has no window and a hand-set canvas size, and a Seat
 * turns raw button, motion and key events into Qt events through WaylandInput. The fixture makes a
 * temporary home with a Desktop folder and points XDG_STATE_HOME inside it, so the saved positions
 * file belongs to each test alone. Results that come from file watchers, timers or a later open
 * call are polled with ProcessUntil instead of being checked at once.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWindow>

#include <xkbcommon/xkbcommon-keysyms.h>

#include <functional>
#include <linux/input-event-codes.h>
#include <memory>

#include "QtTestSupport.h"
#include "app/DesktopIconLayer.h"
#include "app/IconOverlay.h"
#include "app/UrlOpener.h"
#include "app/WaylandInput.h"
#include "gfx/RecordingDevice.h"

namespace corvanne::app {
namespace {

using gfx::RecordedCall;

// Runs the event loop until `done` or two seconds pass (watcher and save timers are short).
bool ProcessUntil(const std::function<bool()>& done) {
    // Checks done() once more after the loop, so a condition that becomes true during the last
    // slice still counts as success; each slice processes events for up to 20 ms.
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Runs the event loop for `ms`: what is checked is that something does not happen.
void ProcessFor(int ms) {
    // Always uses up the whole time, because the caller checks afterwards that nothing arrived.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// An ASSERT inside a void helper returns only from this helper, so the calling test goes on even
// if the file could not be opened.
void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The first square at (10,10) and the second at (300,200) lie in different tiles, so two tiles end
// up filled. Drawing the whole picture issues two draw calls, and a 64 by 64 bound at the origin
// reaches only the first square's tile.
TEST(IconOverlay, UploadsOnlyTouchedTilesAndDrawsOnlyFilledOnes) {
    testing::EnsureApplication();
    gfx::RecordingDevice device(512, 384);
    QImage picture(512, 384, QImage::Format_RGBA8888_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter(&picture).fillRect(10, 10, 20, 20, Qt::white);
    // Uploads() is cumulative: it is 1 after the full upload and 2 after the dirty-rect upload,
    // which shows that the second call sent only the tile under its rectangle.
    IconOverlay overlay;
    overlay.Upload(device, picture, picture.rect());
    EXPECT_EQ(overlay.Uploads(), 1) << "of 12 tiles one holds anything";

    QPainter(&picture).fillRect(300, 200, 8, 8, Qt::white);
    overlay.Upload(device, picture, QRect(300, 200, 8, 8));
    EXPECT_EQ(overlay.Uploads(), 2) << "a small change uploads its one tile";

    // Clearing the recorded calls first means only the draw calls made by Draw are counted.
    device.clearCalls();
    overlay.Draw(device, picture.rect(), 1.0f, 1.0f);
    EXPECT_EQ(device.callsOf(RecordedCall::Kind::DrawPrimitiveUp).size(), 2u) << "empty tiles are not drawn";
    device.clearCalls();
    overlay.Draw(device, QRect(0, 0, 64, 64), 1.0f, 1.0f);
    EXPECT_EQ(device.callsOf(RecordedCall::Kind::DrawPrimitiveUp).size(), 1u) << "only tiles inside the bounds";
}

class DesktopIconLayerTest : public ::testing::Test {
protected:
    // XDG_STATE_HOME is set before any layer is built, so StateFile() points at the file the layer
    // reads and writes.
    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        desktop_ = home_.path() + QStringLiteral("/Desktop");
        ASSERT_TRUE(QDir().mkpath(desktop_));
        qputenv("XDG_STATE_HOME", QFile::encodeName(home_.path() + QStringLiteral("/state")));
        window_.resize(400, 300);
    }
    // Undoes the environment change so that later tests in the same process get the normal state
    // folder.
    void TearDown() override { qunsetenv("XDG_STATE_HOME"); }

    // Without a window the layer is as on the Wayland background: sized by hand, fed by the seat.
    std::unique_ptr<DesktopIconLayer> MakeLayer(bool windowless = false) {
        // opener_ is a borrowed pointer into the layer's opener, so it is valid only while the
        // layer returned here lives.
        auto opener = std::make_unique<RecordingUrlOpener>();
        opener_ = opener.get();
        auto layer = std::make_unique<DesktopIconLayer>(windowless ? nullptr : &window_, desktop_, std::move(opener));
        // Without a window nothing sizes the canvas, so it is set to the window's 400 by 300 by
        // hand.
        if (windowless) layer->SetCanvasSize(QSize(400, 300));
        // One primary monitor named "A" covers the whole canvas, so all icons are laid out on it.
        layer->SetMonitors({{"A", {0, 0, 400, 300}, true}});
        return layer;
    }
    // Returns the file names in the layer's own order, which is layout order, not sorted order.
    QStringList Names(const DesktopIconLayer& layer) {
        QStringList names;
        for (const DesktopIcon& icon : layer.Icons()) names << icon.fileName;
        return names;
    }
    // Matches the path under XDG_STATE_HOME where the layer keeps icon positions.
    QString StateFile() const { return home_.path() + QStringLiteral("/state/corvanne/desktop-icons.json"); }

    void Mouse(QEvent::Type type, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The left button counts as held for presses, double-clicks and moves, so a move between a
        // press and a release is a drag; only a release leaves no button held.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, window_.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          held, modifiers);
        QCoreApplication::sendEvent(&window_, &event);
    }
    void Click(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        Mouse(QEvent::MouseButtonPress, at, modifiers);
        Mouse(QEvent::MouseButtonRelease, at, modifiers);
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(&window_, &event);
    }
    // If no icon has that name it records a failure without stopping the test and returns the null
    // point (0,0).
    QPoint CentreOf(const DesktopIconLayer& layer, const QString& name) {
        for (const DesktopIcon& icon : layer.Icons())
            if (icon.fileName == name) return icon.rect.center();
        ADD_FAILURE() << "no icon " << name.toStdString();
        return {};
    }

    // The application comes before the window member: ctest runs each test in a process of its own.
    bool applicationMade_ = (testing::EnsureApplication(), true);
    QTemporaryDir home_;
    QString desktop_;
    QWindow window_;
    RecordingUrlOpener* opener_ = nullptr;
};

// The three files are laid out down one column in natural order, with a above b above c, so the
// point (390,290) in the bottom-right corner is empty background.
TEST_F(DesktopIconLayerTest, MouseAndKeys) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) Write(desktop_ + QLatin1Char('/') + QLatin1String(name), "x");
    auto layer = MakeLayer();
    const QPoint a = CentreOf(*layer, QStringLiteral("a.txt")), b = CentreOf(*layer, QStringLiteral("b.txt"));
    using Names = QStringList;

    Click(a);
    EXPECT_EQ(layer->SelectedNames(), Names{QStringLiteral("a.txt")}) << "click selects";
    // Ctrl-click toggles: the first Ctrl-click on b adds it, and the second one removes it again.
    Click(b, Qt::ControlModifier);
    EXPECT_EQ(layer->SelectedNames(), (Names{QStringLiteral("a.txt"), QStringLiteral("b.txt")})) << "Ctrl-click adds";
    Click(b, Qt::ControlModifier);
    EXPECT_EQ(layer->SelectedNames(), Names{QStringLiteral("a.txt")}) << "and takes away";
    // The arrow key moves the selection down from a, which replaces a with b rather than adding b.
    Key(Qt::Key_Down);
    EXPECT_EQ(layer->SelectedNames(), Names{QStringLiteral("b.txt")}) << "arrow to the icon below";
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(layer->SelectedNames().size(), 3) << "Ctrl+A";
    Key(Qt::Key_Escape);
    EXPECT_TRUE(layer->SelectedNames().isEmpty()) << "Esc";
    Click(QPoint(390, 290));
    EXPECT_TRUE(layer->SelectedNames().isEmpty()) << "a click on the background";

    // A rubber band from the empty right side over the first two icons of the column.
    Mouse(QEvent::MouseButtonPress, QPoint(300, 1));
    // The band runs from (300,1) to a's x and b's y, so it covers the centres of a and b but stops
    // above c.
    Mouse(QEvent::MouseMove, QPoint(200, 50));
    Mouse(QEvent::MouseMove, QPoint(a.x(), b.y()));
    Mouse(QEvent::MouseButtonRelease, QPoint(a.x(), b.y()));
    EXPECT_EQ(layer->SelectedNames(), (Names{QStringLiteral("a.txt"), QStringLiteral("b.txt")})) << "rubber band";

    // A single click selects a, but nothing is opened by it even after the event loop has run.
    Click(a);
    QCoreApplication::processEvents();
    EXPECT_TRUE(opener_->opened.isEmpty()) << "a click opens nothing";
    // This is Qt's sequence for a double-click: a double-click event takes the place of the second
    // press and is followed by its release.
    Mouse(QEvent::MouseButtonPress, a);
    Mouse(QEvent::MouseButtonRelease, a);
    Mouse(QEvent::MouseButtonDblClick, a);
    Mouse(QEvent::MouseButtonRelease, a);
    // The open call is polled for, and the check below then demands exactly one URL, so the
    // double-click must not also be counted as a second single click.
    EXPECT_TRUE(ProcessUntil([&] { return !opener_->opened.isEmpty(); }));
    EXPECT_EQ(opener_->opened, QStringList{QUrl::fromLocalFile(desktop_ + QStringLiteral("/a.txt")).toString()})
        << "a double-click opens once";

    // With the icons hidden, even a double-click on a's centre must reach no icon.
    layer->SetShown(false);
    opener_->opened.clear();
    Mouse(QEvent::MouseButtonDblClick, a);
    QCoreApplication::processEvents();
    EXPECT_TRUE(opener_->opened.isEmpty()) << "hidden icons take no input";
}

// Seat events as the Wayland background hands them on.
struct Seat {
    WaylandInput input;
    // Every event gets this time as its timestamp; the tests move it on by hand to put presses
    // inside or outside the double-click window.
    std::uint32_t timeMs = 1000;

    void Button(QPoint at, std::uint32_t button, bool pressed) {
        desktop::SeatEvent event;
        event.kind = desktop::SeatEvent::Kind::PointerButton;
        event.button = button;
        event.pressed = pressed;
        event.timeMs = timeMs;
        // The same point is passed for both positions that Handle takes.
        input.Handle(event, at, at);
    }
    void Click(QPoint at, std::uint32_t button = BTN_LEFT) {
        timeMs += 1000; // never a double-click with the click before
        Button(at, button, true);
        Button(at, button, false);
    }
    void Move(QPoint at) {
        desktop::SeatEvent event;
        event.kind = desktop::SeatEvent::Kind::PointerMotion;
        input.Handle(event, at, at);
    }
    void Key(std::uint32_t keysym, const char* text = "", int repeatRate = 0) {
        desktop::SeatEvent event;
        event.kind = desktop::SeatEvent::Kind::Key;
        event.keysym = keysym;
        event.text = text;
        event.pressed = true;
        // Repeating is switched on only for a positive rate; the 20 ms delay lets the first repeat
        // come soon enough for a test.
        event.repeats = repeatRate > 0;
        event.repeatRate = repeatRate;
        event.repeatDelayMs = 20;
        input.Handle(event, {}, {});
    }
    // pressed is not set here, and HeldKeysRepeatUntilReleased uses this event as the release that
    // stops repeats.
    void KeyUp(std::uint32_t keysym) {
        desktop::SeatEvent event;
        event.kind = desktop::SeatEvent::Kind::Key;
        event.keysym = keysym;
        input.Handle(event, {}, {});
    }
};

// buttonOrKey holds the Qt button for mouse events and the Qt key for key events; the defaulted ==
// lets whole vectors be compared.
struct SeenEvent {
    QEvent::Type type;
    int buttonOrKey;
    bool autoRepeat;
    friend bool operator==(const SeenEvent&, const SeenEvent&) = default;
};

// deliver captures the local vector by reference, so it is reset to nullptr before returning and
// never outlives seen.
std::vector<SeenEvent> Record(Seat& seat, const std::function<void()>& run) {
    std::vector<SeenEvent> seen;
    seat.input.deliver = [&seen](QEvent* event) {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            seen.push_back({event->type(), key->key(), key->isAutoRepeat()});
        } else {
            seen.push_back({event->type(), int(static_cast<QMouseEvent*>(event)->button()), false});
        }
    };
    run();
    seat.input.deliver = nullptr;
    return seen;
}

// Trace: press and release at t=1000, then a press 100 ms later and one pixel away. That press
// produces both a Press and a DblClick, as in Qt. The third press, another 100 ms later, counts as
// a plain Press again.
TEST(WaylandInput, PressesReleasesAndDoubleClicksAsQtHasThem) {
    testing::EnsureApplication();
    Seat seat;
    const QPoint at(10, 10);
    using E = SeenEvent;
    const int left = Qt::LeftButton;
    auto seen = Record(seat, [&] {
        seat.Button(at, BTN_LEFT, true);
        seat.Button(at, BTN_LEFT, false);
        seat.timeMs += 100;
        seat.Button(at + QPoint(1, 1), BTN_LEFT, true);
        seat.Button(at, BTN_LEFT, false);
        seat.timeMs += 100;
        seat.Button(at, BTN_LEFT, true); // a third press starts over
    });
    EXPECT_EQ(seen, (std::vector<E>{{QEvent::MouseButtonPress, left, false},
                                    {QEvent::MouseButtonRelease, left, false},
                                    {QEvent::MouseButtonPress, left, false},
                                    {QEvent::MouseButtonDblClick, left, false},
                                    {QEvent::MouseButtonRelease, left, false},
                                    {QEvent::MouseButtonPress, left, false}}));

    // This opening release lets go of the left button left held at the end of the first sequence.
    seen = Record(seat, [&] {
        seat.Button(at, BTN_LEFT, false);
        seat.timeMs += 5000;
        seat.Button(at, BTN_LEFT, true);
        seat.Button(at, BTN_LEFT, false);
        seat.timeMs += 100;
        seat.Button(at + QPoint(40, 0), BTN_LEFT, true); // soon, but far
        seat.Button(at, BTN_RIGHT, true);
        // When the pointer leaves, the held left and right buttons each get a release, in that
        // order, at the end of what was seen.
        desktop::SeatEvent leave;
        leave.kind = desktop::SeatEvent::Kind::PointerLeave;
        seat.input.Handle(leave, {}, {});
    });
    EXPECT_EQ(std::count(seen.begin(), seen.end(), E{QEvent::MouseButtonDblClick, left, false}), 0)
        << "no double-click after a pause or far away";
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(std::vector<E>(seen.end() - 2, seen.end()),
              (std::vector<E>{{QEvent::MouseButtonRelease, left, false},
                              {QEvent::MouseButtonRelease, int(Qt::RightButton), false}}))
        << "buttons held when the pointer leaves are let go";
}

TEST(WaylandInput, KeysymsBecomeQtKeys) {
    const struct {
        std::uint32_t keysym;
        int key;
    } cases[] = {
        {XKB_KEY_Return, Qt::Key_Return},
        {XKB_KEY_KP_Enter, Qt::Key_Enter},
        {XKB_KEY_F2, Qt::Key_F2},
        {XKB_KEY_Delete, Qt::Key_Delete},
        {XKB_KEY_BackSpace, Qt::Key_Backspace},
        {XKB_KEY_Left, Qt::Key_Left},
        {XKB_KEY_a, Qt::Key_A},
        {XKB_KEY_A, Qt::Key_A},
        {XKB_KEY_5, Qt::Key_5},
        {XKB_KEY_Escape, Qt::Key_Escape},
        {XKB_KEY_XF86AudioMute, Qt::Key_unknown},
    };
    // Both a and A map to Key_A, keypad Enter stays apart from Return, and an unmapped keysym
    // becomes Key_unknown; a failure prints the keysym in hex.
    for (const auto& c : cases) EXPECT_EQ(WaylandInput::QtKey(c.keysym), c.key) << std::hex << c.keysym;
}

TEST(WaylandInput, HeldKeysRepeatUntilReleased) {
    testing::EnsureApplication();
    Seat seat;
    std::vector<SeenEvent> seen;
    seat.input.deliver = [&seen](QEvent* event) {
        if (event->type() == QEvent::KeyPress)
            seen.push_back(
                {event->type(), static_cast<QKeyEvent*>(event)->key(), static_cast<QKeyEvent*>(event)->isAutoRepeat()});
    };
    // Only the first press arrives at once, and it is not marked as a repeat; at least three
    // repeats marked autoRepeat must follow while the event loop runs.
    seat.Key(XKB_KEY_x, "x", 200);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen.front().autoRepeat);
    EXPECT_TRUE(ProcessUntil([&] { return seen.size() >= 4; }));
    EXPECT_TRUE(seen.back().autoRepeat);
    seat.KeyUp(XKB_KEY_x);
    const std::size_t released = seen.size();
    // A 100 ms wait after the release must add no further presses, so the repeat timer has
    // stopped.
    ProcessFor(100);
    EXPECT_EQ(seen.size(), released) << "no repeats after the release";
}

TEST_F(DesktopIconLayerTest, WithoutAWindowTheSeatDrivesItAndMenusAreDrawn) {
    Write(desktop_ + QStringLiteral("/a.txt"), "x");
    auto layer = MakeLayer(true);
    Seat seat;
    seat.input.deliver = [&](QEvent* event) { layer->HandleInput(event); };
    const QPoint a = CentreOf(*layer, QStringLiteral("a.txt"));
    // inMenu is 60 px right of and 40 px below the point of the right-click, inside where the menu
    // is drawn.
    const QPoint background(200, 20), inMenu(260, 60);
    const auto menuShown = [&] {
        // The check paints first, then needs both a nearly opaque pixel at inMenu and a Bounds
        // that covers that pixel.
        layer->Paint();
        return qAlpha(layer->Picture().pixel(inMenu)) > 200 && layer->Bounds().contains(inMenu);
    };

    seat.Click(background, BTN_RIGHT);
    EXPECT_TRUE(menuShown()) << "a right-click on the background draws the menu there";
    seat.Key(XKB_KEY_Escape);
    EXPECT_FALSE(menuShown()) << "Esc closes it";

    seat.Click(background, BTN_RIGHT);
    // A click outside the open menu only closes it and selects nothing; the next click on a then
    // selects normally.
    seat.Click(QPoint(390, 290));
    EXPECT_FALSE(menuShown()) << "a click elsewhere closes it";
    EXPECT_TRUE(layer->SelectedNames().isEmpty());
    seat.Click(a);
    EXPECT_EQ(layer->SelectedNames(), QStringList{QStringLiteral("a.txt")}) << "and the next click is the icons'";

    // The first entry of the background menu makes a folder.
    seat.Click(background, BTN_RIGHT);
    // Moving onto the entry first, then clicking it, reaches the first menu entry, which sits 40
    // px right of and 16 px below the right-click.
    seat.Move(background + QPoint(40, 16));
    seat.Click(background + QPoint(40, 16));
    // The folder is created outside this call, so its appearance on disk is polled for.
    EXPECT_TRUE(ProcessUntil([&] { return QFileInfo(desktop_ + QStringLiteral("/New Folder")).isDir(); }));
    EXPECT_FALSE(menuShown());

    // Keys work the icon menu: down to its first entry, Open.
    seat.Click(a, BTN_RIGHT);
    // Down from no highlighted entry goes to the first entry, and Return activates it.
    seat.Key(XKB_KEY_Down);
    seat.Key(XKB_KEY_Return);
    const QString url = QUrl::fromLocalFile(desktop_ + QStringLiteral("/a.txt")).toString();
    EXPECT_TRUE(ProcessUntil([&] { return opener_->opened == QStringList{url}; }));

    opener_->opened.clear();
    // Click advances the time by 1000 ms, but the press after it does not, so the two presses form
    // a double-click.
    seat.Click(a);
    seat.Button(a, BTN_LEFT, true); // soon after: a double-click
    seat.Button(a, BTN_LEFT, false);
    EXPECT_TRUE(ProcessUntil([&] { return opener_->opened == QStringList{url}; })) << "double-click opens";

    // A double-click whose first click closes a menu is not the icon's.
    seat.Click(background, BTN_RIGHT);
    opener_->opened.clear();
    // This click closes the menu; the press right after it would be a double-click with it, but it
    // must not open a.
    seat.Click(a);
    seat.Button(a, BTN_LEFT, true);
    seat.Button(a, BTN_LEFT, false);
    // Waits long enough for any queued open call to have arrived before checking that none came.
    ProcessFor(100);
    EXPECT_FALSE(menuShown());
    EXPECT_TRUE(opener_->opened.isEmpty())
        << "the double-click that closed the menu opened " << opener_->opened.join(' ').toStdString();
}

// On a scale-2 output the canvas and pointer come in buffer pixels: icons keep their size in the
// output's logical pixels, drawn with twice the pixels.
TEST_F(DesktopIconLayerTest, AtAnOutputScaleIconsKeepTheirLogicalSize) {
    // The canvas and monitor are 800 by 600 buffer pixels; at scale 2 that is the same 400 by 300
    // logical area as in the other tests.
    Write(desktop_ + QStringLiteral("/a.txt"), "x");
    auto layer = MakeLayer(true);
    layer->SetPixelScale(2.0);
    layer->SetCanvasSize(QSize(800, 600));
    layer->SetMonitors({{"A", {0, 0, 800, 600}, true}});
    const QRect rect = layer->Icons().front().rect;
    EXPECT_EQ(rect, QRect(0, 0, 92, 98)) << "the same cell as at scale 1";
    layer->Paint();
    // Bounds must cover the doubled cell, shrunk by 4 px on each side.
    EXPECT_TRUE(layer->Bounds().contains(QRect(rect.topLeft() * 2, rect.size() * 2).adjusted(4, 4, -4, -4)));
    // iconMiddle is a logical point inside the cell. Doubled, it must be painted, while a point 40
    // px right of the cell at the same height must stay transparent.
    const QPoint iconMiddle(rect.center().x(), rect.top() + 6 + 24);
    EXPECT_GT(qAlpha(layer->Picture().pixel(iconMiddle * 2)), 0) << "drawn at twice the pixels";
    EXPECT_EQ(qAlpha(layer->Picture().pixel(QPoint(rect.right() + 40, iconMiddle.y()) * 2)), 0);

    Seat seat;
    seat.input.deliver = [&](QEvent* event) { layer->HandleInput(event); };
    // The click arrives in buffer pixels at twice the logical point and still hits a, so input
    // coordinates are divided by the scale.
    seat.Click(iconMiddle * 2);
    EXPECT_EQ(layer->SelectedNames(), QStringList{QStringLiteral("a.txt")}) << "a click in buffer pixels finds it";
}

// The dot file and the name ending in ~ are left out, while the folder Zeta is kept.
TEST_F(DesktopIconLayerTest, ScansWithoutHiddenAndBackupFiles) {
    for (const char* name : {"b10.txt", "b2.txt", ".hidden", "old.txt~"})
        Write(desktop_ + QLatin1Char('/') + QLatin1String(name), "x");
    QDir(desktop_).mkdir(QStringLiteral("Zeta"));
    auto layer = MakeLayer();
    QStringList names = Names(*layer);
    // The names are sorted because the layer's own order is layout order. QStringList::sort is
    // case-sensitive by default, so the uppercase Zeta sorts before b10.txt.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Zeta"), QStringLiteral("b10.txt"), QStringLiteral("b2.txt")}));
    for (const DesktopIcon& icon : layer->Icons()) {
        SCOPED_TRACE(icon.fileName.toStdString());
        EXPECT_FALSE(icon.rect.isEmpty()) << "every icon has an on-screen cell";
        EXPECT_FALSE(icon.icon.isNull()) << "a built-in icon at least";
    }
}

// Both files have the same content; only the owner's execute permission differs.
TEST_F(DesktopIconLayerTest, LaunchersShowTheirNameOnlyWhenTrusted) {
    const QByteArray launcher = "[Desktop Entry]\nType=Application\nName=Shown Name\nExec=true\n";
    Write(desktop_ + QStringLiteral("/trusted.desktop"), launcher);
    Write(desktop_ + QStringLiteral("/untrusted.desktop"), launcher);
    QFile::setPermissions(desktop_ + QStringLiteral("/trusted.desktop"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(desktop_ + QStringLiteral("/untrusted.desktop"), QFile::ReadOwner | QFile::WriteOwner);
    auto layer = MakeLayer();
    ASSERT_EQ(layer->Icons().size(), 2u);
    for (const DesktopIcon& icon : layer->Icons()) {
        SCOPED_TRACE(icon.fileName.toStdString());
        EXPECT_TRUE(icon.isLauncher);
        const bool trusted = icon.fileName == QStringLiteral("trusted.desktop");
        EXPECT_EQ(icon.trusted, trusted);
        // A trusted launcher shows its Name entry, while an untrusted one shows its file name.
        EXPECT_EQ(icon.label, trusted ? QStringLiteral("Shown Name") : icon.fileName);
    }
}

TEST_F(DesktopIconLayerTest, FollowsTheFolderAndItsRecreation) {
    auto layer = MakeLayer();
    EXPECT_TRUE(layer->Icons().empty());
    Write(desktop_ + QStringLiteral("/new.txt"), "x");
    // New files are picked up by watching the folder, not by a rescan triggered from the test.
    EXPECT_TRUE(ProcessUntil([&] { return layer->Icons().size() == 1; })) << "a new file shows";

    // Removing the folder must empty the icon list.
    ASSERT_TRUE(QDir(desktop_).removeRecursively());
    EXPECT_TRUE(ProcessUntil([&] { return layer->Icons().empty(); })) << "the folder gone";
    ASSERT_TRUE(QDir().mkpath(desktop_));
    Write(desktop_ + QStringLiteral("/again.txt"), "x");
    // Once the folder is made again it must be watched anew, which the second write checks as
    // well.
    EXPECT_TRUE(ProcessUntil([&] { return Names(*layer) == QStringList{QStringLiteral("again.txt")}; }))
        << "the folder made anew is watched again";
    Write(desktop_ + QStringLiteral("/more.txt"), "x");
    EXPECT_TRUE(ProcessUntil([&] { return layer->Icons().size() == 2; }));
}

TEST_F(DesktopIconLayerTest, ACorruptPositionsFileIsWrittenAnew) {
    const QString state = StateFile();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(state).absolutePath()));
    // Three kinds of bad file are tried: broken JSON, an array at the top level, and an object
    // whose icons value is not an object.
    for (const QByteArray& bad : {QByteArray("{not json"), QByteArray("[1, 2]"), QByteArray("{\"icons\": 3}")}) {
        SCOPED_TRACE(bad.toStdString());
        Write(state, bad);
        // A new layer is made for each bad file and destroyed at the end of the loop pass.
        auto layer = MakeLayer();
        // The file counts as valid only when it is an object whose icons value is itself an
        // object.
        const auto valid = [&] {
            QFile file(state);
            if (!file.open(QIODevice::ReadOnly)) return false;
            const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
            return document.isObject() && document.object().value(QStringLiteral("icons")).isObject();
        };
        EXPECT_TRUE(ProcessUntil(valid));
    }
}

TEST_F(DesktopIconLayerTest, NoFolderWhenTheDesktopIsHome) {
    // Both variables are saved so they can be restored at the end.
    const QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home_.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_.path() + QStringLiteral("/config")));
    QDir().mkpath(home_.path() + QStringLiteral("/config"));
    EXPECT_EQ(DesktopIconLayer::UserDesktopFolder(), QDir::cleanPath(desktop_)) << "the default";
    Write(home_.path() + QStringLiteral("/config/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"$HOME/\"\n");
    // A user-dirs entry that names the home folder itself gives an empty result.
    EXPECT_EQ(DesktopIconLayer::UserDesktopFolder(), QString()) << "the home folder itself";
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", config);
    // qputenv with an empty value leaves the variable set but empty, so a variable that had no
    // value at the start is removed instead.
    if (config.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
}

} // namespace
} // namespace corvanne::app
