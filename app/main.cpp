#include <QApplication>

#include "app/CBrennickApp.h"
#include "cli/HeadlessRun.h"
#include "cli/ProgramSwitches.h"

// brennick: every switch is answered before any window system is touched, so
// that the runs without a window, help and usage errors need no display.
int main(int argc, char** argv) {
    const ProgramSwitches switches = ParseProgramSwitches(argc, argv);
    switch (switches.mode) {
    case ProgramSwitches::Mode::Headless: return RunHeadless(switches.run);
    case ProgramSwitches::Mode::Window: break;
    default: return PrintSwitchesAnswer(switches);
    }

    QApplication app(argc, argv);
    // Lets the desktop match the window to brennick.desktop and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("brennick"));
    CBrennickApp theApp;
    if (!theApp.InitInstance(QCoreApplication::arguments())) return theApp.exitCode;
    // Started as a server: no window and nothing to serve.
    if (!theApp.MainWnd()) return 0;
    return app.exec();
}
