// What a run from the window shows while it goes and when it ends: the stop
// dialog's progress, the window of a compressed entry, the result in the
// status bar and the desktop notification. Real trees and the real engine; the
// progress's clock is a fake one the test moves.

#include <sys/stat.h>

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusTipEvent>
#include <atomic>
#include <chrono>

#include "engine/BackupJob.h"
#include "engine/RunBackupJob.h"
#include "platform/Library.h"
#include "platform/WindowHandle.h"
#include "res/Resources.h"
#include "run/EntryProgress.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/frame/AbortDlg.h"
#include "ui/frame/PackingWnd.h"
#include "ui/frame/RunDriver.h"
#include "ui/frame/RunProgress.h"
#include "ui/framework/CDialog.h"
#include "ui/framework/Text.h"
#include "ui/framework/UiThread.h"
#include "ui/log/LogWnd.h"

using fw::ModalSeam;

namespace {

// Compares the texts a run shows with exact expected strings. Two plain tests feed made-up figures
// to ProgressLinesOf and RunResultText. The fixture tests run the engine on small trees through a
// runJob hook that passes the driver's watcher on, moves the fake clock, asks for a last redraw
// and then reads the labels on the user-interface thread. The clock must move before that redraw,
// because speeds and times are worked out from it. The last test follows the result line into the
// notification, the log button and back to the idle text.
const std::uint64_t MiB = 1024 * 1024;

TEST(RunProgressLines, CopyAndCompressedEntriesInTheWindowsWords) {
    struct Case {
        const char* name;
        ProgressFigures f;
        ProgressLines want;
    };
    // Builds the figures of entry 2 of 5 with a fixed source, so a case names just what differs.
    // For a compressed entry it is the read argument that moves the bar, not bytes.
    auto figures = [](bool compressed, std::uint64_t files, std::uint64_t bytes, bool known, std::uint64_t filesTotal,
                      std::uint64_t bytesTotal, double seconds, std::uint64_t read = 0) {
        ProgressFigures f;
        f.position = 2;
        f.count = 5;
        f.sourceDir = "/home/u/docs";
        f.compressed = compressed;
        // Done and copied get the same number: no file in these cases was skipped or failed.
        f.filesDone = f.filesCopied = files;
        f.bytesDone = bytes;
        f.totalsKnown = known;
        f.filesTotal = filesTotal;
        f.bytesTotal = bytesTotal;
        f.seconds = seconds;
        f.bytesRead = read;
        return f;
    };
    // First case: 12 MiB in 2 s is 6.0 MiB/s, and the 28 MiB left take 4.7 s, shown as 0:05. The
    // bar says 80 from the files, 1200 of 1500, although the bytes stand at 30 percent. A
    // compressed entry goes by bytes read, 10 of 40 MiB or 25, and shows elapsed time, 75 s as
    // 1:15. While totals are unknown the percentage is -1, and a known total of zero counts as
    // 100.
    const std::vector<Case> cases = {
        {"a copy with its totals", figures(false, 1200, 12 * MiB, true, 1500, 40 * MiB, 2),
         {"(2/5) /home/u/docs", "ファイル 1200 / 1500", "コピー 12.0 MiB / 40.0 MiB", "速度 6.0 MiB/秒",
          "残り時間 0:05", 80}},
        {"a copy still counting", figures(false, 30, 3 * MiB, false, 0, 0, 1),
         {"(2/5) /home/u/docs", "ファイル 30 / 数えています...", "コピー 3.0 MiB", "速度 3.0 MiB/秒", "残り時間 --:--",
          -1}},
        {"nothing to copy", figures(false, 0, 0, true, 0, 0, 0),
         {"(2/5) /home/u/docs", "ファイル 0 / 0", "コピー 0 B / 0 B", "速度 0 B/秒", "残り時間 --:--", 100}},
        {"a compressed entry", figures(true, 0, 0, true, 4000, 40 * MiB, 75, 10 * MiB),
         {"(2/5) /home/u/docs", "対象 4000 ファイル", "読み込み 10.0 MiB / 40.0 MiB", "", "経過時間 1:15", 25}},
        {"a compressed entry still counting", figures(true, 0, 0, false, 0, 0, 3, MiB),
         {"(2/5) /home/u/docs", "対象 数えています...", "読み込み 1.0 MiB", "", "経過時間 0:03", -1}},
    };
    for (const Case& c : cases) {
        const ProgressLines got = ProgressLinesOf(c.f);
        // Compared field by field, so a failure names the line of text that is wrong.
        EXPECT_EQ(got.entry, c.want.entry) << c.name;
        EXPECT_EQ(got.files, c.want.files) << c.name;
        EXPECT_EQ(got.bytes, c.want.bytes) << c.name;
        EXPECT_EQ(got.rate, c.want.rate) << c.name;
        EXPECT_EQ(got.left, c.want.left) << c.name;
        EXPECT_EQ(got.percent, c.want.percent) << c.name;
    }
}

// Six counted lines give 2 + 1 + 1 + 1 = 5 in the result, because the 011 line appears in none of
// the four figures.
TEST(RunProgressLines, TheResultLineOfARun) {
    RunTallies t;
    t.lines.Count("000");
    t.lines.Count("000");
    t.lines.Count("005");
    t.lines.Count("003");
    t.lines.Count("006");
    t.lines.Count("011");  // an extension the archiver leaves out is no failure
    // A short time keeps one decimal, 4.24 giving 4.2; the longer one below loses it, 125.4 giving
    // 125.
    t.seconds = 4.24;
    EXPECT_EQ(RunResultText(t), "完了: コピー 2、更新不要 1、除外 1、失敗 1、4.2 秒");
    t.seconds = 125.4;
    // A stop adds a last word after the seconds and leaves the counts as they are.
    t.stopped = true;
    EXPECT_EQ(RunResultText(t), "完了: コピー 2、更新不要 1、除外 1、失敗 1、125 秒、中断");
}

// A clock the test sets; read from the worker, the count and the ticker.
struct FakeClock {
    std::atomic<std::int64_t> ms{100000};
    EntryProgress::Clock Get() {
        // The function refers to this object, so the clock has to outlive the run's progress; as a
        // fixture member it does.
        return [this]() { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(ms.load())); };
    }
};

