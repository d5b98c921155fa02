// Runs from the window: the worker, its status texts, the stop dialog and the
// three ways a run ends. The engine's run of one job is replaced where only
// the order matters, and wrapped where a test must act while an entry runs.

#include <QDir>
#include <QPushButton>
#include <QThread>
#include <chrono>
#include <thread>

#include "engine/BackupJob.h"
#include "engine/RunBackupJob.h"
#include "platform/Library.h"
#include "platform/TextCodec.h"
#include "platform/WindowHandle.h"
#include "res/Resources.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/frame/AbortDlg.h"
#include "ui/frame/RunDriver.h"
#include "ui/framework/MessageBox.h"
#include "ui/framework/Text.h"
#include "ui/framework/UiThread.h"

using fw::ModalSeam;

namespace {

// Sends run commands to the frame and checks the window, the stop dialog and the disk during and
// after a run. Tests put a hook in the driver's runJob; it executes on the worker, reads the
// window through CallOnUiThread, appends a Seen to the list, and then returns a made-up result or
// calls RunBackupJob. Answers to message boxes are queued before the command is sent. The test
// body is itself the user-interface thread, so it must keep pumping events while a run goes, and
// it reads what the worker recorded once the driver is Idle again.
const char* const kQuestion = "バックアップを終了してもよろしいですか？";

// The search resumes one character after the last hit, so overlapping matches count too: "aa"
// occurs twice in "aaa". The log patterns below cannot overlap themselves, so there it is a plain
// count.
int CountOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

// What a worker saw of the window at one moment, read on the user-interface thread.
struct Seen {
    std::string status;
    // The defaults here are the reverse of what a running window shows (disabled, minimised,
    // dialog visible, Running), so a look that filled nothing in fails the checks instead of
    // passing them.
    bool frameEnabled = true;
    bool frameMinimised = false;
    bool dialogVisible = false;
    // Stays empty when the driver has no stop dialog at that moment.
    std::string dialogCaption;
    RunDriver::State state = RunDriver::State::Idle;
};

// Fixture for the run tests. RecordJobs installs the hook, RunAndWait starts a run and sees it
// through, ExpectBack checks the window afterwards; seen carries the observations from the worker
// to the test.
class RunDriverTest : public uitest::UiTest {
protected:
    // Asked of the frame at each use, because some tests delete the frame and Start a new one; a
    // stored pointer would dangle after that.
    RunDriver* Driver() const { return frame->Runs(); }

    // A source folder with a few files.
    std::string Source(const std::string& name, int files = 3) {
        // Files are numbered from 0, so the default of 3 gives f0.txt to f2.txt. The stop test
        // relies on this when it takes f2.txt as proof that an entry was copied to its end.
        for (int i = 0; i < files; ++i) uitest::WriteFile(Path(name + "/f" + std::to_string(i) + ".txt"), "data");
        return Path(name);
    }
    // A row with its entry; the entry makes its destination when missing.
    void Entry(const std::string& from, const std::string& to, int checked = 0) {
        AddEntry(from, to, checked);
        // Entries are looked up by source and destination joined without a separator. The flag is
        // set on the document's own entry, after AddEntry has created it.
        Doc()->FindEntry(from + to)->Base_MkDir = 1;
    }
    void LogTo(const std::string& path) {
        Doc()->LOG_Enabled = 1;
        Doc()->LOG_Path = path;
    }

