#pragma once
// The messages between a run's worker, its stop dialog and the frame.

#include <QEvent>

// The two window messages of a run: the stop dialog sends WM_BACKUP_STOP to the
// frame, the worker posts WM_BACKUP_DONE to it as its last act.
enum : int { WM_BACKUP_STOP = 1124, WM_BACKUP_DONE = 1125 };

class BackupMessage : public QEvent {
public:
    static QEvent::Type TypeOf(int message) { return static_cast<QEvent::Type>(QEvent::User + message); }
    BackupMessage(int message, int run) : QEvent(TypeOf(message)), message_(message), run_(run) {}
    int Message() const { return message_; }
    // The run that posted it, so that a late message never ends a later run.
    int Run() const { return run_; }

private:
    int message_;
    int run_;
};
