#pragma once
// A run of the entries from the window. The driver owns the worker thread, the
// stop dialog and the stop flag, and goes through three states:
//   Idle      frame enabled, no worker, no stop dialog
//   Running   frame disabled and minimised, the worker runs, the stop dialog shows
//   Stopping  a confirmed stop waits for the worker to finish its entry
// The worker gets the rows as they stood at the start and sets the status text
// only through calls the user-interface thread serves, so that thread never
// blocks on the worker: it waits for the worker's end in a local event loop that
// goes on serving them.

#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "run/EntryProgress.h"
#include "run/RunRows.h"
#include "settings/EntryRows.h"
#include "ui/frame/BackupMessage.h"

class AbortDlg;
class EntryRegistry;
struct AppSettings;
class PackingWnd;

class QThread;
class QWidget;

namespace fw {
class CStatusBar;
}

// What a run needs of the window it starts from, handed over by the frame.
struct RunHost {
    // Disabled and minimised for the run and brought back after it; it owns the
    // stop dialog and takes the run's two messages.
    QWidget* window = nullptr;
    // The entries and the log settings the worker reads; none once closed.
    std::function<const EntryRegistry*()> entries;
    std::function<const AppSettings*()> settings;
    // The list's rows, taken when a run starts.
    std::function<std::vector<EntryRow>()> rows;
    // The status bar's message pane; setStatus is called from the worker too.
    std::function<void(const std::string& text)> setStatus;
    std::function<std::string()> status;
    // The bar that carries the result's log button, and what the button opens.
    std::function<fw::CStatusBar*()> statusBar;
    std::function<void()> showLog;
    // Takes the keyboard when the window comes back.
    std::function<QWidget*()> keyboardHome;
};

class RunDriver : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, Running, Stopping };

    explicit RunDriver(RunHost host);
    ~RunDriver() override;

    // OnRunChecked (RunTake::Ticked) and OnRunAll (RunTake::All).
    void Start(RunTake take);
    void OnBackupStop();
    void OnBackupDone(int run);
    // Before the frame goes: a run in hand is stopped and waited for.
    void Shutdown();

    State GetState() const { return state_; }
    QThread* WorkerThread() const;
    AbortDlg* GetAbortDlg() const;
    // The window shown in the stop dialog's place while an archiver works.
    PackingWnd* GetPackingWnd() const;
    bool StopRequested() const { return stopRequested_.load() == 1; }

    // The last run's tallies and its line in the status bar.
    const RunTallies& LastTallies() const { return tallies_; }
    std::string LastResult() const { return result_; }
    // The button beside the result that opens the log after a run with failures.
    QPushButton* LogButton() const { return logButton_; }
    // The message pane got another text: the result's button goes with it.
    void OnMessageReplaced();

    // Seams for tests. startThread starts the thread and says whether it runs;
    // runJob runs one job on the worker instead of the engine (watcher counts
    // the progress); progressClock is the progress's clock; notify takes the
    // desktop notification, and whether the program is active.
    std::function<bool(QThread* thread)> startThread;
    std::function<int(const BackupJob& job, JobReport& report, LogWatcher* watcher)> runJob;
    EntryProgress::Clock progressClock;
    std::function<void(const std::string& text)> notify;
    std::function<bool()> programActive;

private:
    class StopDialogWindow;

    // The worker of run number run, not started yet.
    QThread* MakeWorker(RunTake take, int run);
    void ShowProgress(int run, const ProgressFigures& figures);
    void ShowPacking(bool packing);
    void EndRun();
    // The frame enabled, restored and in front again, text in its status bar.
    void BringBack(const std::string& text);
    void SetStatus(const std::string& text);
    void DestroyAbortDlg();
    void WaitForWorker();

    RunHost host_;
    QPointer<QThread> workerThread_;
    QPointer<AbortDlg> abortDlg_;
    QPointer<PackingWnd> packingWnd_;
    QPointer<QPushButton> logButton_;
    ProgressFigures lastFigures_;
    RunTallies tallies_;  // written by the worker before its end
    std::string result_;
    std::atomic<int> stopRequested_{0};
    State state_ = State::Idle;
    int run_ = 0;
    std::unique_ptr<StopDialogWindow> stopDialogWindow_;
};
