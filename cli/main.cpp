// brennick-cli: the runs without a window, the help, the version and usage
// errors, with no toolkit linked, so that a server or a container backs up
// with no Qt installed. It answers every switch as brennick does; without a
// run it has no window to open.

#include "cli/HeadlessRun.h"
#include "cli/ProgramSwitches.h"

int main(int argc, char** argv) {
    ProgramSwitches switches = ParseProgramSwitches(argc, argv);
    switch (switches.mode) {
    case ProgramSwitches::Mode::Headless: return RunHeadless(switches.run);
    case ProgramSwitches::Mode::Window:
        switches.mode = ProgramSwitches::Mode::UsageError;
        switches.error = "brennick-cli has no window; a run needs --run-all or --run-checked";
        return PrintSwitchesAnswer(switches);
    default: return PrintSwitchesAnswer(switches);
    }
}
