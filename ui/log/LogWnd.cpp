/*
 * Shows a backup log as a two-level tree in a dialog, with a failures-only switch, a text search
 * and a reload. LogModel owns the LogIndex and maps group rows to block numbers through shown_;
 * line text is read in chunks when the view asks data() for it. LogWnd::Open finds or creates the
 * window, then Load builds a fresh index and hands it to the model. A new index or filter goes
 * through a model reset, which empties the chunk cache and has the window span the group rows
 * again. OnInitDialog must run before Load, because it creates the model and the tree.
 */
#include "ui/log/LogWnd.h"

#include <QApplication>
#include <QBrush>
#include <QCheckBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QTreeView>
#include <cinttypes>
#include <cstdio>

#include "settings/CBrennickDoc.h"
#include "ui/frame/CMainFrame.h"
#include "ui/framework/MessageBox.h"
#include "ui/framework/Text.h"

using fw::ToQ;

namespace {

// 32 bytes are ample: the largest 64-bit value has 20 digits, plus the terminator.
std::string Number(std::uint64_t n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%" PRIu64, n);
    return buf;
}

const QColor kFailureColour(0xB0, 0x00, 0x00);

}  // namespace

// Takes ownership of the index; a null one leaves the model empty. The cache must go with the old
// index, since its keys are block numbers that would now name other lines. Pointers got from
// Line() are dead afterwards.
void LogModel::Reset(std::unique_ptr<LogIndex> index, bool failuresOnly) {
    beginResetModel();
    index_ = std::move(index);
    failuresOnly_ = failuresOnly;
    chunks_.clear();
    chunkOrder_.clear();
    Refilter();
    endResetModel();
}

void LogModel::SetFailuresOnly(bool failuresOnly) {
    // A reset makes the view forget its expanded groups and selection, so an unchanged filter must
    // not cause one.
    if (failuresOnly == failuresOnly_) return;
    beginResetModel();
    failuresOnly_ = failuresOnly;
    // The chunk key does not hold the filter: chunk 0 of a block is its first 64 lines in one mode
    // and its first 64 failures in the other.
    chunks_.clear();
    chunkOrder_.clear();
    Refilter();
    endResetModel();
}

// Rebuilds the table from group row to block number. With three blocks having 0, 2 and 1 failures,
// shown_ becomes 2, 1, 0, or 2, 1 with failures only. It changes the row count, so callers run it
// between beginResetModel and endResetModel.
void LogModel::Refilter() {
    shown_.clear();
    if (!index_) return;
    const auto& blocks = index_->Blocks();
    for (std::size_t i = blocks.size(); i-- > 0;)
        if (!failuresOnly_ || blocks[i].failures > 0) shown_.push_back(i);
}

// Takes a block number of the index, not a group row, and needs an index to be set.
std::uint64_t LogModel::LineCount(std::size_t block) const {
    const LogBlock& b = index_->Blocks()[block];
    return failuresOnly_ ? b.failing.size() : b.lines;
}

// Row 130 is in chunk 2 (rows 128 to 191) at position 2. The pointer leads into the cache, so it
// holds only until a later call drops that chunk or the model is reset; use it at once and don't
// keep it.
const LogLine* LogModel::Line(int group, std::uint64_t row) const {
    if (!index_ || group < 0 || static_cast<std::size_t>(group) >= shown_.size()) return nullptr;
    const std::size_t block = shown_[static_cast<std::size_t>(group)];
    const ChunkKey key{block, row / kChunk};
    auto it = chunks_.find(key);
    if (it == chunks_.end()) {
        // The chunk loaded longest ago goes first, however recently it was used. Map and queue
        // must change together, or front() would name a chunk that is no longer cached.
        if (chunks_.size() >= kChunksKept) {
            chunks_.erase(chunkOrder_.front());
            chunkOrder_.pop_front();
        }
        it = chunks_.emplace(key, index_->Lines(block, key.second * kChunk, kChunk, failuresOnly_)).first;
        chunkOrder_.push_back(key);
    }
    const std::uint64_t at = row % kChunk;
    // The last chunk of a block may be short, and a read may return fewer lines than asked for;
    // such rows give null.
    return at < it->second.size() ? &it->second[at] : nullptr;
}

