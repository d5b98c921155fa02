#include "platform/Terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace platform {

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

int StderrColumns() {
    struct winsize ws {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    return 80;
}

void RedrawStderrLine(const char* text) {
    // One column short of the width: a line that fills it would wrap on some
    // terminals, and the next redraw would land on the line below.
    const std::size_t width = static_cast<std::size_t>(StderrColumns() > 1 ? StderrColumns() - 1 : 1);
    std::string line = "\r";
    line.append(text, std::min(std::strlen(text), width));
    line += "\033[K";
    const char* p = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t n = write(STDERR_FILENO, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nothing to be done about a terminal that went away
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

}  // namespace platform
