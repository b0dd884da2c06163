// The tray menu's commands and check marks and the settings dialog, driven as the user would,
// on Qt's offscreen platform.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QtTestSupport.h"
#include "app/PauseRules.h"
#include "app/PlayerController.h"
#include "app/SettingsDialog.h"
#include "app/TrayIcon.h"

namespace corvanne::app {
namespace {

// Stands in for the player and records every setting pushed to it as one line of text, so a test
// can compare both the values and the order of the calls with a plain vector.
class RecordingSink : public PlayerSink {
public:
    void ApplyPicturePosition(int position) override { calls.push_back("position " + std::to_string(position)); }
    void ApplyVolume(int volume, bool muted) override {
        calls.push_back("volume " + std::to_string(volume) + (muted ? " muted" : " audible"));
    }
    void ApplyIconSmoothing(bool on) override { calls.push_back(on ? "smoothing on" : "smoothing off"); }
    void ApplyIconsShown(bool shown) override { calls.push_back(shown ? "icons shown" : "icons hidden"); }
    void ApplyFrameInterval(int intervalMs) override { calls.push_back("interval " + std::to_string(intervalMs)); }
    // The enum is written as its integer, so "quality 3" is what Economy produces (see the
    // command-line test) and "quality 2" matches the third dialog entry, Balanced.
    void ApplyQuality(RenderQuality quality) override {
        calls.push_back("quality " + std::to_string(static_cast<int>(quality)));
    }
    // Tests clear this before each action, so the comparison holds only the calls that one action
    // caused.
    std::vector<std::string> calls;
};

// Collects requested URLs in order; open must be a slot because QDesktopServices::setUrlHandler
// calls it by name, which is also why the file includes its own moc output at the end.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

class PlayerUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::EnsureApplication();
        // The store's settings file and autostart path live inside this per-test temporary folder,
        // so every test starts from an empty store, and so from the defaults, and nothing reaches
        // the real user's configuration.
        ASSERT_TRUE(dir_.isValid());
        store_ = std::make_unique<SettingsStore>(dir_.filePath(QStringLiteral("s.ini")),
                                                 dir_.filePath(QStringLiteral("autostart")),
                                                 QStringLiteral("/usr/bin/corvanne"));
        // The controller holds the store by reference and the sink by address; both are fixture
        // members that outlive it (see the field order below).
        controller_ = std::make_unique<PlayerController>(*store_, &sink_);
        // Every page the controller asks to open lands in urls_ instead of a browser.
        QObject::connect(controller_.get(), &PlayerController::openUrlRequested, &urls_, &UrlCatcher::open);
    }
    // Reads the INI file straight from disk, so a check proves the value was written. -999 marks a
    // missing key, which is how the command-line test shows a value was never stored. The name is
    // used unchanged as the key, quotes included.
    int stored(const char* name) {
        return QSettings(dir_.filePath(QStringLiteral("s.ini")), QSettings::IniFormat)
            .value(QString::fromLatin1(name), -999)
            .toInt();
    }
    // Menu() is asked first, so a missing menu gives false instead of a crash; ActionFor must
    // still find the command, so this suits only commands that have a menu item.
    bool checked(TrayIcon& tray, int command) { return tray.Menu() && tray.ActionFor(command)->isChecked(); }

    // Members are destroyed in reverse order, so controller_ goes first, then store_, and the
    // folder holding their files goes last.
    QTemporaryDir dir_;
    RecordingSink sink_;
    UrlCatcher urls_;
    std::unique_ptr<SettingsStore> store_;
    std::unique_ptr<PlayerController> controller_;
};

// An empty store yields these defaults, and the list also pins the order in which ApplyAll pushes
// them; quality comes last, which the command-line test relies on.
TEST_F(PlayerUiTest, StartUpAppliesEveryStoredSetting) {
    controller_->ApplyAll();
    EXPECT_EQ(sink_.calls, (std::vector<std::string>{"position 2", "smoothing off", "icons shown", "volume 100 muted",
                                                     "interval 30", "quality 0"}));
}

