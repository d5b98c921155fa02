#include "ui/dialogs/DirPropFileDlg.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeWidget>
#include <algorithm>

#include "platform/AsciiCase.h"
#include "res/ResourceIds.h"
#include "ui/framework/DataExchange.h"
#include "ui/framework/MessageBox.h"
#include "ui/framework/Text.h"

namespace {

constexpr const char* kColumnTitle = "ﾊﾞｯｸｱｯﾌﾟを行わないﾌｧｲﾙの拡張子";
constexpr const char* kForbidden = "\\/:,;*?\"<>|";

}  // namespace

DirPropFileDlg::DirPropFileDlg() : CPropertyPage(IDD_DIRPROP_FILE) {
    MapCommand(IDC_EXT_ADD, [this]() { OnAdd(); });
    MapCommand(IDC_EXT_DELETE, [this]() { OnDelete(); });
}

void DirPropFileDlg::DoDataExchange(fw::CDataExchange& dx) { dx.Text(IDC_EXT_EDIT, extensionText, 32); }

QTreeWidget* DirPropFileDlg::List() const { return Item<QTreeWidget>(IDC_EXT_LIST); }

void DirPropFileDlg::InsertItem(const std::string& text) {
    auto* item = new QTreeWidgetItem(QStringList{fw::ToQ(text)});
    List()->addTopLevelItem(item);  // the view is sorted: the item takes its place
}

bool DirPropFileDlg::OnInitDialog() {
    UpdateData(false);
    QTreeWidget* list = List();
    list->clear();  // shown again: rebuilt from the list
    list->setColumnCount(1);
    list->setHeaderLabels({fw::ToQ(kColumnTitle)});
    list->headerItem()->setTextAlignment(0, Qt::AlignLeft);
    list->setColumnWidth(0, list->width() - 4);
    for (const std::string& ext : File_NoBkupExt) InsertItem(ext);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);  // full-row selection
    list->setAllColumnsShowFocus(true);
    return true;
}

void DirPropFileDlg::OnAdd() {
    if (!UpdateData(true)) return;
    std::string candidate = extensionText;
    // Byte-wise is character-wise: no byte of a multi-byte UTF-8 character is ASCII.
    if (candidate.find_first_of(kForbidden) != std::string::npos) {
        fw::ErrorBox(this, "拡張子には次の文字は使えません。\r\n\t\\ / : , ; * ? \" < > |");
        return;
    }
    candidate.erase(0, std::min(candidate.find_first_not_of('.'), candidate.size()));  // leading dots only
    if (candidate.empty()) candidate = "<Nothing>";
    candidate = platform::AsciiLower(candidate);
    QTreeWidget* list = List();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (platform::AsciiEqualNoCase(fw::FromQ(list->topLevelItem(i)->text(0)), candidate)) {
            fw::ErrorBox(this, "すでに登録されています。");
            return;
        }
    }
    InsertItem(candidate);
    File_NoBkupExt.push_back(candidate);
    extensionText.clear();
    UpdateData(false);
}

void DirPropFileDlg::OnDelete() {
    QTreeWidget* list = List();
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty()) return;
    QTreeWidgetItem* item = selected.front();
    const std::string text = fw::FromQ(item->text(0));
    auto found = std::find(File_NoBkupExt.begin(), File_NoBkupExt.end(), text);
    if (found != File_NoBkupExt.end()) File_NoBkupExt.erase(found);
    delete item;
    // The list moves the selection on to the next item; a second delete must find none.
    list->selectionModel()->clear();
}

void DirPropFileDlg::keyPressEvent(QKeyEvent* event) {
    // The add button is the page's default: Return in an edit that holds an
    // extension adds it, instead of ending the sheet and losing it.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    auto* edit = Item<QLineEdit>(IDC_EXT_EDIT);
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && edit && edit->hasFocus() &&
        !edit->text().isEmpty()) {
        OnAdd();
        return;
    }
    CPropertyPage::keyPressEvent(event);
}
