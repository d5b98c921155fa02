#pragma once
// Dialogs built from templates in dialog units. A dialog unit is converted with the
// dialog font's base units as the original platform converts it: the base width is
// the rounded half of the average width of "A".."Z" "a".."z", the base height the
// font's height; x pixels = x * baseX / 4, y pixels = y * baseY / 8.

#include <QDialog>
#include <QFont>
#include <QRect>
#include <map>
#include <string>

#include "res/Resources.h"
#include "ui/framework/CmdTarget.h"

namespace fw {

class CDataExchange;

// a * b / c rounded to the nearest, halves away from zero.
int MulDiv(int a, int b, int c);

// The dialog font: "IPAPGothic", then "Noto Sans CJK JP", then the default.
QFont DialogFont(int pointSize);

struct BaseUnits {
    int x = 0;
    int y = 0;
};
BaseUnits BaseUnitsOf(const QFont& font);

// Dialog units to pixels.
QRect MapDialogRect(const BaseUnits& units, int x, int y, int w, int h);

class CDialog : public QDialog, public CCmdTarget {
    Q_OBJECT
public:
    CDialog(int templateId, QWidget* parent);
    // A dialog from a template of its own rather than a resource.
    CDialog(const res::DialogTemplate& dialogTemplate, QWidget* parent);

    // Builds the window, runs OnInitDialog and shows it modally through the modal
    // seam. Returns the result given to EndDialog (IDOK, IDCANCEL, ...), or -1 when
    // the template is missing.
    int DoModal();
    // Builds the window modeless and runs OnInitDialog; shows it when the template
    // says visible, and brings it to the foreground when it says so. False when
    // the template is missing.
    bool Create();

    // The control with that id, or nullptr.
    QWidget* GetDlgItem(int id) const;
    template <class T>
    T* Item(int id) const { return qobject_cast<T*>(GetDlgItem(id)); }

    // The client size the template asks for, in pixels; empty when there is none.
    QSize TemplateSize() const;

    // Builds the controls from the template once; false when there is no template.
    bool CreateFromTemplate();

    void EndDialog(int result);
    bool Ended() const { return ended_; }
    int EndResult() const { return endResult_; }

    const BaseUnits& Units() const { return units_; }
    int TemplateId() const { return templateId_; }

    // Takes (save = true) or shows the values through DoDataExchange; false when a
    // value was refused (the exchange has said why and focused its control).
    bool UpdateData(bool save);

protected:
    // Lists the value fields in field order (see DataExchange.h).
    virtual void DoDataExchange(CDataExchange& dx);
    virtual bool OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    void reject() override;  // Esc and the close box
    void accept() override;

protected:
    const res::DialogTemplate* Template() const;

private:
    int templateId_;
    bool hasOwnTemplate_ = false;
    res::DialogTemplate ownTemplate_;
    bool created_ = false;
    bool ended_ = false;
    int endResult_ = 0;
    BaseUnits units_;
    std::map<int, QWidget*> items_;
};

}  // namespace fw