// Separators are written as "-", so the whole menu layout, including where the separator sits,
// compares as one list.
TEST_F(PlayerUiTest, MenuTextsAndInitialCheckMarks) {
    TrayIcon tray(*controller_);
    QMenu* menu = tray.Menu();
    QStringList texts;
    for (QAction* action : menu->actions()) texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(texts,
              (QStringList{QStringLiteral("Settings..."), QStringLiteral("Icons"), QStringLiteral("Picture position"),
                           QStringLiteral("Exit"), QStringLiteral("-"), QStringLiteral("Get more wallpapers")}));
    EXPECT_TRUE(checked(tray, kCommandFill)) << "fill is the default";
    EXPECT_FALSE(checked(tray, kCommandFit));
    EXPECT_FALSE(checked(tray, kCommandStretch));
    EXPECT_TRUE(checked(tray, kCommandToggleIcons));
    EXPECT_FALSE(checked(tray, kCommandIconSmoothing));
    // Because ActionFor returns nullptr here, the tests below reach mute through
    // ExecuteMenuCommand.
    EXPECT_EQ(tray.ActionFor(kCommandToggleMute), nullptr) << "the menu has no mute item";
}

// The cases share one controller and run in order, each starting from the state the last one left.
// Position goes Fit, Stretch, Fill; smoothing goes on, then off; mute goes from its default of
// muted to audible; and icons are hidden, then shown again.
TEST_F(PlayerUiTest, MenuCommandsStoreApplyAndMark) {
    TrayIcon tray(*controller_);
    // name is the INI key read back, storedValue what it must hold afterwards, and applied the
    // single sink call the command must cause.
    struct Case {
        int command;
        const char* name;
        int storedValue;
        std::string applied;
    };
    const std::vector<Case> cases{
        {kCommandFit, "\"PicPos\"", 1, "position 1"},
        {kCommandStretch, "\"PicPos\"", 0, "position 0"},
        {kCommandFill, "\"PicPos\"", 2, "position 2"},
        {kCommandIconSmoothing, "\"Icon smoothing\"", 1, "smoothing on"},
        {kCommandIconSmoothing, "\"Icon smoothing\"", 0, "smoothing off"},
        {kCommandToggleMute, "\"Mute\"", 0, "volume 100 audible"},
        // Stored, and applied to our own layer only.
        {kCommandToggleIcons, "Show desktop icons", 0, "icons hidden"},
        {kCommandToggleIcons, "Show desktop icons", 1, "icons shown"},
    };
    for (const Case& c : cases) {
        // Commands repeat across cases and carry no label of their own, so a failure shows the
        // command number.
        SCOPED_TRACE(c.command);
        sink_.calls.clear();
        // Commands with a menu item go through the item, as a click would; the rest go straight to
        // the controller.
        if (QAction* action = tray.ActionFor(c.command)) {
            action->trigger();
        } else {
            controller_->ExecuteMenuCommand(c.command);
        }
        EXPECT_EQ(stored(c.name), c.storedValue);
        // Exactly one call: a command pushes only its own setting to the player.
        EXPECT_EQ(sink_.calls, std::vector<std::string>{c.applied});
    }
    // The last position case chose Fill and the last smoothing case turned it off, so the marks
    // must show that end state.
    EXPECT_TRUE(checked(tray, kCommandFill));
    EXPECT_FALSE(checked(tray, kCommandIconSmoothing));

    // Icon smoothing changes nothing else.
    const bool muted = controller_->Muted();
    tray.ActionFor(kCommandIconSmoothing)->trigger();
    EXPECT_EQ(controller_->Muted(), muted);
    // Smoothing was off after the cases, so this one trigger turns it on and the mark follows.
    EXPECT_TRUE(checked(tray, kCommandIconSmoothing));

    // Icons were shown after the last case; one trigger hides them and clears the mark.
    tray.ActionFor(kCommandToggleIcons)->trigger();
    EXPECT_FALSE(checked(tray, kCommandToggleIcons));

    // Connected only now, so the earlier triggers cannot add to the counts.
    int quits = 0, settings = 0;
    QObject::connect(controller_.get(), &PlayerController::quitRequested, [&] { ++quits; });
    QObject::connect(controller_.get(), &PlayerController::settingsRequested, [&] { ++settings; });
    tray.ActionFor(kCommandExit)->trigger();
    tray.ActionFor(kCommandSettings)->trigger();
    tray.ActionFor(kCommandMoreWallpapers)->trigger();
    // The counts and the URL list checked below show it emitted no signal either.
    controller_->ExecuteMenuCommand(12345); // unknown: ignored
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(settings, 1);
    // ASSERT, so the indexing below never runs on an empty list.
    ASSERT_EQ(urls_.opened.size(), 1);
    // Only path and query are compared here; the whole address is compared against GalleryUrl in
    // the last test.
    EXPECT_EQ(urls_.opened[0].path(), QStringLiteral("/gallery.php"));
    EXPECT_EQ(urls_.opened[0].query(), QStringLiteral("page=wallpaper&utm_source=wallpaper&utm_medium=gallery&"
                                                      "utm_campaign=customer_content&utm_nooverride=1"));
}

