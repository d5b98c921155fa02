// brennick: the runs without a window, the help, the version and usage errors
// are answered here with no toolkit loaded, so that a server or a container
// backs up with no Qt installed. The window is the program brennick-window,
// started in this process's place.

#include <cstdio>
#include <string>

#include "cli/HeadlessRun.h"
#include "cli/ProgramSwitches.h"
#include "platform/Paths.h"
#include "platform/ProgramRunner.h"

namespace {

// Beside this program and nowhere else: Brennick.ini is found by the program's
// directory, so the window reads the settings that this copy's runs read. The
// arguments go on as they came, argv[0] too, for the window's own parser.
int StartWindow(char** argv) {
    const std::string dir = platform::ExecutableDir();
    if (dir.empty()) {
        std::fprintf(stderr, "brennick: cannot start the window: the program's own directory is unknown\n");
        return 127;
    }
    const std::string window = dir + "/brennick-window";
    const std::string why = platform::ReplaceProcess(window, argv);
    std::fprintf(stderr, "brennick: cannot start the window %s: %s\n", window.c_str(), why.c_str());
    return 127;
}

}  // namespace

int main(int argc, char** argv) {
    const ProgramSwitches switches = ParseProgramSwitches(argc, argv);
    switch (switches.mode) {
    case ProgramSwitches::Mode::Headless: return RunHeadless(switches.run);
    case ProgramSwitches::Mode::Window: return StartWindow(argv);
    default: return PrintSwitchesAnswer(switches);
    }
}
