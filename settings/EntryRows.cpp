#include "settings/EntryRows.h"

#include <algorithm>

const EntryRow& EntryRows::At(int row) const {
    static const EntryRow none;
    return Has(row) ? rows_[static_cast<std::size_t>(row)] : none;
}

int EntryRows::Insert(int index, EntryRow row) {
    const int at = std::max(0, std::min(index, Count()));
    rows_.insert(rows_.begin() + at, std::move(row));
    return at;
}

void EntryRows::SetText(int row, int column, const std::string& text) {
    if (!Has(row)) return;
    EntryRow& r = rows_[static_cast<std::size_t>(row)];
    if (column == 0)
        r.sourceDir = text;
    else if (column == 1)
        r.destDir = text;
}

void EntryRows::SetTick(int row, bool ticked) {
    if (Has(row)) rows_[static_cast<std::size_t>(row)].ticked = ticked;
}

void EntryRows::Remove(int row) {
    if (Has(row)) rows_.erase(rows_.begin() + row);
}