// Values go into the store before the dialog exists, so this checks what the dialog reads when it
// is built. Priority shows the sleep time as an index into High, Normal, Low, so 2 is Low;
// position 1 indexes Stretch, Fit, Fill and gives Fit.
TEST_F(PlayerUiTest, DialogShowsTheStoredState) {
    ASSERT_TRUE(store_->Set(Setting::SleepTime, 2));
    ASSERT_TRUE(store_->Set(Setting::PicPos, 1));
    ASSERT_TRUE(store_->Set(Setting::SoundVolume, 35));
    // Show dialog 0 appears below as a checked "Don't show" box, the inverse of the stored value.
    ASSERT_TRUE(store_->Set(Setting::ShowDialog, 0));
    SettingsDialog dialog(*controller_);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Settings"));
    EXPECT_EQ(dialog.priority()->currentText(), QStringLiteral("Low"));
    EXPECT_EQ(dialog.picturePosition()->currentText(), QStringLiteral("Fit"));
    EXPECT_EQ(dialog.volume()->value(), 35);
    EXPECT_EQ(dialog.volume()->minimum(), 0);
    EXPECT_EQ(dialog.volume()->maximum(), 100);
    EXPECT_EQ(dialog.volume()->tickInterval(), 10);
    // Mute was never set here, so the check reflects the default of muted also seen in the
    // start-up test.
    EXPECT_TRUE(dialog.muteSound()->isChecked());
    EXPECT_TRUE(dialog.dontShowAtStartup()->isChecked());
    EXPECT_FALSE(dialog.startWithSession()->isChecked());
    EXPECT_TRUE(dialog.showDesktopIcons()->isChecked());

    // Buttons and check boxes are read through their common "text" property, so one loop covers
    // both; the ellipsis and the apostrophe are typographic Unicode characters, not ASCII.
    const std::vector<std::pair<QWidget*, QString>> texts{
        {dialog.moreWallpapers(), QStringLiteral("Get more wallpapers\u2026")},
        {dialog.openFaq(), QStringLiteral("Open FAQ")},
        {dialog.hideWindow(), QStringLiteral("Hide this window")},
        {dialog.dontShowAtStartup(), QStringLiteral("Don\u2019t show this at startup")},
        {dialog.startWithSession(), QStringLiteral("Start with the desktop session")},
        {dialog.showDesktopIcons(), QStringLiteral("Show desktop icons")},
        {dialog.muteSound(), QStringLiteral("Mute sound")},
    };
    for (const auto& [widget, text] : texts) EXPECT_EQ(widget->property("text").toString(), text);
    QStringList priorities, positions;
    // Only the first three items are read; both boxes must list them in this order because stored
    // values are taken as indexes.
    for (int i = 0; i < 3; ++i) {
        priorities << dialog.priority()->itemText(i);
        positions << dialog.picturePosition()->itemText(i);
    }
    EXPECT_EQ(priorities, (QStringList{QStringLiteral("High"), QStringLiteral("Normal"), QStringLiteral("Low")}));
    EXPECT_EQ(positions, (QStringList{QStringLiteral("Stretch"), QStringLiteral("Fit"), QStringLiteral("Fill")}));
}

