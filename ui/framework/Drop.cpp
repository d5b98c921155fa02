#include "ui/framework/Drop.h"

#include <QMimeData>
#include <QUrl>

#include "ui/framework/Text.h"

namespace fw {

std::vector<std::string> DroppedPaths(const QMimeData* data) {
    std::vector<std::string> paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls())
        // The file system's bytes, not the display text: a name that is not
        // UTF-8 must still reach the same directory.
        if (url.isLocalFile()) paths.push_back(PathFromQ(url.toLocalFile()));
    return paths;
}

}  // namespace fw
