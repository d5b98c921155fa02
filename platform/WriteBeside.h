#pragma once
// The one way a file is replaced: the new entry is made beside its target
// under a fresh temporary name and renamed over it, so the target's name
// always holds either the previous entry or the whole new one.

#include <functional>
#include <string>

#include "platform/FileSystem.h"

namespace platform {

// make(dirfd, tmpName) creates the new entry (a file written and closed, a
// link, ...) at tmpName in dirfd and returns 0, or an errno; EEXIST means the
// name was taken and another one is tried. The entry is then renamed over
// name in the same directory. On any failure the temporary entry is removed
// and the target is left as it was. With durable, the directory is synced
// after the rename (the caller syncs the file's own data inside make).
using MakeEntry = std::function<int(int dirfd, const char* tmpName)>;
FsResult WriteBesideThenRename(int dirfd, const std::string& name, const MakeEntry& make,
                               bool durable = false);

}  // namespace platform
