// The framework layer: message boxes as shown, the modal seam, dialog units,
// command routing and the status bar's message from another thread.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <thread>

#include "res/Resources.h"
#include "ui/framework/CDialog.h"
#include "ui/framework/CStatusBar.h"
#include "ui/framework/FileDialog.h"
#include "ui/framework/MessageBox.h"
#include "ui/framework/ModalSeam.h"
#include "ui/framework/Text.h"
#include "ui/framework/UiThread.h"

using namespace fw;

namespace {

// What the timer saw of a real box, kept for checks after the box has closed. The defaults differ
// from what a real box shows, so a box that was never read fails the comparisons.
struct Shown {
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QWidget* parent = nullptr;
};

// Reads the real message box once it is up, then presses the button named press.
void AnswerRealBox(Shown& shown, const QString& press) {
    // Call this before opening the box. The box blocks its caller but runs an event loop of its
    // own, and the zero timer fires inside that loop. shown is held by reference and must live
    // until then; press is copied.
    QTimer::singleShot(0, [&shown, press]() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shown.caption = box->windowTitle();
        shown.text = box->text();
        shown.icon = box->icon();
        shown.parent = box->parentWidget();
        QAbstractButton* target = nullptr;
        // Runs to the end even after a match, so that buttons holds every text in order.
        for (QAbstractButton* button : box->buttons()) {
            shown.buttons << button->text();
            if (button->text() == press) target = button;
        }
        // A wrong name in press ends the lambda here, before a null pointer is used.
        ASSERT_NE(target, nullptr);
        target->click();
    });
}

}  // namespace

TEST(MessageBox, RealBoxesCarryTheCaptionIconsAndJapaneseButtons) {
    // The seam is shared by all tests in the process. A script left on would answer the boxes, and
    // nothing would appear on screen.
    ModalSeam::EndScript();
    QWidget owner;
    owner.show();

    Shown question;
    AnswerRealBox(question, QStringLiteral("ｷｬﾝｾﾙ"));
    // Blocks until the timer's click, so everything in question is filled in once this returns.
    EXPECT_FALSE(AskOkCancel(&owner, "よろしいですか？"));
    EXPECT_EQ(question.caption, QStringLiteral("Brennick"));
    EXPECT_EQ(question.text, QStringLiteral("よろしいですか？"));
    EXPECT_EQ(question.icon, QMessageBox::Question);
    EXPECT_EQ(question.buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("ｷｬﾝｾﾙ")}));
    EXPECT_EQ(question.parent, &owner);

    Shown okToo;
    AnswerRealBox(okToo, QStringLiteral("OK"));
    EXPECT_TRUE(AskOkCancel(&owner, "もう一度"));

    Shown error;
    AnswerRealBox(error, QStringLiteral("OK"));
    ErrorBox(&owner, "失敗しました。");
    EXPECT_EQ(error.icon, QMessageBox::Critical);
    EXPECT_EQ(error.buttons, QStringList{QStringLiteral("OK")});
}

TEST(ModalSeam, ScriptedAnswersAreUsedInOrderAndEveryRequestIsRecorded) {
    // From here until EndScript no real window waits for a user; each request takes the next
    // queued answer.
    ModalSeam::BeginScript();
    QWidget owner;
    ModalSeam::PushResult(IDOK);
    ModalSeam::PushPath(IDOK, "/tmp/a.Brennick");
    EXPECT_TRUE(AskOkCancel(&owner, "質問"));
    CFileDialog open(true, "Brennick", "", OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                     "Directory Setting Files (*.Brennick)|*.Brennick|", &owner);
    EXPECT_EQ(open.DoModal(), IDOK);
    EXPECT_EQ(open.GetPathName(), "/tmp/a.Brennick");

    // Nothing scripted: the safe answer, and the count says so.
    EXPECT_FALSE(AskOkCancel(&owner, "二度目"));
    std::string folder = "unchanged";
    // With no answer queued, the folder dialog counts as cancelled: it returns 0 and leaves the
    // caller's string untouched.
    EXPECT_EQ(BrowseForFolder(&owner, "フォルダ", folder), 0);
    EXPECT_EQ(folder, "unchanged");
    // Four requests against two queued answers: the second question and the folder dialog went
    // without.
    EXPECT_EQ(ModalSeam::Unanswered(), 2);

    const auto& asked = ModalSeam::Requests();
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[0].kind, ModalKind::MessageBox);
    EXPECT_EQ(asked[0].caption, "Brennick");
    EXPECT_EQ(asked[0].style, MB_OKCANCEL | MB_ICONQUESTION);
    EXPECT_EQ(asked[0].owner, &owner);
    EXPECT_EQ(asked[1].kind, ModalKind::OpenFile);
    EXPECT_EQ(asked[1].defaultExt, "Brennick");
    EXPECT_EQ(asked[3].kind, ModalKind::Folder);
    ModalSeam::EndScript();
}