// Gives "(none)" for an id without a label, so a missing control shows up as a text mismatch and
// not as a crash. It touches widgets, so call it on the user-interface thread.
std::string Text(fw::CDialog* dlg, int id) {
    auto* label = dlg->Item<QLabel>(id);
    return label ? fw::FromQ(label->text()) : "(none)";
}

// Fixture that combines real source trees, a clock under the test's control and a list of the
// notifications sent. Unlike the fixture of the run tests it installs no hook; each test writes
// its own.
class RunProgressTest : public uitest::UiTest {
protected:
    RunDriver* Driver() const { return frame->Runs(); }

    // The default of 1024 bytes makes sizes easy to predict: four files are exactly 4.0 KiB.
    std::string Source(const std::string& name, int files, int bytes = 1024) {
        for (int i = 0; i < files; ++i)
            uitest::WriteFile(Path(name + "/f" + std::to_string(i) + ".txt"), std::string(static_cast<size_t>(bytes), 'x'));
        return Path(name);
    }
    BackupEntry* Entry(const std::string& from, const std::string& to) {
        // Added ticked, so the entry is taken by run-checked as well as by run-all.
        AddEntry(from, to, 1);
        BackupEntry* entry = Doc()->FindEntry(from + to);
        entry->Base_MkDir = 1;
        return entry;
    }
    void RunAndWait(int command = ID_RUN_ALL) {
        frame->OnCmdMsg(command);
        EXPECT_TRUE(QTest::qWaitFor([this]() { return Driver()->GetState() == RunDriver::State::Idle; }, 20000));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The last redraw of the job, then act on the user-interface thread.
    static void FinishThen(LogWatcher* watcher, QObject* context, const std::function<void()>& act) {
        // If the watcher is another type the cast gives null, and the ASSERT leaves before act
        // runs. The values the test collects then keep their starting values and its later checks
        // fail too.
        auto* progress = dynamic_cast<EntryProgress*>(watcher);
        ASSERT_NE(progress, nullptr) << "the window's run counts with the headless progress";
        // The redraw has to come before act, or the labels would still hold figures from some
        // earlier moment of the run.
        progress->Finish();
        fw::CallOnUiThread(context, act);
    }

    FakeClock clock;
    std::vector<std::string> notices;
};

TEST_F(RunProgressTest, TheStopDialogShowsTheEntryInHandBelowItsButton) {
    Start();
    const std::string src = Source("src", 4);
    Entry(src, Path("dst"));
    // Set before the command, so the run's progress is timed by the fake clock from its start.
    Driver()->progressClock = clock.Get();
    std::map<int, std::string> shown;
    // -2 means the bar was not read; -1 would not do, since it already stands for an unknown
    // percentage.
    int percent = -2;
    bool buttonHasFocus = false;
    Driver()->runJob = [&](const BackupJob& job, JobReport& report, LogWatcher* watcher) {
        const int result = RunBackupJob(job, report, watcher);
        // The engine has finished by now and the fake clock has stood still so far, so the run
        // took exactly 2 s: 4.0 KiB / 2 s gives the 2.0 KiB/s expected below.
        clock.ms += 2000;
        FinishThen(watcher, frame, [&]() {
            AbortDlg* dlg = Driver()->GetAbortDlg();
            for (int id : {IDC_ABORT_ENTRY, IDC_ABORT_FILES, IDC_ABORT_BYTES, IDC_ABORT_RATE, IDC_ABORT_LEFT})
                shown[id] = Text(dlg, id);
            // Key 0 is not a control here. It holds the tooltip of the entry label, and that is
            // what the test compares with the full path.
            shown[0] = fw::FromQ(dlg->Item<QLabel>(IDC_ABORT_ENTRY)->toolTip());
            percent = dlg->Item<QProgressBar>(IDC_ABORT_BAR)->value();
            // The widest texts a large entry shows fit their labels.
            ProgressFigures wide;
            wide.filesDone = 9999999;
            // 900 KiB is 0.88 MiB, so the size reads 1023.9 MiB, one step below the next unit and
            // as wide as it gets. With 1 second the speed line becomes as wide.
            wide.bytesDone = 1023 * MiB + 900 * 1024;
            wide.seconds = 1;
            ProgressLines lines = ProgressLinesOf(wide);
            // The two texts the made-up figures do not produce at full width are written by hand.
            lines.bytes = "コピー 1023.9 MiB / 1023.9 MiB";
            lines.left = "残り時間 999:59:59";
            // Overwrites the labels, so the real texts had to be read before this point.
            dlg->ShowProgress(lines);
            for (int id : {IDC_ABORT_FILES, IDC_ABORT_BYTES, IDC_ABORT_RATE, IDC_ABORT_LEFT}) {
                auto* label = dlg->Item<QLabel>(id);
                // Compares the width in pixels in the label's own font; a wider text would be cut
                // off on screen.
                EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << Text(dlg, id);
            }
            buttonHasFocus = dlg->focusWidget() == dlg->GetDlgItem(IDCANCEL);
            // The labels take no focus: Tab leaves it on the button.
            QTest::keyClick(dlg, Qt::Key_Tab);
            // Holds only if the button had the focus both before and after Tab.
            buttonHasFocus = buttonHasFocus && dlg->focusWidget() == dlg->GetDlgItem(IDCANCEL);
        });
        return result;
    };
    RunAndWait();
    EXPECT_EQ(shown[0], "(1/1) " + src);
    EXPECT_EQ(shown[IDC_ABORT_FILES], "ファイル 4 / 4");
    EXPECT_EQ(shown[IDC_ABORT_BYTES], "コピー 4.0 KiB / 4.0 KiB");
    EXPECT_EQ(shown[IDC_ABORT_RATE], "速度 2.0 KiB/秒");
    EXPECT_EQ(shown[IDC_ABORT_LEFT], "残り時間 0:00");
    EXPECT_EQ(percent, 100);
    EXPECT_TRUE(buttonHasFocus);
    EXPECT_EQ(frame->MessageText().rfind("完了: コピー 4、更新不要 0、除外 0、失敗 0、", 0), 0u) << frame->MessageText();
}

// While the archiver works the stop dialog is hidden and the compressing
// window stands in its place; it has nothing that takes a key.
TEST_F(RunProgressTest, ACompressedEntryShowsTheCompressingWindowInTheStopDialogsPlace) {
    // Calls hidden_ right after the dialog is hidden, on the worker. This is the one moment at
    // which the test can look at the compressing window while the archiver's part of the run is
    // under way.
    class Spy : public platform::WindowHandle {
    public:
        Spy(std::function<void()> hidden, platform::WindowHandle* real) : hidden_(std::move(hidden)), real_(real) {}
        void Hide() override {
            real_->Hide();
            hidden_();
        }
        void ShowNormal() override { real_->ShowNormal(); }

    private:
        std::function<void()> hidden_;
        platform::WindowHandle* real_;
    };
    platform::testhooks::SetLibrarySearch(BRENNICK_BINARY_DIR, false);
    Start();
    // Three files of 4 bytes: the 12 B in the byte line below.
    const std::string src = Source("src", 3, 4);
    BackupEntry* entry = Entry(src, Path("dst"));
    QDir().mkpath(QString::fromStdString(Path("dst")));
    entry->Press_PressBkup = 1;
    entry->Press_PressFileName = "arc";
    Driver()->progressClock = clock.Get();
    bool packingShown = false, dialogHidden = false, noButtons = false, escIgnored = false, takesNoFocus = false;
    std::string caption, title;
    std::map<int, std::string> shown;
    // These start as the opposite of what is expected, as do the flags above, so a hook that is
    // not reached cannot pass the test.
    bool packingAfter = true, dialogAfter = false;
    Driver()->runJob = [&](const BackupJob& job, JobReport& report, LogWatcher* watcher) {
        Spy spy(
            [&]() {
                // The worker waits inside Hide until these checks are done, so the archiver cannot
                // finish and close the window under them.
                fw::CallOnUiThread(frame, [&]() {
                    PackingWnd* packing = Driver()->GetPackingWnd();
                    ASSERT_NE(packing, nullptr);
                    packingShown = packing->isVisible();
                    dialogHidden = !Driver()->GetAbortDlg()->isVisible();
                    noButtons = packing->findChildren<QPushButton*>().isEmpty();
                    takesNoFocus = packing->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus) &&
                                   !(packing->windowFlags() & Qt::WindowCloseButtonHint);
                    caption = fw::FromQ(packing->windowTitle());
                    title = fw::FromQ(packing->findChildren<QLabel*>().front()->text());
                    QTest::keyClick(packing, Qt::Key_Escape);
                    QTest::keyClick(packing, Qt::Key_Return);
                    // Both keys must leave the window open and the stop flag unset; a key that did
                    // either would reach a run that cannot be stopped just then.
                    escIgnored = packing->isVisible() && !Driver()->StopRequested();
                });
            },
            job.stopDialogWindow);
        BackupJob watched = job;
        // As with the copy in the run tests, the spy has to stay alive until RunBackupJob has
        // returned.
        watched.stopDialogWindow = &spy;
        const int result = RunBackupJob(watched, report, watcher);
        // Moved after the engine is done, so the elapsed time reads 0:02 however long the archiver
        // really took.
        clock.ms += 2000;
        FinishThen(watcher, frame, [&]() {
            PackingWnd* packing = Driver()->GetPackingWnd();
            // The compressing window is hidden by now but still exists until the run ends, so its
            // last texts can still be read.
            for (int id : {IDC_PACKING_ENTRY, IDC_PACKING_FILES, IDC_PACKING_BYTES, IDC_PACKING_TIME})
                shown[id] = Text(packing, id);
            packingAfter = packing->isVisible();
            dialogAfter = Driver()->GetAbortDlg()->isVisible();
        });
        return result;
    };
    RunAndWait();
    platform::testhooks::SetLibrarySearch("", true);

