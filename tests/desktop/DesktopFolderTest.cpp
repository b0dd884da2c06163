/*
 * Exercises DesktopFolder against a real folder inside a QTemporaryDir. Each test writes files,
 * links and launchers, builds a DesktopFolder on the path, and checks its Entries, Find results
 * and Exists. The watching tests change the folder after construction and then spin the Qt event
 * loop with WaitUntil until the folder's state catches up, so they depend on the folder reacting
 * to file-system notifications. SetUp must run first: it creates the GUI application the icon
 * lookup needs and the Desktop subfolder every test writes into.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "DesktopQtTestSupport.h"
#include "GridCellPrinting.h"
#include "desktop/DesktopFolder.h"

namespace corvanne::desktop {
namespace {

using testing::WriteFile;

class DesktopFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::EnsureGuiApplication();
        // An invalid temporary directory would leave every path below pointing nowhere; a fatal
        // assertion in SetUp stops the test before its body runs.
        ASSERT_TRUE(root_.isValid());
        ASSERT_TRUE(QDir().mkpath(desktop()));
    }
    QString desktop() const { return root_.filePath(QStringLiteral("Desktop")); }
    QString onDesktop(const QString& name) const { return desktop() + '/' + name; }
    // WriteFile leaves the mode to the umask, so the mode is set explicitly here; the execute bit
    // decides the entry's trusted field in the tests below.
    void writeLauncher(const QString& name, const QByteArray& text, mode_t mode) {
        ASSERT_TRUE(WriteFile(onDesktop(name), text));
        ASSERT_EQ(::chmod(QFile::encodeName(onDesktop(name)).constData(), mode), 0);
    }
    static QStringList names(const DesktopFolder& folder) {
        QStringList result;
        // Keeps the order of Entries(), which is what the sorting checks compare.
        for (const auto& entry : folder.Entries()) result << entry.fileName;
        return result;
    }
    QTemporaryDir root_;
};

TEST_F(DesktopFolderTest, EntriesAreSortedLabelledAndFiltered) {
    // Launcher labels come from the localised Name[de] key only under a German locale; ScopedEnv
    // restores LC_ALL when the test ends.
    const testing::ScopedEnv language("LC_ALL", "de_DE.UTF-8");
    // The hidden file and the backup name ending in ~ are written so the listing can be checked
    // for leaving them out.
    for (const char* name : {"file10.txt", "file2.txt", ".hidden", "draft.txt~", "image.png"})
        ASSERT_TRUE(WriteFile(onDesktop(name), "x"));
    ASSERT_TRUE(QDir(desktop()).mkdir(QStringLiteral("Zeta")));
    ASSERT_TRUE(QDir(desktop()).mkdir(QStringLiteral("alpha")));
    const QByteArray launcher = "[Desktop Entry]\nType=Application\nName=Application\nName[de]=Anwendung\n"
                                "Icon=no-such-icon-anywhere\nExec=true\n";
    writeLauncher(QStringLiteral("app.desktop"), launcher, 0755);
    writeLauncher(QStringLiteral("other.desktop"), launcher, 0644);
    // A symlink to the executable launcher: by the table below it still counts as a launcher, but
    // its trusted field stays false and it keeps its file name as its label.
    ASSERT_TRUE(QFile::link(onDesktop("app.desktop"), onDesktop("linked.desktop")));
    // A link to a name that does not exist must still be listed.
    ASSERT_TRUE(QFile::link(onDesktop("nowhere"), onDesktop("dangling")));

    DesktopFolder folder(desktop());
    EXPECT_TRUE(folder.Exists());
    // Folders come first and are compared without regard to case, so alpha comes before Zeta.
    // Files follow in natural order, so file2.txt precedes file10.txt. .hidden and draft.txt~ are
    // absent.
    EXPECT_EQ(names(folder), (QStringList{"alpha", "Zeta", "app.desktop", "dangling", "file2.txt", "file10.txt",
                                          "image.png", "linked.desktop", "other.desktop"}));

    struct Expected {
        const char* fileName;
        const char* label;
        bool isDirectory, isLauncher, trusted;
    };
    // Only the 0755 regular launcher gets its trusted field set and its Name[de] label; the 0644
    // launcher and the link fall back to the file name.
    const std::vector<Expected> expected = {
        {"alpha", "alpha", true, false, false},
        {"app.desktop", "Anwendung", false, true, true},
        {"other.desktop", "other.desktop", false, true, false},
        {"linked.desktop", "linked.desktop", false, true, false},
        {"file2.txt", "file2.txt", false, false, false},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.fileName);
        const DesktopEntry* entry = folder.Find(QString::fromUtf8(e.fileName));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->label, QString::fromUtf8(e.label));
        EXPECT_EQ(entry->isDirectory, e.isDirectory);
        EXPECT_EQ(entry->isLauncher, e.isLauncher);
        EXPECT_EQ(entry->trusted, e.trusted);
    }
    for (const auto& entry : folder.Entries()) {
        SCOPED_TRACE(entry.fileName.toStdString());
        EXPECT_FALSE(entry.icon.isNull()) << "a theme icon or the built-in one";
        // Even the dangling link must get a non-zero inode and a MIME type.
        EXPECT_NE(entry.inode, 0u);
        EXPECT_FALSE(entry.mimeType.isEmpty());
    }
    // LayoutEntries turns entries into layout input one for one and keeps their order, so the
    // first is still the folder alpha.
    const auto layoutEntries = LayoutEntries(folder.Entries());
    ASSERT_EQ(layoutEntries.size(), folder.Entries().size());
    EXPECT_EQ(layoutEntries[0].fileName, "alpha");
    EXPECT_TRUE(layoutEntries[0].isDirectory);
    EXPECT_EQ(folder.Find(QStringLiteral("alpha"))->mimeType, QStringLiteral("inode/directory"));
    EXPECT_EQ(folder.Find(QStringLiteral("image.png"))->mimeType, QStringLiteral("image/png"));
}

TEST_F(DesktopFolderTest, ChangesAreSeenAndRenamesKeepPositions) {
    ASSERT_TRUE(WriteFile(onDesktop("a.txt"), "a"));
    DesktopFolder folder(desktop());
    int changes = 0;
    // Counts the changed signal; only a lower bound is checked, since one write may raise several
    // notifications.
    QObject::connect(&folder, &DesktopFolder::changed, [&] { ++changes; });
    ASSERT_EQ(names(folder), QStringList{"a.txt"});

    ASSERT_TRUE(WriteFile(onDesktop("new.txt"), "n"));
    // Notifications arrive through the event loop, so the test spins it until the new file shows
    // up.
    ASSERT_TRUE(testing::WaitUntil([&] { return folder.Find(QStringLiteral("new.txt")) != nullptr; }));
    EXPECT_GE(changes, 1);

    ASSERT_TRUE(QFile::rename(onDesktop("a.txt"), onDesktop("b.txt")));
    ASSERT_TRUE(testing::WaitUntil([&] { return folder.Find(QStringLiteral("b.txt")) != nullptr; }));
    // PreviousInodes is the scan before the one that saw b.txt. a.txt's inode now belongs to
    // b.txt, so ReKeyPositions carries a.txt's cell over, while new.txt keeps its own cell.
    const IconCells moved = ReKeyPositions(folder.PreviousInodes(), folder.Inodes(),
                                           {{"a.txt", {"DP-1", 3, 1}}, {"new.txt", {"DP-1", 0, 0}}});
    EXPECT_EQ(moved, (IconCells{{"b.txt", {"DP-1", 3, 1}}, {"new.txt", {"DP-1", 0, 0}}}));
}

TEST_F(DesktopFolderTest, AFolderDeletedAndCreatedAgainIsWatchedAgain) {
    ASSERT_TRUE(WriteFile(onDesktop("a.txt"), "a"));
    DesktopFolder folder(desktop());
    ASSERT_EQ(folder.Entries().size(), 1u);

    // Removing the watched folder itself must empty the listing and clear Exists.
    ASSERT_TRUE(QDir(desktop()).removeRecursively());
    ASSERT_TRUE(testing::WaitUntil([&] { return folder.Entries().empty(); }));
    EXPECT_FALSE(folder.Exists());

    // Once the folder is made again at the same path, the listing must follow it again, as
    // after.txt appearing shows.
    ASSERT_TRUE(QDir().mkpath(desktop()));
    ASSERT_TRUE(testing::WaitUntil([&] { return folder.Exists() && folder.Entries().empty(); }));
    ASSERT_TRUE(WriteFile(onDesktop("after.txt"), "b"));
    ASSERT_TRUE(testing::WaitUntil([&] { return folder.Find(QStringLiteral("after.txt")) != nullptr; }));

    // Moved away rather than deleted, then a new one made.
    const QString away = root_.filePath(QStringLiteral("Desktop.old"));
    ASSERT_TRUE(QDir().rename(desktop(), away));
    ASSERT_TRUE(testing::WaitUntil([&] { return folder.Entries().empty(); }));
    ASSERT_TRUE(QDir().mkpath(desktop()));
    ASSERT_TRUE(WriteFile(onDesktop("third.txt"), "d"));
    ASSERT_TRUE(testing::WaitUntil([&] { return folder.Find(QStringLiteral("third.txt")) != nullptr; }));
    // A file written into the moved-away folder must not reach the listing, because the folder
    // follows the path and not the old directory.
    ASSERT_TRUE(WriteFile(away + QStringLiteral("/ignored.txt"), "c"));
    // Rescan forces a fresh read, so the check does not depend on whether a notification for
    // ignored.txt was delivered.
    folder.Rescan();
    EXPECT_EQ(names(folder), QStringList{"third.txt"});
}

TEST_F(DesktopFolderTest, ChangedFilesAreDescribedAgain) {
    const QByteArray launcher = "[Desktop Entry]\nType=Application\nName=Runner\nExec=true\n";
    writeLauncher(QStringLiteral("run.desktop"), launcher, 0644);
    ASSERT_TRUE(WriteFile(onDesktop("data"), "plain text"));
    DesktopFolder folder(desktop());
    // At mode 0644 the launcher's trusted field is false, and its label is the file name rather
    // than its Name key.
    EXPECT_FALSE(folder.Find(QStringLiteral("run.desktop"))->trusted);
    EXPECT_EQ(folder.Find(QStringLiteral("run.desktop"))->label, QStringLiteral("run.desktop"));
    const QString textType = folder.Find(QStringLiteral("data"))->mimeType;

    // Allowing to launch changes only the mode; the content sniffed changes with the file.
    ASSERT_EQ(::chmod(QFile::encodeName(onDesktop("run.desktop")).constData(), 0755), 0);
    ASSERT_TRUE(WriteFile(onDesktop("data"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)));
    // Only the mode changed, so this waits for the folder to describe the file again on a mode
    // change alone; the label then comes from Name=Runner.
    ASSERT_TRUE(testing::WaitUntil([&] { return folder.Find(QStringLiteral("run.desktop"))->trusted; }));
    EXPECT_EQ(folder.Find(QStringLiteral("run.desktop"))->label, QStringLiteral("Runner"));
    // Rescan makes sure the rewritten bytes are sniffed again before the MIME type is compared.
    folder.Rescan();
    EXPECT_NE(folder.Find(QStringLiteral("data"))->mimeType, textType);
}

TEST_F(DesktopFolderTest, TheHomeFolderIsNoDesktop) {
    // HOME and XDG_CONFIG_HOME point into the temporary folder, so DefaultPath reads the
    // user-dirs.dirs file written below.
    const testing::ScopedEnv home("HOME", QFile::encodeName(root_.path()));
    const testing::ScopedEnv config("XDG_CONFIG_HOME", QFile::encodeName(root_.filePath(QStringLiteral("config"))));
    ASSERT_TRUE(QDir().mkpath(root_.filePath(QStringLiteral("config"))));
    const QString userDirs = root_.filePath(QStringLiteral("config/user-dirs.dirs"));

    ASSERT_TRUE(WriteFile(userDirs, "XDG_DESKTOP_DIR=\"$HOME/\"\n"));
    // A desktop setting equal to the home folder yields an empty path, so the home folder is never
    // listed as the desktop.
    EXPECT_EQ(DesktopFolder::DefaultPath(), QString());
    ASSERT_TRUE(WriteFile(userDirs, "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"));
    EXPECT_EQ(DesktopFolder::DefaultPath(), root_.filePath(QStringLiteral("Schreibtisch")))
        << "a missing folder is still the desktop: it is watched until it appears";

    // An empty path gives a folder that does not exist and lists nothing.
    DesktopFolder none{QString()};
    EXPECT_FALSE(none.Exists());
    EXPECT_TRUE(none.Entries().empty());
}

} // namespace
} // namespace corvanne::desktop
