#pragma once
// The log window (View menu, "ﾛｸﾞの表示(&L)"): the log of LOG/Path with each
// job's block as one group, newest first, its lines below in the file's order,
// failure lines marked; a switch to show failures only, and a search.

#include <QAbstractItemModel>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/framework/CDialog.h"
#include "ui/log/LogIndex.h"

class CMainFrame;
class QTreeView;

// The index as rows: a group per block, its lines read when they are shown.
class LogModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { Code, Time, Source, Destination, Message, Columns };

    void Reset(std::unique_ptr<LogIndex> index, bool failuresOnly);
    void SetFailuresOnly(bool failuresOnly);
    bool FailuresOnly() const { return failuresOnly_; }
    const LogIndex* Index() const { return index_.get(); }
    // Blocks as shown, newest first; with failures only, those that have some.
    const std::vector<std::size_t>& Shown() const { return shown_; }
    std::uint64_t LineCount(std::size_t block) const;
    // The line shown at row of group (decoded, cached).
    const LogLine* Line(int group, std::uint64_t row) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void Refilter();

    static constexpr std::uint64_t kChunk = 64;
    static constexpr std::size_t kChunksKept = 64;  // 4096 decoded lines at most
    std::unique_ptr<LogIndex> index_;
    bool failuresOnly_ = false;
    std::vector<std::size_t> shown_;
    using ChunkKey = std::pair<std::size_t, std::uint64_t>;
    mutable std::map<ChunkKey, std::vector<LogLine>> chunks_;
    mutable std::deque<ChunkKey> chunkOrder_;
};

class LogWnd : public fw::CDialog {
    Q_OBJECT
public:
    explicit LogWnd(QWidget* owner);

    // Opens (or raises and reloads) the frame's log window over its LOG/Path;
    // says why when there is no path or the file cannot be read.
    static LogWnd* Open(CMainFrame* frame);

    // Reads the file again; false (with the reason in the state line) when it
    // cannot be read.
    bool Load(const std::string& path);
    // From the selected line on, in the order shown, wrapping round once.
    bool FindNext(const std::string& text);

    QTreeView* Tree() const { return tree_; }
    LogModel* Model() const { return model_; }
    std::string StateText() const;

protected:
    bool OnInitDialog() override;
    void resizeEvent(QResizeEvent* event) override;
    void OnCancel() override;

private:
    void Layout();
    void ShowState(const std::string& extra = std::string());

    std::string path_;
    LogModel* model_ = nullptr;
    QTreeView* tree_ = nullptr;
};
