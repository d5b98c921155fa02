#pragma once
// Loading a shared library by the system's name for it ("UnLha32" means
// libUnLha32.so), by absolute path only: from the program's own directory,
// then from the directory the install puts it in. Never through the loader's
// search: LD_LIBRARY_PATH entries such as "$PLATFORM", "/proc/self/cwd" or a
// relative one reach the current directory, which follows the last settings
// file and so can hold files of anyone's making.

#include <string>
#include <vector>

namespace platform {

class Library {
public:
    Library() = default;
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool Load(const std::string& name);
    bool IsLoaded() const { return handle_ != nullptr; }
    // The address of an exported symbol, or null.
    void* Symbol(const char* name) const;
    void Unload();

private:
    void* handle_ = nullptr;
};

// The file name a library name stands for: "UnLha32" -> "libUnLha32.so".
std::string LibraryFileName(const std::string& name);

// The directories a library is looked for in, in order: the program's own
// directory, then the install's library directory (fixed at build time).
// Only absolute directories are ever taken.
std::vector<std::string> LibraryDirs();

namespace testhooks {
// Looks in dir instead of the program's directory, and after it in the
// install's library directory only when installDir is true. An empty dir
// restores the default.
void SetLibrarySearch(const std::string& dir, bool installDir);
}  // namespace testhooks

}  // namespace platform
