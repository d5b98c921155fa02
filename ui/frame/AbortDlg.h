#pragma once
// The stop dialog of a run (dialog 137): one button, and Esc, ask whether the
// backup may be ended; on OK the caption becomes "中断処理中..." and the frame
// is told to stop. The dialog never closes itself: the run driver destroys it.
// Below the button it shows the progress of the entry in hand.

#include "ui/framework/CDialog.h"

struct ProgressLines;

namespace fw {
// The progress texts into a dialog's labels and bar; a long path is cut in
// its middle so that its start and its last folder stay readable.
void ShowProgressIn(CDialog* dialog, const ProgressLines& lines, int entryId, int barId, int filesId, int bytesId,
                    int rateId, int leftId);
}  // namespace fw

class AbortDlg : public fw::CDialog {
    Q_OBJECT
public:
    // Owned by the frame but a window of its own, so that it stays on screen
    // while the frame is minimised.
    // The stop goes to owner as WM_BACKUP_STOP.
    explicit AbortDlg(QWidget* owner);

    // The stop question is open.
    bool Asking() const { return asking_; }
    // The run has ended while the question was open: the dialog goes once it
    // has been answered.
    void DestroyWhenAnswered() { destroyWhenAnswered_ = true; }

    void ShowProgress(const ProgressLines& lines);

protected:
    void OnCancel() override;

private:
    QWidget* owner_;
    bool asking_ = false;
    bool stopping_ = false;
    bool destroyWhenAnswered_ = false;
};
