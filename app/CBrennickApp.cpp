#include "app/CBrennickApp.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTranslator>
#include <memory>

#include "app/CAboutDlg.h"
#include "platform/AsciiCase.h"
#include "res/Resources.h"
#include "run/ScheduledRunRecord.h"
#include "settings/CBrennickDoc.h"
#include "ui/frame/CMainFrame.h"
#include "ui/list/CBrennickView.h"
#include "ui/framework/CDialog.h"
#include "ui/framework/MessageBox.h"
#include "ui/framework/Text.h"

CommandLineInfo CommandLineInfo::Parse(const QStringList& args) {
    CommandLineInfo info;
    bool printTo = false;
    for (const QString& arg : args) {
        if (arg.size() > 1 && arg.startsWith(QLatin1Char('-'))) {
            // Switches match without regard to ASCII case only, as every name of the system does.
            const std::string flag = platform::AsciiLower(arg.mid(1).toStdString());
            if (flag == "embedding") {
                info.runEmbedded = true;
            } else if (flag == "automation") {
                info.runAutomated = true;
            } else if (flag == "p") {
                info.shellCommand = FilePrint;
            } else if (flag == "pt") {
                info.shellCommand = FilePrintTo;
                printTo = true;
            } else if (flag == "dde") {
                info.shellCommand = FileDDE;
            } else if (flag == "register" || flag == "regserver") {
                info.shellCommand = AppRegister;
            } else if (flag == "unregister" || flag == "unregserver") {
                info.shellCommand = AppUnregister;
            }
            continue;
        }
        // The first plain argument is the file; after -pt the printer arguments follow it.
        if (info.fileName.empty()) {
            info.fileName = fw::PathFromQ(arg);
            if (info.shellCommand == FileNew) info.shellCommand = FileOpen;
        } else if (!printTo) {
            // Further names are ignored, as the framework ignores them.
        }
    }
    return info;
}

CBrennickApp::CBrennickApp() { MapCommand(ID_APP_ABOUT, [this]() { OnAppAbout(); }); }

CBrennickApp::CBrennickApp(std::string iniPathForTest) : CBrennickApp() {
    hasIniPath_ = true;
    iniPath_ = std::move(iniPathForTest);
}

CBrennickApp::~CBrennickApp() {
    // A frame still open at the end closes without questions; its document writes
    // the application settings.
    delete mainWnd_.data();
}

bool CBrennickApp::LoadQtTranslation() {
    if (qtTranslator_) return true;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    if (!QCoreApplication::installTranslator(translator.get())) return false;
    qtTranslator_ = std::move(translator);
    return true;
}

CMainFrame* CBrennickApp::MainWnd() const { return mainWnd_.data(); }

void CBrennickApp::LoadStdProfileSettings(int maxRecent) {
    QSettings settings;
    recentFiles.clear();
    for (int i = 1; i <= maxRecent; ++i) {
        const QString file = settings.value(QStringLiteral("Recent File List/File%1").arg(i)).toString();
        if (!file.isEmpty()) recentFiles << file;
    }
}

int CBrennickApp::InitInstance(const QStringList& args) {
    // Object broker and three-dimensional controls: nothing to set up on this platform.
    QCoreApplication::setOrganizationName(QStringLiteral("Local AppWizard-Generated Applications"));
    QCoreApplication::setApplicationName(QStringLiteral("Brennick"));
    LoadStdProfileSettings(4);
    // The windows speak Japanese: the Japanese Gothic throughout, as the dialogs use it.
    QApplication::setFont(fw::DialogFont(9));
    LoadQtTranslation();

    const CommandLineInfo info = CommandLineInfo::Parse(args.mid(1));
    // Started as an embedded or automation server: no window; with no object broker
    // nothing will ever ask for a document.
    if (info.runEmbedded || info.runAutomated) return 1;

    // Registration has no counterpart here: it succeeds by doing nothing.
    switch (info.shellCommand) {
    case CommandLineInfo::AppRegister:
    case CommandLineInfo::AppUnregister: return 0;
    case CommandLineInfo::FileNew:
    case CommandLineInfo::FileDDE:
        if (!OpenDocumentFile(std::string())) return Fail();
        break;
    case CommandLineInfo::FileOpen:
        if (!OpenDocumentFile(info.fileName)) return Fail();
        break;
    case CommandLineInfo::FilePrint:
    case CommandLineInfo::FilePrintTo:
        // The document prints nothing: open it as asked, then end.
        if (!OpenDocumentFile(info.fileName)) return Fail();
        delete mainWnd_.data();
        return 0;
    }

    mainWnd_->show();
    // A scheduled run that failed, or died on the way, since the last start is told once.
    const std::string notice = TakeFailedScheduledRunNotice(ScheduledRunRecordPath());
    if (!notice.empty()) mainWnd_->SetMessageText(notice);
    mainWnd_->repaint();
    return 1;
}

bool CBrennickApp::OpenDocumentFile(const std::string& fileName) {
    // The default settings file of the initial update moves the current
    // directory: a relative name is taken from where the program started.
    const std::string path =
        fileName.empty() ? fileName : fw::PathFromQ(QDir::cleanPath(QFileInfo(fw::PathToQ(fileName)).absoluteFilePath()));
    std::unique_ptr<CBrennickDoc> doc =
        hasIniPath_ ? std::make_unique<CBrennickDoc>(iniPath_) : std::make_unique<CBrennickDoc>();
    CBrennickDoc* document = doc.get();
    auto* frame = new CMainFrame(std::move(doc));
    if (!frame->LoadFrame()) {
        delete frame;
        return false;
    }
    mainWnd_ = frame;
    frame->InitialUpdateFrame();
    if (path.empty()) return true;

    // The file named on the command line is loaded as the open command loads
    // it, in place of whatever the initial update loaded; one that cannot be
    // read leaves an empty, untitled list, so a save never writes over it.
    CBrennickView* view = frame->GetActiveView();
    const QFileInfo info(fw::PathToQ(path));
    QFile file(fw::PathToQ(path));
    if (!info.isDir() && file.open(QIODevice::ReadOnly)) {
        file.close();
        view->LoadSettingsIntoList(path);
    } else {
        fw::MessageBox(frame, "ﾌｧｲﾙを開くことができません。\n" + path, fw::MB_OK | fw::MB_ICONEXCLAMATION);
        document->ClearEntries();
        document->title.clear();
        document->currentSettingsFile.clear();
        view->DeleteAllItems();
        view->listModified = 0;
    }
    frame->OnUpdateFrameTitle();
    return true;
}

void CBrennickApp::OnAppAbout() {
    CAboutDlg about(MainWnd());
    about.DoModal();
}
