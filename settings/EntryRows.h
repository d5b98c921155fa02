#pragma once
// The rows of the entry list, in their order: the one source of what the list
// widget shows and what a run reads. A row holds only its two texts and its
// tick; it finds its entry through the registry's pairMap and entryMap, by its
// pair text.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct EntryRow {
    std::string sourceDir;
    std::string destDir;
    bool ticked = false;
};

class EntryRows {
public:
    static constexpr int kMaxRows = 10000;

    // What a change did, told after it is made: a row went in at row, row's
    // texts or tick changed, the row at row went, every row went (row -1).
    enum class Change { Inserted, Changed, Removed, Cleared };
    using Listener = std::function<void(Change change, int row)>;
    // One listener, the widget that shows the rows; an empty one for none. A
    // text or tick set to the value it has is no change and is not told.
    void SetListener(Listener listener) { listener_ = std::move(listener); }

    int Count() const { return static_cast<int>(rows_.size()); }
    bool Has(int row) const { return row >= 0 && row < Count(); }
    // An empty row (empty texts, not ticked) past either end.
    const EntryRow& At(int row) const;
    const std::vector<EntryRow>& All() const { return rows_; }

    // Inserts at index, clamped to the ends; returns where the row went.
    int Insert(int index, EntryRow row);
    // Column 0 is the source, column 1 the destination; other columns hold nothing.
    void SetText(int row, int column, const std::string& text);
    void SetTick(int row, bool ticked);
    void Remove(int row);
    void Clear();

private:
    void Tell(Change change, int row) const {
        if (listener_) listener_(change, row);
    }

    std::vector<EntryRow> rows_;
    Listener listener_;
};
