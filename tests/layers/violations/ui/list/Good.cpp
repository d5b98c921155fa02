// every layer below ui, and the framework
#include "run/RunRows.h"
#include "settings/CBrennickDoc.h"
#include "ui/framework/Text.h"
#include <QTreeWidget>
#include "CBrennickView.h"