    // Called on the worker.
    Seen Look() {
        Seen now;
        // The lambda writes into a local through a reference, so the call has to block until the
        // user-interface thread has run it. That thread must therefore be serving events, which
        // RunAndWait sees to.
        fw::CallOnUiThread(frame, [&]() {
            now.status = frame->MessageText();
            now.frameEnabled = frame->isEnabled();
            now.frameMinimised = frame->isMinimized();
            now.state = Driver()->GetState();
            // Without a dialog the two dialog fields keep their defaults, which reads as not
            // visible and without a caption.
            if (AbortDlg* dlg = Driver()->GetAbortDlg()) {
                now.dialogVisible = dlg->isVisible();
                now.dialogCaption = fw::FromQ(dlg->windowTitle());
            }
        });
        return now;
    }
    // Brings back the pointer and nothing else. The worker may hand it on, but has to reach the
    // widget itself through the user-interface thread.
    AbortDlg* DialogFromWorker() {
        AbortDlg* dlg = nullptr;
        fw::CallOnUiThread(frame, [&]() { dlg = Driver()->GetAbortDlg(); });
        return dlg;
    }
    // Presses the stop button later, from the user-interface thread's queue.
    void PressStopSoon() {
        AbortDlg* dlg = DialogFromWorker();
        // Queued, so the worker goes on at once. A blocking call would hold the worker until the
        // question opened by the click is answered, and after a confirmed stop the frame waits for
        // this very worker. The dialog is the context object, so Qt drops the click if the dialog
        // is destroyed first.
        QMetaObject::invokeMethod(
            dlg, [dlg]() { dlg->Item<QPushButton>(IDCANCEL)->click(); }, Qt::QueuedConnection);
    }
    static bool WaitUntil(const std::function<bool()>& done) {
        // Gives up after 2000 sleeps of 5 ms, about 10 seconds. It sleeps without pumping events,
        // so it belongs on the worker; on the user-interface thread it would block the very change
        // it waits for.
        for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return done();
    }

    // Records what each job saw, then hands it to act (the real engine when unset).
    void RecordJobs(std::function<int(int n, const BackupJob&, JobReport&)> act = nullptr) {
        // act is copied into the hook and outlives this call. Locals that act itself refers to
        // must still live until the run has ended.
        Driver()->runJob = [this, act](const BackupJob& job, JobReport& report, LogWatcher* watcher) {
            // The look comes before act, so it shows the window as the job found it, not what the
            // job changed.
            seen.push_back(Look());
            // Counts from 1 and goes by what seen already holds, so a test that runs several times
            // has to clear seen in between.
            const int n = static_cast<int>(seen.size());
            return act ? act(n, job, report) : RunBackupJob(job, report, watcher);
        };
    }

