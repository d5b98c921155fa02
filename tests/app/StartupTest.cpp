// Start-up through the application object: the command line, the window made and
// shown with the default settings file's rows, the about box, and the end.

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <iterator>
#include <vector>

#include "app/CBrennickApp.h"
#include "res/Resources.h"
#include "tests/ui/UiTestSupport.h"

using fw::ModalSeam;

namespace {

// Parses each argument list without an application object. A plain argument is a file to open, and
// the first of two is kept; -p turns the file after it into a print, while -Embedding and
// -automation set their own flag and leave the command at FileNew.
TEST(CommandLine, TheFrameworksStandardSwitches) {
    struct Case {
        QStringList args;
        CommandLineInfo::Shell shell;
        bool embedded, automated;
        std::string file;
    } cases[] = {
        {{}, CommandLineInfo::FileNew, false, false, ""},
        {{"/home/me/daily.Brennick"}, CommandLineInfo::FileOpen, false, false, "/home/me/daily.Brennick"},
        {{"-Embedding"}, CommandLineInfo::FileNew, true, false, ""},
        {{"-automation"}, CommandLineInfo::FileNew, false, true, ""},
        {{"-Unregserver"}, CommandLineInfo::AppUnregister, false, false, ""},
        {{"-Regserver"}, CommandLineInfo::AppRegister, false, false, ""},
        {{"-p", "a.Brennick"}, CommandLineInfo::FilePrint, false, false, "a.Brennick"},
        {{"-dde"}, CommandLineInfo::FileDDE, false, false, ""},
        {{"first", "second"}, CommandLineInfo::FileOpen, false, false, "first"},
    };
    for (const Case& c : cases) {
        const CommandLineInfo info = CommandLineInfo::Parse(c.args);
        // Labels a failed check with the arguments of its case; the first case has none, so its
        // label is empty.
        const std::string name = c.args.join(' ').toStdString();
        EXPECT_EQ(info.shellCommand, c.shell) << name;
        EXPECT_EQ(info.runEmbedded, c.embedded) << name;
        EXPECT_EQ(info.runAutomated, c.automated) << name;
        EXPECT_EQ(info.fileName, c.file) << name;
    }
}

// Adds the program's argument list to the shared UI fixture, which supplies the paths and iniPath
// used below.
class StartupTest : public uitest::UiTest {
protected:
    // The program name comes first, as in argv, because InitInstance takes the whole list; Parse
    // above is given the arguments without it.
    QStringList Args(const QStringList& rest = {}) const { return QStringList{"brennick"} + rest; }
};

TEST_F(StartupTest, ShowsTheMainWindowWithTheDefaultFilesRows) {
    const std::string file = Path("default.Brennick");
    // The last argument of Section is the tick. The two entries differ in it, so the checks below
    // would notice rows that were swapped.
    uitest::WriteFile(file, uitest::Section(1, "/src/a", "/dst/a", 0) + uitest::Section(2, "/src/b", "/dst/b", 1));
    // No file is named on the command line, so the rows have to come from the file that the INI
    // names.
    WriteAppIni(1, file);
    CBrennickApp app(iniPath);
    ASSERT_EQ(app.InitInstance(Args()), 1);
    CMainFrame* shown = app.MainWnd();
    // An ASSERT, because the lines after it use the pointer.
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    CBrennickView* view = shown->GetActiveView();
    ASSERT_EQ(view->GetItemCount(), 2);
    EXPECT_EQ(view->GetItemText(1, 0), "/src/b");
    EXPECT_EQ(view->GetCheck(0), 0);
    EXPECT_EQ(view->GetCheck(1), 1);
    // Filling the list from a file must not count as an edit.
    EXPECT_EQ(view->listModified, 0);
    EXPECT_EQ(QCoreApplication::organizationName(), QStringLiteral("Local AppWizard-Generated Applications"));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Brennick"));
    EXPECT_TRUE(ModalSeam::Requests().empty());
}

TEST_F(StartupTest, FirstStartIsUntitledAndEmptyAndTheEndWritesBrennickIni) {
    {
        // The inner scope destroys the application before the last check reads the file, so that
        // check sees what the whole run left behind.
        CBrennickApp app(iniPath);
        ASSERT_EQ(app.InitInstance(Args()), 1);
        EXPECT_EQ(app.MainWnd()->windowTitle(), QStringLiteral("無題 - Brennick for Windows"));
        EXPECT_EQ(app.MainWnd()->GetActiveView()->GetItemCount(), 0);
        // Starting must not create the file; it is expected only once the window has closed.
        EXPECT_FALSE(uitest::Exists(iniPath));
        EXPECT_TRUE(app.MainWnd()->close());
        EXPECT_TRUE(uitest::Exists(iniPath));
    }
    // With no file to read, DefSetRead stays 0, and the save writes every key, defaults included.
    // find returns npos when the text is absent.
    EXPECT_NE(uitest::ReadFile(iniPath).find("DefSetRead=0"), std::string::npos);
}

// Neither group makes a window, but the results differ: InitInstance returns 1 for the server
// switches and 0 for the registration ones, with exit code 0.
TEST_F(StartupTest, ServerAndRegistrationSwitchesStartNoWindow) {
    // Each switch gets its own application, so nothing carries over from the one before.
    for (const char* flag : {"-Embedding", "-Automation"}) {
        CBrennickApp app(iniPath);
        EXPECT_EQ(app.InitInstance(Args({flag})), 1) << flag;
        EXPECT_EQ(app.MainWnd(), nullptr) << flag;
    }
    // The second switch is spelt -Unregister, where the parsing test has -Unregserver, so both
    // spellings are covered.
    for (const char* flag : {"-Regserver", "-Unregister"}) {
        CBrennickApp app(iniPath);
        EXPECT_EQ(app.InitInstance(Args({flag})), 0) << flag;
        EXPECT_EQ(app.exitCode, 0) << flag;
        EXPECT_EQ(app.MainWnd(), nullptr) << flag;
    }
    EXPECT_TRUE(ModalSeam::Requests().empty());
}

// A settings file opened from the file manager (Exec=brennick %f) shows its
// entries as the open command shows them, in place of the default file, and
// a save keeps every section of it.
TEST_F(StartupTest, AFileOnTheCommandLineIsLoadedAsTheOpenCommandLoadsIt) {
    // The default file sits in a folder of its own, so following it would lead away from the
    // folder that holds named.Brennick.
    const std::string def = Path("default/default.Brennick");
    uitest::WriteFile(def, uitest::Section(1, "/def/a", "/def/b", 1));
    WriteAppIni(1, def);
    const std::string named = Path("named.Brennick");
    // Kept whole, to be compared with the file after the save.
    const std::string text =
        uitest::Section(1, "/src/a", "/dst/a", 1) + uitest::Section(2, "/src/b", "/dst/b", 0) +
        uitest::Section(3, "/src/c", "/dst/c", 1);
    uitest::WriteFile(named, text);
    // Named relative to where the program starts: the default file's load moves
    // the current directory elsewhere first.
    const QString started = QDir::currentPath();
    // Has to come before InitInstance, which receives a path that only makes sense from this
    // folder.
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(Path(""))));
    CBrennickApp app(iniPath);
    const int result = app.InitInstance(Args({QStringLiteral("./named.Brennick")}));
    // Put back before the result is asserted: a failed ASSERT leaves the test at once, and later
    // tests would then run in the wrong directory.
    QDir::setCurrent(started);
    ASSERT_EQ(result, 1);
    CMainFrame* frame = app.MainWnd();
    CBrennickView* view = frame->GetActiveView();
    ASSERT_EQ(view->GetItemCount(), 3);
    const char* sources[] = {"/src/a", "/src/b", "/src/c"};
    // The same ticks as in the three sections above, in file order.
    const int ticks[] = {1, 0, 1};
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(view->GetItemText(row, 0), sources[row]);
        EXPECT_EQ(view->GetCheck(row), ticks[row]);
    }
    EXPECT_EQ(view->listModified, 0);
    // The argument was "./named.Brennick", but the document must hold the full path, which still
    // names the file after the current directory moves.
    EXPECT_EQ(frame->GetActiveDocument()->currentSettingsFile, named);
    EXPECT_EQ(frame->windowTitle(), QString::fromStdString(named + " - Brennick for Windows"));
    EXPECT_TRUE(ModalSeam::Requests().empty());

    // Save writes the file it came from, without a dialog, and keeps every section.
    EXPECT_TRUE(frame->OnCmdMsg(ID_SETTINGS_SAVE));
    EXPECT_TRUE(ModalSeam::Requests().empty());
    // Comparing the whole text catches a lost section, a changed order or a changed value alike.
    EXPECT_EQ(uitest::ReadFile(named), text);
    // The default file must not have received the save.
    EXPECT_EQ(uitest::ReadFile(def), uitest::Section(1, "/def/a", "/def/b", 1));
}

