#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TestFiles.h"

using namespace platform;

TEST(Paths, TidyPathCollapsesSlashesAndKeepsTheRoot) {
    struct Case {
        const char* typed;
        const char* directory;  // TrailingSlash::Remove
        const char* file;       // TrailingSlash::Keep
    } cases[] = {
        {"", "", ""},
        {"/", "/", "/"},
        {"///", "/", "/"},
        {"/data/", "/data", "/data/"},
        {"/data//sub///", "/data/sub", "/data/sub/"},
        {"//server//share", "/server/share", "/server/share"},  // no network form here
        {"rel//dir/", "rel/dir", "rel/dir/"},
        {"a\\\\b\\", "a\\\\b\\", "a\\\\b\\"},  // a backslash is an ordinary character
        {"/写真//ﾊﾞｯｸｱｯﾌﾟ/", "/写真/ﾊﾞｯｸｱｯﾌﾟ", "/写真/ﾊﾞｯｸｱｯﾌﾟ/"},
        {"/home/me/a.Brennick", "/home/me/a.Brennick", "/home/me/a.Brennick"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(TidyPath(c.typed), c.directory);
        EXPECT_EQ(TidyPath(c.typed, TrailingSlash::Keep), c.file);
        EXPECT_EQ(TidyPath(TidyPath(c.typed)), c.directory);  // tidy text stays as it is
    }
}

TEST(Paths, ParentOfAnswersAsDirnameDoes) {
    struct Case {
        const char* path;
        const char* parent;
    } cases[] = {
        {"/home/me/a.Brennick", "/home/me"},
        {"sub/deeper/x", "sub/deeper"},
        {"x.Brennick", "."},  // a bare name lies in the current directory
        {"", "."},
        {"/x.Brennick", "/"},
        {"/", "/"},
        {"//", "/"},
        {"a//b", "a"},
        {"/data/sub/", "/data"},  // a trailing slash does not make "sub" its own parent
        {"a\\b", "."},            // a backslash separates nothing
    };
    for (const Case& c : cases) EXPECT_EQ(ParentOf(c.path), c.parent) << '"' << c.path << '"';
}

TEST(Paths, ExecutableDirIsTheParentOfTheRunningProgram) {
    const std::string dir = ExecutableDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.front(), '/');
    EXPECT_EQ(dir, std::filesystem::canonical(std::string(BRENNICK_BINARY_DIR) + "/tests").string());
}

// Letter case counts on this platform; a link or a dot is one more spelling of
// the same directory; paths that do not exist compare by their tidied texts.
TEST(Paths, IsSameDirectoryByIdentityOrElseByTidiedText) {
    testsupport::TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string photos = dir / "photos", Photos = dir / "Photos";
    std::filesystem::create_directories(photos);
    std::filesystem::create_directories(Photos);
    std::filesystem::create_directory_symlink(photos, dir / "link");
    struct Case {
        std::string a, b;
        bool same;
    } cases[] = {
        {photos, Photos, false},
        {photos, photos, true},
        {photos, dir / "link", true},
        {dir / "link/", photos + "/.", true},
        {photos, dir / "photos/../photos", true},
        {dir / "gone", dir / "gone//", true},
        {dir / "gone", dir / "Gone", false},
        {dir / "gone", photos, false},
        {"", "", true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSameDirectory(c.a, c.b), c.same) << c.a << " | " << c.b;
}
