#pragma once
// Reads two files back and tells whether they hold the same: for a verify
// pass after a copy.

#include <string>

#include "platform/FileSystem.h"

namespace platform {

// same: both are regular files with the same bytes, or both links with the
// same target text. Links are not followed. Fails (same false) when either
// cannot be read.
FsResult SameContent(const std::string& a, const std::string& b, bool& same);

}  // namespace platform