// A file that cannot be read: the message, then an empty, untitled list, so
// that a save asks for a name instead of writing over it; the default file is
// not loaded in its place.
TEST_F(StartupTest, AFileOnTheCommandLineThatCannotBeReadLeavesAnEmptyUntitledList) {
    const std::string def = Path("default.Brennick");
    uitest::WriteFile(def, uitest::Section(1, "/def/a", "/def/b", 1));
    WriteAppIni(1, def);
    // Two kinds of failure: a file that does not exist, and the test's own directory, which is
    // there but is not a file.
    for (const std::string& bad : {Path("absent.Brennick"), Path("")}) {
        // Starts the record of dialogs afresh, so that the count of one below belongs to this pass
        // alone.
        ModalSeam::BeginScript();
        CBrennickApp app(iniPath);
        ASSERT_EQ(app.InitInstance(Args({QString::fromStdString(bad)})), 1) << bad;
        CMainFrame* frame = app.MainWnd();
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->isVisible());
        // An ASSERT, since the next line takes the first request.
        ASSERT_EQ(ModalSeam::Requests().size(), 1u) << bad;
        EXPECT_NE(ModalSeam::Requests()[0].text.find("ﾌｧｲﾙを開くことができません。"), std::string::npos);
        EXPECT_EQ(frame->GetActiveView()->GetItemCount(), 0) << bad;
        EXPECT_EQ(frame->GetActiveDocument()->EntryCount(), 0) << bad;
        // The document's LoadSettingsFile takes over the path even when the file cannot be read,
        // so an empty path here shows that the bad name was not kept.
        EXPECT_EQ(frame->GetActiveDocument()->currentSettingsFile, "") << bad;
        EXPECT_EQ(frame->GetActiveView()->listModified, 0);
        EXPECT_EQ(frame->windowTitle(), QStringLiteral("無題 - Brennick for Windows")) << bad;
    }
    // The failed open must not have created the file it was asked for.
    EXPECT_FALSE(uitest::Exists(Path("absent.Brennick")));
}

