#pragma once
// The system list view in report form, as the program's lists need it.

#include <QTreeWidget>

namespace fw {

class CListCtrl : public QTreeWidget {
public:
    explicit CListCtrl(QWidget* parent = nullptr) : QTreeWidget(parent) {}

protected:
    // Getting the keyboard gives no row the focus: the first arrow key then selects
    // the first row, where the toolkit would already stand on it and move past it.
    void focusInEvent(QFocusEvent* event) override;
};

}  // namespace fw