    void RunAndWait(int command) {
        frame->OnCmdMsg(command);
        // The command returns while the worker still runs. qWaitFor processes events as it waits,
        // which is what lets the worker's CallOnUiThread calls complete; the limit is 20 seconds.
        EXPECT_TRUE(QTest::qWaitFor([this]() { return Driver()->GetState() == RunDriver::State::Idle; }, 20000));
        // Delivers pending deleteLater requests now, so that a QPointer check right after the run
        // sees objects that are really gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The frame as every run leaves it: the run's result in the status bar
    // (a start that failed says "ﾚﾃﾞｨ").
    void ExpectBack(bool ran = true) {
        EXPECT_EQ(Driver()->GetState(), RunDriver::State::Idle);
        EXPECT_TRUE(frame->isEnabled());
        EXPECT_FALSE(frame->isMinimized());
        // rfind with position 0 is a starts-with test. Only the head is compared, because the
        // counts and the seconds differ from run to run.
        if (ran)
            EXPECT_EQ(frame->MessageText().rfind("完了: コピー ", 0), 0u) << frame->MessageText();
        else
            EXPECT_EQ(frame->MessageText(), "ﾚﾃﾞｨ");
        // The driver must have let go of both the dialog and the thread; a pointer left over would
        // be picked up by the next run.
        EXPECT_EQ(Driver()->GetAbortDlg(), nullptr);
        EXPECT_EQ(Driver()->WorkerThread(), nullptr);
        // Disabling the frame took the keyboard focus from the list; the keys reach it again.
        EXPECT_EQ(frame->focusWidget(), View());
    }

    std::vector<Seen> seen;  // written by the worker, read after the run
};

// The numbers in the status count the rows the command takes, not the rows of the list: rows 2 and
// 4 of five become 1/2 and 2/2. A ticked row without an entry is skipped but still uses up its
// number, so the entry after it starts at 2/2.
TEST_F(RunDriverTest, StatusTextsNumberTheRowsEachCommandTakes) {
    struct Case {
        const char* name;
        int command;
        std::vector<std::pair<const char*, int>> rows;  // source; tick, or -1 for a row without an entry
        std::vector<std::string> statuses;
    };
    const std::vector<Case> cases = {
        {"five rows, rows 2 and 4 ticked",
         ID_RUN_CHECKED,
         {{"/r1", 0}, {"/r2", 1}, {"/r3", 0}, {"/r4", 1}, {"/r5", 0}},
         {"ﾊﾞｯｸｱｯﾌﾟ中... (1/2) /r2", "ﾊﾞｯｸｱｯﾌﾟ中... (2/2) /r4"}},
        {"a ticked row without an entry before one with",
         ID_RUN_CHECKED,
         {{"/none", -1}, {"/r2", 1}},
         {"ﾊﾞｯｸｱｯﾌﾟ中... (2/2) /r2"}},
        {"run all over three rows", ID_RUN_ALL, {{"/r1", 0}, {"/r2", 1}, {"/r3", 0}},
         {"ﾊﾞｯｸｱｯﾌﾟ中... (1/3) /r1", "ﾊﾞｯｸｱｯﾌﾟ中... (2/3) /r2", "ﾊﾞｯｸｱｯﾌﾟ中... (3/3) /r3"}},
    };
    for (const Case& c : cases) {
        Start();
        // No engine here: the paths in the table need not exist, since only the order and the
        // texts are checked.
        RecordJobs([](int, const BackupJob&, JobReport&) { return 1; });
        for (const auto& [source, tick] : c.rows) {
            // Appends a list row with no entry behind it. The hook is not called for such a row,
            // which is why that case expects one status for two rows.
            if (tick < 0)
                View()->AppendEntryRow(source, "/dst", 1);
            else
                AddEntry(source, std::string(source) + "-dst", tick);
        }
        seen.clear();
        RunAndWait(c.command);
        // Fatal on purpose: the loop below indexes both lists with the same i.
        ASSERT_EQ(seen.size(), c.statuses.size()) << c.name;
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].status, c.statuses[i]) << c.name;
            EXPECT_FALSE(seen[i].frameEnabled) << c.name;
            EXPECT_TRUE(seen[i].frameMinimised) << c.name;
            EXPECT_TRUE(seen[i].dialogVisible) << c.name;
            EXPECT_EQ(seen[i].dialogCaption, "Brennick") << c.name;
            EXPECT_EQ(seen[i].state, RunDriver::State::Running) << c.name;
        }
        ExpectBack();
        EXPECT_TRUE(ModalSeam::Requests().empty()) << c.name;
        // Each case gets a window of its own, so no rows are left over from the case before.
        delete frame.data();
    }
}

TEST_F(RunDriverTest, TheStopDialogIsTemplate137WithoutACloseBox) {
    Start();
    AddEntry("/a", "/b");
    RecordJobs([this](int, const BackupJob& job, JobReport&) {
        EXPECT_NE(job.stopDialogWindow, nullptr);
        fw::CallOnUiThread(frame, [this]() {
            AbortDlg* dlg = Driver()->GetAbortDlg();
            // A failed ASSERT leaves only this lambda. The hook still returns 1 and the run ends
            // normally, so the test reports the failure instead of hanging.
            ASSERT_NE(dlg, nullptr);
            EXPECT_EQ(dlg->TemplateId(), 137);
            EXPECT_EQ(dlg->parentWidget(), nullptr) << "a window of its own, on screen while the frame is minimised";
            EXPECT_FALSE(dlg->windowFlags() & Qt::WindowCloseButtonHint);
            EXPECT_FALSE(dlg->windowFlags() & Qt::WindowSystemMenuHint);
            auto* button = dlg->Item<QPushButton>(IDCANCEL);
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(button->isDefault());
            EXPECT_EQ(fw::FromQ(button->text()), "バックアップを中断");
            // The disabled frame takes no close either.
            EXPECT_FALSE(frame->close());
        });
        return 1;
    });
    RunAndWait(ID_RUN_ALL);
    ExpectBack();
    EXPECT_TRUE(ModalSeam::Requests().empty()) << "closing during the run asked nothing";
}

