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

#include <functional>
#include <memory>

#include "QtTestSupport.h"
#include "app/DesktopIconLayer.h"
#include "app/IconOverlay.h"
#include "app/UrlOpener.h"
#include "gfx/RecordingDevice.h"

namespace corvanne::app {
namespace {

using gfx::RecordedCall;

// Runs the event loop until `done` or two seconds pass (watcher and save timers are short).
bool ProcessUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(IconOverlay, UploadsOnlyTouchedTilesAndDrawsOnlyFilledOnes) {
    testing::EnsureApplication();
    gfx::RecordingDevice device(512, 384);
    QImage picture(512, 384, QImage::Format_RGBA8888_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter(&picture).fillRect(10, 10, 20, 20, Qt::white);
    IconOverlay overlay;
    overlay.Upload(device, picture, picture.rect());
    EXPECT_EQ(overlay.Uploads(), 1) << "of 12 tiles one holds anything";

    QPainter(&picture).fillRect(300, 200, 8, 8, Qt::white);
    overlay.Upload(device, picture, QRect(300, 200, 8, 8));
    EXPECT_EQ(overlay.Uploads(), 2) << "a small change uploads its one tile";

    device.clearCalls();
    overlay.Draw(device, picture.rect(), 1.0f, 1.0f);
    EXPECT_EQ(device.callsOf(RecordedCall::Kind::DrawPrimitiveUp).size(), 2u) << "empty tiles are not drawn";
    device.clearCalls();
    overlay.Draw(device, QRect(0, 0, 64, 64), 1.0f, 1.0f);
    EXPECT_EQ(device.callsOf(RecordedCall::Kind::DrawPrimitiveUp).size(), 1u) << "only tiles inside the bounds";
}

class DesktopIconLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        desktop_ = home_.path() + QStringLiteral("/Desktop");
        ASSERT_TRUE(QDir().mkpath(desktop_));
        qputenv("XDG_STATE_HOME", QFile::encodeName(home_.path() + QStringLiteral("/state")));
        window_.resize(400, 300);
    }
    void TearDown() override { qunsetenv("XDG_STATE_HOME"); }

    std::unique_ptr<DesktopIconLayer> MakeLayer() {
        auto opener = std::make_unique<RecordingUrlOpener>();
        opener_ = opener.get();
        auto layer = std::make_unique<DesktopIconLayer>(&window_, desktop_, std::move(opener));
        layer->SetMonitors({{"A", {0, 0, 400, 300}, true}});
        return layer;
    }
    QStringList Names(const DesktopIconLayer& layer) {
        QStringList names;
        for (const DesktopIcon& icon : layer.Icons()) names << icon.fileName;
        return names;
    }
    QString StateFile() const { return home_.path() + QStringLiteral("/state/corvanne/desktop-icons.json"); }

    void Mouse(QEvent::Type type, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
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

TEST_F(DesktopIconLayerTest, MouseAndKeys) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) Write(desktop_ + QLatin1Char('/') + QLatin1String(name), "x");
    auto layer = MakeLayer();
    const QPoint a = CentreOf(*layer, QStringLiteral("a.txt")), b = CentreOf(*layer, QStringLiteral("b.txt"));
    using Names = QStringList;

    Click(a);
    EXPECT_EQ(layer->SelectedNames(), Names{QStringLiteral("a.txt")}) << "click selects";
    Click(b, Qt::ControlModifier);
    EXPECT_EQ(layer->SelectedNames(), (Names{QStringLiteral("a.txt"), QStringLiteral("b.txt")})) << "Ctrl-click adds";
    Click(b, Qt::ControlModifier);
    EXPECT_EQ(layer->SelectedNames(), Names{QStringLiteral("a.txt")}) << "and takes away";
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
    Mouse(QEvent::MouseMove, QPoint(200, 50));
    Mouse(QEvent::MouseMove, QPoint(a.x(), b.y()));
    Mouse(QEvent::MouseButtonRelease, QPoint(a.x(), b.y()));
    EXPECT_EQ(layer->SelectedNames(), (Names{QStringLiteral("a.txt"), QStringLiteral("b.txt")})) << "rubber band";

