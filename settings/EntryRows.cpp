/*
 * Keeps the list's rows and tells the listener once a change is in place, so a listener that reads
 * back sees the new state. Calls on a missing row do nothing.
 */
#include "settings/EntryRows.h"

#include <algorithm>

const EntryRow& EntryRows::At(int row) const {
    // Static, so the returned reference outlives the call.
    static const EntryRow none;
    return Has(row) ? rows_[static_cast<std::size_t>(row)] : none;
}

int EntryRows::Insert(int index, EntryRow row) {
    // With three rows, index 9 becomes 3 and index -1 becomes 0.
    const int at = std::max(0, std::min(index, Count()));
    rows_.insert(rows_.begin() + at, std::move(row));
    Tell(Change::Inserted, at);
    return at;
}

void EntryRows::SetText(int row, int column, const std::string& text) {
    if (!Has(row) || (column != 0 && column != 1)) return;
    EntryRow& r = rows_[static_cast<std::size_t>(row)];
    std::string& field = column == 0 ? r.sourceDir : r.destDir;
    if (field == text) return;
    field = text;
    Tell(Change::Changed, row);
}

void EntryRows::SetTick(int row, bool ticked) {
    if (!Has(row) || rows_[static_cast<std::size_t>(row)].ticked == ticked) return;
    rows_[static_cast<std::size_t>(row)].ticked = ticked;
    Tell(Change::Changed, row);
}

void EntryRows::Remove(int row) {
    if (!Has(row)) return;
    rows_.erase(rows_.begin() + row);
    Tell(Change::Removed, row);
}

// Told even when there were no rows.
void EntryRows::Clear() {
    rows_.clear();
    Tell(Change::Cleared, -1);
}
