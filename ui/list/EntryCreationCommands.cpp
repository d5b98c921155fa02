// The entry creation commands: the add wizard, a folder dropped on the list and
// copying the selected entry. Each asks for directories with DirInputDlg, checks the
// pair against the registry and appends the new entry's row at the end.

#include <memory>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "res/ResourceIds.h"
#include "settings/EntryRegistry.h"
#include "ui/dialogs/DirInputDlg.h"
#include "ui/framework/MessageBox.h"
#include "ui/list/CBrennickView.h"
#include "ui/list/ListCommands.h"

namespace {

const char kStep1[] = "Step1 : コピー元ディレクトリを設定してください";
const char kStep2[] = "Step2 : コピー先ディレクトリを設定してください";
const char kTooMany[] = "バックアップ設定の最大数を超過するため、追加できません。";
const char kNoneSelected[] = "編集する項目が選択されていません。";
const char kNotFound[] = "バックアップ設定の取得に失敗しました。";
const char kPairTaken[] = "同一のコピー元、コピー先の項目がすでに登録されています。";
const char kSameDirectory[] = "コピー元とコピー先が同じです。";

// After a rejected destination the wizard asks afresh; the copy shows the rejected text.
enum class NextPreset { Empty, Rejected };

bool BelowLimit(CBrennickView& view) {
    if (view.GetItemCount() < CBrennickView::kMaxRows) return true;
    fw::ErrorBox(&view, kTooMany);
    return false;
}

// "BkupDir%04d" of the number of entries plus one. After an entry other than the
// last-numbered one was removed that key can be taken; the lowest free one is used
// then (one of 1..count+1 is always free).
std::string NewEntryKey(const EntryRegistry& doc) {
    const std::string key = EntryRegistry::EntryKey(doc.EntryCount() + 1);
    if (!doc.entryMap.count(key)) return key;
    for (int n = 1;; ++n) {
        std::string free = EntryRegistry::EntryKey(n);
        if (!doc.entryMap.count(free)) return free;
    }
}

// The row first, then key and entry, then the pair: the row's own change
// notifications find no entry yet and leave the tick rule alone.
void Register(CBrennickView& view, EntryRegistry& doc, const std::string& source, const std::string& dest,
              const BackupEntry& model) {
    const int row = view.InsertItem(view.GetItemCount(), source);
    view.SetItemText(row, 1, dest);
    auto entry = std::make_unique<BackupEntry>(model);
    entry->Checked = 0;
    entry->Base_BkupFromDir = source;
    entry->Base_BkupToDir = dest;
    doc.RegisterEntry(NewEntryKey(doc), std::move(entry));
    view.listModified = 1;
}

// Asks for the destination until a pair can be registered or the user cancels.
void AskDestination(CBrennickView& view, EntryRegistry& doc, const std::string& source, std::string preset,
                    NextPreset next, const BackupEntry& model) {
    for (;;) {
        DirInputDlg step2(kStep2, 1, view.window());
        step2.path = preset;
        if (step2.DoModal() != IDOK) return;
        const std::string dest = step2.path;
        if (doc.IsPairRegistered(EntryPairText(source, dest))) {
            fw::ErrorBox(&view, kPairTaken);
        } else if (platform::IsSameDirectory(dest, source)) {
            fw::ErrorBox(&view, kSameDirectory);
        } else {
            Register(view, doc, source, dest, model);
            return;
        }
        preset = next == NextPreset::Rejected ? dest : std::string();
    }
}

}  // namespace

void EntryCreationCommands::Add() {
    if (!BelowLimit(view_)) return;
    DirInputDlg step1(kStep1, 1, view_.window());
    if (step1.DoModal() != IDOK) return;
    AskDestination(view_, entries_, step1.path, std::string(), NextPreset::Empty, BackupEntry());
}

void EntryCreationCommands::Copy() {
    if (!BelowLimit(view_)) return;
    const int row = view_.GetNextSelectedItem(-1);
    if (row == -1) {
        fw::ErrorBox(&view_, kNoneSelected);
        return;
    }
    const std::string source = view_.GetItemText(row, 0);
    const std::string dest = view_.GetItemText(row, 1);
    const BackupEntry* selected = entries_.FindEntry(EntryPairText(source, dest));
    if (!selected) {
        fw::ErrorBox(&view_, kNotFound);
        return;
    }
    // Its own copy, the excluded extensions included.
    const BackupEntry model = *selected;

    DirInputDlg step1(kStep1, 1, view_.window());
    step1.path = source;
    if (step1.DoModal() != IDOK) return;
    AskDestination(view_, entries_, step1.path, dest, NextPreset::Rejected, model);
}

void EntryCreationCommands::Drop(const std::vector<std::string>& paths) {
    if (!BelowLimit(view_)) return;
    if (paths.empty() || paths.front().empty()) return;
    // Taken exactly as dropped: it does not pass through the dialog's tidying.
    const std::string source = paths.front();
    if (!DirInputDlg::IsExistingDirectory(source)) return;
    AskDestination(view_, entries_, source, std::string(), NextPreset::Empty, BackupEntry());
}