// Each change is checked in the INI file and in the sink right after it happens, with no button to
// confirm it.
TEST_F(PlayerUiTest, DialogChangesAreStoredAndAppliedAtOnce) {
    SettingsDialog dialog(*controller_);
    dialog.show();

    sink_.calls.clear();
    // QComboBox emits activated only for user picks, never for setCurrentIndex, so the test emits
    // it itself. High stores sleep time 0 and turns the 30 ms interval from start-up into 10 ms.
    emit dialog.priority()->activated(0); // as when the user picks "High"
    EXPECT_EQ(stored("\"Sleep time\""), 0);
    EXPECT_EQ(controller_->FrameInterval(), 10);
    EXPECT_EQ(sink_.calls, std::vector<std::string>{"interval 10"});

    // The index is set for the displayed text and the signal is emitted for the handler; neither
    // does the other's job.
    dialog.picturePosition()->setCurrentIndex(1);
    emit dialog.picturePosition()->activated(1);
    EXPECT_EQ(stored("\"PicPos\""), 1);
    // Built after the change, so its check marks come from the controller's current state, not
    // from the dialog.
    TrayIcon tray(*controller_);
    EXPECT_TRUE(checked(tray, kCommandFit)) << "choosing Fit in the dialog marks Fit in the menu";

    // Moving the volume while muted stores it and keeps the sound muted.
    sink_.calls.clear();
    // Unlike the combo box, QSlider::setValue does emit valueChanged, so no signal is emitted by
    // hand here.
    dialog.volume()->setValue(60);
    EXPECT_EQ(stored("\"Sound Volume\""), 60);
    // Mute is still at its default, so the new volume is applied as 60 muted.
    EXPECT_EQ(sink_.calls, std::vector<std::string>{"volume 60 muted"});
    EXPECT_TRUE(dialog.muteSound()->isChecked());

    sink_.calls.clear();
    // Unmuting stores 0 and reapplies the volume kept from the slider, 60.
    dialog.muteSound()->click();
    EXPECT_EQ(stored("\"Mute\""), 0);
    EXPECT_EQ(sink_.calls, std::vector<std::string>{"volume 60 audible"});

    // Two clicks store the inverse each time, 0 then 1, so the box writes on every change in both
    // directions.
    dialog.dontShowAtStartup()->click();
    EXPECT_EQ(stored("Show dialog"), 0);
    dialog.dontShowAtStartup()->click();
    EXPECT_EQ(stored("Show dialog"), 1);

    // Autostart is not an INI key; it is read back through the store.
    dialog.startWithSession()->click();
    EXPECT_TRUE(store_->AutorunEnabled());
    dialog.startWithSession()->click();
    EXPECT_FALSE(store_->AutorunEnabled());

    // Icons are shown by default, so one click hides them in the controller and stores 0.
    dialog.showDesktopIcons()->click();
    EXPECT_FALSE(controller_->IconsShown());
    EXPECT_EQ(stored("Show desktop icons"), 0);

    // The URLs arrive in click order, so the FAQ is first and the gallery second.
    dialog.openFaq()->click();
    dialog.moreWallpapers()->click();
    ASSERT_EQ(urls_.opened.size(), 2);
    EXPECT_EQ(urls_.opened[0].path(), QStringLiteral("/faq.php"));
    EXPECT_EQ(urls_.opened[0].query(), QStringLiteral("product=quorlin&utm_source=wallpaper&utm_medium=help&"
                                                      "utm_campaign=customer_content&utm_nooverride=1"));
    EXPECT_EQ(urls_.opened[1].path(), QStringLiteral("/gallery.php"));
}