TEST(FileDialog, FiltersInTheOriginalFormBecomeQtNameFilters) {
    // The description already names its pattern, so it is not added a second time. The closing bar
    // produces no empty filter.
    EXPECT_EQ(NameFiltersOf("Directory Setting Files (*.Brennick)|*.Brennick|"),
              QStringList{QStringLiteral("Directory Setting Files (*.Brennick)")});
    // Here the descriptions lack their patterns, so these are added in brackets, with each ";"
    // turned into the space that Qt expects.
    EXPECT_EQ(NameFiltersOf("Logs|*.log;*.txt|All|*.*|"),
              (QStringList{QStringLiteral("Logs (*.log *.txt)"), QStringLiteral("All (*.*)")}));
    EXPECT_TRUE(NameFiltersOf("").isEmpty());
}

TEST(DialogUnits, MulDivRoundsHalvesAwayFromZero) {
    struct Case {
        // 178 * 7 / 4 is 311.5 and becomes 312; 7 * 15 / 8 is 13.125 and becomes 13; -0.5 becomes
        // -1, away from zero. The last case has a zero divisor, for which -1 is the failure value,
        // so a caller cannot tell it from a true -1.
        int a, b, c, expected;
    } cases[] = {{178, 7, 4, 312}, {7, 15, 8, 13}, {1, 1, 2, 1}, {-1, 1, 2, -1}, {3, 5, 4, 4}, {10, 3, 0, -1}};
    for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(DialogUnits, TemplatesAreLaidOutWithTheDialogFontsBaseUnits) {
    const QFont font = DialogFont(9);
    EXPECT_EQ(font.family(), QStringLiteral("IPAPGothic"));  // installed with the build's packages
    const BaseUnits units = BaseUnitsOf(font);
    // Units of zero would shrink every rectangle to nothing, and the comparisons below would then
    // agree without showing anything.
    ASSERT_GT(units.x, 0);
    ASSERT_GT(units.y, 0);

    CDialog about(IDD_ABOUTBOX, nullptr);
    ASSERT_TRUE(about.CreateFromTemplate());
    EXPECT_EQ(about.Units().x, units.x);
    EXPECT_EQ(about.size(), MapDialogRect(units, 0, 0, 235, 55).size());
    auto* ok = about.Item<QPushButton>(IDOK);
    ASSERT_NE(ok, nullptr);
    // Template numbers are dialog units: a quarter of the base width across, an eighth of the base
    // height down. With a base width of 7, x = 178 lands at pixel 312.
    EXPECT_EQ(ok->geometry(), MapDialogRect(units, 178, 7, 50, 14));
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(about.GetDlgItem(12345), nullptr);
    EXPECT_EQ(about.windowTitle(), QStringLiteral("Brennick for Windows のﾊﾞｰｼﾞｮﾝ情報"));

    CDialog missing(9999, nullptr);
    EXPECT_FALSE(missing.CreateFromTemplate());
    // -1 matches no button id, so a dialog that could not be built is not mistaken for a cancelled
    // one.
    EXPECT_EQ(missing.DoModal(), -1);
}

TEST(DialogUnits, ScriptedDialogsRunTheirButtonsAndActions) {
    ModalSeam::BeginScript();
    CDialog pressed(IDD_ABOUTBOX, nullptr);
    ModalSeam::PushResult(IDOK);
    EXPECT_EQ(pressed.DoModal(), IDOK);

    CDialog worked(IDD_ABOUTBOX, nullptr);
    QString seen;
    // The action gets the finished window and its return value ends the dialog, in place of the 0
    // given as the result.
    ModalSeam::Push(ModalAnswer{0, {}, [&seen](QWidget* window) {
                                    for (QLabel* label : window->findChildren<QLabel*>()) seen += label->text();
                                    return IDCANCEL;
                                }});
    EXPECT_EQ(worked.DoModal(), IDCANCEL);
    EXPECT_TRUE(seen.contains(QStringLiteral("Brennick for Windows - ver. 0.2.1.4")));
    ASSERT_EQ(ModalSeam::Requests().size(), 2u);
    EXPECT_EQ(ModalSeam::Requests()[1].kind, ModalKind::Dialog);
    EXPECT_EQ(ModalSeam::Requests()[1].templateId, IDD_ABOUTBOX);
    ModalSeam::EndScript();
}

namespace {
class Target : public CCmdTarget {
public:
    explicit Target(int id, int* hits) { MapCommand(id, [hits]() { ++*hits; }); }
};
}  // namespace

TEST(CommandRouting, OnlyMappedIdsAreHandled) {
    int hits = 0;
    Target target(32790, &hits);
    EXPECT_TRUE(target.OnCmdMsg(32790));
    // false tells the caller that nobody took the command, so it can be offered to the next
    // target.
    EXPECT_FALSE(target.OnCmdMsg(32791));
    EXPECT_EQ(hits, 1);
}

TEST(StatusBar, MessageTextFromAWorkerThreadIsSetBeforeTheCallReturns) {
    QWidget window;
    CStatusBar bar(&window);
    ASSERT_TRUE(bar.SetIndicators({ID_SEPARATOR, ID_INDICATOR_KANA, ID_INDICATOR_CAPS}));
    EXPECT_EQ(bar.PaneCount(), 3);
    // Each pane takes its text from the string of its id, so an id without one makes the whole
    // call fail.
    EXPECT_FALSE(bar.SetIndicators({ID_SEPARATOR, 4242}));  // no string for that pane

    // Set up afresh, so that the thread part does not rest on what the refused call left behind.
    ASSERT_TRUE(bar.SetIndicators({ID_SEPARATOR, ID_INDICATOR_KANA}));
    // Written by the worker and read by this thread at the same time, hence atomic.
    // seenAfterReturn needs no such care, because it is read only after the join.
    std::atomic<bool> done{false};
    std::string seenAfterReturn;
    std::thread worker([&]() {
        bar.SetMessageText("ﾊﾞｯｸｱｯﾌﾟ中... (1/2) /src");
        // Served by the user-interface thread before SetMessageText came back.
        CallOnUiThread(&bar, [&]() { seenAfterReturn = bar.MessageText(); });
        done = true;
    });
    // SetMessageText in the worker waits for this thread, so events have to be served until done
    // is set. Joining first would leave both threads waiting for each other.
    QEventLoop loop;
    while (!done) loop.processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(seenAfterReturn, "ﾊﾞｯｸｱｯﾌﾟ中... (1/2) /src");
}

#include "ui/framework/CPropertySheet.h"

namespace {

// A small child page with a single edit field, id 1001, so a test can ask whether the controls
// exist. It is built in code and needs no entry in the resources.
res::DialogTemplate PageTemplate(int id, const char* caption) {
    res::DialogTemplate t;
    t.id = id;
    t.caption = caption;
    t.w = 210;
    t.h = 154;
    t.fontFace = "ＭＳ Ｐゴシック";
    t.style = res::DS_CHILD;
    t.controls = {{1001, res::ControlKind::Edit, "", 5, 5, 100, 12, 0}};
    return t;
}

class Page : public CPropertyPage {
public:
    Page(int id, const char* caption) : CPropertyPage(PageTemplate(id, caption)) {}
    // While true, the page will not be left, as a page does when its input is not valid.
    bool refuse = false;
    int inits = 0, leaves = 0, oks = 0;

protected:
    bool OnInitDialog() override {
        ++inits;
        return CPropertyPage::OnInitDialog();
    }

public:
    // Counts the attempt before answering, so a refused leave is counted too.
    bool OnKillActive() override {
        ++leaves;
        return !refuse;
    }
    void OnOK() override { ++oks; }
};

}  // namespace

TEST(PropertySheet, PagesAreMadeWhenFirstShownAndARefusedLeaveKeepsThePage) {
    ModalSeam::BeginScript();
    // Declared before the sheet and so destroyed after it: the sheet keeps only the pointers it is
    // given.
    Page base(9001, "基本設定"), files(9002, "ﾌｧｲﾙ設定"), press(9003, "圧縮設定");
    CPropertySheet sheet("詳細設定 - Brennick for Windows", nullptr);
    sheet.AddPage(&base);
    sheet.AddPage(&files);
    sheet.AddPage(&press);
    EXPECT_EQ(base.Caption(), "基本設定");

    ModalSeam::Push(ModalAnswer{0, {}, [&](QWidget*) {
                                    EXPECT_EQ(sheet.GetActiveIndex(), 0);  // opens on tab 1
                                    EXPECT_TRUE(base.Created());
                                    EXPECT_FALSE(files.Created());
                                    EXPECT_NE(base.GetDlgItem(1001), nullptr);

                                    base.refuse = true;
                                    EXPECT_FALSE(sheet.SetActivePage(1));
                                    EXPECT_EQ(sheet.GetActiveIndex(), 0);
                                    // The refusing page stops OK as well, so the sheet stays open
                                    // and no page's OnOK has run.
                                    EXPECT_FALSE(sheet.PressOK());  // OK runs the same leave step
                                    EXPECT_FALSE(files.Created());

                                    base.refuse = false;
                                    EXPECT_TRUE(sheet.SetActivePage(1));
                                    EXPECT_TRUE(files.Created());
                                    EXPECT_EQ(files.inits, 1);
                                    EXPECT_TRUE(sheet.SetActivePage(0));
                                    EXPECT_EQ(base.inits, 1);  // made once
                                    return IDOK;
                                }});
    EXPECT_EQ(sheet.DoModal(), IDOK);
    // OnOK reaches every page that was shown, not just the active one: files was left again before
    // the end and still gets its call.
    EXPECT_EQ(base.oks, 1);
    EXPECT_EQ(files.oks, 1);
    EXPECT_EQ(press.oks, 0);  // never shown: keeps what it was given
    EXPECT_FALSE(press.Created());
    EXPECT_EQ(ModalSeam::Requests()[0].caption, "詳細設定 - Brennick for Windows");

    // Cancel ends the sheet at once, whatever the shown page holds.
    Page only(9004, "ページ");
    CPropertySheet cancelled("x", nullptr);
    cancelled.AddPage(&only);
    only.refuse = true;
    ModalSeam::PushResult(IDCANCEL);
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    // Cancel does not ask the page at all, so refuse has no say.
    EXPECT_EQ(only.leaves, 0);
    EXPECT_EQ(only.oks, 0);

    // Pages that are members of their sheet go before it.
    struct Sheet : CPropertySheet {
        // member is constructed by the time this body runs, so its address can be handed over. On
        // destruction it goes before the CPropertySheet base, whose destructor must then no longer
        // touch the page.
        Sheet() : CPropertySheet("members", nullptr) { AddPage(&member); }
        Page member{9005, "ページ"};
    };
    {
        Sheet withMembers;
        ModalSeam::PushResult(IDOK);
        EXPECT_EQ(withMembers.DoModal(), IDOK);
        EXPECT_EQ(withMembers.member.oks, 1);
    }
    ModalSeam::EndScript();
}
