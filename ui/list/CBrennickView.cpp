#include "ui/list/CBrennickView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <memory>

#include "res/Resources.h"
#include "settings/CBrennickDoc.h"
#include "ui/framework/Menus.h"
#include "ui/framework/Drop.h"
#include "ui/framework/Text.h"
#include "ui/framework/UiThread.h"

using fw::FromQ;
using fw::ToQ;

namespace {

// Virtual keys of the keyboard table.
constexpr int kVkReturn = 13;
constexpr int kVkControl = 17;
constexpr int kVkUp = 38;
constexpr int kVkDown = 40;
constexpr int kVkDelete = 46;

int VirtualKeyOf(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return kVkReturn;
    case Qt::Key_Control: return kVkControl;
    case Qt::Key_Up: return kVkUp;
    case Qt::Key_Down: return kVkDown;
    case Qt::Key_Delete: return kVkDelete;
    default: return 0;
    }
}

}  // namespace

CBrennickView::CBrennickView(CBrennickDoc* doc, EntryRows* rows, QWidget* parent)
    : fw::CListCtrl(parent), doc_(doc), rows_(rows), creation_(*this, *doc), edits_(*this, *doc), files_(*this, *doc),
      options_(*this, *doc) {
    setObjectName(QStringLiteral("entryList"));
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setEditTriggers(QAbstractItemView::NoEditTriggers);

    // The rows are the one source of what the list shows: every change of them
    // reaches the items here, and only the user's tick goes the other way.
    for (int row = 0; row < rows_->Count(); ++row) ShowRowsChange(EntryRows::Change::Inserted, row);
    rows_->SetListener([this](EntryRows::Change change, int row) { ShowRowsChange(change, row); });

    MapCommand(ID_SETTINGS_OPEN, [this]() { files_.Open(); });
    MapCommand(ID_SETTINGS_SAVE, [this]() { files_.Save(); });
    MapCommand(ID_SETTINGS_SAVE_AS, [this]() { files_.SaveAs(); });
    MapCommand(ID_ENTRY_ADD, [this]() { creation_.Add(); });
    MapCommand(ID_ENTRY_COPY, [this]() { creation_.Copy(); });
    MapCommand(ID_ENTRY_EDIT, [this]() { edits_.Edit(); });
    MapCommand(ID_ENTRY_DELETE, [this]() { edits_.Delete(); });
    MapCommand(ID_ENTRY_UP, [this]() { edits_.Up(); });
    MapCommand(ID_ENTRY_DOWN, [this]() { edits_.Down(); });
    MapCommand(ID_OPTIONS, [this]() { options_.Run(); });

    // A row's state is its check box (and selection and focus); a new text is no change
    // of state, or rebuilding the rows of an open would count as a change.
    connect(model(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
                if (!roles.isEmpty() && !roles.contains(Qt::CheckStateRole)) return;
                for (int row = topLeft.row(); row <= bottomRight.row(); ++row) TakeTickOf(row);
                if (removingRows_) return;
                for (int row = topLeft.row(); row <= bottomRight.row(); ++row) OnItemChanged(row);
            });
    // Selection and focus changes are row state changes too.
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
                if (removingRows_) return;
                if (previous) OnItemChanged(indexOfTopLevelItem(previous));
                if (current) OnItemChanged(indexOfTopLevelItem(current));
            });
    connect(this, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int) { OnDblClk(indexOfTopLevelItem(item)); });
}

CBrennickView::~CBrennickView() { rows_->SetListener({}); }

void CBrennickView::ShowRowsChange(EntryRows::Change change, int row) {
    // A text or a check state set to what it is already tells nothing.
    auto show = [](QTreeWidgetItem* item, const EntryRow& r) {
        const QString source = ToQ(r.sourceDir), dest = ToQ(r.destDir);
        if (item->text(0) != source) item->setText(0, source);
        if (item->text(1) != dest) item->setText(1, dest);
        const Qt::CheckState tick = r.ticked ? Qt::Checked : Qt::Unchecked;
        if (item->checkState(0) != tick) item->setCheckState(0, tick);
    };
    switch (change) {
    case EntryRows::Change::Inserted: {
        auto* item = new QTreeWidgetItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren);
        // A new row starts not ticked, as the list control's first state image.
        item->setCheckState(0, Qt::Unchecked);
        show(item, rows_->At(row));
        insertTopLevelItem(row, item);
        break;
    }
    case EntryRows::Change::Changed:
        if (QTreeWidgetItem* item = topLevelItem(row)) show(item, rows_->At(row));
        break;
    case EntryRows::Change::Removed: delete takeTopLevelItem(row); break;
    case EntryRows::Change::Cleared: clear(); break;
    }
}

