#pragma once
// A desktop notification through the freedesktop notification service on the
// session bus. Where there is no bus or no service, nothing happens.

#include <string>

namespace fw {

// Sends summary and body without waiting for an answer; false when there is
// no service to send them to.
bool SendDesktopNotice(const std::string& summary, const std::string& body);

}  // namespace fw
