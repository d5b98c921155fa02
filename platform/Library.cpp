#include "platform/Library.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/Paths.h"

namespace platform {

namespace {

struct SearchOverride {
    std::string dir;
    bool systemSearch = true;
};

SearchOverride& searchOverride() {
    static SearchOverride value;
    return value;
}

bool IsFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A bare name in dlopen never searches the current directory by itself, but
// an empty or relative entry of LD_LIBRARY_PATH ("", ".", "lib") is taken
// relative to it. ld.so read that variable at start-up, so it cannot be
// cleaned now; instead the bare-name search is refused when such an entry
// holds a file of that name.
bool RelativeSearchEntryHolds(const std::string& file) {
    const char* env = std::getenv("LD_LIBRARY_PATH");
    if (!env) return false;
    std::string paths(env);
    std::size_t start = 0;
    for (;;) {
        std::size_t end = paths.find_first_of(":;", start);
        std::string entry = paths.substr(start, end == std::string::npos ? end : end - start);
        if (entry.empty() || entry[0] != '/') {
            std::string candidate = entry.empty() ? file : entry + "/" + file;
            if (IsFile(candidate)) return true;
        }
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

}  // namespace

std::string LibraryFileName(const std::string& name) { return "lib" + name + ".so"; }

Library::~Library() { Unload(); }

bool Library::Load(const std::string& name) {
    Unload();
    if (name.empty() || name.find('/') != std::string::npos) return false;
    const std::string file = LibraryFileName(name);
    const SearchOverride& search = searchOverride();

    std::string dir = search.dir.empty() ? ExecutableDir() : search.dir;
    if (!dir.empty() && dir[0] == '/') {
        std::string path = dir == "/" ? "/" + file : dir + "/" + file;
        if (IsFile(path)) {
            // The copy beside the program is the one meant: if it is broken,
            // no other copy stands in for it.
            handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            return handle_ != nullptr;
        }
    }
    if (!search.systemSearch || RelativeSearchEntryHolds(file)) return false;
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    return handle_ != nullptr;
}

void* Library::Symbol(const char* name) const {
    if (!handle_ || !name) return nullptr;
    return dlsym(handle_, name);
}

void Library::Unload() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
}

namespace testhooks {
void SetLibrarySearch(const std::string& dir, bool systemSearch) {
    searchOverride().dir = dir;
    searchOverride().systemSearch = dir.empty() ? true : systemSearch;
}
}  // namespace testhooks

}  // namespace platform
