#include "ui/dialogs/OptLogDlg.h"

#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>

#include "platform/Paths.h"
#include "res/ResourceIds.h"
#include "ui/framework/DataExchange.h"
#include "ui/framework/Drop.h"
#include "ui/framework/FileDialog.h"
#include "ui/framework/Text.h"

namespace {

constexpr std::uint32_t kMinSize = 1000;
constexpr std::uint32_t kMaxSize = 1000000;

// The first local file of a drop; empty when none.
std::string FirstDroppedFile(const QMimeData* data) {
    const std::vector<std::string> paths = fw::DroppedPaths(data);
    return paths.empty() ? std::string() : paths.front();
}

}  // namespace

OptLogDlg::OptLogDlg() : CPropertyPage(IDD_OPT_LOG) {
    MapCommand(IDC_LOG_ENABLED, [this]() { ApplyLogRule(); });
    MapCommand(IDC_LOG_BROWSE, [this]() { OnBrowse(); });
}

void OptLogDlg::DoDataExchange(fw::CDataExchange& dx) {
    dx.Check(IDC_LOG_ENABLED, LOG_Enabled);
    dx.Text(IDC_LOG_PATH, LOG_Path, 256);
    // The size edit is hidden: nobody can correct a stored size outside the range
    // there, so a refusal would leave Cancel as the only way out. A size the edit
    // still shows as it was handed in is kept as it is; only another one is checked.
    auto* size = Item<QLineEdit>(IDC_LOG_MAXSIZE);
    if (dx.Saving() && !dx.Failed() && size && size->text() == QString::number(LOG_MaxSize)) return;
    dx.Number(IDC_LOG_MAXSIZE, LOG_MaxSize, kMinSize, kMaxSize);
}

bool OptLogDlg::OnInitDialog() {
    UpdateData(false);
    ApplyLogRule();
    if (!filterInstalled_) {
        GetDlgItem(IDC_LOG_PATH)->installEventFilter(this);
        filterInstalled_ = true;
    }
    return true;
}

void OptLogDlg::ApplyLogRule() {
    UpdateData(true);
    const bool on = LOG_Enabled == 1;
    for (int id : {IDC_LOG_PATH, IDC_LOG_MAXSIZE, IDC_LOG_BROWSE}) GetDlgItem(id)->setEnabled(on);
    UpdateData(false);
}

void OptLogDlg::OnBrowse() {
    // No file-must-exist: the log may not have been written yet.
    fw::CFileDialog dialog(true, "log", "", fw::OFN_HIDEREADONLY, "Log Files (*.log)|*.log|", this);
    if (dialog.DoModal() != IDOK) return;
    LOG_Path = dialog.GetPathName();
    UpdateData(false);
}

void OptLogDlg::OnDropFiles(const std::string& firstName) {
    if (firstName.empty()) return;
    LOG_Path = firstName;
    UpdateData(false);
}

bool OptLogDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched != GetDlgItem(IDC_LOG_PATH)) return CPropertyPage::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        if (drag->mimeData()->hasUrls()) {
            drag->acceptProposedAction();
            return true;
        }
        break;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!drop->mimeData()->hasUrls()) break;
        drop->acceptProposedAction();
        // A file drop sets the path and nothing more: the edit does not insert it as text.
        OnDropFiles(FirstDroppedFile(drop->mimeData()));
        return true;
    }
    default: break;
    }
    return CPropertyPage::eventFilter(watched, event);
}

bool OptLogDlg::OnKillActive() {
    if (!UpdateData(true)) return false;
    LOG_Path = platform::TidyPath(LOG_Path, platform::TrailingSlash::Keep);
    UpdateData(false);
    return true;
}
