#pragma once
// The rows of the entry list, in their order: the list widget shows them and a
// run reads them. A row holds only its two texts and its tick; it finds its
// entry through the registry's pairMap and entryMap, by its pair text.

#include <cstddef>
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
    void Clear() { rows_.clear(); }

private:
    std::vector<EntryRow> rows_;
};