// The internal id tells the levels apart: 0 for a group, group row + 1 for a line, so a line of
// group 3 carries 4. Line rows aren't checked against the count here; Line() returns null for one
// past the end.
QModelIndex LogModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= Columns) return QModelIndex();
    if (!parent.isValid()) return static_cast<std::size_t>(row) < shown_.size() ? createIndex(row, column, quintptr(0))
                                                                                : QModelIndex();
    if (parent.internalId() != 0) return QModelIndex();
    return createIndex(row, column, quintptr(parent.row() + 1));
}

QModelIndex LogModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == 0) return QModelIndex();
    // Undoes the + 1 of index(). Parents are given in column 0, the only column that rowCount()
    // lets have children.
    return createIndex(static_cast<int>(child.internalId() - 1), 0, quintptr(0));
}

int LogModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return static_cast<int>(shown_.size());
    if (parent.internalId() != 0 || parent.column() != 0) return 0;
    const std::uint64_t n = LineCount(shown_[static_cast<std::size_t>(parent.row())]);
    // Qt counts rows in int, so a longer block is cut off at INT32_MAX rows rather than wrapping
    // to a negative count.
    return n > static_cast<std::uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(n);
}

int LogModel::columnCount(const QModelIndex&) const { return Columns; }

QVariant LogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !index_) return QVariant();
    if (index.internalId() == 0) {
        const LogBlock& b = index_->Blocks()[shown_[static_cast<std::size_t>(index.row())]];
        if (role == Qt::ForegroundRole && b.failures > 0) return QBrush(kFailureColour);
        if (role == Qt::FontRole) {
            QFont font;
            font.setBold(true);
            return font;
        }
        // The group's text is given for the first column only, which the window stretches across
        // the row.
        if (role != Qt::DisplayRole || index.column() != Code) return QVariant();
        // One text across the row: the kind of job, when it began, what it did.
        std::string text = !b.started ? "(開始の記録なし)" : b.press ? "圧縮ﾊﾞｯｸｱｯﾌﾟ" : "通常ﾊﾞｯｸｱｯﾌﾟ";
        if (!b.startTime.empty()) text += "    " + b.startTime;
        text += "    " + Number(b.lines) + " 行、コピー " + Number(b.copied) + "、失敗 " + Number(b.failures);
        if (!b.ended) text += "、終了の記録なし";
        return ToQ(text);
    }
    const LogLine* line = Line(static_cast<int>(index.internalId() - 1), static_cast<std::uint64_t>(index.row()));
    if (!line) return QVariant();
    if (role == Qt::ForegroundRole) return line->failure ? QVariant(QBrush(kFailureColour)) : QVariant();
    if (role == Qt::DecorationRole && index.column() == Code && line->failure)
        return QApplication::style()->standardIcon(QStyle::SP_MessageBoxCritical);
    // Gives the failure flag as a plain bool, without going by colour or icon.
    if (role == Qt::UserRole) return line->failure;
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return QVariant();
    switch (index.column()) {
    case Code: return ToQ(line->code);
    case Time: return ToQ(line->time);
    case Source: return ToQ(line->path1);
    case Destination: return ToQ(line->path2);
    case Message: {
        // The markers' tab is the log's own separator, not a gap to draw.
        QString text = ToQ(line->message);
        if (!line->result) text.replace(QLatin1Char('\t'), QLatin1Char(' '));
        return text;
    }
    default: return QVariant();
    }
}

QVariant LogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QVariant();
    // The order must follow the Column enum, which serves as the subscript.
    static const char* const names[Columns] = {"コード", "日時", "コピー元", "コピー先", "メッセージ"};
    return section >= 0 && section < Columns ? ToQ(names[section]) : QVariant();
}

LogWnd::LogWnd(QWidget* owner) : fw::CDialog(IDD_LOGVIEW, owner) {
    // Open() looks the window up by this name, so the two strings must stay the same.
    setObjectName(QStringLiteral("LogWnd"));
    setAttribute(Qt::WA_DeleteOnClose);
}

LogWnd* LogWnd::Open(CMainFrame* frame) {
    CBrennickDoc* doc = frame->GetActiveDocument();
    if (!frame->GetActiveView() || !doc) {
        fw::ErrorBox(frame, "ビューの取得に失敗しました。");
        return nullptr;
    }
    if (doc->LOG_Path.empty()) {
        fw::ErrorBox(frame, "ログ出力パスが指定されていません。");
        return nullptr;
    }
    LogWnd* wnd = frame->findChild<LogWnd*>(QStringLiteral("LogWnd"), Qt::FindDirectChildrenOnly);
    if (!wnd) {
        wnd = new LogWnd(frame);
        wnd->Create();
    }
    // Load comes before show, so a new window with an unreadable log never appears. A window that
    // was already open is closed as well.
    if (!wnd->Load(doc->LOG_Path)) {
        fw::ErrorBox(frame, "ﾛｸﾞﾌｧｲﾙを開けませんでした。\n" + doc->LOG_Path);
        wnd->hide();
        wnd->deleteLater();
        return nullptr;
    }
    wnd->show();
    wnd->raise();
    wnd->activateWindow();
    wnd->tree_->setFocus();
    return wnd;
}

