#include "ui/frame/RunDriver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPushButton>
#include <QThread>

#include "engine/BackupJob.h"
#include "platform/WindowHandle.h"
#include "res/Resources.h"
#include "ui/frame/AbortDlg.h"
#include "ui/frame/DesktopNotice.h"
#include "ui/frame/PackingWnd.h"
#include "ui/frame/RunProgress.h"
#include "ui/framework/CStatusBar.h"
#include "ui/framework/MessageBox.h"
#include "ui/framework/Text.h"
#include "ui/framework/UiThread.h"

namespace {

bool StartAtLowestPriority(QThread* thread) {
    thread->start(QThread::LowestPriority);
    return thread->isRunning() || thread->isFinished();
}

}  // namespace

// The stop dialog as the engine sees it: hide and show run on the
// user-interface thread, on whichever dialog the run has then.
class RunDriver::StopDialogWindow : public platform::WindowHandle {
public:
    explicit StopDialogWindow(RunDriver* driver) : driver_(driver) {}
    void Hide() override {
        fw::CallOnUiThread(driver_, [this]() {
            if (AbortDlg* dlg = driver_->abortDlg_) dlg->hide();
            driver_->ShowPacking(true);
        });
    }
    void ShowNormal() override {
        fw::CallOnUiThread(driver_, [this]() {
            driver_->ShowPacking(false);
            if (AbortDlg* dlg = driver_->abortDlg_) {
                dlg->setWindowState(dlg->windowState() & ~Qt::WindowMinimized);
                dlg->show();
                dlg->raise();
                dlg->activateWindow();
            }
        });
    }

private:
    RunDriver* driver_;
};

RunDriver::RunDriver(RunHost host)
    : QObject(nullptr), host_(std::move(host)), stopDialogWindow_(std::make_unique<StopDialogWindow>(this)) {}

RunDriver::~RunDriver() {
    Shutdown();
    delete abortDlg_.data();
    delete packingWnd_.data();
}

QThread* RunDriver::WorkerThread() const { return workerThread_; }

AbortDlg* RunDriver::GetAbortDlg() const { return abortDlg_; }

PackingWnd* RunDriver::GetPackingWnd() const { return packingWnd_; }

QThread* RunDriver::MakeWorker(RunTake take, int run) {
    const EntryRegistry* entries = host_.entries ? host_.entries() : nullptr;
    const AppSettings* settings = host_.settings ? host_.settings() : nullptr;
    // The rows as they stand now: the disabled frame lets nothing change them
    // until the run is over, so the worker needs no call back for them.
    std::vector<EntryRow> rows = host_.rows ? host_.rows() : std::vector<EntryRow>();
    RunCallbacks callbacks;
    callbacks.status = host_.setStatus;
    QWidget* frame = host_.window;
    platform::WindowHandle* window = stopDialogWindow_.get();
    const auto seam = runJob;
    const EntryProgress::Clock clock = progressClock;
    return QThread::create([this, entries, settings, rows = std::move(rows), take, run, callbacks, window, frame, seam,
                            clock]() {
        // The headless run's counting, drawn by the user-interface thread:
        // the worker and the count never wait for it.
        EntryProgress progress(
            [this, run](const ProgressFigures& f) {
                QMetaObject::invokeMethod(this, [this, run, f]() { ShowProgress(run, f); }, Qt::QueuedConnection);
            },
            clock);
        RunCallbacks withProgress = callbacks;
        withProgress.starting = [&progress](int position, int count, const BackupJob& job) {
            progress.Start(job, position, count);
        };
        withProgress.runJob = [&progress, seam](const BackupJob& job, JobReport& report) {
            const int result = seam ? seam(job, report, &progress) : RunBackupJob(job, report, &progress);
            progress.Finish();
            return result;
        };
        if (entries && settings)
            tallies_ = RunRows(*entries, *settings, rows, take, stopRequested_, withProgress, window);
        auto* done = new BackupMessage(WM_BACKUP_DONE, run);
        fw::HandOver(&run_);  // all the worker did comes before its end is seen
        QCoreApplication::postEvent(frame, done);
    });
}

void RunDriver::Start(RunTake take) {
    // The disabled frame takes no command while a run goes on.
    if (state_ != State::Idle) return;
    host_.window->setEnabled(false);
    host_.window->setWindowState(host_.window->windowState() | Qt::WindowMinimized);
    stopRequested_.store(0);

    const int run = ++run_;
    if (logButton_) logButton_->hide();
    lastFigures_ = ProgressFigures();
    tallies_ = RunTallies();
    result_.clear();
    QThread* thread = MakeWorker(take, run);
    thread->setObjectName(QStringLiteral("RunWorker"));
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    state_ = State::Running;
    const bool started = startThread ? startThread(thread) : StartAtLowestPriority(thread);
    if (started) workerThread_ = thread;

    abortDlg_ = new AbortDlg(host_.window);
    abortDlg_->Create();
    abortDlg_->raise();
    abortDlg_->activateWindow();

    if (!started) {
        // No worker means no WM_BACKUP_DONE: say so and bring the frame back
        // rather than leave it disabled for good.
        delete thread;
        fw::ErrorBox(abortDlg_, "バックアップを開始できませんでした。");
        BringBack(res::String(AFX_IDS_IDLEMESSAGE));
        state_ = State::Idle;
    }
}

