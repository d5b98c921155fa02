// The entry creation commands (add wizard, copy entry, dropped folder).
// Wired to their ids; they do nothing until their feature lands.

#include "ui/list/CBrennickView.h"

void CBrennickView::OnEntryAdd() {}

void CBrennickView::OnEntryCopy() {}

void CBrennickView::OnDropFiles(const std::vector<std::string>&) {}