// The stop is confirmed while entry 2 of 4 is in hand. That entry is still copied completely,
// entries 3 and 4 are not started, and the log ends with a whole block.
TEST_F(RunDriverTest, StopConfirmedWhileTheSecondOfFourEntriesRuns) {
    Start();
    const std::string log = Path("backup.log");
    LogTo(log);
    for (const char* name : {"a", "b", "c", "d"}) Entry(Source(name), Path(std::string("dst-") + name));
    // Queued before the run, because the question opens from the click that the worker posts
    // later.
    ModalSeam::PushResult(IDOK);
    QPointer<AbortDlg> dialog;
    RecordJobs([&](int n, const BackupJob& job, JobReport& report) {
        if (n == 2) {
            dialog = DialogFromWorker();
            PressStopSoon();
            // The engine is started below only once the stop has been registered, so the whole
            // copy of entry 2 happens after the stop and shows that a stop does not cut an entry
            // short.
            EXPECT_TRUE(WaitUntil([this]() { return Driver()->StopRequested(); }));
            // The frame now waits for this worker; it must go on serving its
            // calls, the list's among them.
            EXPECT_EQ(View()->GetItemCount(), 4);
            // Row index 1 is the second entry. The read comes from the worker and succeeds only if
            // the waiting frame still answers calls.
            EXPECT_EQ(View()->GetItemText(1, 0), Path("b"));
            const Seen stopping = Look();
            EXPECT_EQ(stopping.state, RunDriver::State::Stopping);
            EXPECT_EQ(stopping.dialogCaption, "中断処理中...");
            EXPECT_EQ(stopping.status, "バックアップを中断しています。");
        }
        return RunBackupJob(job, report);
    });
    RunAndWait(ID_RUN_ALL);

    ASSERT_EQ(seen.size(), 2u);
    ExpectBack();
    EXPECT_TRUE(dialog.isNull()) << "the stop dialog is destroyed";
    ASSERT_EQ(ModalSeam::Requests().size(), 1u);
    EXPECT_EQ(ModalSeam::Requests()[0].text, kQuestion);
    EXPECT_EQ(ModalSeam::Requests()[0].caption, "Brennick");
    EXPECT_EQ(ModalSeam::Requests()[0].style, fw::MB_OKCANCEL | fw::MB_ICONQUESTION);
    EXPECT_TRUE(uitest::Exists(Path("dst-b/f2.txt"))) << "the entry in hand is finished";
    EXPECT_FALSE(uitest::Exists(Path("dst-c")));
    EXPECT_FALSE(uitest::Exists(Path("dst-d")));
    const std::string text = platform::DecodeFromFile(uitest::ReadFile(log));
    EXPECT_EQ(CountOf(text, "//\tStart Normal Backup >>>>>>>>>>\r\n"), 2);
    EXPECT_EQ(CountOf(text, "//\tEnd Normal Backup <<<<<<<<<<\r\n\r\n"), 2);
    // Two entries of three files each, one line per copied file: 2 * 3 = 6.
    EXPECT_EQ(CountOf(text, "000\t"), 6);
    EXPECT_EQ(text.substr(text.size() - 5), "<\r\n\r\n") << "the last block is complete";

    // The worker's WM_BACKUP_DONE after the stop changes nothing.
    QCoreApplication::processEvents();
    ExpectBack();
}