void RunDriver::OnBackupStop() {
    stopRequested_.store(1);
    if (workerThread_) {
        state_ = State::Stopping;
        SetStatus("バックアップを中断しています。");
        // The entry in hand is finished first; the worker looks at the flag
        // only before each row.
        WaitForWorker();
        fw::TakeOver(&run_);
        workerThread_ = nullptr;
        EndRun();
        return;
    }
    // An OK given after the run has ended: the frame is back already, and
    // its result stays in the status bar.
    const bool resultShown = state_ == State::Idle && !result_.empty() && host_.status && host_.status() == result_;
    BringBack(resultShown ? result_ : res::String(AFX_IDS_IDLEMESSAGE));
    state_ = State::Idle;
}

void RunDriver::OnBackupDone(int run) {
    // A message of an earlier run, or one that comes while a stop waits for
    // the worker (the stop brings the frame back itself).
    if (run != run_ || state_ == State::Stopping) return;
    fw::TakeOver(&run_);
    workerThread_ = nullptr;
    EndRun();
}

void RunDriver::EndRun() {
    result_ = RunResultText(tallies_);
    // Looked at before the frame comes back and takes the focus: is the user
    // at another program?
    const bool active =
        programActive ? programActive() : QGuiApplication::applicationState() == Qt::ApplicationActive;
    BringBack(result_);
    state_ = State::Idle;
    if (tallies_.lines.Failed() > 0) {
        if (!logButton_) {
            fw::CStatusBar* bar = host_.statusBar ? host_.statusBar() : nullptr;
            if (bar) {
                logButton_ = new QPushButton(fw::ToQ("ﾛｸﾞの表示"), bar);
                logButton_->setObjectName(QStringLiteral("runLogButton"));
                logButton_->setFlat(true);
                logButton_->setFocusPolicy(Qt::NoFocus);  // the View menu's command is the keyboard's way
                connect(logButton_, &QPushButton::clicked, host_.window, [showLog = host_.showLog]() {
                    if (showLog) showLog();
                });
                bar->addWidget(logButton_);
            }
        }
        if (logButton_) logButton_->show();
    }
    if (!active) {
        if (notify)
            notify(result_);
        else
            fw::SendDesktopNotice("Brennick", result_);
    }
}

void RunDriver::OnMessageReplaced() {
    if (logButton_) logButton_->hide();
}

void RunDriver::ShowProgress(int run, const ProgressFigures& figures) {
    // A late redraw of an earlier run, or one after the run has ended.
    if (run != run_ || state_ == State::Idle) return;
    lastFigures_ = figures;
    const ProgressLines lines = ProgressLinesOf(figures);
    if (abortDlg_) abortDlg_->ShowProgress(lines);
    if (packingWnd_) packingWnd_->ShowProgress(lines);
}

void RunDriver::ShowPacking(bool packing) {
    if (!packing) {
        if (packingWnd_) packingWnd_->hide();
        return;
    }
    if (!packingWnd_) packingWnd_ = new PackingWnd();
    packingWnd_->ShowQuietly();
    packingWnd_->ShowProgress(ProgressLinesOf(lastFigures_));
}

void RunDriver::Shutdown() {
    if (QThread* thread = workerThread_) {
        stopRequested_.store(1);
        state_ = State::Stopping;  // its WM_BACKUP_DONE changes nothing now
        // Serves the worker's calls until it ends, also once the application's
        // loop has stopped.
        while (!thread->wait(QDeadlineTimer(20))) QCoreApplication::processEvents();
        fw::TakeOver(&run_);
        workerThread_ = nullptr;
        delete thread;
    }
    state_ = State::Idle;
}

void RunDriver::WaitForWorker() {
    QPointer<QThread> thread = workerThread_;
    if (!thread || thread->isFinished()) return;
    QEventLoop loop;
    connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    connect(thread, &QObject::destroyed, &loop, &QEventLoop::quit);
    if (thread && !thread->isFinished()) loop.exec();
}

void RunDriver::BringBack(const std::string& text) {
    QWidget* window = host_.window;
    window->raise();
    window->activateWindow();
    DestroyAbortDlg();
    window->setEnabled(true);
    // Disabling the frame took the keyboard focus from the list; as a frame does on
    // activation, it goes back to the view, or the keys would reach nothing.
    if (QWidget* home = host_.keyboardHome ? host_.keyboardHome() : nullptr)
        home->setFocus(Qt::ActiveWindowFocusReason);
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    if (window->isVisible()) {
        window->raise();
        window->activateWindow();
    }
    SetStatus(text);
}

void RunDriver::SetStatus(const std::string& text) {
    if (host_.setStatus) host_.setStatus(text);
}

void RunDriver::DestroyAbortDlg() {
    if (PackingWnd* packing = packingWnd_) {
        packingWnd_ = nullptr;
        packing->hide();
        packing->deleteLater();
    }
    AbortDlg* dlg = abortDlg_;
    abortDlg_ = nullptr;
    if (!dlg) return;
    // Asked to stop, the dialog is still inside its own handler: it goes once
    // that has returned, and not before its question is answered.
    if (dlg->Asking()) {
        dlg->DestroyWhenAnswered();
        return;
    }
    dlg->hide();
    dlg->deleteLater();
}
