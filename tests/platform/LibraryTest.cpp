#include "platform/Library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/auxv.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;
using namespace platform;
using testsupport::TempDir;

namespace {

const std::string kPlantedDir = PLANTED_LIB_DIR;

class LibraryTest : public ::testing::Test {
protected:
    void TearDown() override {
        testhooks::SetLibrarySearch("", true);
        if (!savedCwd_.empty()) chdir(savedCwd_.c_str());
        unsetenv("BRENNICK_PLANTED_MARKER");
    }
    void EnterDir(const std::string& dir) {
        savedCwd_ = fs::current_path().string();
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    // Puts the stand-in library (whose loading leaves a marker file) into dir.
    static void Plant(const fs::path& dir) {
        fs::create_directories(dir);
        fs::copy_file(kPlantedDir + "/libUnLha32.so", dir / "libUnLha32.so");
    }
    std::string savedCwd_;
};

}  // namespace

TEST_F(LibraryTest, LoadsFromTheSearchDirectoryAndFindsSymbols) {
    EXPECT_EQ(LibraryFileName("UnLha32"), "libUnLha32.so");
    TempDir t;
    setenv("BRENNICK_PLANTED_MARKER", (t / "marker").c_str(), 1);
    testhooks::SetLibrarySearch(kPlantedDir, false);
    Library lib;
    ASSERT_TRUE(lib.Load("UnLha32"));
    EXPECT_NE(lib.Symbol("Unlha"), nullptr);
    EXPECT_EQ(lib.Symbol("NoSuchFunction"), nullptr);
    lib.Unload();
    EXPECT_FALSE(lib.IsLoaded());
    EXPECT_TRUE(fs::exists(t / "marker"));

    EXPECT_FALSE(lib.Load("../UnLha32")) << "a name is a name, not a path";
}

TEST_F(LibraryTest, OnlyAbsoluteFixedDirectoriesAreSearched) {
    std::vector<std::string> dirs = LibraryDirs();
    ASSERT_EQ(dirs.size(), 2u);
    EXPECT_EQ(dirs[0], ExecutableDir());
    EXPECT_EQ(dirs[1].front(), '/');
    EXPECT_EQ(dirs[1].substr(dirs[1].size() - 9), "/brennick");

    // A directory that is not absolute is never taken, whatever it holds.
    TempDir t;
    Plant(t / "lib");
    Plant(t.path());
    setenv("BRENNICK_PLANTED_MARKER", (t / "marker").c_str(), 1);
    EnterDir(t.path());
    for (const char* dir : {"lib", "./lib", "."}) {
        testhooks::SetLibrarySearch(dir, false);
        EXPECT_TRUE(LibraryDirs().empty()) << dir;
        Library lib;
        EXPECT_FALSE(lib.Load("UnLha32")) << dir;
    }
    EXPECT_FALSE(fs::exists(t / "marker")) << "its code must never have run";
}

// The loader reads LD_LIBRARY_PATH at start-up, so each search path is tried
// in a child process started with it, in a directory that holds a planted
// library, as do the directories "$PLATFORM" and "$LIB" name from there. A
// bare-name dlopen in a second child shows that the planted copy is within the
// loader's reach for that search path, so the first child's refusal means
// something.
TEST_F(LibraryTest, APlantedLibraryIsNotLoadedWhateverTheSearchPath) {
    if (const char* mode = std::getenv("BRENNICK_LIBRARY_CHILD")) {
        if (std::string(mode) == "bare") std::_Exit(dlopen("libUnLha32.so", RTLD_NOW) ? 3 : 0);
        Library lib;
        std::_Exit(lib.Load("UnLha32") ? 3 : 0);
    }
    // "$LIB" is the directory of libc without its leading "/" (or "/usr/").
    Dl_info libc{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&::getpid), &libc), 0);
    std::string libDir = fs::path(libc.dli_fname).parent_path().string();
    for (const char* prefix : {"/usr/", "/"})
        if (libDir.rfind(prefix, 0) == 0) {
            libDir = libDir.substr(std::string(prefix).size());
            break;
        }
    const char* platformName = reinterpret_cast<const char*>(getauxval(AT_PLATFORM));
    ASSERT_NE(platformName, nullptr);

    TempDir t;
    Plant(t.path());
    Plant(t / platformName);
    Plant(t / libDir);
    if (!fs::exists(t / "lib/libUnLha32.so")) Plant(t / "lib");
    // An installed copy is a fixed place too: then a load is fine, but the
    // planted code still must not run.
    bool installed = false;
    for (const std::string& dir : LibraryDirs()) installed |= fs::exists(dir + "/libUnLha32.so");

    auto runChild = [&](const char* searchPath, const char* mode, const std::string& marker) {
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(t.path().c_str()) != 0) _exit(2);
            setenv("LD_LIBRARY_PATH", searchPath, 1);
            setenv("BRENNICK_LIBRARY_CHILD", mode, 1);
            setenv("BRENNICK_PLANTED_MARKER", marker.c_str(), 1);
            execl("/proc/self/exe", "platform_library_tests",
                  "--gtest_filter=LibraryTest.APlantedLibraryIsNotLoadedWhateverTheSearchPath",
                  static_cast<char*>(nullptr));
            _exit(2);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    };
    for (const char* searchPath : {"$PLATFORM", "${PLATFORM}", "$LIB", "/usr/lib:$PLATFORM",
                                   "/proc/self/cwd", "/proc/thread-self/cwd", ":", ".", "lib:/usr/lib"}) {
        SCOPED_TRACE(std::string("LD_LIBRARY_PATH=") + searchPath);
        const std::string ours = t / "ours", bare = t / "bare";
        fs::remove(ours);
        fs::remove(bare);
        EXPECT_EQ(runChild(searchPath, "ours", ours), installed ? 3 : 0);
        EXPECT_FALSE(fs::exists(ours)) << "the planted code ran";
        EXPECT_EQ(runChild(searchPath, "bare", bare), 3) << "the fixture does not reach the loader";
        EXPECT_TRUE(fs::exists(bare));
    }
}

TEST_F(LibraryTest, ALibraryPlantedInTheCurrentDirectoryIsNotLoaded) {
    TempDir t;
    Plant(t.path());
    fs::create_directory(t / "empty");
    setenv("BRENNICK_PLANTED_MARKER", (t / "marker").c_str(), 1);
    EnterDir(t.path());
    testhooks::SetLibrarySearch(t / "empty", true);
    Library lib;
    EXPECT_FALSE(lib.Load("UnLha32"));
    EXPECT_FALSE(fs::exists(t / "marker")) << "its code must never have run";
}