TEST_F(RunDriverTest, StopAnsweredWithCancelByButtonEscOrReturnGoesOn) {
    Start();
    for (const char* name : {"a", "b", "c"}) Entry(Source(name), Path(std::string("dst-") + name));
    // One answer for each of the three ways of asking below; the requests are counted at the end.
    for (int i = 0; i < 3; ++i) ModalSeam::PushResult(IDCANCEL);
    RecordJobs([this](int n, const BackupJob& job, JobReport& report) {
        if (n == 1) {
            AbortDlg* dlg = DialogFromWorker();
            // Each answered before the call returns.
            fw::CallOnUiThread(dlg, [dlg]() { dlg->Item<QPushButton>(IDCANCEL)->click(); });
            fw::CallOnUiThread(dlg, [dlg]() { QTest::keyClick(dlg, Qt::Key_Escape); });
            // Return goes to the button and Escape to the dialog itself, so both key paths are
            // covered besides the click.
            fw::CallOnUiThread(dlg, [dlg]() { QTest::keyClick(dlg->Item<QPushButton>(IDCANCEL), Qt::Key_Return); });
            const Seen after = Look();
            EXPECT_EQ(after.dialogCaption, "Brennick");
            EXPECT_TRUE(after.dialogVisible);
            EXPECT_EQ(after.state, RunDriver::State::Running);
            EXPECT_FALSE(Driver()->StopRequested());
        }
        return RunBackupJob(job, report);
    });
    RunAndWait(ID_RUN_ALL);

    EXPECT_EQ(seen.size(), 3u);
    ExpectBack();
    ASSERT_EQ(ModalSeam::Requests().size(), 3u);
    for (const fw::ModalRequest& asked : ModalSeam::Requests()) EXPECT_EQ(asked.text, kQuestion);
    EXPECT_TRUE(uitest::Exists(Path("dst-c/f0.txt")));
}

// The question keeps the user-interface thread's messages flowing: the run
// can end under it. The dialog lives on until the question is answered.
TEST_F(RunDriverTest, DoneWhileTheStopQuestionIsOpen) {
    // The answer comes after the run has ended, so OK and Cancel must lead to the same end state.
    for (int answer : {IDOK, IDCANCEL}) {
        Start();
        for (const char* name : {"a", "b"}) Entry(Source(name), Path(std::string("dst-") + name));
        QPointer<AbortDlg> dialog;
        fw::ModalAnswer underTheBox;
        // Runs in place of the box, while its question counts as open; the value it returns is the
        // answer given.
        underTheBox.act = [&](QWidget*) {
            EXPECT_TRUE(QTest::qWaitFor([this]() { return Driver()->GetState() == RunDriver::State::Idle; }, 20000));
            // Sent inside the question on purpose: had the driver already released the dialog for
            // deletion, it would vanish here and the next checks would show it.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(frame->isEnabled());
            EXPECT_FALSE(frame->isMinimized());
            EXPECT_EQ(frame->MessageText().rfind("完了: ", 0), 0u);
            EXPECT_FALSE(dialog.isNull()) << "alive while its question is open";
            EXPECT_TRUE(dialog && dialog->isVisible());
            return answer;
        };
        ModalSeam::Push(underTheBox);
        RecordJobs([&](int n, const BackupJob& job, JobReport& report) {
            if (n == 1) {
                dialog = DialogFromWorker();
                PressStopSoon();
            }
            return RunBackupJob(job, report);
        });
        frame->OnCmdMsg(ID_RUN_ALL);
        // RunAndWait would not do, because the driver turns Idle while the question is still open.
        // The end is reached when the answer has been used up and the dialog is destroyed.
        EXPECT_TRUE(QTest::qWaitFor([&]() { return ModalSeam::PendingAnswers() == 0 && dialog.isNull(); }, 20000))
            << answer;
        EXPECT_EQ(seen.size(), 2u) << "the stop came after the last entry";
        ExpectBack();
        EXPECT_EQ(ModalSeam::Requests().size(), 1u);
        // Requests and seen outlast the frame, so both are emptied for the second answer;
        // otherwise its counts would include the first pass.
        ModalSeam::ClearRequests();
        seen.clear();
        delete frame.data();
    }
}

// An empty list with run-all, and one unticked row with run-checked: neither gives the worker a
// job. The run still counts as done, so ExpectBack looks for a result text and not the idle one.
TEST_F(RunDriverTest, NothingToRunBringsTheFrameBackAtOnce) {
    for (int command : {ID_RUN_ALL, ID_RUN_CHECKED}) {
        Start();
        if (command == ID_RUN_CHECKED) AddEntry("/a", "/b", 0);
        RecordJobs();
        RunAndWait(command);
        EXPECT_TRUE(seen.empty());
        ExpectBack();
        delete frame.data();
    }
    EXPECT_TRUE(ModalSeam::Requests().empty());
}