void CBrennickView::OnInitialUpdate() {
    // Report view, single selection, full-row select, check boxes.
    setColumnCount(2);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHeaderLabels({QStringLiteral("コピー元"), QStringLiteral("コピー先")});
    header()->setStretchLastSection(false);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const int w = (width() - 20) / 2;
    setColumnWidth(0, w);
    setColumnWidth(1, w);

    doc_->ReadAppSettings();
    // Loaded as the open command loads a file: the list is empty and listModified 0.
    if (doc_->BASE_DefSetRead == 1) files_.LoadIntoList(doc_->BASE_DefSetFile);
}

void CBrennickView::AppendEntryRow(const std::string& source, const std::string& dest, int tick) {
    if (GetItemCount() >= kMaxRows) return;
    const int row = InsertItem(GetItemCount(), source);
    SetItemText(row, 1, dest);
    SetCheck(row, tick);
}

int CBrennickView::GetItemCount() const {
    int count = 0;
    fw::CallOnUiThread(const_cast<CBrennickView*>(this), [&]() { count = rows_->Count(); });
    return count;
}

std::string CBrennickView::GetItemText(int row, int column) const {
    std::string text;
    fw::CallOnUiThread(const_cast<CBrennickView*>(this), [&]() {
        const EntryRow& r = rows_->At(row);
        if (column == 0) text = r.sourceDir;
        if (column == 1) text = r.destDir;
    });
    return text;
}

int CBrennickView::GetCheck(int row) const {
    int tick = 0;
    fw::CallOnUiThread(const_cast<CBrennickView*>(this), [&]() { tick = rows_->At(row).ticked ? 1 : 0; });
    return tick;
}

void CBrennickView::SetCheck(int row, int tick) {
    fw::CallOnUiThread(this, [&]() { rows_->SetTick(row, tick == 1); });
}

void CBrennickView::SetItemText(int row, int column, const std::string& text) {
    fw::CallOnUiThread(this, [&]() { rows_->SetText(row, column, text); });
}

int CBrennickView::InsertItem(int index, const std::string& text) {
    int row = -1;
    fw::CallOnUiThread(this, [&]() { row = rows_->Insert(index, EntryRow{text, std::string(), false}); });
    return row;
}

void CBrennickView::DeleteItem(int row) {
    fw::CallOnUiThread(this, [&]() {
        const QScopedValueRollback<bool> removing(removingRows_, true);
        rows_->Remove(row);
    });
}

void CBrennickView::DeleteAllItems() {
    fw::CallOnUiThread(this, [&]() {
        const QScopedValueRollback<bool> removing(removingRows_, true);
        rows_->Clear();
    });
}

// The one way from the widget to the rows: the user ticked or unticked a row.
void CBrennickView::TakeTickOf(int row) {
    if (QTreeWidgetItem* item = topLevelItem(row)) rows_->SetTick(row, item->checkState(0) == Qt::Checked);
}

int CBrennickView::GetNextSelectedItem(int after) const {
    int found = -1;
    fw::CallOnUiThread(const_cast<CBrennickView*>(this), [&]() {
        for (int row = std::max(0, after + 1); row < topLevelItemCount(); ++row) {
            if (topLevelItem(row)->isSelected()) {
                found = row;
                break;
            }
        }
    });
    return found;
}

void CBrennickView::SetItemSelectedFocused(int row) {
    fw::CallOnUiThread(this, [&]() {
        QTreeWidgetItem* item = topLevelItem(row);
        if (!item) return;
        // Single selection: every other row loses its selection.
        const QModelIndex index = indexFromItem(item, 0);
        selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    });
}

int CBrennickView::HitTest(const QPoint& point) const {
    QTreeWidgetItem* item = itemAt(point);
    return item ? indexOfTopLevelItem(item) : -1;
}