// The dialog is built before the tray commands run, so it must follow controller changes while
// open. Stretch is index 0 in the position box, and mute, toggled from its default, unchecks the
// box.
TEST_F(PlayerUiTest, TrayCommandsUpdateTheDialog) {
    SettingsDialog dialog(*controller_);
    TrayIcon tray(*controller_);
    tray.ActionFor(kCommandStretch)->trigger();
    EXPECT_EQ(dialog.picturePosition()->currentIndex(), 0);
    tray.ActionFor(kCommandToggleIcons)->trigger();
    EXPECT_FALSE(dialog.showDesktopIcons()->isChecked());
    controller_->ExecuteMenuCommand(kCommandToggleMute);
    EXPECT_FALSE(dialog.muteSound()->isChecked());
}

// Priority is set before hiding, so the check after showing again proves the same widget kept its
// state.
TEST_F(PlayerUiTest, HidingKeepsTheSameDialogAndItsState) {
    SettingsDialog dialog(*controller_);
    dialog.show();
    emit dialog.priority()->activated(2);
    dialog.hideWindow()->click();
    EXPECT_FALSE(dialog.isVisible());
    dialog.show();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.priority()->currentIndex(), 2);
    dialog.reject(); // Escape hides too
    EXPECT_FALSE(dialog.isVisible());
}

// The quality list order matches the enum values seen in the sink: Balanced is 2 here and Economy
// is 3 in the next test. For the battery choice, index 1 lowers the quality and index 2 pauses, as
// the pause-rules test shows.
TEST_F(PlayerUiTest, QualityAndPauseRulesInTheDialog) {
    SettingsDialog dialog(*controller_);
    QStringList qualities, batteryActions;
    for (int i = 0; i < dialog.quality()->count(); ++i) qualities << dialog.quality()->itemText(i);
    for (int i = 0; i < dialog.onBattery()->count(); ++i) batteryActions << dialog.onBattery()->itemText(i);
    EXPECT_EQ(qualities, (QStringList{QStringLiteral("Automatic"), QStringLiteral("Full"), QStringLiteral("Balanced"),
                                      QStringLiteral("Economy")}));
    EXPECT_EQ(batteryActions.size(), 3);
    EXPECT_EQ(dialog.quality()->currentIndex(), 0) << "Automatic by default";
    EXPECT_EQ(dialog.onBattery()->currentIndex(), 1) << "Economy quality on battery by default";
    EXPECT_TRUE(dialog.pauseWhenCovered()->isChecked());
    EXPECT_TRUE(dialog.pauseWhenLocked()->isChecked());

    sink_.calls.clear();
    dialog.quality()->setCurrentIndex(2);
    emit dialog.quality()->activated(2);
    EXPECT_EQ(stored("Quality"), 2);
    EXPECT_EQ(sink_.calls, std::vector<std::string>{"quality 2"});
    // Only the stored value is checked here; what the battery choice does is covered in the
    // pause-rules test.
    emit dialog.onBattery()->activated(2);
    EXPECT_EQ(stored("On battery"), 2);
    dialog.pauseWhenCovered()->click();
    EXPECT_EQ(stored("Pause when covered"), 0);
    dialog.pauseWhenLocked()->click();
    EXPECT_EQ(stored("Pause when locked"), 0);
}

// The override reaches the player and the dialog but leaves the file alone, so stored returns its
// missing-key marker.
TEST_F(PlayerUiTest, CommandLineQualityIsUsedButNotStored) {
    controller_->OverrideQuality(RenderQuality::Economy);
    sink_.calls.clear();
    controller_->ApplyAll();
    // back() works because quality is the last call ApplyAll makes.
    EXPECT_EQ(sink_.calls.back(), "quality 3");
    EXPECT_EQ(stored("Quality"), -999);
    SettingsDialog dialog(*controller_);
    EXPECT_EQ(dialog.quality()->currentText(), QStringLiteral("Economy")) << "shows what plays";
}

