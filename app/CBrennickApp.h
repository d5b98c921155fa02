#pragma once
// The application object: sets up the framework, creates the document, the main
// frame and the list view, and shows the main window.

#include <QPointer>
#include <QStringList>
#include <memory>
#include <string>

#include "ui/framework/CmdTarget.h"

class CMainFrame;
class QTranslator;

// The framework's standard command line.
struct CommandLineInfo {
    enum Shell { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppRegister, AppUnregister };
    Shell shellCommand = FileNew;
    bool runEmbedded = false;
    bool runAutomated = false;
    std::string fileName;

    // args without the program name. Switches start with '-': a leading '/' is a
    // path on this platform.
    static CommandLineInfo Parse(const QStringList& args);
};

class CBrennickApp : public fw::CWinApp {
public:
    CBrennickApp();                                    // Brennick.ini beside the program
    explicit CBrennickApp(std::string iniPathForTest);
    ~CBrennickApp() override;

    // 1 to run the message loop, 0 to end at once. args as QCoreApplication::arguments().
    int InitInstance(const QStringList& args);

    // The main window, or nullptr (none made, or closed since).
    CMainFrame* MainWnd() const;

    void OnAppAbout();

    // The process's exit status when InitInstance returned 0: 0 when the command line
    // asked for nothing more (registration), 1 when the start failed.
    int exitCode = 0;

    // The framework's recent-file list, read at start-up; nothing shows it.
    QStringList recentFiles;

    // Qt's own windows (file dialogs, folder browser) speak Japanese like the rest,
    // whatever the user's locale. False when Qt's Japanese translation is missing;
    // those windows then stay in English.
    bool LoadQtTranslation();

private:
    // The single-document template: document, frame, view, initial update.
    bool OpenDocumentFile(const std::string& fileName);
    void LoadStdProfileSettings(int maxRecent);
    int Fail() {
        exitCode = 1;
        return 0;
    }

    bool hasIniPath_ = false;
    std::string iniPath_;
    QPointer<CMainFrame> mainWnd_;
    std::unique_ptr<QTranslator> qtTranslator_;
};
