/*
 * Tests desktop file operations against a temporary root holding a Desktop and a Downloads folder:
 * renames that never replace, moving to a trash it creates, marking a launcher executable, and
 * copying or moving dropped items under free names. Each operation returns a FileOpResult whose
 * ok(), error and path the tests inspect. Several tests list the desktop afterwards to show that
 * failures leave nothing behind. DropCopier runs the same copying for batches of URLs and reports
 * through its finished signal.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <atomic>

#include "DesktopQtTestSupport.h"
#include "desktop/DesktopFileOps.h"
#include "desktop/DropCopier.h"

namespace corvanne::desktop {
namespace {

using testing::ReadAll;
using testing::WriteFile;

class DesktopFileOpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::EnsureGuiApplication();
        ASSERT_TRUE(root_.isValid());
        // Both folders are made in every test, so each test starts with an empty desktop.
        ASSERT_TRUE(QDir().mkpath(desktop()));
        ASSERT_TRUE(QDir().mkpath(elsewhere()));
    }
    QString desktop() const { return root_.filePath(QStringLiteral("Desktop")); }
    QString elsewhere() const { return root_.filePath(QStringLiteral("Downloads")); }
    QString onDesktop(const QString& name) const { return desktop() + '/' + name; }
    // Hidden and system entries are listed too, so a dot-named leftover shows up; sorting by name
    // keeps the list comparisons stable.
    QStringList desktopNames() const {
        return QDir(desktop()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                         QDir::Name);
    }
    QTemporaryDir root_;
};

TEST_F(DesktopFileOpsTest, RenamesNeverReplace) {
    ASSERT_TRUE(WriteFile(onDesktop("a.txt"), "A"));
    ASSERT_TRUE(WriteFile(onDesktop("b.txt"), "B"));
    ASSERT_TRUE(QDir(desktop()).mkdir(QStringLiteral("folder")));
    ASSERT_TRUE(QDir(desktop()).mkdir(QStringLiteral("other folder")));

    struct Case {
        const char* name;
        QString from, to;
        bool ok;
    };
    // The cases run in order on the same folder: a.txt ends as c.txt and folder as renamed folder,
    // which the listing below checks. A folder onto an empty folder must fail even though a plain
    // POSIX rename would replace an empty directory.
    const std::vector<Case> cases = {
        {"onto an existing file", "a.txt", "b.txt", false},
        {"a folder onto an empty folder", "folder", "other folder", false},
        {"an invalid name", "a.txt", "x/y", false},
        {"a path as the source", "../a.txt", "c.txt", false},
        {"a missing source", "missing.txt", "c.txt", false},
        {"to a free name", "a.txt", "c.txt", true},
        {"a folder", "folder", "renamed folder", true},
        {"to itself", "b.txt", "b.txt", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FileOpResult result = RenameNoReplace(desktop(), c.from, c.to);
        // The error text is printed, so a wrong result explains itself.
        EXPECT_EQ(result.ok(), c.ok) << result.error.toStdString();
        if (!c.ok) {
            EXPECT_FALSE(result.error.isEmpty());
        }
    }
    EXPECT_EQ(desktopNames(), (QStringList{"b.txt", "c.txt", "other folder", "renamed folder"}));
    EXPECT_EQ(ReadAll(onDesktop("b.txt")), "B") << "the clash left both files as they were";
    EXPECT_EQ(ReadAll(onDesktop("c.txt")), "A");
    // b.txt and c.txt both exist by now, so this clash checks the wording of the error.
    EXPECT_TRUE(RenameNoReplace(desktop(), "b.txt", "c.txt").error.contains(QStringLiteral("already exists")));
}

TEST_F(DesktopFileOpsTest, TrashIsCreatedWhenMissingAndUsed) {
    // A home without a trash or even $XDG_DATA_HOME; the desktop is on the same file system.
    const testing::ScopedEnv home("HOME", QFile::encodeName(root_.path()));
    // The data folder does not exist yet, so the trash under it must be created, in the
    // freedesktop layout of Trash/files for items and Trash/info for their records.
    const testing::ScopedEnv data("XDG_DATA_HOME", QFile::encodeName(root_.filePath(QStringLiteral("data"))));
    ASSERT_TRUE(WriteFile(onDesktop("old.txt"), "old"));
    ASSERT_TRUE(QDir(desktop()).mkpath(QStringLiteral("old folder/inner")));

    // A file and a folder with nested contents both go through the same call.
    for (const QString& name : {QStringLiteral("old.txt"), QStringLiteral("old folder")}) {
        SCOPED_TRACE(name.toStdString());
        const FileOpResult result = MoveToTrash(onDesktop(name));
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(onDesktop(name)));
        EXPECT_TRUE(result.path.startsWith(root_.filePath(QStringLiteral("data/Trash/files/"))))
            << result.path.toStdString();
        EXPECT_TRUE(QFileInfo::exists(result.path));
        // Each trashed item needs an info record named after its file name in the trash plus
        // .trashinfo.
        EXPECT_TRUE(QFileInfo::exists(root_.filePath(QStringLiteral("data/Trash/info/")) +
                                      QFileInfo(result.path).fileName() + QStringLiteral(".trashinfo")));
    }
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + QStringLiteral("/Trash"))) << "nothing in the working folder";
    // A missing path is reported as a failure.
    EXPECT_FALSE(MoveToTrash(onDesktop("never there")).ok());
}

TEST_F(DesktopFileOpsTest, AllowLaunchingOnlyTheUsersOwnRegularFile) {
    const QString launcher = onDesktop("app.desktop");
    ASSERT_TRUE(WriteFile(launcher, "[Desktop Entry]\n"));
    // 0640 starts with no execute bit anywhere, so the result shows exactly which bit was added.
    ASSERT_EQ(::chmod(QFile::encodeName(launcher).constData(), 0640), 0);
    const QString link = onDesktop("link.desktop");
    ASSERT_TRUE(QFile::link(launcher, link));

    EXPECT_FALSE(AllowLaunching(link, ::getuid()).ok()) << "not through a symlink";
    EXPECT_FALSE(AllowLaunching(desktop(), ::getuid()).ok()) << "a folder";
    // getuid() + 1 gives an owner other than the caller, so the file counts as someone else's.
    EXPECT_FALSE(AllowLaunching(launcher, ::getuid() + 1).ok()) << "someone else's";
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(launcher).constData(), &st), 0);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
    // type.
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "refusals change nothing";

    ASSERT_TRUE(AllowLaunching(launcher, ::getuid()).ok());
    ASSERT_EQ(::stat(QFile::encodeName(launcher).constData(), &st), 0);
    // 0640 plus the owner's execute bit 0100 gives 0740; group and others gain nothing.
    EXPECT_EQ(st.st_mode & 07777, 0740u) << "only the owner's execute bit";
}

TEST_F(DesktopFileOpsTest, DroppedFilesAreCopiedUnderFreeNames) {
    ASSERT_TRUE(WriteFile(onDesktop("a.txt"), "on the desktop"));
    ASSERT_TRUE(WriteFile(elsewhere() + "/a.txt", "dropped"));
    ASSERT_TRUE(WriteFile(elsewhere() + "/b.tar.gz", "archive"));
    ASSERT_TRUE(QDir(elsewhere()).mkpath(QStringLiteral("photos/2024")));
    ASSERT_TRUE(WriteFile(elsewhere() + "/photos/2024/p.jpg", "jpeg"));
    // The link's target is relative, so after copying it must point into the copy, not back at
    // Downloads.
    ASSERT_TRUE(QFile::link(QStringLiteral("2024/p.jpg"), elsewhere() + "/photos/latest"));

    struct Case {
        const char* name;
        QString source;
        bool move;
        QString expectedName;
    };
    // Cases run in order: a.txt clashes with the desktop file and takes (2), then (3); b.tar.gz is
    // free the first time, and the later move clashes with that copy, putting the number before
    // the whole .tar.gz.
    const std::vector<Case> cases = {
        {"a clash takes the next number", "a.txt", false, "a (2).txt"},
        {"and the next", "a.txt", false, "a (3).txt"},
        {"a double extension", "b.tar.gz", false, "b.tar.gz"},
        {"a folder with its contents", "photos", false, "photos"},
        {"a move", "b.tar.gz", true, "b (2).tar.gz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FileOpResult result = CopyIntoFolder(elsewhere() + '/' + c.source, desktop(), c.move);
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        EXPECT_EQ(QFileInfo(result.path).fileName(), c.expectedName);
    }
    EXPECT_EQ(ReadAll(onDesktop("a.txt")), "on the desktop");
    EXPECT_EQ(ReadAll(onDesktop("a (2).txt")), "dropped");
    EXPECT_EQ(ReadAll(onDesktop("photos/2024/p.jpg")), "jpeg");
    // symLinkTarget resolves the relative target against the link's folder, so this shows the link
    // was copied as a link with its target kept.
    EXPECT_EQ(QFileInfo(onDesktop("photos/latest")).symLinkTarget(), onDesktop("photos/2024/p.jpg"));
    EXPECT_EQ(ReadAll(onDesktop("b (2).tar.gz")), "archive");
    EXPECT_FALSE(QFileInfo::exists(elsewhere() + "/b.tar.gz")) << "moved";
    EXPECT_TRUE(QFileInfo::exists(elsewhere() + "/a.txt")) << "copied";
    // Any dot-named entry on the desktop counts as a leftover here.
    for (const QString& name : desktopNames()) EXPECT_FALSE(name.startsWith('.')) << "a temporary left behind";

    EXPECT_FALSE(CopyIntoFolder(elsewhere() + "/missing", desktop(), false).ok());
    const QString fifo = elsewhere() + "/pipe";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opening a FIFO to read would block until a writer appears, so refusing it up front keeps the
    // call from hanging.
    EXPECT_FALSE(CopyIntoFolder(fifo, desktop(), false).ok()) << "a FIFO is not copied (nor waited on)";
}

TEST_F(DesktopFileOpsTest, FailedOrRefusedDropsLeaveNothingBehind) {
    ASSERT_TRUE(QDir(elsewhere()).mkpath(QStringLiteral("with pipe")));
    ASSERT_TRUE(WriteFile(elsewhere() + "/with pipe/a.txt", "a"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(elsewhere() + "/with pipe/pipe").constData(), 0600), 0);
    ASSERT_TRUE(WriteFile(elsewhere() + "/file.txt", "f"));
    // Already set, so the copy counts as stopped before it starts.
    const std::atomic<bool> stopped{true};

    struct Case {
        const char* name;
        QString source;
        QString folder;
        bool move;
        const std::atomic<bool>* stop;
    };
    // Each case must fail with an error and leave the desktop empty, so a partly copied folder
    // must be removed. The root holds the desktop, so copying or moving the root there would put a
    // folder inside itself.
    const std::vector<Case> cases = {
        {"a folder holding a FIFO", elsewhere() + "/with pipe", desktop(), false, nullptr},
        {"a folder into itself", root_.path(), desktop(), false, nullptr},
        {"a folder moved into itself", root_.path(), desktop(), true, nullptr},
        {"stopped", elsewhere() + "/file.txt", desktop(), false, &stopped},
        {"into a missing folder", elsewhere() + "/file.txt", root_.filePath(QStringLiteral("nowhere")), false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // c.stop is null in every case but one, so a null pointer must mean no stop request.
        const FileOpResult result = CopyIntoFolder(c.source, c.folder, c.move, c.stop);
        EXPECT_FALSE(result.ok());
        EXPECT_FALSE(result.error.isEmpty());
        EXPECT_TRUE(desktopNames().isEmpty()) << desktopNames().join(", ").toStdString();
    }
    // Even the failed move leaves its source where it was.
    EXPECT_EQ(ReadAll(elsewhere() + "/with pipe/a.txt"), "a") << "sources untouched";
    EXPECT_EQ(ReadAll(elsewhere() + "/file.txt"), "f");
}

// x.txt clashes with the desktop file and the second batch is a move, so both naming and removal
// are checked through the copier.
TEST_F(DesktopFileOpsTest, TheDropCopierWorksInTheBackground) {
    ASSERT_TRUE(WriteFile(onDesktop("x.txt"), "mine"));
    ASSERT_TRUE(WriteFile(elsewhere() + "/x.txt", "theirs"));
    ASSERT_TRUE(WriteFile(elsewhere() + "/y.txt", "y"));
    DropCopier copier(desktop());
    QStringList created, errors;
    int finished = 0;
    QObject::connect(&copier, &DropCopier::finished, [&](const QStringList& names, const QStringList& problems) {
        created += names;
        errors += problems;
        ++finished;
    });
    // One batch mixes a local file with a web address; the call still returns true, the file is
    // copied, and the address is reported among finished's problems.
    ASSERT_TRUE(copier.Drop({QUrl::fromLocalFile(elsewhere() + "/x.txt"), QUrl("https://example.org/z.txt")}, false));
    ASSERT_TRUE(copier.Drop({QUrl::fromLocalFile(elsewhere() + "/y.txt")}, true));
    // finished fires once per batch, so a count of two means both batches are done before anything
    // is checked.
    ASSERT_TRUE(testing::WaitUntil([&] { return finished == 2; }));
    EXPECT_FALSE(copier.Busy());
    // Names arrive in batch order, and only the new names on the desktop are reported, not full
    // paths.
    EXPECT_EQ(created, (QStringList{"x (2).txt", "y.txt"}));
    ASSERT_EQ(errors.size(), 1) << "the web address";
    EXPECT_EQ(ReadAll(onDesktop("x.txt")), "mine");
    EXPECT_EQ(ReadAll(onDesktop("x (2).txt")), "theirs");
    EXPECT_FALSE(QFileInfo::exists(elsewhere() + "/y.txt"));
}

} // namespace
} // namespace corvanne::desktop