std::string CBrennickView::PairTextOf(int row) const { return EntryPairText(GetItemText(row, 0), GetItemText(row, 1)); }

BackupEntry* CBrennickView::EntryOf(int row) const { return doc_->FindEntry(PairTextOf(row)); }

void CBrennickView::LoadSettingsIntoList(const std::string& path) { files_.LoadIntoList(path); }

void CBrennickView::OnDropFiles(const std::vector<std::string>& paths) { creation_.Drop(paths); }

void CBrennickView::OnItemChanged(int row) {
    if (!isVisible() || row < 0) return;
    BackupEntry* entry = EntryOf(row);
    if (!entry) return;
    const int tick = GetCheck(row);
    if (tick != entry->Checked) {
        listModified = 1;
        entry->Checked = tick;
    }
}

void CBrennickView::OnRButtonDown(const QPoint& point) {
    const int row = HitTest(point);
    if (row != -1) SetItemSelectedFocused(row);
    const res::Menu* menu = res::FindMenu(IDR_LIST_POPUP);
    if (!menu || menu->items.empty()) return;
    std::unique_ptr<QMenu> popup(fw::BuildPopupMenu(menu->items.front(), this));
    const int id = fw::TrackPopupMenu(popup.get(), viewport()->mapToGlobal(point), this);
    popup.reset();
    if (id != 0) DoCommand(id);
}

void CBrennickView::OnDblClk(int row) {
    if (row != -1) DoCommand(ID_ENTRY_EDIT);
}

void CBrennickView::DoCommand(int id) {
    emit commandStarted(id);
    OnCmdMsg(id);
}

bool CBrennickView::PreTranslateKey(QEvent::Type type, int key, bool autoRepeat) {
    const int vk = VirtualKeyOf(key);
    if (type == QEvent::KeyPress) {
        switch (vk) {
        case kVkReturn: DoCommand(ID_ENTRY_EDIT); return true;
        case kVkDelete: DoCommand(ID_ENTRY_DELETE); return true;
        case kVkControl: ctrlDown = 1; return false;
        case kVkUp:
            if (ctrlDown != 1) return false;
            DoCommand(ID_ENTRY_UP);
            return true;
        case kVkDown:
            if (ctrlDown != 1) return false;
            DoCommand(ID_ENTRY_DOWN);
            return true;
        default: return false;
        }
    }
    // A held key repeats its key down only; the toolkit's repeated key ups are not releases.
    if (type == QEvent::KeyRelease && vk == kVkControl && !autoRepeat) ctrlDown = 0;
    return false;
}

bool CBrennickView::event(QEvent* e) {
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (PreTranslateKey(e->type(), key->key(), key->isAutoRepeat())) {
            e->accept();
            return true;
        }
    }
    return fw::CListCtrl::event(e);
}

void CBrennickView::keyPressEvent(QKeyEvent* e) {
    fw::CListCtrl::keyPressEvent(e);
    // A list view selects the row with the focus on an arrow key even when the focus
    // cannot move (a lone row, the first or last one); the toolkit leaves it unselected.
    switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (currentIndex().isValid() && !selectionModel()->hasSelection())
            SetItemSelectedFocused(currentIndex().row());
        break;
    default: break;
    }
}

void CBrennickView::focusOutEvent(QFocusEvent* e) {
    // The Ctrl key-up now goes elsewhere (Ctrl+Delete or Ctrl+Enter opens a window
    // that takes it): a Ctrl still counted as held would make the next plain arrow
    // key move the row instead of the selection.
    ctrlDown = 0;
    fw::CListCtrl::focusOutEvent(e);
}

void CBrennickView::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton) {
        // Not passed on to the list's own handling.
        OnRButtonDown(e->position().toPoint());
        e->accept();
        return;
    }
    fw::CListCtrl::mousePressEvent(e);
}

void CBrennickView::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void CBrennickView::dragMoveEvent(QDragMoveEvent* e) {
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void CBrennickView::dropEvent(QDropEvent* e) {
    const std::vector<std::string> paths = fw::DroppedPaths(e->mimeData());
    e->acceptProposedAction();
    if (!paths.empty()) OnDropFiles(paths);
}