bool LogWnd::OnInitDialog() {
    fw::CDialog::OnInitDialog();
    // Resizable, unlike the template's other dialogs; the list takes the room.
    const QSize made = size();
    setMinimumSize(made / 2);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setSizeGripEnabled(true);
    resize(made);

    model_ = new LogModel();
    model_->setParent(this);
    tree_ = new QTreeView(this);
    tree_->setObjectName(QStringLiteral("ctrl%1").arg(IDC_LOG_TREE));
    tree_->setModel(model_);
    tree_->setUniformRowHeights(true);  // a group of a million lines lays out at once
    tree_->setAllColumnsShowFocus(true);
    tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setTextElideMode(Qt::ElideMiddle);
    // Code and time as wide as they are; the paths share what is left with the message.
    const QFontMetrics metrics(tree_->font());
    const int pad = metrics.horizontalAdvance(QLatin1Char('M')) * 3;
    // A line's code sits one level in, after the failure mark.
    const int mark = tree_->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, tree_);
    tree_->header()->resizeSection(LogModel::Code,
                                   tree_->indentation() + mark + metrics.horizontalAdvance(QStringLiteral("000")) + pad);
    tree_->header()->resizeSection(LogModel::Time,
                                   metrics.horizontalAdvance(QStringLiteral("Mar 05 Mon 09:07:03 2001")) + pad);
    const int unit = Units().x;
    tree_->header()->resizeSection(LogModel::Source, 130 * unit / 4);
    tree_->header()->resizeSection(LogModel::Destination, 130 * unit / 4);
    tree_->header()->setStretchLastSection(true);
    // A group's one text goes across the row.
    connect(model_, &QAbstractItemModel::modelReset, this, [this]() {
        // The tree drops its spans on a reset, so they are set again each time. This is connected
        // after setModel, so the tree's own reset handler has run by then.
        for (int row = 0; row < model_->rowCount(); ++row) tree_->setFirstColumnSpanned(row, QModelIndex(), true);
    });

    auto* label = Item<QLabel>(IDC_LOG_FINDLABEL);
    auto* find = Item<QLineEdit>(IDC_LOG_FIND);
    if (label && find) label->setBuddy(find);
    if (auto* next = Item<QPushButton>(IDC_LOG_FINDNEXT))
        connect(next, &QPushButton::clicked, this, [this, find]() { FindNext(fw::FromQ(find->text())); });
    if (auto* failures = Item<QCheckBox>(IDC_LOG_FAILURES))
        connect(failures, &QCheckBox::toggled, this, [this](bool on) {
            model_->SetFailuresOnly(on);
            // The reset folded all groups; open the newest one again.
            if (model_->rowCount() > 0) tree_->expand(model_->index(0, 0));
            ShowState();
        });
    if (auto* reload = Item<QPushButton>(IDC_LOG_RELOAD))
        connect(reload, &QPushButton::clicked, this, [this]() { Load(path_); });
    // The lines first: reading is what the window is for.
    if (find) setTabOrder(tree_, find);
    // Until tree_ existed, Layout() returned at once, so the first arrangement has to be asked for
    // here.
    Layout();
    return true;
}

// Esc, the close button and the close box: the window goes (a closing
// dialog asks OnCancel itself, so this must not close again).
void LogWnd::OnCancel() {
    hide();
    // Deletion waits for the event loop, as the dialog's own code may still be running further up
    // the call.
    deleteLater();
}

void LogWnd::resizeEvent(QResizeEvent* event) {
    fw::CDialog::resizeEvent(event);
    Layout();
}

