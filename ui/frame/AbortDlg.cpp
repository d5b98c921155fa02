/*
 * Shows a run's progress and turns Cancel into a question and then a stop request to the owner.
 * The flags keep that to one question at a time and one request per dialog, and put off the
 * dialog's end while the question is open.
 */
#include "ui/frame/AbortDlg.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

#include "ui/frame/BackupMessage.h"
#include "ui/frame/RunProgress.h"
#include "ui/framework/MessageBox.h"
#include "ui/framework/Text.h"

AbortDlg::AbortDlg(QWidget* owner) : fw::CDialog(IDD_ABORT, nullptr), owner_(owner) {
    setObjectName(QStringLiteral("AbortDlg"));
}

namespace fw {

// An id without a matching control is skipped, so a dialog that lacks one of the lines can pass 0
// for it.
void ShowProgressIn(CDialog* dialog, const ProgressLines& lines, int entryId, int barId, int filesId, int bytesId,
                    int rateId, int leftId) {
    if (auto* label = dialog->Item<QLabel>(entryId)) {
        label->setWordWrap(false);
        label->setText(label->fontMetrics().elidedText(ToQ(lines.entry), Qt::ElideMiddle, label->width()));
        label->setToolTip(ToQ(lines.entry));
    }
    if (auto* bar = dialog->Item<QProgressBar>(barId)) {
        // Until the totals are known the bar only says that work goes on.
        if (lines.percent < 0) {
            // An empty range makes QProgressBar show its busy animation instead of a percentage.
            bar->setRange(0, 0);
        } else {
            bar->setRange(0, 100);
            bar->setValue(lines.percent);
        }
    }
    const std::pair<int, const std::string*> texts[] = {
        {filesId, &lines.files}, {bytesId, &lines.bytes}, {rateId, &lines.rate}, {leftId, &lines.left}};
    for (const auto& [id, text] : texts)
        if (auto* label = dialog->Item<QLabel>(id)) label->setText(ToQ(*text));
}

}  // namespace fw

void AbortDlg::ShowProgress(const ProgressLines& lines) {
    fw::ShowProgressIn(this, lines, IDC_ABORT_ENTRY, IDC_ABORT_BAR, IDC_ABORT_FILES, IDC_ABORT_BYTES, IDC_ABORT_RATE,
                       IDC_ABORT_LEFT);
}

void AbortDlg::OnCancel() {
    // Once a stop is under way the dialog only waits with the frame.
    if (asking_ || stopping_) return;
    // Events still arrive while the question is open, so a second Cancel or the end of the run can
    // come in before it returns.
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
        // Deletion waits for the event loop because this method is still running on the object.
        deleteLater();
    }
}
