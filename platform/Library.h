#pragma once
// Loading a shared library by the system's name for it ("UnLha32" means
// libUnLha32.so). The library is looked for beside the executable, then in the
// system's library search; never in the current directory, which follows the
// last settings file and so can hold files of anyone's making.

#include <string>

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

namespace testhooks {
// Looks in dir instead of the executable's directory, and in the system's
// search only when systemSearch is true. An empty dir restores the default.
void SetLibrarySearch(const std::string& dir, bool systemSearch);
}  // namespace testhooks

}  // namespace platform