TEST_F(StartupTest, TheAboutBoxShowsTheVersion) {
    CBrennickApp app(iniPath);
    ASSERT_EQ(app.InitInstance(Args()), 1);
    QStringList texts;
    QString caption;
    // Queued before the command that opens the box. The callback runs with the window at hand and
    // copies out its caption and label texts, so the checks further down do not need the window;
    // its return value answers the dialog.
    ModalSeam::Push(fw::ModalAnswer{0, {}, [&](QWidget* window) {
                                        caption = window->windowTitle();
                                        for (QLabel* label : window->findChildren<QLabel*>())
                                            if (!label->text().isEmpty()) texts << label->text();
                                        EXPECT_FALSE(window->findChildren<QLabel*>().isEmpty());
                                        return IDOK;
                                    }});
    EXPECT_TRUE(app.MainWnd()->OnCmdMsg(ID_APP_ABOUT));
    ASSERT_EQ(ModalSeam::Requests().size(), 1u);
    EXPECT_EQ(ModalSeam::Requests()[0].templateId, IDD_ABOUTBOX);
    // The box must belong to the main window.
    EXPECT_EQ(ModalSeam::Requests()[0].owner, app.MainWnd());
    EXPECT_EQ(caption, QStringLiteral("Brennick for Windows のﾊﾞｰｼﾞｮﾝ情報"));
    // Looks for one text among the labels, so their order and the other labels do not matter here.
    EXPECT_TRUE(texts.contains(QStringLiteral("Brennick for Windows - ver. 0.2.1.4")));
}

// Checks the dialog's stored template without opening a window: its size, font, style and
// controls.
TEST(AboutBox, TemplateHundredAsTheResourceGivesIt) {
    const res::DialogTemplate* dlg = res::FindDialog(IDD_ABOUTBOX);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->caption, "Brennick for Windows のﾊﾞｰｼﾞｮﾝ情報");
    EXPECT_EQ(dlg->w, 235);
    EXPECT_EQ(dlg->h, 55);
    EXPECT_EQ(dlg->fontFace, "ＭＳ Ｐゴシック");
    EXPECT_EQ(dlg->pointSize, 9);
    EXPECT_EQ(dlg->style, res::DS_MODALFRAME | res::DS_CAPTION | res::DS_SYSMENU);
    // Rows stand in the template's own order, since the loop below matches them by index.
    struct Control {
        int id;
        res::ControlKind kind;
        int x, y, w, h;
    } const expected[] = {
        {IDC_STATIC, res::ControlKind::Icon, 11, 9, 20, 20},
        {IDC_STATIC, res::ControlKind::Label, 40, 13, 130, 8},
        {IDC_STATIC, res::ControlKind::Label, 40, 29, 160, 8},
        {IDOK, res::ControlKind::DefPushButton, 178, 7, 50, 14},
    };
    // An ASSERT, so that the loop cannot index past the end of a shorter list.
    ASSERT_EQ(dlg->controls.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const res::ControlTemplate& c = dlg->controls[i];
        EXPECT_EQ(c.id, expected[i].id) << i;
        EXPECT_TRUE(c.kind == expected[i].kind) << i;
        // Comparing the four numbers as one vector shows both whole rectangles on failure. The
        // outer parentheses keep the macro from splitting its arguments at the commas inside the
        // braces.
        EXPECT_EQ((std::vector<int>{c.x, c.y, c.w, c.h}),
                  (std::vector<int>{expected[i].x, expected[i].y, expected[i].w, expected[i].h}))
            << i;
    }
    EXPECT_EQ(dlg->controls[0].text, "128");
    EXPECT_EQ(dlg->controls[1].text, "Brennick for Windows - ver. 0.2.1.4");
    EXPECT_EQ(dlg->controls[3].text, "OK");
}

}  // namespace
