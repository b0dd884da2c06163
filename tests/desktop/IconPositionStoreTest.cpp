/*
 * Exercises IconPositionStore, which keeps a monitor name, column and row for each icon, keyed by
 * file name, in a JSON file. Changes are held as pending and written after a delay, by Flush or by
 * the destructor. A store that rereads the file must see the same records and start with nothing
 * pending. A damaged or partly bad file is read as whatever valid records it holds and is marked
 * pending so it gets rewritten. A failed write stays pending for the next Flush.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "DesktopQtTestSupport.h"
#include "desktop/IconPositionStore.h"

namespace corvanne::desktop {
namespace {

using testing::ReadAll;
using testing::WriteFile;

class IconPositionStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::EnsureGuiApplication();
        ASSERT_TRUE(dir_.isValid());
    }
    // The file lies two folders deep inside a fresh temporary folder, and those folders start out
    // absent. The first test only passes if the store's write creates them.
    QString file() const { return dir_.filePath(QStringLiteral("state/corvanne/desktop-icons.json")); }
    QTemporaryDir dir_;
};

TEST_F(IconPositionStoreTest, PositionsSurviveARestartWhateverTheirMonitor) {
    {
        IconPositionStore store(file());
        EXPECT_TRUE(store.Positions().empty());
        store.Set("notes.txt", {"DP-1", 2, 3});
        // The batch overload adds several records at once. The names include parentheses, spaces
        // and non-ASCII UTF-8 bytes, which must come back unchanged after the JSON round trip.
        store.Set({{"photo (2).jpg", {"HDMI-1", 0, 0}}, {"\xc3\xa9t\xc3\xa9", {"DP-1", 5, 1}}});
        store.Set("gone", {"DP-1", 1, 1});
        store.Remove("gone");
        store.Set("old name", {"DP-1", 4, 4});
        // Rename moves the cell to the new key unchanged, so the expected set holds "new name" and
        // no "old name".
        store.Rename("old name", "new name");
        EXPECT_TRUE(store.Pending());
        EXPECT_FALSE(QFile::exists(file())) << "written after a delay, not on every change";
    } // the destructor writes what is pending
    IconPositionStore reread(file());
    const IconCells expected = {{"notes.txt", {"DP-1", 2, 3}},
                                {"photo (2).jpg", {"HDMI-1", 0, 0}},
                                {"\xc3\xa9t\xc3\xa9", {"DP-1", 5, 1}},
                                {"new name", {"DP-1", 4, 4}}};
    EXPECT_EQ(reread.Positions(), expected);
    EXPECT_FALSE(reread.Pending());
}

TEST_F(IconPositionStoreTest, RecordsOfDeletedFilesAreForgottenOnlyWhenAsked) {
    IconPositionStore store(file());
    store.Replace({{"kept", {"DP-1", 0, 0}}, {"deleted", {"DP-1", 0, 1}}, {"on a missing monitor", {"HDMI-1", 2, 2}}});
    ASSERT_TRUE(store.Flush());
    // ForgetMissing drops records whose name is not in the list, whatever their monitor. Listed
    // names that have no record are ignored, so only "deleted" goes.
    store.ForgetMissing({{"kept", 1}, {"on a missing monitor", 2}, {"never placed", 3}});
    EXPECT_TRUE(store.Pending());
    EXPECT_EQ(store.Positions(), (IconCells{{"kept", {"DP-1", 0, 0}}, {"on a missing monitor", {"HDMI-1", 2, 2}}}));
    ASSERT_TRUE(store.Flush());
    // Every stored name is listed this time, so nothing changes and nothing becomes pending.
    store.ForgetMissing({{"kept", 1}, {"on a missing monitor", 2}});
    EXPECT_FALSE(store.Pending()) << "nothing to forget, nothing to write";
}

TEST_F(IconPositionStoreTest, TheDelayedWriteHappensOnItsOwn) {
    IconPositionStore store(file());
    store.Set("a", {"DP-1", 0, 1});
    // Neither Flush nor the destructor runs here. The file must appear from the delayed write
    // alone, and after that nothing is pending.
    ASSERT_TRUE(testing::WaitUntil([&] { return QFile::exists(file()); }));
    EXPECT_FALSE(store.Pending());
}

TEST_F(IconPositionStoreTest, ADamagedFileIsReadAsEmptyAndRewritten) {
    struct Case {
        const char* name;
        QByteArray text;
        IconCells kept;
    };
    // A problem with the whole file yields no records. In the last case the only record that
    // survives has a monitor string and a whole, non-negative, representable number for both
    // column and row.
    const std::vector<Case> cases = {
        {"not JSON", "{\"icons\": {\"a\": ", {}},
        {"binary", QByteArray("\x00\xff\x13", 3), {}},
        {"an array", "[1, 2]", {}},
        {"icons not an object", R"({"icons": [{"a": 1}]})", {}},
        {"bad records dropped, good ones kept",
         R"({"icons": {"good": {"monitor": "DP-1", "column": 1, "row": 2},
                       "no monitor": {"column": 1, "row": 2},
                       "negative": {"monitor": "DP-1", "column": -1, "row": 2},
                       "fraction": {"monitor": "DP-1", "column": 1.5, "row": 2},
                       "huge": {"monitor": "DP-1", "column": 1e300, "row": 2},
                       "text": {"monitor": "DP-1", "column": "1", "row": 2}}})",
         {{"good", {"DP-1", 1, 2}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir().mkpath(QFileInfo(file()).absolutePath());
        ASSERT_TRUE(WriteFile(file(), c.text));
        {
            IconPositionStore store(file());
            EXPECT_EQ(store.Positions(), c.kept);
            EXPECT_TRUE(store.Pending()) << "to be rewritten";
            EXPECT_TRUE(store.Flush());
        }
        QJsonParseError error{};
        const QJsonDocument written = QJsonDocument::fromJson(ReadAll(file()), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError);
        EXPECT_TRUE(written.object().value(QStringLiteral("icons")).isObject());
        // A third store reading the rewritten file sees exactly the kept records, so the rewrite
        // loses none of them.
        EXPECT_EQ(IconPositionStore(file()).Positions(), c.kept);
    }
}

TEST_F(IconPositionStoreTest, TheDefaultPathFollowsXdgStateHome) {
    {
        const testing::ScopedEnv state("XDG_STATE_HOME", "/somewhere/state");
        // An absolute XDG_STATE_HOME becomes the base of corvanne/desktop-icons.json.
        EXPECT_EQ(IconPositionStore::DefaultPath(), QStringLiteral("/somewhere/state/corvanne/desktop-icons.json"));
    }
    // A relative value is ignored, and the path falls back to .local/state under the home folder.
    const testing::ScopedEnv state("XDG_STATE_HOME", "relative/state");
    EXPECT_EQ(IconPositionStore::DefaultPath(),
              QDir::homePath() + QStringLiteral("/.local/state/corvanne/desktop-icons.json"));
}

TEST_F(IconPositionStoreTest, AFailedWriteIsTriedAgain) {
    // The folder for the file is a file: nothing can be written until it is removed.
    const QString blocked = dir_.filePath(QStringLiteral("blocked"));
    ASSERT_TRUE(WriteFile(blocked, "x"));
    const QString path = blocked + QStringLiteral("/desktop-icons.json");
    IconPositionStore store(path);
    store.Set("a", {"DP-1", 0, 0});
    // Flush reports failure and keeps the change pending. Once the blocking file is removed, the
    // next Flush succeeds and writes the single record.
    EXPECT_FALSE(store.Flush());
    EXPECT_TRUE(store.Pending());
    ASSERT_TRUE(QFile::remove(blocked));
    EXPECT_TRUE(store.Flush());
    EXPECT_EQ(IconPositionStore(path).Positions().size(), 1u);
}

} // namespace
} // namespace corvanne::desktop