void LogWnd::Layout() {
    // A resize can arrive before OnInitDialog has made the tree.
    if (!tree_) return;
    const fw::BaseUnits& u = Units();
    const QRect top = fw::MapDialogRect(u, 4, 21, 0, 0);
    const int margin = top.left();
    const int bottomRow = fw::MapDialogRect(u, 0, 0, 0, 17).height();
    // With a margin of 8, a top of 42 and a bottom row of 34, an 800 x 600 window gets a tree of
    // 784 x 516, ending 8 above the bottom row.
    tree_->setGeometry(margin, top.top(), width() - 2 * margin, height() - top.top() - bottomRow - margin);
    const int y = height() - bottomRow;
    if (QWidget* close = GetDlgItem(IDCANCEL)) close->move(width() - margin - close->width(), y);
    if (QWidget* state = GetDlgItem(IDC_LOG_STATE)) {
        // Reads the close button's new position, so the button must be moved first.
        const int right = GetDlgItem(IDCANCEL) ? GetDlgItem(IDCANCEL)->x() - margin : width() - margin;
        state->setGeometry(margin, y + fw::MapDialogRect(u, 0, 3, 0, 0).top(), right - margin, state->height());
    }
}

bool LogWnd::Load(const std::string& path) {
    // Kept even when the read fails, so that the reload button tries the same file.
    path_ = path;
    auto index = std::make_unique<LogIndex>();
    std::string error;
    const bool ok = index->Build(path, &error);
    const bool failuresOnly = Item<QCheckBox>(IDC_LOG_FAILURES) && Item<QCheckBox>(IDC_LOG_FAILURES)->isChecked();
    // A failed read empties the list instead of leaving the old lines under the new path.
    model_->Reset(ok ? std::move(index) : nullptr, failuresOnly);
    setWindowTitle(ToQ("ﾊﾞｯｸｱｯﾌﾟﾛｸﾞ - " + path));
    if (model_->rowCount() > 0) {
        const QModelIndex newest = model_->index(0, 0);
        tree_->expand(newest);
        tree_->setCurrentIndex(newest);
    }
    ShowState(ok ? std::string() : "読み込めません: " + error);
    return ok;
}

// The totals cover the whole log, whatever the filter shows. Calling it without extra wipes an
// earlier message, such as that of a failed search.
void LogWnd::ShowState(const std::string& extra) {
    std::string text;
    if (const LogIndex* index = model_->Index()) {
        std::uint64_t failures = 0;
        for (const LogBlock& b : index->Blocks()) failures += b.failures;
        text = Number(index->Blocks().size()) + " ブロック、失敗 " + Number(failures) + " 行";
    }
    if (!extra.empty()) text += (text.empty() ? "" : "  ") + extra;
    if (auto* state = Item<QLabel>(IDC_LOG_STATE)) state->setText(ToQ(text));
}

std::string LogWnd::StateText() const {
    auto* state = Item<QLabel>(IDC_LOG_STATE);
    return state ? fw::FromQ(state->text()) : std::string();
}

// With row 5 of group 1 selected among three groups, it searches group 1 from row 6, then groups 2
// and 0, then group 1 again up to row 5. Empty text or an empty list returns false and leaves the
// state line alone.
bool LogWnd::FindNext(const std::string& text) {
    const LogIndex* index = model_->Index();
    const int groups = model_->rowCount();
    if (!index || text.empty() || groups == 0) return false;
    // Where the search starts: after the selected line, or at the top of the selected group.
    const QModelIndex current = tree_->currentIndex();
    int group = 0;
    std::uint64_t from = 0;
    if (current.isValid()) {
        if (current.parent().isValid()) {
            group = current.parent().row();
            from = static_cast<std::uint64_t>(current.row()) + 1;
        } else {
            group = current.row();
        }
    }
    for (int step = 0; step <= groups; ++step) {
        const int g = (group + step) % groups;
        // Round again to where it began: the lines above the selected one.
        const bool again = step == groups;
        // From row 0 the first step already covered the whole group.
        if (again && from == 0) break;
        // The index wants a block number, so the group row goes through Shown(). With the filter
        // passed along, the number found is also the row in the model.
        auto found = index->Find(model_->Shown()[static_cast<std::size_t>(g)], step == 0 ? from : 0, text,
                                 model_->FailuresOnly());
        // Lines at or after the start were searched in step 0. The selected line itself, at from -
        // 1, still counts as a hit.
        if (found && again && *found >= from) found.reset();
        if (found) {
            const QModelIndex parent = model_->index(g, 0);
            tree_->expand(parent);
            const QModelIndex hit = model_->index(static_cast<int>(*found), 0, parent);
            tree_->setCurrentIndex(hit);
            tree_->scrollTo(hit, QAbstractItemView::PositionAtCenter);
            ShowState();
            return true;
        }
    }
    ShowState("「" + text + "」は見つかりませんでした。");
    return false;
}
