/*
 * Checks where the settings file lives and how it comes into being. LocateSettings turns plain
 * inputs into two paths: the file to use and a starting file beside an installed program.
 * SettingsFileToRead then picks one of the two by what exists on disk, and MakeSettingsDirectory
 * prepares the folder for the first. The first two tests are tables that touch no files; the last
 * two work in a temporary directory.
 */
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
        // In order: the program's directory, whether it can be written to, whether the program is
        // installed, XDG_CONFIG_HOME, and the home directory.
        SettingsInputs in;
        // The starting path is expected only for an installed program. It gives a user without a
        // file of their own the settings that lie beside the program.
        std::string path, startPath;
    } cases[] = {
        {"writable program directory keeps the file beside the program",
         {"/home/me/brennick", true, false, "/home/me/cfg", "/home/me"}, "/home/me/brennick/Brennick.ini", ""},
        {"installed, run by root (who can write there): the user's directory",
         {lib, true, true, "", "/root"}, "/root/.config/Brennick/Brennick.ini", lib + "/Brennick.ini"},
        {"installed, writable, XDG_CONFIG_HOME set",
         {lib, true, true, "/home/me/cfg", "/home/me"}, "/home/me/cfg/Brennick/Brennick.ini", lib + "/Brennick.ini"},
        {"installed, no home of the user's own: nothing is written",
         {lib, true, true, "", ""}, "", lib + "/Brennick.ini"},
        {"unwritable, XDG_CONFIG_HOME set",
         {lib, false, true, "/home/me/cfg", "/home/me"}, "/home/me/cfg/Brennick/Brennick.ini", lib + "/Brennick.ini"},
        {"unwritable, XDG_CONFIG_HOME unset",
         {lib, false, true, "", "/home/me"}, "/home/me/.config/Brennick/Brennick.ini", lib + "/Brennick.ini"},
        {"a relative XDG_CONFIG_HOME counts as unset",
         {lib, false, true, "cfg", "/home/me"}, "/home/me/.config/Brennick/Brennick.ini", lib + "/Brennick.ini"},
        {"trailing slashes are not doubled",
         {lib, false, true, "/home/me/cfg//", "/home/me/"}, "/home/me/cfg/Brennick/Brennick.ini", lib + "/Brennick.ini"},
        {"the root as home", {lib, false, true, "", "/"}, "/.config/Brennick/Brennick.ini", lib + "/Brennick.ini"},
        {"not installed, unwritable, no home of the user's own: beside the program",
         {"/opt/brennick", false, false, "", ""}, "/opt/brennick/Brennick.ini", ""},
        {"a program in the root directory", {"/", true, false, "", "/home/me"}, "/Brennick.ini", ""},
        {"unknown program directory: no starting file",
         {"", true, false, "", "/home/me"}, "/home/me/.config/Brennick/Brennick.ini", ""},
    };
    for (const Case& c : cases) {
        // Being installed outweighs being writable: root may write to /usr/lib, yet gets
        // /root/.config/Brennick/Brennick.ini. Without a home, an installed program gets no path
        // at all, while one that is not installed falls back to its own directory.
        const SettingsLocation got = LocateSettings(c.in);
        EXPECT_EQ(got.path, c.path) << c.what;
        EXPECT_EQ(got.startPath, c.startPath) << c.what;
    }
}

// The prefix has to end where a directory name ends, so "/usrlocal/brennick" is not within "/usr"
// although the letters match. A directory is within itself, and "/" holds every absolute path
// although it already ends in a slash.
TEST(SettingsLocation, WithinTheInstallPrefix) {
    struct Case {
        const char* path;
        const char* dir;
        bool within;
    } cases[] = {
        {"/usr/lib/x86_64-linux-gnu/brennick", "/usr", true},
        {"/usr", "/usr", true},
        {"/usr/local/lib/brennick", "/usr/local", true},
        {"/usrlocal/brennick", "/usr", false},
        {"/home/me/build", "/usr", false},
        {"/opt/b", "/", true},
        {"/usr/lib", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsWithin(c.path, c.dir), c.within) << c.path << " in " << c.dir;
}

TEST(SettingsLocation, TheStartingFileIsReadOnlyWhileTheUsersFileIsMissing) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const SettingsLocation location{dir / "cfg/Brennick/Brennick.ini", dir / "Brennick.ini"};
    EXPECT_EQ(SettingsFileToRead(location), location.path) << "neither exists: the defaults";
    ASSERT_TRUE(WriteFile(location.startPath, "[LOG]\r\nEnabled=1\r\n"));
    // With just the starting file on disk, that one is read.
    EXPECT_EQ(SettingsFileToRead(location), location.startPath);
    ASSERT_TRUE(WriteFile(location.path, "[LOG]\r\nEnabled=0\r\n"));
    // The user's file wins as soon as it exists, even though the starting file is still there. The
    // two are not merged.
    EXPECT_EQ(SettingsFileToRead(location), location.path);
    EXPECT_EQ(SettingsFileToRead({location.path, ""}), location.path);
}

TEST(SettingsLocation, MakesEachMissingDirectoryPrivate) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir / "home/.config/Brennick/Brennick.ini";
    ASSERT_TRUE(MakeSettingsDirectory(path));
    // Each level is checked, not just the last, because a parent made with ordinary permissions
    // would let others look in.
    for (const char* level : {"home", "home/.config", "home/.config/Brennick"}) {
        struct stat st;
        ASSERT_EQ(stat((dir / level).c_str(), &st), 0) << level;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << level;
        // The mask 07777 also takes in the set-id and sticky bits, so the mode must be 0700 and
        // nothing more.
        EXPECT_EQ(st.st_mode & 07777, 0700u) << level;
    }
    // The last part of the path is the file name. Only the directories above it are made.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(MakeSettingsDirectory(path)) << "the second time finds them made";

    // A file where a directory should be.
    ASSERT_TRUE(WriteFile(dir / "plain", "x"));
    // "plain" is an ordinary file, so no directory can be made under it and the call has to report
    // failure.
    EXPECT_FALSE(MakeSettingsDirectory(dir / "plain/Brennick/Brennick.ini"));
}

}  // namespace
