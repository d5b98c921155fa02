#include "ui/dialogs/DirInputDlg.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>

#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "res/ResourceIds.h"
#include "ui/framework/DataExchange.h"
#include "ui/framework/Drop.h"
#include "ui/framework/FileDialog.h"
#include "ui/framework/MessageBox.h"
#include "ui/framework/Text.h"

namespace {

const char kBrowseTitle[] = "ディレクトリを選択してください。";
const char kNoSuchPath[] = "指定されたパスは存在しません。";
const char kNoPath[] = "パスの取得に失敗しました。";

}  // namespace

DirInputDlg::DirInputDlg(std::string captionText, int mustExistFlag, QWidget* parent)
    : fw::CDialog(IDD_DIRINPUT, parent), mustExist(mustExistFlag), caption(std::move(captionText)) {
    MapCommand(IDC_DIRINPUT_BROWSE, [this]() { OnBrowse(); });
}

bool DirInputDlg::IsExistingDirectory(const std::string& path) {
    return platform::IsExistingDirectory(path);
}

void DirInputDlg::DoDataExchange(fw::CDataExchange& dx) { dx.Text(IDC_DIRINPUT_PATH, path, kMaxPathChars); }

bool DirInputDlg::OnInitDialog() {
    fw::CDialog::OnInitDialog();
    setWindowTitle(fw::ToQ(caption));
    if (auto* edit = Item<QLineEdit>(IDC_DIRINPUT_PATH)) {
        // A drop on the edit belongs to the dialog, which takes the file's name.
        edit->setAcceptDrops(false);
        edit->setFocus();
    }
    return true;
}

void DirInputDlg::OnBrowse() {
    std::string chosen;
    const int result = fw::BrowseForFolder(this, kBrowseTitle, chosen);
    if (result == 0) return;
    if (result != 1) {
        fw::ErrorBox(this, kNoPath);
        return;
    }
    path = chosen;
    UpdateData(false);
}

void DirInputDlg::OnDropFiles(const std::vector<std::string>& names) {
    if (names.empty() || names.front().empty()) return;
    path = names.front();
    UpdateData(false);
}

void DirInputDlg::OnOK() {
    auto* edit = Item<QLineEdit>(IDC_DIRINPUT_PATH);
    if (!edit) return;
    path = fw::FromQ(edit->text());
    // Tested as typed, before tidying.
    if (mustExist == 1 && !IsExistingDirectory(path)) {
        fw::ErrorBox(this, kNoSuchPath);
        return;
    }
    path = platform::TidyPath(path);
    UpdateData(false);
    // The base takes the edit once more and refuses a text over the limit, which only
    // the browser or a drop can have put there; the dialog then stays open.
    fw::CDialog::OnOK();
}

void DirInputDlg::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void DirInputDlg::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void DirInputDlg::dropEvent(QDropEvent* event) {
    const std::vector<std::string> names = fw::DroppedPaths(event->mimeData());
    event->acceptProposedAction();
    OnDropFiles(names);
}
