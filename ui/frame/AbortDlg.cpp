#include "ui/frame/AbortDlg.h"

#include <QCoreApplication>

#include "ui/frame/CMainFrame.h"
#include "ui/frame/RunDriver.h"
#include "ui/framework/MessageBox.h"
#include "ui/framework/Text.h"

AbortDlg::AbortDlg(CMainFrame* owner) : fw::CDialog(IDD_ABORT, nullptr), owner_(owner) {
    setObjectName(QStringLiteral("AbortDlg"));
}

void AbortDlg::OnCancel() {
    // Once a stop is under way the dialog only waits with the frame.
    if (asking_ || stopping_) return;
    asking_ = true;
    const bool ok = fw::AskOkCancel(this, "バックアップを終了してもよろしいですか？");
    asking_ = false;
    if (ok) {
        stopping_ = true;
        setWindowTitle(fw::ToQ("中断処理中..."));
        // Sent: returns once the frame has handled it.
        BackupMessage stop(WM_BACKUP_STOP, 0);
        QCoreApplication::sendEvent(owner_, &stop);
    }
    if (destroyWhenAnswered_) {
        hide();
        deleteLater();
    }
}
