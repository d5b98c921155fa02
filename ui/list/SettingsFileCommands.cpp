// The settings-file commands (open, save, save as).
// Wired to their ids; they do nothing until their feature lands.

#include "ui/list/CBrennickView.h"

void CBrennickView::OnSettingsOpen() {}

void CBrennickView::OnSettingsSave() {}

void CBrennickView::OnSettingsSaveAs() {}
