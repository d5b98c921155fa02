/*
 * Edits the default settings file and the task tray option. The file edit and its browse button
 * are usable only while the read-default box is checked; the path comes from typing or from the
 * file dialog and is tidied when the page is left.
 */
#include "ui/dialogs/OptBaseDlg.h"

#include "platform/Paths.h"
#include "res/ResourceIds.h"
#include "ui/framework/DataExchange.h"
#include "ui/framework/FileDialog.h"

OptBaseDlg::OptBaseDlg() : CPropertyPage(IDD_OPT_BASE) {
    MapCommand(IDC_OPT_DEFSETREAD, [this]() { ApplyDefaultFileRule(); });
    MapCommand(IDC_OPT_DEFSETBROWSE, [this]() { OnBrowse(); });
}

void OptBaseDlg::DoDataExchange(fw::CDataExchange& dx) {
    dx.Check(IDC_OPT_TASKTRAY, BASE_TaskTray);
    dx.Text(IDC_OPT_DEFSETFILE, BASE_DefSetFile, 256);
    dx.Check(IDC_OPT_DEFSETREAD, BASE_DefSetRead);
}

bool OptBaseDlg::OnInitDialog() {
    UpdateData(false);
    ApplyDefaultFileRule();
    return true;
}

void OptBaseDlg::ApplyDefaultFileRule() {
    // Runs on each click of the box and once at start, so the field must be refreshed from the
    // control before it decides what is enabled.
    UpdateData(true);
    const bool on = BASE_DefSetRead == 1;
    GetDlgItem(IDC_OPT_DEFSETFILE)->setEnabled(on);
    GetDlgItem(IDC_OPT_DEFSETBROWSE)->setEnabled(on);
    UpdateData(false);
}

void OptBaseDlg::OnBrowse() {
    fw::CFileDialog dialog(true, "Brennick", "", fw::OFN_FILEMUSTEXIST | fw::OFN_HIDEREADONLY,
                           "Directory Setting Files (*.Brennick)|*.Brennick|", this);
    if (dialog.DoModal() != IDOK) return;
    BASE_DefSetFile = dialog.GetPathName();
    UpdateData(false);
}

bool OptBaseDlg::OnKillActive() {
    if (!UpdateData(true)) return false;
    // A file path: its trailing separator stays as typed. The file need not exist.
    BASE_DefSetFile = platform::TidyPath(BASE_DefSetFile, platform::TrailingSlash::Keep);
    // Puts the tidied path back into the edit, so that the page shows what the field now holds.
    UpdateData(false);
    return true;
}
