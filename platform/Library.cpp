/*
 * Opens a shared library by absolute path and hands out its symbols. Load turns the name into a
 * file name, walks LibraryDirs in order and keeps the dlopen handle that Symbol reads and Unload
 * closes. The list is built anew on each call from one process-wide override, so a change to it
 * takes effect at the next Load.
 */
#include "platform/Library.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include "platform/Paths.h"

#ifndef BRENNICK_INSTALL_LIBDIR
#error "BRENNICK_INSTALL_LIBDIR names the directory the install puts the archiver library in"
#endif

namespace platform {

namespace {

struct SearchOverride {
    std::string dir;
    bool installDir = true;
};

SearchOverride& searchOverride() {
    static SearchOverride value;
    return value;
}

bool IsFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string LibraryFileName(const std::string& name) { return "lib" + name + ".so"; }

std::vector<std::string> LibraryDirs() {
    const SearchOverride& search = searchOverride();
    std::vector<std::string> dirs;
    auto add = [&dirs](const std::string& dir) {
        // Drops the empty text ExecutableDir gives when it cannot read its link.
        if (!dir.empty() && dir[0] == '/') dirs.push_back(dir);
    };
    add(search.dir.empty() ? ExecutableDir() : search.dir);
    if (search.installDir) add(BRENNICK_INSTALL_LIBDIR);
    return dirs;
}

Library::~Library() { Unload(); }

bool Library::Load(const std::string& name) {
    // Closed before the name is checked, so a failed Load leaves no library loaded and symbols
    // taken earlier must not be used.
    Unload();
    if (name.empty() || name.find('/') != std::string::npos) return false;
    const std::string file = LibraryFileName(name);
    for (const std::string& dir : LibraryDirs()) {
        // A path with a '/' is opened as it is: the loader searches nothing.
        const std::string path = dir == "/" ? "/" + file : dir + "/" + file;
        // stat follows links, so a link to a regular file counts.
        if (!IsFile(path)) continue;
        // The first copy found is the one meant: if it is broken, no other
        // copy stands in for it.
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        return handle_ != nullptr;
    }
    return false;
}

void* Library::Symbol(const char* name) const {
    if (!handle_ || !name) return nullptr;
    return dlsym(handle_, name);
}

void Library::Unload() {
    if (handle_) dlclose(handle_);
    // Makes a second Unload, or the destructor after one, do nothing.
    handle_ = nullptr;
}

namespace testhooks {
void SetLibrarySearch(const std::string& dir, bool installDir) {
    searchOverride().dir = dir;
    searchOverride().installDir = dir.empty() ? true : installDir;
}
}  // namespace testhooks

}  // namespace platform
