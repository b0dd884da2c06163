/*
 * Tests the scene library, the scene chooser, the tray's Scene submenu and the thumbnail cache,
 * all against one temporary folder, with FakeCheck standing in for loading a scene. SceneLibrary
 * lists a built-in entry first, then .scene files from a user folder and two system folders.
 * SceneChooser plays through an injected switcher and stores the choice in a SettingsStore, and
 * TrayIcon's submenu mirrors both. SceneThumbnails runs an external renderer program and keeps its
 * pictures in a cache folder. SceneChooserTest and SceneThumbnailsTest derive from
 * SceneLibraryTest, so every test first gets the QApplication and the temporary folder.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "QtTestSupport.h"
#include <QAction>
#include <QElapsedTimer>
#include <QMenu>

#include "app/PlayerController.h"
#include "app/SceneChooser.h"
#include "app/SceneLibrary.h"
#include "app/SceneThumbnails.h"
#include "app/SettingsStore.h"
#include "app/TrayIcon.h"

namespace corvanne::app {
namespace {

// Stands in for the engine's loader: a "scene" is any file starting with "SCENE".
bool FakeCheck(const QByteArray& bytes, QString* error) {
    // Only the prefix counts: "SCENE hidden by the user's" passes, while "JUNK" and empty bytes
    // fail.
    if (bytes.startsWith("SCENE")) return true;
    // The message holds both "Wrong file format" and "at byte 0", the parts the refusal tests
    // search for; it is written only when a pointer is given.
    if (error) *error = QStringLiteral("Cannot open file: Wrong file format. (bad magic at byte 0)");
    return false;
}

class SceneLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application must exist before any chooser, tray or thumbnail object connects signals
        // or runs events.
        testing::EnsureApplication();
        ASSERT_TRUE(dir_.isValid());
    }
    QString path(const QString& relative) const { return dir_.filePath(relative); }
    // Parent folders are made first, so "user/lake.scene" works in a fresh folder. The QFile
    // closes and flushes as the function returns. The absolute path is returned so it compares
    // equal to the paths the library reports.
    QString write(const QString& relative, const QByteArray& bytes) {
        const QString file = path(relative);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return QFileInfo(file).absoluteFilePath();
    }
    // A missing or unreadable file reads as an empty array rather than failing the test.
    static QByteArray read(const QString& file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    // Each call builds a new SceneLibrary over "user" and then "sys1" and "sys2", so files written
    // since the last call are seen.
    SceneLibrary library() const { return SceneLibrary(path("user"), {path("sys1"), path("sys2")}); }
    static QStringList names(const std::vector<SceneEntry>& scenes) {
        QStringList list;
        for (const SceneEntry& s : scenes) list << s.name;
        return list;
    }

    QTemporaryDir dir_;
};

// The expected order is built-in, then the user folder sorted ("Autumn", "snow"), then sys1, then
// sys2. notes.txt is skipped, and the user's snow hides sys1's, so that path has no index. lake is
// at 3: built-in 0, Autumn 1, snow 2. The empty path maps to the built-in at 0.
TEST_F(SceneLibraryTest, BuiltInFirstThenEachFolderSortedEarlierFoldersWinning) {
    write("user/snow.scene", "SCENE1");
    write("user/Autumn.scene", "SCENE2");
    write("user/notes.txt", "not listed");
    write("sys1/lake.scene", "SCENE3");
    write("sys1/snow.scene", "SCENE hidden by the user's");
    write("sys2/aurora.scene", "SCENE4");
    const auto scenes = library().Scenes();
    EXPECT_EQ(names(scenes), (QStringList{"Built-in scene", "Autumn", "snow", "lake", "aurora"}));
    EXPECT_TRUE(scenes[0].builtIn());
    EXPECT_EQ(scenes[2].path, QFileInfo(path("user/snow.scene")).absoluteFilePath());
    EXPECT_EQ(library().IndexOf(QString()), 0);
    EXPECT_EQ(library().IndexOf(path("sys1/lake.scene")), 3);
    EXPECT_EQ(library().IndexOf(path("sys1/snow.scene")), -1);
}

// None of the three folders is ever created, yet the list still holds the built-in entry.
TEST_F(SceneLibraryTest, MissingFoldersLeaveTheBuiltInScene) {
    EXPECT_EQ(names(library().Scenes()), QStringList{"Built-in scene"});
}

// A library made without arguments reads XDG_DATA_HOME and XDG_DATA_DIRS and appends
// "/corvanne/scenes". The relative entry is dropped. Without XDG_DATA_DIRS, the two /usr paths are
// used. Both variables are unset at the end so later tests in the binary see the default
// environment.
TEST_F(SceneLibraryTest, EnvironmentNamesTheFolders) {
    qputenv("XDG_DATA_HOME", path("home-data").toUtf8());
    qputenv("XDG_DATA_DIRS", (path("a") + ":relative/ignored:" + path("b")).toUtf8());
    const SceneLibrary fromEnvironment;
    EXPECT_EQ(fromEnvironment.UserFolder(), path("home-data") + "/corvanne/scenes");
    EXPECT_EQ(fromEnvironment.SystemFolders(),
              (QStringList{path("a") + "/corvanne/scenes", path("b") + "/corvanne/scenes"}));
    qunsetenv("XDG_DATA_DIRS");
    EXPECT_EQ(SceneLibrary().SystemFolders(),
              (QStringList{"/usr/local/share/corvanne/scenes", "/usr/share/corvanne/scenes"}));
    qunsetenv("XDG_DATA_HOME");
}

// Add copies into the user folder under a free name: "lake.scene" is taken, so the copy becomes
// "lake (2)", and the next one "lake (3)". The four scenes are the built-in, lake, lake (2) and
// lake (3).
TEST_F(SceneLibraryTest, AddCopiesWithoutOverwriting) {
    const QString source = write("downloads/lake.scene", "SCENE new");
    write("user/lake.scene", "SCENE old");
    QString error;
    const QString first = library().Add(source, FakeCheck, &error);
    EXPECT_EQ(QFileInfo(first).fileName(), "lake (2).scene") << error.toStdString();
    const QString second = library().Add(source, FakeCheck, &error);
    EXPECT_EQ(QFileInfo(second).fileName(), "lake (3).scene");
    EXPECT_EQ(read(path("user/lake.scene")), "SCENE old");
    EXPECT_EQ(read(first), "SCENE new");
    EXPECT_EQ(read(source), "SCENE new") << "the original stays";
    EXPECT_EQ(library().Scenes().size(), 4u);
}

// Each case must give an empty path and an error that names the reason: bytes that fail the check,
// an empty file, a path that does not exist, or a folder.
TEST_F(SceneLibraryTest, AddRefusesWhatDoesNotLoad) {
    struct Case {
        const char* name;
        QString file;
        const char* reasonPart;
    };
    const std::vector<Case> cases{
        {"wrong format", write("bad.scene", "JUNK"), "at byte 0"},
        {"empty", write("empty.scene", ""), "Wrong file format"},
        {"missing", path("nothing.scene"), "cannot read"},
        {"a folder", path("user"), "cannot read"},
    };
    // The user folder must exist, both for the "a folder" case and so that the empty listing below
    // checks a real folder.
    QDir().mkpath(path("user"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_TRUE(library().Add(c.file, FakeCheck, &error).isEmpty());
        EXPECT_TRUE(error.contains(QLatin1String(c.reasonPart))) << error.toStdString();
    }
    // No file at all in the user folder, so a refused Add leaves no partial copy behind.
    EXPECT_EQ(QDir(path("user")).entryList(QDir::Files), QStringList()) << "nothing half-copied";
    EXPECT_EQ(read(path("bad.scene")), "JUNK") << "the bad file is left alone";
}

class SceneChooserTest : public SceneLibraryTest {
protected:
    void SetUp() override {
        SceneLibraryTest::SetUp();
        // The ini file, the autostart folder and the program path are passed in, so nothing
        // outside the temporary folder is touched.
        settings_ = std::make_unique<SettingsStore>(path("settings.ini"), path("autostart"), "/bin/corvanne");
    }
    // Each call returns a new chooser over a fresh library and the shared settings.
    std::unique_ptr<SceneChooser> chooser() {
        auto c = std::make_unique<SceneChooser>(library(), *settings_, FakeCheck);
        c->SetInteractive(false);
        // Empty bytes stand for the built-in scene and skip the check. Other bytes must pass
        // FakeCheck and are then recorded in played_.
        c->SetSwitcher([this](const QByteArray& bytes, QString* error) {
            if (!bytes.isEmpty() && !FakeCheck(bytes, error)) return false;
            played_ = bytes;
            return true;
        });
        return c;
    }
    std::unique_ptr<SettingsStore> settings_;
    // The starting value lets a test tell a switch to the built-in scene, which records empty
    // bytes, from no switch at all.
    QByteArray played_ = "nothing yet";
};

// Choose(1) plays lake and stores its path. A second SettingsStore and a new chooser both read
// that path back, and StartupScene returns the file's bytes. Choose(0) switches with empty bytes
// and clears the stored file.
TEST_F(SceneChooserTest, ChoosingPlaysAndStoresAndSurvivesARestart) {
    const QString lake = write("user/lake.scene", "SCENE lake");
    auto first = chooser();
    EXPECT_TRUE(first->StartupScene().isEmpty()) << "nothing stored: the built-in scene";
    ASSERT_TRUE(first->Choose(1));
    EXPECT_EQ(played_, "SCENE lake");
    EXPECT_EQ(first->CurrentIndex(), 1);
    EXPECT_EQ(first->CurrentName(), "lake");

    SettingsStore reopened(path("settings.ini"), path("autostart"), "/bin/corvanne");
    EXPECT_EQ(reopened.SceneFile(), lake);
    auto second = chooser();
    EXPECT_EQ(second->StartupScene(), "SCENE lake");
    EXPECT_EQ(second->CurrentPath(), lake);

    ASSERT_TRUE(second->Choose(0));
    EXPECT_EQ(played_, QByteArray()) << "the built-in scene";
    EXPECT_EQ(settings_->SceneFile(), QString());
}

// Sorted, the user folder holds "broken" at 1 and "good" at 2. A failing Choose returns false,
// names the file and the reason, and emits failed once. The played scene, the current name and the
// stored file all stay as they were. Index 99 is out of range and is refused.
TEST_F(SceneChooserTest, AFileThatDoesNotLoadChangesNothing) {
    write("user/good.scene", "SCENE good");
    const QString bad = write("user/broken.scene", "JUNK after all");
    auto c = chooser();
    ASSERT_TRUE(c->Choose(2)); // good
    QStringList failures;
    QObject::connect(c.get(), &SceneChooser::failed, [&](const QString& m) { failures << m; });
    QString error;
    EXPECT_FALSE(c->Choose(1, &error)); // broken
    EXPECT_TRUE(error.contains("broken.scene") && error.contains("at byte 0")) << error.toStdString();
    EXPECT_EQ(failures.size(), 1);
    EXPECT_EQ(played_, "SCENE good") << "the current scene plays on";
    EXPECT_EQ(c->CurrentName(), "good");
    EXPECT_EQ(QFileInfo(settings_->SceneFile()).fileName(), "good.scene");
    EXPECT_EQ(read(bad), "JUNK after all") << "never rewritten";
    EXPECT_FALSE(c->Choose(99));
}

// At startup a stored file that fails the check yields the built-in scene, but the stored path
// stays in the settings.
TEST_F(SceneChooserTest, AStoredChoiceThatNoLongerLoadsFallsBackToTheBuiltIn) {
    const QString lake = write("user/lake.scene", "JUNK");
    settings_->SetSceneFile(lake);
    auto c = chooser();
    EXPECT_TRUE(c->StartupScene().isEmpty());
    EXPECT_TRUE(c->CurrentPath().isEmpty());
    EXPECT_EQ(read(lake), "JUNK");
    EXPECT_EQ(settings_->SceneFile(), lake) << "kept: the file may be fixed later";
}

// PlayFile on a file outside the library plays it, leaves the index at -1 and offers the path
// once. AddAndPlay copies the file into the user folder, where it becomes entry 1.
TEST_F(SceneChooserTest, AFileOutsideTheLibraryPlaysAndIsOfferedThenAdded) {
    const QString outside = write("downloads/fjord.scene", "SCENE fjord");
    auto c = chooser();
    QStringList offered;
    QObject::connect(c.get(), &SceneChooser::addOffered, [&](const QString& p) { offered << p; });
    ASSERT_TRUE(c->PlayFile(outside));
    EXPECT_EQ(played_, "SCENE fjord");
    EXPECT_EQ(offered, QStringList{outside});
    EXPECT_EQ(c->CurrentIndex(), -1);

    ASSERT_TRUE(c->AddAndPlay(outside));
    EXPECT_EQ(c->CurrentIndex(), 1);
    // path("user/x") only serves to produce the user folder's absolute path for the comparison.
    EXPECT_EQ(QFileInfo(c->CurrentPath()).absolutePath(), QFileInfo(path("user/x")).absolutePath());
    EXPECT_EQ(offered.size(), 1) << "a library scene is not offered again";
}

TEST_F(SceneChooserTest, TraySceneSubmenuFollowsTheLibraryAndTheChoice) {
    write("user/lake.scene", "SCENE lake");
    PlayerController controller(*settings_, nullptr);
    auto c = chooser();
    TrayIcon tray(controller, c.get());
    // Reads the "Scene" submenu as text: a separator shows as "-" and a checked item gets a
    // trailing "*".
    auto sceneTexts = [&] {
        QStringList texts;
        for (QAction* action : tray.Menu()->actions())
            if (action->menu() && action->text() == "Scene")
                for (QAction* item : action->menu()->actions())
                    texts << (item->isSeparator() ? "-" : item->text() + (item->isChecked() ? "*" : ""));
        return texts;
    };
    EXPECT_EQ(sceneTexts(), (QStringList{"Built-in scene*", "lake", "-", "Add scene\u2026"}));
    // kCommandFirstScene plus n triggers the library entry at index n, so + 1 is lake.
    tray.ActionFor(kCommandFirstScene + 1)->trigger();
    EXPECT_EQ(played_, "SCENE lake");
    EXPECT_EQ(sceneTexts(), (QStringList{"Built-in scene", "lake*", "-", "Add scene\u2026"}));

    write("user/R&D.scene", "SCENE rd");
    // The file written after the tray was made shows up with no rebuild call, and its "&" is
    // doubled so Qt draws it rather than treating it as a shortcut mark.
    EXPECT_EQ(sceneTexts(), (QStringList{"Built-in scene", "lake*", "R&&D", "-", "Add scene\u2026"}))
        << "a new file shows at the next opening; & is not a shortcut mark";
    tray.ActionFor(kCommandFirstScene + 2)->trigger();
    EXPECT_EQ(played_, "SCENE rd");
}

class SceneThumbnailsTest : public SceneLibraryTest {
protected:
    // Waits for the picture of `scene` to be made or to fail.
    static bool waitFor(SceneThumbnails& thumbnails, const SceneEntry& scene) {
        // Connected before Thumbnail is called, so a signal sent during that call is still seen.
        // Events are then processed in 20 ms slices until the scene's path is reported or 10 s
        // pass.
        bool done = false;
        QObject::connect(&thumbnails, &SceneThumbnails::thumbnailReady, [&](const QString& p) {
            if (p == scene.path) done = true;
        });
        thumbnails.Thumbnail(scene);
        QElapsedTimer clock;
        clock.start();
        while (!done && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done;
    }
    // A stand-in renderer: writes a small PNG to the --out argument, or fails for scenes named bad.
    QString fakeRenderer() {
        // For arguments that contain bad.scene the script exits 1. Otherwise it shifts up to --out
        // and copies $PICTURE to the argument after it.
        const QString script = write("render.sh", "#!/bin/sh\n"
                                                  "case \"$*\" in *bad.scene*) exit 1;; esac\n"
                                                  "while [ \"$1\" != --out ]; do shift; done\n"
                                                  "cp \"$PICTURE\" \"$2\"\n");
        // Owner execute permission is needed for the script to be run as a program.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The green picture has the thumbnail size, so the placeholder width check and the pixel
        // checks line up.
        QPixmap picture(SceneThumbnails::kWidth, SceneThumbnails::kHeight);
        picture.fill(Qt::green);
        EXPECT_TRUE(picture.save(path("picture.png")));
        qputenv("PICTURE", path("picture.png").toUtf8());
        return script;
    }
};

// The first instance renders and caches the picture. The second instance is given a renderer that
// does not exist, so a green pixel there shows it read the cache. Rewriting the scene with longer
// content changes the cache path, which stays inside the cache folder.
TEST_F(SceneThumbnailsTest, PicturesAreRenderedOnceAndCached) {
    const SceneEntry lake{"lake", write("lake.scene", "SCENE")};
    SceneThumbnails thumbnails(fakeRenderer(), path("cache"));
    ASSERT_TRUE(waitFor(thumbnails, lake));
    EXPECT_FALSE(thumbnails.Failed(lake));
    EXPECT_TRUE(QFile::exists(thumbnails.CachePath(lake)));
    EXPECT_EQ(thumbnails.Thumbnail(lake).toImage().pixelColor(5, 5), QColor(Qt::green));

    // A new instance (the next start) reads the cache without rendering: here it could not.
    SceneThumbnails later(path("no-such-renderer"), path("cache"));
    EXPECT_EQ(later.Thumbnail(lake).toImage().pixelColor(5, 5), QColor(Qt::green));
    // A changed file is another picture.
    const QString before = thumbnails.CachePath(lake);
    write("lake.scene", "SCENE changed, longer");
    EXPECT_NE(thumbnails.CachePath(lake), before);
    EXPECT_TRUE(thumbnails.CachePath(lake).startsWith(path("cache") + "/"));
}

// A renderer that exits 1 and a renderer that is missing end the same way: Failed is true, no
// cache file is written, the placeholder keeps the thumbnail width and the scene file is
// untouched.
TEST_F(SceneThumbnailsTest, AFailedRenderGivesAPlaceholderAndNoFile) {
    const SceneEntry bad{"bad", write("bad.scene", "JUNK")};
    struct Case {
        const char* name;
        QString renderer;
    };
    const std::vector<Case> cases{{"renderer fails", fakeRenderer()}, {"renderer missing", path("missing")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneThumbnails thumbnails(c.renderer, path("cache"));
        ASSERT_TRUE(waitFor(thumbnails, bad));
        EXPECT_TRUE(thumbnails.Failed(bad));
        EXPECT_FALSE(QFile::exists(thumbnails.CachePath(bad)));
        EXPECT_EQ(thumbnails.Thumbnail(bad).width(), SceneThumbnails::kWidth);
        EXPECT_EQ(read(path("bad.scene")), "JUNK");
    }
}

} // namespace
} // namespace corvanne::app
