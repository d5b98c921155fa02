/*
 * Opens files through the desktop service, or hands the path to the hook when one is set.
 */
#include "ui/framework/Shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "ui/framework/Text.h"

namespace fw {
namespace {
// The hook is created on first use and starts empty, which means the desktop is used.
std::function<void(const std::string&)>& Hook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}
}  // namespace

void ShellOpen(const std::string& path) {
    if (Hook()) {
        Hook()(path);
        return;
    }
    // A file URL needs a full path, so a relative one is resolved against the current directory at
    // this moment.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(PathToQ(path)).absoluteFilePath()));
}

void SetShellOpenHook(std::function<void(const std::string&)> hook) { Hook() = std::move(hook); }

}  // namespace fw