// The archiver hides the stop dialog while it works, so no stop can be asked
// for, and shows it again after.
TEST_F(RunDriverTest, CompressedEntryHidesTheStopDialogWhileTheArchiverWorks) {
    // Passes both calls on to the real handle and notes after each whether the dialog is then
    // visible. "hide hidden" thus proves that the call took effect, not merely that it was made.
    // The real handle is borrowed.
    class Spy : public platform::WindowHandle {
    public:
        Spy(std::function<bool()> visible, platform::WindowHandle* real) : visible_(std::move(visible)), real_(real) {}
        void Hide() override {
            // The real call comes first; asked earlier, visible_ would report the state before the
            // change.
            real_->Hide();
            calls.push_back(std::string("hide ") + (visible_() ? "shown" : "hidden"));
        }
        void ShowNormal() override {
            real_->ShowNormal();
            calls.push_back(std::string("show ") + (visible_() ? "shown" : "hidden"));
        }
        std::vector<std::string> calls;

    private:
        std::function<bool()> visible_;
        platform::WindowHandle* real_;
    };

    // Lets the run find the archiver library in the build directory; the setting is put back once
    // the run is over.
    platform::testhooks::SetLibrarySearch(BRENNICK_BINARY_DIR, false);
    Start();
    Entry(Source("a"), Path("dst"));
    QDir().mkpath(QString::fromStdString(Path("dst")));
    BackupEntry* entry = Doc()->FindEntry(Path("a") + Path("dst"));
    entry->Press_PressBkup = 1;
    // Given without an extension; the archive checked below is arc.lzh.
    entry->Press_PressFileName = "arc";
    std::vector<std::string> calls;
    RecordJobs([&](int, const BackupJob& job, JobReport& report) {
        Spy spy([this]() { return Look().dialogVisible; }, job.stopDialogWindow);
        // The job arrives const, so a copy carries the spy in place of the real handle. The spy
        // lives on this stack frame, which is enough because RunBackupJob returns before it goes.
        BackupJob watched = job;
        watched.stopDialogWindow = &spy;
        const int result = RunBackupJob(watched, report);
        // Copied out, as the spy is destroyed when the hook returns.
        calls = spy.calls;
        return result;
    });
    RunAndWait(ID_RUN_ALL);
    platform::testhooks::SetLibrarySearch("", true);

    // Exactly one hide and one show, in this order: the dialog is back before the run ends.
    EXPECT_EQ(calls, (std::vector<std::string>{"hide hidden", "show shown"}));
    EXPECT_TRUE(uitest::Exists(Path("dst/arc.lzh")));
    ExpectBack();
}

// Departure from the original: a worker that cannot start leaves no frame
// disabled and minimised for good.
TEST_F(RunDriverTest, AThreadThatCannotStartBringsTheFrameBackWithAnError) {
    Start();
    Entry(Source("a"), Path("dst"));
    // Stands for a thread that fails to start: nothing is started and the driver is told so.
    Driver()->startThread = [](QThread*) { return false; };
    // No waiting for Idle: with no worker, the checks below expect the command itself to have
    // restored the frame and reported the error.
    frame->OnCmdMsg(ID_RUN_ALL);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ExpectBack(false);
    ASSERT_EQ(ModalSeam::Requests().size(), 1u);
    EXPECT_EQ(ModalSeam::Requests()[0].text, "バックアップを開始できませんでした。");
    EXPECT_EQ(ModalSeam::Requests()[0].style, fw::MB_OK | fw::MB_ICONSTOP);
    EXPECT_FALSE(uitest::Exists(Path("dst")));

    // The next start that works runs as usual.
    Driver()->startThread = nullptr;
    // With the hook cleared the driver starts threads itself again. The same entry now runs, so
    // the failed start left no state behind that blocks the next one.
    RunAndWait(ID_RUN_ALL);
    EXPECT_TRUE(uitest::Exists(Path("dst/f0.txt")));
    ExpectBack();
}

}  // namespace
