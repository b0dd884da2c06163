/*
 * Tests the launcher-file helpers. ParseLauncher reads the name, icon and type from the Desktop
 * Entry group of launcher text, picking the best localised name for a locale, and only reads the
 * first kMaxLauncherBytes. ReadLauncher does the same from disk but returns nullopt for anything
 * that is not a regular file. ReadLauncherFacts reports the type, owner and mode of the path
 * itself rather than a link's target, and IsTrustedLauncher judges those facts.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "desktop/LauncherFile.h"

namespace corvanne::desktop {
namespace {

namespace fs = std::filesystem;

TEST(LauncherFileTest, ParsesTheLocalisedNameAndIcon) {
    // The action group after the blank line also has a Name and an Icon. Every case expects the
    // entry group's values, so keys outside that group must not override them.
    const std::string localised = "[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=Text Editor\n"
                                  "Name[de]=Texteditor\n"
                                  "Name[de_AT]=Texteditor (AT)\n"
                                  "Name[de@euro]=Texteditor (euro)\n"
                                  "Name[de_DE@euro]=Texteditor (DE euro)\n"
                                  "Icon=accessories-text-editor\n"
                                  "\n"
                                  "[Desktop Action new]\n"
                                  "Name=New Window\n"
                                  "Icon=window-new\n";
    struct Case {
        const char* name;
        std::string text;
        std::string locale;
        std::optional<LauncherInfo> expected;
    };
    const std::vector<Case> cases = {
        {"no locale", localised, "C", LauncherInfo{"Text Editor", "accessories-text-editor", "Application"}},
        {"language only", localised, "de_CH.UTF-8",
         LauncherInfo{"Texteditor", "accessories-text-editor", "Application"}},
        {"language and country", localised, "de_AT.UTF-8",
         LauncherInfo{"Texteditor (AT)", "accessories-text-editor", "Application"}},
        {"with a modifier", localised, "de_DE.UTF-8@euro",
         LauncherInfo{"Texteditor (DE euro)", "accessories-text-editor", "Application"}},
        {"the modifier without the country", localised, "de_CH@euro",
         LauncherInfo{"Texteditor (euro)", "accessories-text-editor", "Application"}},
        {"another language", localised, "fr_FR.UTF-8",
         LauncherInfo{"Text Editor", "accessories-text-editor", "Application"}},
        {"a localised name before the plain one", "[Desktop Entry]\nName[fr]=Jeu\nName=Game\n", "fr_FR",
         LauncherInfo{"Jeu", "", ""}},
        {"escapes, spaces and comments",
         "# comment\n[Desktop Entry]\r\n  Name = Two\\sWords\\\\ \r\nIcon=/opt/app/icon.png\n", "C",
         LauncherInfo{"Two Words\\", "/opt/app/icon.png", ""}},
        {"another group before the entry", "[Other]\nName=Wrong\n[Desktop Entry]\nName=Right\n", "C",
         LauncherInfo{"Right", "", ""}},
        {"no entry group", "Name=Loose\n", "C", std::nullopt},
        {"not text at all", std::string("\x00\xff\xfe[", 4), "C", std::nullopt},
        {"a name past the size cap is not read",
         "[Desktop Entry]\nName=Early\n" + std::string(kMaxLauncherBytes, '#') + "\nName=Late\n", "C",
         LauncherInfo{"Early", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto info = ParseLauncher(c.text, c.locale);
        ASSERT_EQ(info.has_value(), c.expected.has_value());
        // Both sides must agree on having a value before the fields are compared, and a nullopt
        // case stops here.
        if (!info) continue;
        EXPECT_EQ(info->name, c.expected->name);
        EXPECT_EQ(info->icon, c.expected->icon);
        EXPECT_EQ(info->type, c.expected->type);
    }
}

class LauncherFileOnDiskTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable
        // std::string.
        std::string pattern = (fs::temp_directory_path() / "corvanne-launcher-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    // Removes the folder along with every file, FIFO and link a test made in it.
    void TearDown() override { fs::remove_all(dir_); }
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = (dir_ / name).string();
        // Binary mode keeps the bytes as given. The temporary stream closes at the end of the
        // statement, so the file is complete before the path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    fs::path dir_;
};

TEST_F(LauncherFileOnDiskTest, ReadsOnlyRegularFilesAndAtMostTheCap) {
    const std::string plain = write("app.desktop", "[Desktop Entry]\nName=App\nIcon=app\n");
    const auto info = ReadLauncher(plain, "C");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, "App");

    // A FIFO on the desktop must not make the scan wait for a writer.
    const std::string fifo = (dir_ / "pipe.desktop").string();
    // ReadLauncher must give nullopt for the named pipe, just as it does for a missing path and
    // for a folder.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ReadLauncher(fifo, "C"), std::nullopt);
    EXPECT_EQ(ReadLauncher((dir_ / "missing.desktop").string(), "C"), std::nullopt);
    EXPECT_EQ(ReadLauncher(dir_.string(), "C"), std::nullopt) << "a folder";

    // The Name line lies beyond the cap, so the file still parses as an entry, but with an empty
    // name.
    const std::string big =
        write("big.desktop", "[Desktop Entry]\n" + std::string(kMaxLauncherBytes, '#') + "\nName=Beyond\n");
    const auto bigInfo = ReadLauncher(big, "C");
    ASSERT_TRUE(bigInfo);
    EXPECT_EQ(bigInfo->name, "");
}

TEST_F(LauncherFileOnDiskTest, FactsComeFromTheLinkNotItsTarget) {
    const std::string target = write("real.desktop", "[Desktop Entry]\nName=Real\n");
    // Mode 0750 and the current user as owner are what the target's facts must report.
    ASSERT_EQ(::chmod(target.c_str(), 0750), 0);
    const std::string link = (dir_ / "link.desktop").string();
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);

    const auto real = ReadLauncherFacts(target);
    ASSERT_TRUE(real);
    EXPECT_TRUE(real->isRegular);
    EXPECT_FALSE(real->isSymlink);
    EXPECT_EQ(real->ownerUid, ::getuid());
    EXPECT_EQ(real->mode, 0750u);
    EXPECT_TRUE(IsTrustedLauncher(*real, ::getuid()));

    // The same file reached through a symlink reports isSymlink, and IsTrustedLauncher rejects it
    // even though the target itself passes.
    const auto viaLink = ReadLauncherFacts(link);
    ASSERT_TRUE(viaLink);
    EXPECT_TRUE(viaLink->isSymlink);
    EXPECT_FALSE(IsTrustedLauncher(*viaLink, ::getuid()));
    EXPECT_EQ(ReadLauncherFacts((dir_ / "missing").string()), std::nullopt);
}

} // namespace
} // namespace corvanne::desktop
