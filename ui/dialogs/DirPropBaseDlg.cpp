/*
 * Edits an entry's two directories and copy rules by moving values between controls and fields
 * with UpdateData: true reads the controls, false writes them. Showing the page fills the
 * controls, the subdirectory box enables or disables the depth edit, and leaving the page reads
 * everything back, tidies both paths and checks them.
 */
#include "ui/dialogs/DirPropBaseDlg.h"

#include <QLineEdit>

#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "res/ResourceIds.h"
#include "ui/framework/DataExchange.h"
#include "ui/framework/FileDialog.h"
#include "ui/framework/MessageBox.h"
#include "ui/framework/Text.h"

DirPropBaseDlg::DirPropBaseDlg() : CPropertyPage(IDD_DIRPROP_BASE) {
    MapCommand(IDC_BASE_SUBDIR, [this]() { ApplySubDirRule(); });
    MapCommand(IDC_BASE_FROMBROWSE, [this]() { Browse(Base_BkupFromDir, IDC_BASE_FROMDIR); });
    MapCommand(IDC_BASE_TOBROWSE, [this]() { Browse(Base_BkupToDir, IDC_BASE_TODIR); });
}

void DirPropBaseDlg::DoDataExchange(fw::CDataExchange& dx) {
    dx.Check(IDC_BASE_CMPFILETIME, Base_CmpFileTime);
    dx.Check(IDC_BASE_MKDIR, Base_MkDir);
    dx.Check(IDC_BASE_SUBDIR, Base_BkupSubDir);
    dx.Number(IDC_BASE_DEPTH, Base_SubDirDepth);
    dx.Text(IDC_BASE_TODIR, Base_BkupToDir, 256);
    dx.Text(IDC_BASE_FROMDIR, Base_BkupFromDir);
}

bool DirPropBaseDlg::OnInitDialog() {
    // Must come before the rule, which starts by reading the controls: in the other order the
    // template's initial control states would overwrite the values handed in.
    UpdateData(false);
    ApplySubDirRule();
    return true;
}

void DirPropBaseDlg::ApplySubDirRule() {
    UpdateData(true);
    GetDlgItem(IDC_BASE_DEPTH)->setEnabled(Base_BkupSubDir == 1);
    UpdateData(false);
}

void DirPropBaseDlg::Browse(std::string& field, int editId) {
    std::string path;
    const int chosen = fw::BrowseForFolder(this, "ディレクトリを選択してください。", path);
    // 0 is a cancel and leaves field and edit as they were; a negative result is a failure and is
    // reported.
    if (chosen == 0) return;
    if (chosen < 0) {
        fw::ErrorBox(this, "パスの取得に失敗しました。");
        return;
    }
    // Only the chosen edit changes; what was typed into the others stays. Not tidied
    // here: the leave step does that.
    field = path;
    Item<QLineEdit>(editId)->setText(fw::ToQ(path));
}

bool DirPropBaseDlg::Refuse(const char* message, int editId) {
    fw::ErrorBox(this, message);
    GetDlgItem(editId)->setFocus(Qt::OtherFocusReason);
    return false;
}

bool DirPropBaseDlg::OnKillActive() {
    if (!UpdateData(true)) return false;
    // After a refusal the fields hold tidied paths while the edits still show the typed text; the
    // next attempt reads the edits again, so nothing stale is checked.
    Base_BkupFromDir = platform::TidyPath(Base_BkupFromDir);
    Base_BkupToDir = platform::TidyPath(Base_BkupToDir);
    // The checks in their order; the controls keep what was typed until all pass.
    if (Base_BkupFromDir.empty()) return Refuse("バックアップ元ディレクトリが指定されていません。", IDC_BASE_FROMDIR);
    if (Base_BkupToDir.empty()) return Refuse("バックアップ先ディレクトリが指定されていません。", IDC_BASE_TODIR);
    if (!platform::IsExistingDirectory(Base_BkupFromDir))
        return Refuse("指定されたバックアップ元ディレクトリは存在しません。", IDC_BASE_FROMDIR);
    if (!platform::IsExistingDirectory(Base_BkupToDir))
        return Refuse("指定されたバックアップ先ディレクトリは存在しません。", IDC_BASE_TODIR);
    // Reached only when both directories exist, so the comparison never has to deal with an empty
    // or missing path.
    if (platform::IsSameDirectory(Base_BkupToDir, Base_BkupFromDir))
        return Refuse("コピー元とコピー先が同じです。", IDC_BASE_TODIR);
    UpdateData(false);
    return true;
}