    EXPECT_TRUE(packingShown);
    EXPECT_TRUE(dialogHidden);
    EXPECT_TRUE(noButtons);
    EXPECT_TRUE(takesNoFocus);
    EXPECT_TRUE(escIgnored) << "no stop can be asked for while the archiver works";
    EXPECT_EQ(caption, "圧縮中...");
    EXPECT_EQ(title, "圧縮中...");
    EXPECT_FALSE(packingAfter);
    EXPECT_TRUE(dialogAfter);
    EXPECT_EQ(shown[IDC_PACKING_ENTRY], "(1/1) " + src);
    EXPECT_EQ(shown[IDC_PACKING_FILES], "対象 3 ファイル");
    // What the archiver read, never more than the tree holds.
    EXPECT_EQ(shown[IDC_PACKING_BYTES], "読み込み 12 B / 12 B");
    EXPECT_EQ(shown[IDC_PACKING_TIME], "経過時間 0:02");
    EXPECT_TRUE(uitest::Exists(Path("dst/arc.lzh")));
    EXPECT_EQ(Driver()->GetPackingWnd(), nullptr) << "gone with the run";
    // The archive counts as one copy, although three files went into it.
    EXPECT_EQ(frame->MessageText().rfind("完了: コピー 1、", 0), 0u) << frame->MessageText();
}