    Click(a);
    QCoreApplication::processEvents();
    EXPECT_TRUE(opener_->opened.isEmpty()) << "a click opens nothing";
    Mouse(QEvent::MouseButtonPress, a);
    Mouse(QEvent::MouseButtonRelease, a);
    Mouse(QEvent::MouseButtonDblClick, a);
    Mouse(QEvent::MouseButtonRelease, a);
    EXPECT_TRUE(ProcessUntil([&] { return !opener_->opened.isEmpty(); }));
    EXPECT_EQ(opener_->opened, QStringList{QUrl::fromLocalFile(desktop_ + QStringLiteral("/a.txt")).toString()})
        << "a double-click opens once";

    layer->SetShown(false);
    opener_->opened.clear();
    Mouse(QEvent::MouseButtonDblClick, a);
    QCoreApplication::processEvents();
    EXPECT_TRUE(opener_->opened.isEmpty()) << "hidden icons take no input";
}

TEST_F(DesktopIconLayerTest, ScansWithoutHiddenAndBackupFiles) {
    for (const char* name : {"b10.txt", "b2.txt", ".hidden", "old.txt~"})
        Write(desktop_ + QLatin1Char('/') + QLatin1String(name), "x");
    QDir(desktop_).mkdir(QStringLiteral("Zeta"));
    auto layer = MakeLayer();
    QStringList names = Names(*layer);
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Zeta"), QStringLiteral("b10.txt"), QStringLiteral("b2.txt")}));
    for (const DesktopIcon& icon : layer->Icons()) {
        SCOPED_TRACE(icon.fileName.toStdString());
        EXPECT_FALSE(icon.rect.isEmpty()) << "every icon has an on-screen cell";
        EXPECT_FALSE(icon.icon.isNull()) << "a built-in icon at least";
    }
}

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
        EXPECT_EQ(icon.label, trusted ? QStringLiteral("Shown Name") : icon.fileName);
    }
}

TEST_F(DesktopIconLayerTest, FollowsTheFolderAndItsRecreation) {
    auto layer = MakeLayer();
    EXPECT_TRUE(layer->Icons().empty());
    Write(desktop_ + QStringLiteral("/new.txt"), "x");
    EXPECT_TRUE(ProcessUntil([&] { return layer->Icons().size() == 1; })) << "a new file shows";

    ASSERT_TRUE(QDir(desktop_).removeRecursively());
    EXPECT_TRUE(ProcessUntil([&] { return layer->Icons().empty(); })) << "the folder gone";
    ASSERT_TRUE(QDir().mkpath(desktop_));
    Write(desktop_ + QStringLiteral("/again.txt"), "x");
    EXPECT_TRUE(ProcessUntil([&] { return Names(*layer) == QStringList{QStringLiteral("again.txt")}; }))
        << "the folder made anew is watched again";
    Write(desktop_ + QStringLiteral("/more.txt"), "x");
    EXPECT_TRUE(ProcessUntil([&] { return layer->Icons().size() == 2; }));
}

TEST_F(DesktopIconLayerTest, ACorruptPositionsFileIsWrittenAnew) {
    const QString state = StateFile();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(state).absolutePath()));
    for (const QByteArray& bad : {QByteArray("{not json"), QByteArray("[1, 2]"), QByteArray("{\"icons\": 3}")}) {
        SCOPED_TRACE(bad.toStdString());
        Write(state, bad);
        auto layer = MakeLayer();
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
    const QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home_.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_.path() + QStringLiteral("/config")));
    QDir().mkpath(home_.path() + QStringLiteral("/config"));
    EXPECT_EQ(DesktopIconLayer::UserDesktopFolder(), QDir::cleanPath(desktop_)) << "the default";
    Write(home_.path() + QStringLiteral("/config/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"$HOME/\"\n");
    EXPECT_EQ(DesktopIconLayer::UserDesktopFolder(), QString()) << "the home folder itself";
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", config);
    if (config.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
}

} // namespace
} // namespace corvanne::app
