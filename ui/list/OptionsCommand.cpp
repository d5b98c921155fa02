// The options command.
// Wired to their ids; they do nothing until their feature lands.

#include "ui/list/CBrennickView.h"

void CBrennickView::OnOptions() {}
