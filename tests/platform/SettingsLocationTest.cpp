#include "platform/SettingsLocation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/TestFiles.h"

using namespace platform;

namespace {

using testsupport::TempDir;
using testsupport::WriteFile;

TEST(SettingsLocation, TheRuleForEachPlaceAndEnvironment) {
    const std::string lib = "/usr/lib/x86_64-linux-gnu/brennick";
    struct Case {
        const char* what;
        SettingsInputs in;
        std::string path, startPath;
    } cases[] = {
        {"writable program directory keeps the file beside the program",
         {"/home/me/brennick", true, "/home/me/cfg", "/home/me"}, "/home/me/brennick/Brennick.ini", ""},
        {"unwritable, XDG_CONFIG_HOME set",
         {lib, false, "/home/me/cfg", "/home/me"}, "/home/me/cfg/Brennick/Brennick.ini", lib + "/Brennick.ini"},
        {"unwritable, XDG_CONFIG_HOME unset",
         {lib, false, "", "/home/me"}, "/home/me/.config/Brennick/Brennick.ini", lib + "/Brennick.ini"},
        {"a relative XDG_CONFIG_HOME counts as unset",
         {lib, false, "cfg", "/home/me"}, "/home/me/.config/Brennick/Brennick.ini", lib + "/Brennick.ini"},
        {"trailing slashes are not doubled",
         {lib, false, "/home/me/cfg//", "/home/me/"}, "/home/me/cfg/Brennick/Brennick.ini", lib + "/Brennick.ini"},
        {"the root as home", {lib, false, "", "/"}, "/.config/Brennick/Brennick.ini", lib + "/Brennick.ini"},
        {"no home of the user's own: beside the program", {lib, false, "", ""}, lib + "/Brennick.ini", ""},
        {"a program in the root directory", {"/", true, "", "/home/me"}, "/Brennick.ini", ""},
        {"unknown program directory: no starting file",
         {"", true, "", "/home/me"}, "/home/me/.config/Brennick/Brennick.ini", ""},
    };
    for (const Case& c : cases) {
        const SettingsLocation got = LocateSettings(c.in);
        EXPECT_EQ(got.path, c.path) << c.what;
        EXPECT_EQ(got.startPath, c.startPath) << c.what;
    }
}

TEST(SettingsLocation, TheStartingFileIsReadOnlyWhileTheUsersFileIsMissing) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const SettingsLocation location{dir / "cfg/Brennick/Brennick.ini", dir / "Brennick.ini"};
    EXPECT_EQ(SettingsFileToRead(location), location.path) << "neither exists: the defaults";
    ASSERT_TRUE(WriteFile(location.startPath, "[LOG]\r\nEnabled=1\r\n"));
    EXPECT_EQ(SettingsFileToRead(location), location.startPath);
    ASSERT_TRUE(WriteFile(location.path, "[LOG]\r\nEnabled=0\r\n"));
    EXPECT_EQ(SettingsFileToRead(location), location.path);
    EXPECT_EQ(SettingsFileToRead({location.path, ""}), location.path);
}

TEST(SettingsLocation, MakesEachMissingDirectoryPrivate) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir / "home/.config/Brennick/Brennick.ini";
    ASSERT_TRUE(MakeSettingsDirectory(path));
    for (const char* level : {"home", "home/.config", "home/.config/Brennick"}) {
        struct stat st;
        ASSERT_EQ(stat((dir / level).c_str(), &st), 0) << level;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << level;
        EXPECT_EQ(st.st_mode & 07777, 0700u) << level;
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(MakeSettingsDirectory(path)) << "the second time finds them made";

    // A file where a directory should be.
    ASSERT_TRUE(WriteFile(dir / "plain", "x"));
    EXPECT_FALSE(MakeSettingsDirectory(dir / "plain/Brennick/Brennick.ini"));
}

}  // namespace