// Two entries of three files each. A full run copies 6; a stop during the first entry leaves 3,
// since that entry is still finished; a pipe in the second source adds one failure to the 6
// copies. Each case also checks who gets told: the notification goes out only when the program is
// not the active one.
TEST_F(RunProgressTest, TheResultAfterARunAStopAndFailuresAndWhenItIsSent) {
    struct Case {
        const char* name;
        bool stop;
        bool fifo;
        bool active;
        std::string head;  // the result up to its seconds
        std::string tail;
    };
    const std::vector<Case> cases = {
        {"a run", false, false, true, "完了: コピー 6、更新不要 0、除外 0、失敗 0、", " 秒"},
        {"a stop during the first of two entries", true, false, false, "完了: コピー 3、更新不要 0、除外 0、失敗 0、",
         " 秒、中断"},
        {"a run with a file that cannot be copied", false, true, false, "完了: コピー 6、更新不要 0、除外 0、失敗 1、",
         " 秒"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();

        Doc()->LOG_Enabled = 1;
        // A log of its own for each case keeps the row count below down to this run's blocks.
        Doc()->LOG_Path = Path(std::string("log-") + c.name);
        const std::string a = Source(std::string("a-") + c.name, 3);
        const std::string b = Source(std::string("b-") + c.name, 3);
        // A named pipe is no regular file, so it gives a failure that does not depend on
        // permissions or on the user running the test.
        if (c.fifo) ASSERT_EQ(mkfifo((b + "/pipe").c_str(), 0600), 0);
        Entry(a, a + "-dst");
        Entry(b, b + "-dst");
        notices.clear();
        // Collects the text in place of a desktop notification, which makes the number of notices
        // checkable as well.
        Driver()->notify = [this](const std::string& text) { notices.push_back(text); };
        Driver()->programActive = [&c]() { return c.active; };
        if (c.stop) {
            ModalSeam::PushResult(IDOK);
            // The hook would press the button for any job it gets, yet one queued answer is
            // enough: after the confirmed stop the second entry is not started.
            Driver()->runJob = [this](const BackupJob& job, JobReport& report, LogWatcher* watcher) {
                AbortDlg* dlg = nullptr;
                fw::CallOnUiThread(frame, [&]() { dlg = Driver()->GetAbortDlg(); });
                QMetaObject::invokeMethod(
                    dlg, [dlg]() { dlg->Item<QPushButton>(IDCANCEL)->click(); }, Qt::QueuedConnection);
                // Waits up to about 10 seconds for the stop to register, and only then runs the
                // engine, so the stop is sure to fall within the first entry.
                for (int i = 0; i < 2000 && !Driver()->StopRequested(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return RunBackupJob(job, report, watcher);
            };
        }
        RunAndWait();
        const std::string result = frame->MessageText();
        EXPECT_EQ(result.rfind(c.head, 0), 0u) << result;
        // The seconds in the middle vary, so the head and the tail are checked separately.
        EXPECT_EQ(result.substr(result.size() - c.tail.size()), c.tail) << result;
        EXPECT_EQ(Driver()->LastResult(), result);
        // Sent only when the user is at another program.
        EXPECT_EQ(notices, c.active ? std::vector<std::string>{} : std::vector<std::string>{result});
        // Failures offer the log.
        QPushButton* button = Driver()->LogButton();
        // No button at all and a hidden button both count as not offered.
        EXPECT_EQ(button && button->isVisible(), c.fifo);
        if (c.fifo) {
            button->click();
            LogWnd* wnd = frame->findChild<LogWnd*>();
            ASSERT_NE(wnd, nullptr);
            EXPECT_TRUE(wnd->isVisible());
            // One row for each entry's block in the log.
            EXPECT_EQ(wnd->Model()->rowCount(), 2);
            // Row 0 is the entry with the pipe, although it ran second: the newest block is listed
            // first.
            EXPECT_TRUE(wnd->Model()->data(wnd->Model()->index(0, 0), Qt::DisplayRole).toString().endsWith(
                QStringLiteral("    6 行、コピー 3、失敗 1")));
            wnd->close();
        }
        // The next status text replaces the result, and "ﾚﾃﾞｨ" comes back after it.
        QStatusTipEvent prompt(QStringLiteral("prompt"));
        // Sent by hand, this is the event Qt uses to show a menu prompt; one with an empty text
        // ends the prompt.
        QCoreApplication::sendEvent(frame, &prompt);
        EXPECT_EQ(frame->MessageText(), "prompt");
        // The button belongs to the result text and has to go with it.
        EXPECT_FALSE(button && button->isVisible());
        QStatusTipEvent none{QString()};
        QCoreApplication::sendEvent(frame, &none);
        EXPECT_EQ(frame->MessageText(), "ﾚﾃﾞｨ");
        ModalSeam::ClearRequests();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete frame.data();
    }
}

}  // namespace
