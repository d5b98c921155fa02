/*
 * Builds Qt dialogs from resource templates measured in dialog units and runs them modal or
 * modeless. DoModal and Create both start with CreateFromTemplate, which makes the widgets once
 * and files them by control id, and then call OnInitDialog, which loads the data into them.
 * Buttons, Enter, Escape and the close box all arrive as command ids at OnCmdMsg. OnOK saves the
 * data before it ends the dialog, OnCancel ends it without saving, and EndDialog records the
 * result that DoModal returns.
 */
#include "ui/framework/CDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>

#include "ui/framework/DataExchange.h"
#include "ui/framework/ListCtrl.h"
#include "ui/framework/Menus.h"
#include "ui/framework/ModalSeam.h"
#include "ui/framework/Text.h"

namespace fw {

namespace {

// The system list view in report form: one row per item, columns added by the page.
QTreeWidget* MakeListView(unsigned flags, QWidget* parent) {
    auto* view = new CListCtrl(parent);
    view->setRootIsDecorated(false);
    view->setHeaderHidden((flags & res::CF_LV_NOCOLUMNHEADER) != 0);
    view->setSelectionMode((flags & res::CF_LV_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                          : QAbstractItemView::ExtendedSelection);
    // With sorting on, rows added later are placed in order too, so a row need not stay at the
    // index it was inserted at.
    if (flags & res::CF_LV_SORTASCENDING) {
        view->setSortingEnabled(true);
        view->sortByColumn(0, Qt::AscendingOrder);
    }
    if (!(flags & res::CF_BORDER)) view->setFrameShape(QFrame::NoFrame);
    return view;
}

// The width a one-line label or check box needs for its whole text.
int TextWidth(QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        // A result of 0 tells FitTexts to leave the control alone, here for pictures and for texts
        // with line breaks of their own.
        if (label->text().contains(QLatin1Char('\n')) || !label->pixmap().isNull()) return 0;
        return label->fontMetrics().horizontalAdvance(label->text()) + 2 * label->margin() +
               2 * label->frameWidth();
    }
    if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget)) return widget->sizeHint().width();
    return 0;
}

// Our Gothic is a little wider than the one the templates were drawn with, and a
// check box's mark takes more room. A text that does not fit its box grows to the
// right as far as the next control or the dialog's edge, and is drawn narrower only
// when that is not enough, so that nothing is cut off.
void FitTexts(QWidget* dialog) {
    const QList<QWidget*> controls = dialog->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* widget : controls) {
        const int needed = TextWidth(widget);
        QRect rect = widget->geometry();
        if (needed <= rect.width()) continue;
        int right = dialog->width();
        for (QWidget* other : controls) {
            const QRect o = other->geometry();
            // Only controls that share some height with this one and start at or beyond its right
            // edge limit the growth; a group box around it does not.
            if (other != widget && o.left() >= rect.right() && o.top() <= rect.bottom() && o.bottom() >= rect.top())
                right = std::min(right, o.left());
        }
        // The inner max keeps a control from shrinking when its neighbour already touches it. With
        // 120 pixels needed, a width of 100 and room for 110, the box becomes 110 wide and the
        // font is then stretched to 110 * 100 / 120 = 91 percent.
        rect.setWidth(std::min(needed, std::max(rect.width(), right - rect.left())));
        widget->setGeometry(rect);
        if (needed > rect.width()) {
            QFont narrower = widget->font();
            // The text is narrowed to no less than 80 percent.
            narrower.setStretch(std::max(80, rect.width() * 100 / needed));
            widget->setFont(narrower);
        }
    }
}

}  // namespace

// Computes a * b / c in 64 bits, with halves rounded away from zero: 7 * 6 / 4 = 10.5 gives 11,
// and -7 * 6 / 4 gives -11. The rounding works on magnitudes because integer division truncates
// toward zero. A zero divisor returns -1.
int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    long long product = static_cast<long long>(a) * b;
    long long half = std::llabs(static_cast<long long>(c)) / 2;
    bool negative = (product < 0) != (c < 0);
    long long magnitude = (std::llabs(product) + half) / std::llabs(static_cast<long long>(c));
    return static_cast<int>(negative ? -magnitude : magnitude);
}

// Takes the first listed family that is installed; with neither, the application's default font
// stays and only its size is set.
QFont DialogFont(int pointSize) {
    QFont font = QFont();
    const QStringList installed = QFontDatabase::families();
    for (const char* family : {"IPAPGothic", "Noto Sans CJK JP"}) {
        if (installed.contains(QLatin1String(family))) {
            font = QFont(QLatin1String(family));
            break;
        }
    }
    font.setPointSize(pointSize);
    return font;
}