// The steps share one PauseRules and build on each other; each step checks whether playback runs
// and which sink calls it made, while runningChanged is recorded across all the steps.
TEST_F(PlayerUiTest, PauseRulesFollowTheirSwitches) {
    PauseRules rules(*controller_);
    std::vector<bool> running;
    QObject::connect(&rules, &PauseRules::runningChanged, [&](bool on) { running.push_back(on); });
    // running is the expected state after act; applied is the exact list of sink calls act must
    // cause, empty when there are none.
    struct Step {
        const char* name;
        std::function<void()> act;
        bool running;
        std::vector<std::string> applied; // sink calls
    };
    // Quality trace: on battery with the default action the sink gets Economy, 3; choosing Full
    // (1) on battery is kept but not applied; back on mains, Full is applied. With action 2 the
    // battery pauses instead, and a lock or a user suspend each keep playback paused until all of
    // them end.
    const std::vector<Step> steps{
        {"covered", [&] { rules.SetCovered(true); }, false, {}},
        {"the covered switch off resumes", [&] { controller_->SetPauseWhenCovered(false); }, true, {}},
        {"the covered switch on pauses again", [&] { controller_->SetPauseWhenCovered(true); }, false, {}},
        {"uncovered", [&] { rules.SetCovered(false); }, true, {}},
        {"on battery lowers the quality", [&] { rules.SetOnBattery(true); }, true, {"quality 3"}},
        {"a quality chosen on battery waits for mains", [&] { controller_->SetQuality(1); }, true, {"quality 3"}},
        {"on mains restores it", [&] { rules.SetOnBattery(false); }, true, {"quality 1"}},
        {"battery set to pause", [&] { controller_->SetOnBatteryAction(2); }, true, {}},
        {"on battery pauses", [&] { rules.SetOnBattery(true); }, false, {}},
        {"locked too", [&] { rules.SetLocked(true); }, false, {}},
        {"on mains, still locked", [&] { rules.SetOnBattery(false); }, false, {}},
        {"the user suspends", [&] { rules.SetUserSuspended(true); }, false, {}},
        {"unlocked, still suspended", [&] { rules.SetLocked(false); }, false, {}},
        {"resumed", [&] { rules.SetUserSuspended(false); }, true, {}},
        {"the locked switch off", [&] { controller_->SetPauseWhenLocked(false); }, true, {}},
        {"locked with the switch off", [&] { rules.SetLocked(true); }, true, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        sink_.calls.clear();
        step.act();
        EXPECT_EQ(rules.Running(), step.running);
        EXPECT_EQ(sink_.calls, step.applied);
    }
    // Only six of the sixteen steps flip Running (covered, switch off, switch on, uncovered,
    // battery pause, resumed), and the signal fires once for each, so steps that leave the state
    // alone emit nothing.
    EXPECT_EQ(running, (std::vector<bool>{false, true, false, true, false, true}));
}

// The real QDesktopServices path runs here, but the https handler sends the call to a local
// catcher instead of a browser.
TEST_F(PlayerUiTest, WebPagesOpenThroughTheDesktopUrlHandler) {
    UrlCatcher handler;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &handler, "open");
    QObject::connect(controller_.get(), &PlayerController::openUrlRequested,
                     [](const QUrl& url) { QDesktopServices::openUrl(url); });
    controller_->ExecuteMenuCommand(kCommandMoreWallpapers);
    // Unset before any assertion can return early, so the global registration never outlives the
    // local handler.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    ASSERT_EQ(handler.opened.size(), 1);
    EXPECT_EQ(handler.opened[0], GalleryUrl());
}

} // namespace
} // namespace corvanne::app

#include "TrayAndDialogTest.moc"
