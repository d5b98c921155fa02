// The entry edit, delete and move commands.
// Wired to their ids; they do nothing until their feature lands.

#include "ui/list/CBrennickView.h"

void CBrennickView::OnEntryEdit() {}

void CBrennickView::OnEntryDelete() {}

void CBrennickView::OnEntryUp() {}

void CBrennickView::OnEntryDown() {}
