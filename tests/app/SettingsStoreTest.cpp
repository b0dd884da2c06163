/*
 * Tests SettingsStore over an INI file and an autostart folder inside a temporary folder, and
 * checks AutorunExec on its own. Values have defaults and range checks on both read and write, and
 * names are stored with literal quote marks. A store caches each value after its first read, and
 * keeps a change in memory when the file cannot be written. Autorun writes a desktop entry whose
 * Exec line quotes the program path and adds -d. The entry counts as enabled only when it matches
 * this store's program.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include "QtTestSupport.h"
#include "app/SettingsStore.h"

namespace corvanne::app {
namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::EnsureApplication();
        ASSERT_TRUE(dir_.isValid());
    }
    QString ini() const { return dir_.filePath(QStringLiteral("Corvanne Maker.ini")); }
    QString autostart() const { return dir_.filePath(QStringLiteral("autostart")); }
    QString program() const { return QStringLiteral("/opt/corvanne/bin/corvanne"); }
    void writeIni(const QString& text) {
        QFile file(ini());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    QTemporaryDir dir_;
};

// Every value reads as its default, and reading alone creates no ini file.
TEST_F(SettingsStoreTest, AFreshUserGetsTheDefaults) {
    SettingsStore store(ini(), autostart(), program());
    EXPECT_EQ(store.Get(Setting::SleepTime), 1);
    EXPECT_EQ(store.Get(Setting::PicPos), 2);
    EXPECT_EQ(store.Get(Setting::SoundVolume), 100);
    EXPECT_TRUE(store.Flag(Setting::Mute));
    EXPECT_FALSE(store.Flag(Setting::IconSmoothing));
    EXPECT_TRUE(store.Flag(Setting::ShowDialog));
    EXPECT_FALSE(store.AutorunEnabled());
    EXPECT_FALSE(QFile::exists(ini())) << "reading writes nothing";
}

TEST_F(SettingsStoreTest, StoredValuesAreReadAndBadOnesFallBack) {
    SettingsStore writer(ini(), autostart(), program());
    ASSERT_TRUE(writer.Set(Setting::SleepTime, 2));
    ASSERT_TRUE(writer.Set(Setting::PicPos, 0));
    ASSERT_TRUE(writer.Set(Setting::Mute, 0));
    {
        // Someone edits the file by hand: the volume out of range, smoothing not a number.
        QSettings raw(ini(), QSettings::IniFormat);
        raw.setValue(QStringLiteral("\"Sound Volume\""), 250);
        raw.setValue(QStringLiteral("\"Icon smoothing\""), QStringLiteral("often"));
        // This name has no quotes, and a 0 here reads back as off, against the default of on.
        raw.setValue(QStringLiteral("Show dialog"), 0);
    }
    SettingsStore reader(ini(), autostart(), program());
    EXPECT_EQ(reader.Get(Setting::SleepTime), 2);
    EXPECT_EQ(reader.Get(Setting::PicPos), 0);
    EXPECT_FALSE(reader.Flag(Setting::Mute));
    // 250 is outside the volume range, so the default of 100 is used; "often" is not a number, so
    // smoothing stays at its default of off.
    EXPECT_EQ(reader.Get(Setting::SoundVolume), 100);
    EXPECT_FALSE(reader.Flag(Setting::IconSmoothing));
    EXPECT_FALSE(reader.Flag(Setting::ShowDialog));
}

TEST_F(SettingsStoreTest, ValueNamesKeepTheirQuotes) {
    SettingsStore store(ini(), autostart(), program());
    ASSERT_TRUE(store.Set(Setting::SoundVolume, 40));
    QSettings raw(ini(), QSettings::IniFormat);
    EXPECT_EQ(raw.value(QStringLiteral("\"Sound Volume\"")).toInt(), 40);
    // The quote characters are part of the stored name; the bare name is never written.
    EXPECT_FALSE(raw.contains(QStringLiteral("Sound Volume")));
}

// The file as a user or a script would write it by hand, with QSettings' key escapes.
TEST_F(SettingsStoreTest, HandWrittenFileIsRead) {
    // %22 and %20 are the escapes QSettings uses in INI names for a quote and a space.
    writeIni(QStringLiteral("[General]\n%22Mute%22=2\n%22Sleep%20time%22=0\nShow%20dialog=0\n"));
    SettingsStore store(ini(), autostart(), program());
    EXPECT_EQ(store.Get(Setting::Mute), 2);
    // Flag treats any nonzero value as on, so a Mute of 2 is kept as 2 and reads as muted.
    EXPECT_TRUE(store.Flag(Setting::Mute)) << "a Mute of 2 counts as muted";
    EXPECT_EQ(store.Get(Setting::SleepTime), 0);
    EXPECT_FALSE(store.Flag(Setting::ShowDialog));
}

TEST_F(SettingsStoreTest, ValuesAreCachedAfterTheFirstRead) {
    SettingsStore store(ini(), autostart(), program());
    EXPECT_EQ(store.Get(Setting::PicPos), 2);
    // The temporary QSettings writes its change to the file when it is destroyed at the end of the
    // statement.
    QSettings(ini(), QSettings::IniFormat).setValue(QStringLiteral("\"PicPos\""), 0);
    // The first read already cached 2, so the later change in the file goes unseen.
    EXPECT_EQ(store.Get(Setting::PicPos), 2);
}

TEST_F(SettingsStoreTest, OutOfRangeWritesAreRefused) {
    SettingsStore store(ini(), autostart(), program());
    // 3 is outside SleepTime's range and -1 is outside the volume's, so both writes are refused
    // and the defaults remain.
    EXPECT_FALSE(store.Set(Setting::SleepTime, 3));
    EXPECT_FALSE(store.Set(Setting::SoundVolume, -1));
    EXPECT_EQ(store.Get(Setting::SleepTime), 1);
    EXPECT_EQ(store.Get(Setting::SoundVolume), 100);
}

TEST_F(SettingsStoreTest, AnUnwritableFileKeepsTheChangeForThisRun) {
    const QString blocked = dir_.filePath(QStringLiteral("blocked"));
    ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/settings.ini"))); // a directory in the file's place
    SettingsStore store(blocked + QStringLiteral("/settings.ini"), autostart(), program());
    // Writing fails because a folder stands where the file should be, so Set returns false, yet
    // the new value is held for this run.
    EXPECT_FALSE(store.Set(Setting::PicPos, 1));
    EXPECT_EQ(store.Get(Setting::PicPos), 1);
}

// Enabling writes a desktop entry with the quoted program path and -d. A store for another program
// path does not take that entry as its own. Disabling removes the file, and disabling again still
// reports success.
TEST_F(SettingsStoreTest, AutorunIsAnAutostartEntryWithTheDelaySwitch) {
    SettingsStore store(ini(), autostart(), program());
    ASSERT_TRUE(store.SetAutorun(true));
    EXPECT_TRUE(store.AutorunEnabled());
    QFile entry(store.AutostartPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"/opt/corvanne/bin/corvanne\" -d\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nType=Application\n")));
    entry.close();

    // Another program's entry under our name is not ours.
    SettingsStore other(ini(), autostart(), QStringLiteral("/usr/bin/corvanne"));
    EXPECT_FALSE(other.AutorunEnabled());

    ASSERT_TRUE(store.SetAutorun(false));
    EXPECT_FALSE(store.AutorunEnabled());
    EXPECT_FALSE(QFile::exists(store.AutostartPath()));
    EXPECT_TRUE(store.SetAutorun(false)) << "disabling twice is fine";
}

// The entry's Exec line lacks the quotes that AutorunExec writes, so it does not match this
// program and reads as disabled.
TEST_F(SettingsStoreTest, AnEntryWithoutTheLeadingQuoteReadsAsDisabled) {
    ASSERT_TRUE(QDir().mkpath(autostart()));
    QFile entry(autostart() + QStringLiteral("/corvanne.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nExec=/opt/corvanne/bin/corvanne -d\n");
    entry.close();
    SettingsStore store(ini(), autostart(), program());
    EXPECT_FALSE(store.AutorunEnabled());
}

TEST(AutorunExec, QuotesSpecialCharacters) {
    // The path is wrapped in double quotes and % is doubled. A $ gets two backslashes before it,
    // and a single backslash becomes four: "/x/a\b" comes out as "/x/a\\\\b".
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("/usr/bin/corvanne"), QStringLiteral("\"/usr/bin/corvanne\" -d")},
        {QStringLiteral("/home/a b/corvanne"), QStringLiteral("\"/home/a b/corvanne\" -d")},
        {QStringLiteral("/x/$HOME/c"), QStringLiteral("\"/x/\\\\$HOME/c\" -d")},
        {QStringLiteral("/x/100%/c"), QStringLiteral("\"/x/100%%/c\" -d")},
        {QStringLiteral("/x/a\\b"), QStringLiteral("\"/x/a\\\\\\\\b\" -d")},
    };
    for (const auto& [path, exec] : cases) EXPECT_EQ(AutorunExec(path), exec) << path.toStdString();
}

} // namespace
} // namespace corvanne::app
