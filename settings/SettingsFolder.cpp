/*
 * Moves the process into the folder of a settings file.
 */
#include "settings/SettingsFolder.h"

#include "platform/Paths.h"

namespace settings {

void FollowSettingsFile(const std::string& path) { (void)platform::SetCurrentDirectory(platform::ParentOf(path)); }

}  // namespace settings
