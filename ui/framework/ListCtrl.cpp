/*
 * Lets the base class take the focus, then drops a current row that arrived without a selection.
 */
#include "ui/framework/ListCtrl.h"

#include <QItemSelectionModel>

namespace fw {

void CListCtrl::focusInEvent(QFocusEvent* event) {
    // Read before the base call, which may set a current row itself.
    const bool hadCurrent = currentIndex().isValid();
    QTreeWidget::focusInEvent(event);
    if (!hadCurrent && currentIndex().isValid() && !selectionModel()->hasSelection())
        selectionModel()->clearCurrentIndex();
}

}  // namespace fw
