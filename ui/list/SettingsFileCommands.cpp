// The settings-file commands: open, save and save as. They connect the rows and
// listModified with the document's settings-file reader and writer.

#include <string>
#include <vector>

#include "res/ResourceIds.h"
#include "settings/CBrennickDoc.h"
#include "ui/framework/FileDialog.h"
#include "ui/framework/MessageBox.h"
#include "ui/list/CBrennickView.h"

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
    const int count = view.GetItemCount();
    rows.reserve(static_cast<size_t>(count));
    for (int row = 0; row < count; ++row) rows.emplace_back(view.GetItemText(row, 0), view.GetItemText(row, 1));
    return rows;
}

}  // namespace

void CBrennickView::OnSettingsOpen() {
    if (listModified == 1 && !fw::AskOkCancel(this, kOpenQuestion)) return;
    fw::CFileDialog dialog(true, kDefaultExt, std::string(), fw::OFN_FILEMUSTEXIST | fw::OFN_HIDEREADONLY, kFilter,
                           window());
    if (dialog.DoModal() != IDOK) return;
    LoadSettingsIntoList(dialog.GetPathName());
}

void CBrennickView::LoadSettingsIntoList(const std::string& path) {
    doc_->LoadSettingsFile(path);
    listModified = 0;
    DeleteAllItems();
    int n = 1;
    for (;;) {
        BackupEntry* entry = doc_->NextEntry(n);
        if (n == -1 || !entry) break;
        AppendEntryRow(entry->Base_BkupFromDir, entry->Base_BkupToDir, entry->Checked);
    }
}

void CBrennickView::OnSettingsSave() {
    if (doc_->currentSettingsFile.empty()) {
        OnSettingsSaveAs();
        return;
    }
    CopyTicksIntoEntries(*this);
    if (doc_->SaveSettingsFile(doc_->currentSettingsFile, RowsOf(*this)) != 1) {
        fw::ErrorBox(this, kSaveFailed);
        return;
    }
    listModified = 0;
}

void CBrennickView::OnSettingsSaveAs() {
    CopyTicksIntoEntries(*this);
    // No question before an existing file is overwritten: the save updates it in place.
    fw::CFileDialog dialog(false, kDefaultExt, std::string(), fw::OFN_HIDEREADONLY, kFilter, window());
    if (dialog.DoModal() != IDOK) return;
    if (doc_->SaveSettingsFile(dialog.GetPathName(), RowsOf(*this)) != 1) {
        fw::ErrorBox(this, kSaveFailed);
        return;
    }
    // The list now belongs to that file: the caption names it, as after an open.
    doc_->title = dialog.GetPathName();
    listModified = 0;
}
