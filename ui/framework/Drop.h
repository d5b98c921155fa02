#pragma once
// Names of the files and folders in a drop, as the file system spells them.

#include <string>
#include <vector>

class QMimeData;

namespace fw {

// Every local file of the drop in its order; empty when there is none.
std::vector<std::string> DroppedPaths(const QMimeData* data);

}  // namespace fw