BaseUnits BaseUnitsOf(const QFont& font) {
    QFontMetrics metrics(font);
    const int extent = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    BaseUnits units;
    // The average width of the 52 letters, rounded to the nearest pixel: an extent of 390 gives
    // 390 / 26 = 15, then (15 + 1) / 2 = 8 for an average of 7.5.
    units.x = (extent / 26 + 1) / 2;
    units.y = metrics.height();
    return units;
}

// Four horizontal units make one units.x and eight vertical ones one units.y. With units of 7 by
// 16, a 50 by 14 button becomes 88 by 28 pixels.
QRect MapDialogRect(const BaseUnits& units, int x, int y, int w, int h) {
    return QRect(MulDiv(x, units.x, 4), MulDiv(y, units.y, 8), MulDiv(w, units.x, 4),
                 MulDiv(h, units.y, 8));
}

CDialog::CDialog(int templateId, QWidget* parent) : QDialog(parent), templateId_(templateId) {
    MapCommand(IDOK, [this]() { OnOK(); });
    MapCommand(IDCANCEL, [this]() { OnCancel(); });
}

CDialog::CDialog(const res::DialogTemplate& dialogTemplate, QWidget* parent)
    : CDialog(dialogTemplate.id, parent) {
    // Template() now returns the dialog's own copy, so the id is not looked up in the resources.
    hasOwnTemplate_ = true;
    ownTemplate_ = dialogTemplate;
}

const res::DialogTemplate* CDialog::Template() const {
    return hasOwnTemplate_ ? &ownTemplate_ : res::FindDialog(templateId_);
}

QSize CDialog::TemplateSize() const {
    const res::DialogTemplate* dlg = Template();
    if (!dlg) return QSize();
    return MapDialogRect(BaseUnitsOf(DialogFont(dlg->pointSize)), 0, 0, dlg->w, dlg->h).size();
}

// Builds the window and its controls on the first call; later calls return true and keep the
// widgets with whatever they hold. Returns false, with nothing built, when there is no template.
bool CDialog::CreateFromTemplate() {
    if (created_) return true;
    const res::DialogTemplate* dlg = Template();
    if (!dlg) return false;
    created_ = true;

    const QFont font = DialogFont(dlg->pointSize);
    setFont(font);
    units_ = BaseUnitsOf(font);
    setWindowTitle(ToQ(dlg->caption));

    // CustomizeWindowHint drops Qt's default title bar buttons, so the window gets just what the
    // template's style asks for.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if (dlg->style & res::DS_CAPTION) flags |= Qt::WindowTitleHint;
    if (dlg->style & res::DS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    // A child dialog keeps the flags it has, since Qt::Dialog makes a widget a window of its own.
    if (!(dlg->style & res::DS_CHILD)) setWindowFlags(flags);
    const QRect client = MapDialogRect(units_, 0, 0, dlg->w, dlg->h);
    setFixedSize(client.size());

    for (const res::ControlTemplate& c : dlg->controls) {
        QWidget* widget = nullptr;
        const QString text = ToQ(c.text);
        switch (c.kind) {
        case res::ControlKind::PushButton:
        case res::ControlKind::DefPushButton: {
            auto* button = new QPushButton(text, this);
            // Enter presses the button that has the focus; the default button answers when the
            // focus is on no button.
            button->setAutoDefault(true);
            if (c.kind == res::ControlKind::DefPushButton) button->setDefault(true);
            const int id = c.id;
            connect(button, &QPushButton::clicked, this, [this, id]() { OnCmdMsg(id); });
            widget = button;
            break;
        }
        case res::ControlKind::CheckBox:
        case res::ControlKind::RadioButton: {
            // A click (mouse or Space) reaches the command map as a push button's does;
            // a value the program sets is no click.
            QAbstractButton* button = c.kind == res::ControlKind::CheckBox
                                          ? static_cast<QAbstractButton*>(new QCheckBox(text, this))
                                          : new QRadioButton(text, this);
            const int id = c.id;
            connect(button, &QAbstractButton::clicked, this, [this, id]() { OnCmdMsg(id); });
            widget = button;
            break;
        }
        case res::ControlKind::Edit: {
            auto* edit = new QLineEdit(text, this);
            if (c.flags & res::CF_NUMBER) SetDigitsOnly(edit);
            if (c.flags & res::CF_READONLY) edit->setReadOnly(true);
            widget = edit;
            break;
        }
        case res::ControlKind::Label: {
            auto* label = new QLabel(text, this);
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignTop |
                                (c.flags & res::CF_RIGHT    ? Qt::AlignRight
                                 : c.flags & res::CF_CENTER ? Qt::AlignHCenter
                                                            : Qt::AlignLeft));
            widget = label;
            break;
        }
        case res::ControlKind::GroupBox: widget = new QGroupBox(text, this); break;
        case res::ControlKind::Icon: {
            auto* label = new QLabel(this);
            // An icon control carries its resource number as decimal text. If no picture is found
            // for it, the label stays empty.
            const int iconId = std::atoi(c.text.c_str());
            if (const char* const* xpm = res::IconXpm(iconId)) label->setPixmap(QPixmap(xpm));
            widget = label;
            break;
        }
        case res::ControlKind::ListBox: widget = new QListWidget(this); break;
        case res::ControlKind::ComboBox: widget = new QComboBox(this); break;
        case res::ControlKind::ListView: widget = MakeListView(c.flags, this); break;
        case res::ControlKind::Progress: {
            auto* bar = new QProgressBar(this);
            bar->setRange(0, 100);
            bar->setTextVisible(false);
            widget = bar;
            break;
        }
        }
        QRect rect = MapDialogRect(units_, c.x, c.y, c.w, c.h);
        if (c.kind == res::ControlKind::Icon) rect.setSize(widget->sizeHint());  // an icon keeps its size
        widget->setGeometry(rect);
        widget->setProperty("controlId", c.id);
        // IDC_STATIC may be shared by several controls, so these are left out of items_ and
        // GetDlgItem cannot find them. Other ids must be unique within a template: a later control
        // would replace an earlier one in the map.
        if (c.id != IDC_STATIC) {
            widget->setObjectName(QStringLiteral("ctrl%1").arg(c.id));
            items_[c.id] = widget;
        }
        if (c.flags & res::CF_HIDDEN) widget->setVisible(false);
        if (c.flags & res::CF_DISABLED) widget->setEnabled(false);
        if (c.flags & res::CF_ACCEPTFILES) widget->setAcceptDrops(true);
    }
    if (dlg->style & res::DS_ACCEPTFILES) setAcceptDrops(true);
    // Has to wait until all controls are placed, because it measures the room up to the
    // neighbours.
    FitTexts(this);
    if (dlg->style & res::DS_CENTER) {
        if (QScreen* screen = this->screen()) move(screen->geometry().center() - rect().center());
    }
    return true;
}

