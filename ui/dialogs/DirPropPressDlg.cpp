/*
 * Edits the compression settings of an entry. The compression box decides whether the archive name
 * and the automatic-name box can be changed, and whether the name is checked when the page is
 * left.
 */
#include "ui/dialogs/DirPropPressDlg.h"

#include "res/ResourceIds.h"
#include "ui/framework/DataExchange.h"
#include "ui/framework/MessageBox.h"

DirPropPressDlg::DirPropPressDlg() : CPropertyPage(IDD_DIRPROP_PRESS) {
    MapCommand(IDC_PRESS_PRESSBKUP, [this]() { ApplyPressRule(); });
}

void DirPropPressDlg::DoDataExchange(fw::CDataExchange& dx) {
    dx.Check(IDC_PRESS_AUTOFILENAME, Press_AutoFileName);
    dx.Check(IDC_PRESS_PRESSBKUP, Press_PressBkup);
    dx.Text(IDC_PRESS_FILENAME, Press_PressFileName, 256);
}

bool DirPropPressDlg::OnInitDialog() {
    UpdateData(false);
    ApplyPressRule();
    return true;
}

void DirPropPressDlg::ApplyPressRule() {
    // The click changed only the control; reading it first makes the test below see the new state.
    UpdateData(true);
    const bool on = Press_PressBkup == 1;
    GetDlgItem(IDC_PRESS_FILENAME)->setEnabled(on);
    GetDlgItem(IDC_PRESS_AUTOFILENAME)->setEnabled(on);
    UpdateData(false);
}

bool DirPropPressDlg::OnKillActive() {
    if (!UpdateData(true)) return false;
    // The name is not tidied. It is a file name in the destination directory:
    // a '/' would put the archive elsewhere ("../../outside").
    const char* refusal = nullptr;
    // The name matters only with compression on: "sub/a" is refused with the box checked, but
    // passes and stays in the field with it cleared.
    if (Press_PressBkup == 1 && Press_PressFileName.empty())
        refusal = "圧縮ファイル名が指定されていません。";
    else if (Press_PressBkup == 1 && Press_PressFileName.find('/') != std::string::npos)
        refusal = "圧縮ファイル名には次の文字は使えません。\r\n\t/";
    if (refusal) {
        fw::ErrorBox(this, refusal);
        GetDlgItem(IDC_PRESS_FILENAME)->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return true;
}
