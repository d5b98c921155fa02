// The entry edit, delete and move commands.

#include "settings/EntryRegistry.h"
#include "ui/dialogs/DirectoryProperty.h"
#include "ui/framework/MessageBox.h"
#include "ui/list/CBrennickView.h"
#include "ui/list/ListCommands.h"

namespace {

// The sheet's three groups read into an entry's values.
void ReadSheet(const DirectoryProperty& sheet, BackupEntry& values) {
    sheet.GetBaseData(values.Base_BkupFromDir, values.Base_BkupToDir, values.Base_BkupSubDir,
                      values.Base_SubDirDepth, values.Base_MkDir, values.Base_CmpFileTime);
    values.File_NoBkupExt.clear();
    sheet.GetFileData(values.File_NoBkupExt);
    sheet.GetPressData(values.Press_PressBkup, values.Press_PressFileName, values.Press_AutoFileName);
}

}  // namespace

void EntryEditCommands::Edit() {
    const int row = view_.GetNextSelectedItem();
    if (row == -1) {
        fw::ErrorBox(&view_, "編集する項目が選択されていません。");
        return;
    }
    const std::string oldPair = view_.PairTextOf(row);
    auto key = entries_.pairMap.find(oldPair);
    auto found = key == entries_.pairMap.end() ? entries_.entryMap.end() : entries_.entryMap.find(key->second);
    if (found == entries_.entryMap.end() || !found->second) {
        fw::ErrorBox(&view_, "バックアップ設定の取得に失敗しました。");
        return;
    }
    const std::string entryKey = key->second;
    BackupEntry& entry = *found->second;

    DirectoryProperty sheet(nullptr);
    sheet.SetBaseData(entry.Base_BkupFromDir, entry.Base_BkupToDir, entry.Base_BkupSubDir, entry.Base_SubDirDepth,
                      entry.Base_MkDir, entry.Base_CmpFileTime);
    sheet.SetFileData(entry.File_NoBkupExt);
    sheet.SetPressData(entry.Press_PressBkup, entry.Press_PressFileName, entry.Press_AutoFileName);
    if (sheet.DoModal() != IDOK) return;

    BackupEntry values;
    for (;;) {
        ReadSheet(sheet, values);
        const std::string newPair = values.PairText();
        if (newPair == oldPair || !entries_.IsPairRegistered(newPair)) break;
        fw::ErrorBox(&view_, "同一のバックアップ元、バックアップ先の項目がすでに登録されています。");
        // Shown again, the pages hold what the last OK left in them.
        if (sheet.DoModal() != IDOK) return;
    }

    values.Checked = entry.Checked;  // the tick is the row's; the edit leaves it
    entry = values;
    // The registry first, so that the row's new texts find their entry.
    entries_.ChangePair(oldPair, values.PairText(), entryKey);
    view_.SetItemText(row, 0, values.Base_BkupFromDir);
    view_.SetItemText(row, 1, values.Base_BkupToDir);
    view_.listModified = 1;
}

void EntryEditCommands::Delete() {
    const int row = view_.GetNextSelectedItem();
    if (row == -1) {
        fw::ErrorBox(&view_, "削除する項目が選択されていません。");
        return;
    }
    if (!fw::AskOkCancel(&view_, "選択項目を削除してもよろしいですか")) return;
    const std::string pair = view_.PairTextOf(row);
    view_.DeleteItem(row);
    entries_.RemoveEntry(pair);  // an unregistered pair: nothing to remove, no message
    view_.listModified = 1;
}

namespace {

struct RowState {
    std::string from;
    std::string to;
    int tick = 0;
};

}  // namespace

// Exchanges rows i and j: texts before the tick on each row, so that the tick rule
// compares each check box with the entry of the row's new texts.
static void SwapRows(CBrennickView& view, int i, int j) {
    const RowState a{view.GetItemText(i, 0), view.GetItemText(i, 1), view.GetCheck(i)};
    const RowState b{view.GetItemText(j, 0), view.GetItemText(j, 1), view.GetCheck(j)};
    view.SetItemText(j, 0, a.from);
    view.SetItemText(j, 1, a.to);
    view.SetCheck(j, a.tick);
    view.SetItemText(i, 0, b.from);
    view.SetItemText(i, 1, b.to);
    view.SetCheck(i, b.tick);
}

void EntryEditCommands::Up() {
    const int row = view_.GetNextSelectedItem();
    if (row == -1) {
        fw::ErrorBox(&view_, "移動する項目が選択されていません。");
        return;
    }
    if (row == 0) return;
    SwapRows(view_, row, row - 1);
    view_.SetItemSelectedFocused(row - 1);
    view_.listModified = 1;
}

void EntryEditCommands::Down() {
    const int row = view_.GetNextSelectedItem();
    if (row == -1) {
        fw::ErrorBox(&view_, "移動する項目が選択されていません。");
        return;
    }
    if (row + 1 >= view_.GetItemCount()) return;
    SwapRows(view_, row, row + 1);
    view_.SetItemSelectedFocused(row + 1);
    view_.listModified = 1;
}