QWidget* CDialog::GetDlgItem(int id) const {
    auto it = items_.find(id);
    return it == items_.end() ? nullptr : it->second;
}

// Returns the result given to EndDialog, IDCANCEL if the dialog never ended that way, or -1
// without a template. Clearing the earlier result first lets the same object be run again.
int CDialog::DoModal() {
    if (!CreateFromTemplate()) return -1;
    ended_ = false;
    endResult_ = 0;
    OnInitDialog();

    ModalAnswer answer =
        ModalSeam::AskDialog(this, templateId_, [this]() { return ended_ ? endResult_ : IDCANCEL; });
    if (ModalSeam::Scripted() && !ended_) {
        // Work the dialog as the script says, then press the button of its result.
        int result = answer.act ? answer.act(this) : answer.result;
        // The script's own steps may have ended the dialog already, so the button is pressed only
        // while it is open. An OK whose data fails the exchange leaves it open even then.
        if (!ended_) OnCmdMsg(result);
        if (!ended_) EndDialog(IDCANCEL);  // the script left it open: count it as cancelled
    }
    return ended_ ? endResult_ : IDCANCEL;
}

// The modeless way: it returns while the dialog is still open, and the template's style decides
// whether it is shown at once. The caller learns only whether there was a template.
bool CDialog::Create() {
    if (!CreateFromTemplate()) return false;
    ended_ = false;
    endResult_ = 0;
    OnInitDialog();
    const res::DialogTemplate* dlg = Template();
    if (dlg->style & res::DS_VISIBLE) show();
    if (dlg->style & res::DS_SETFOREGROUND) {
        raise();
        activateWindow();
    }
    return true;
}

// The result is stored before done(), which hides the dialog and emits its signals, so handlers
// already find it. Calling accept() or reject() here instead would send the command again and come
// back to this method.
void CDialog::EndDialog(int result) {
    ended_ = true;
    endResult_ = result;
    done(result);
}

// With save true the controls' values go to the dialog's data, with false the other way. False
// comes back when the exchange failed.
bool CDialog::UpdateData(bool save) {
    CDataExchange dx(this, save);
    DoDataExchange(dx);
    return !dx.Failed();
}

void CDialog::DoDataExchange(CDataExchange&) {}

bool CDialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

void CDialog::OnOK() {
    // A failed exchange keeps the dialog open, so the user can correct the entry.
    if (UpdateData(true)) EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// Qt calls this for Escape and the close box. It only sends the command, so the window stays open
// unless the handler calls EndDialog.
void CDialog::reject() { OnCmdMsg(IDCANCEL); }

void CDialog::accept() { OnCmdMsg(IDOK); }

}  // namespace fw
