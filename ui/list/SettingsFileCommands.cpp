// The settings-file commands: open, save and save as. They connect the rows and
// listModified with the document's settings-file reader and writer, and move the
// current directory to the file after each load and each successful save.

#include <string>
#include <vector>

#include "res/ResourceIds.h"
#include "settings/CBrennickDoc.h"
#include "settings/SettingsFolder.h"
#include "ui/framework/FileDialog.h"
#include "ui/framework/MessageBox.h"
#include "ui/list/CBrennickView.h"
#include "ui/list/ListCommands.h"

namespace {

const char kFilter[] = "Directory Setting Files (*.Brennick)|*.Brennick|";
const char kDefaultExt[] = "Brennick";
const char kOpenQuestion[] =
    "バックアップ設定が変更されています。\n保存せずに設定の読み込みを行ってもよろしいですか？";
const char kSaveFailed[] = "バックアップ設定の保存に失敗しました。";

// The file stores Checked, so it must show the ticks as they are on screen.
void CopyTicksIntoEntries(const CBrennickView& view) {
    const int rows = view.GetItemCount();
    for (int row = 0; row < rows; ++row)
        if (BackupEntry* entry = view.EntryOf(row)) entry->Checked = view.GetCheck(row) == 1 ? 1 : 0;
}

std::vector<CBrennickDoc::Row> RowsOf(const CBrennickView& view) {
    std::vector<CBrennickDoc::Row> rows;
    rows.reserve(view.Rows().All().size());
    for (const EntryRow& row : view.Rows().All()) rows.emplace_back(row.sourceDir, row.destDir);
    return rows;
}

}  // namespace

void SettingsFileCommands::Open() {
    if (view_.listModified == 1 && !fw::AskOkCancel(&view_, kOpenQuestion)) return;
    fw::CFileDialog dialog(true, kDefaultExt, std::string(), fw::OFN_FILEMUSTEXIST | fw::OFN_HIDEREADONLY, kFilter,
                           view_.window());
    if (dialog.DoModal() != IDOK) return;
    LoadIntoList(dialog.GetPathName());
}

void SettingsFileCommands::LoadIntoList(const std::string& path) {
    doc_.LoadSettingsFile(path);
    settings::FollowSettingsFile(path);
    view_.listModified = 0;
    view_.DeleteAllItems();
    int n = 1;
    for (;;) {
        BackupEntry* entry = doc_.NextEntry(n);
        if (n == -1 || !entry) break;
        view_.AppendEntryRow(entry->Base_BkupFromDir, entry->Base_BkupToDir, entry->Checked);
    }
}

void SettingsFileCommands::Save() {
    if (doc_.currentSettingsFile.empty()) {
        SaveAs();
        return;
    }
    CopyTicksIntoEntries(view_);
    if (!SaveTo(doc_.currentSettingsFile)) return;
    view_.listModified = 0;
}

void SettingsFileCommands::SaveAs() {
    CopyTicksIntoEntries(view_);
    // No question before an existing file is overwritten: the save updates it in place.
    fw::CFileDialog dialog(false, kDefaultExt, std::string(), fw::OFN_HIDEREADONLY, kFilter, view_.window());
    if (dialog.DoModal() != IDOK) return;
    if (!SaveTo(dialog.GetPathName())) return;
    // The list now belongs to that file: the caption names it, as after an open.
    doc_.title = dialog.GetPathName();
    view_.listModified = 0;
}

bool SettingsFileCommands::SaveTo(const std::string& path) {
    if (doc_.SaveSettingsFile(path, RowsOf(view_)) != 1) {
        fw::ErrorBox(&view_, kSaveFailed);
        return false;
    }
    settings::FollowSettingsFile(path);
    return true;
}
