#include <QApplication>

#include "app/CBrennickApp.h"
#include "app/HeadlessRun.h"
#include "app/InfoSwitches.h"

int main(int argc, char** argv) {
    // Modes without windows are dispatched here, before any window system is touched.
    if (IsInfoRequest(argc, argv)) return PrintInfo(argc, argv);
    if (IsHeadlessRunRequest(argc, argv)) return RunHeadless(argc, argv);

    QApplication app(argc, argv);
    // Lets the desktop match the window to brennick.desktop and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("brennick"));
    CBrennickApp theApp;
    if (!theApp.InitInstance(QCoreApplication::arguments())) return theApp.exitCode;
    // Started as a server: no window and nothing to serve.
    if (!theApp.MainWnd()) return 0;
    return app.exec();
}
