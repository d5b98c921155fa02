/*
 * Shows several dialog pages under one row of tabs with shared OK, Cancel and Apply buttons.
 * DoModal resets the sheet, sizes it, shows page 0 and hands itself to the modal seam; PressOK or
 * PressCancel then closes it through End. Tab clicks, Ctrl+Tab and DoModal change pages through
 * SetActivePage, which asks the shown page to leave before it makes and shows the next. Pages
 * point back through sheet_, while the sheet holds them by QPointer because their owner may
 * destroy them first.
 */
#include "ui/framework/CPropertySheet.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>

#include "ui/framework/ModalSeam.h"
#include "ui/framework/Text.h"

namespace fw {

CPropertyPage::CPropertyPage(int templateId) : CDialog(templateId, nullptr) {}

CPropertyPage::CPropertyPage(const res::DialogTemplate& dialogTemplate) : CDialog(dialogTemplate, nullptr) {}

std::string CPropertyPage::Caption() const {
    // Until the page is made, the caption comes straight from the template, so AddPage can label
    // the tab without building a window.
    if (Created()) return FromQ(windowTitle());
    const res::DialogTemplate* dlg = Template();
    return dlg ? dlg->caption : std::string();
}

bool CPropertyPage::OnSetActive() { return true; }

// The values are stored on leaving, not in OnOK, so a page left by its tab has already stored them
// when the sheet ends.
bool CPropertyPage::OnKillActive() { return UpdateData(true); }

void CPropertyPage::OnOK() {}

void CPropertyPage::OnCancel() {}

// The base is not called: the page must not close on its own inside the sheet. Without a sheet the
// request is dropped.
void CPropertyPage::reject() {
    if (sheet_) sheet_->PressCancel();
}

void CPropertyPage::accept() {
    if (sheet_) sheet_->PressOK();
}

void CPropertyPage::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the number pad carries KeypadModifier, so that bit is masked out; Ctrl+Enter and
    // the like go to the base.
    if (sheet_ && enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        sheet_->PressOK();
        return;
    }
    CDialog::keyPressEvent(event);
}

namespace {

// The first control of a page that Tab would reach.
QWidget* FirstTabStop(QWidget* page) {
    // isVisibleTo is asked instead of isVisible because DoModal picks the first page before the
    // sheet itself is on screen, when isVisible would be false for every control.
    for (QWidget* w : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(page) && w->isEnabled()) return w;
    return nullptr;
}

}  // namespace

CPropertySheet::CPropertySheet(const std::string& caption, QWidget* parent) : QDialog(parent) {
    setWindowTitle(ToQ(caption));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(DialogFont(9));
    tabs_ = new QTabBar(this);
    tabs_->setDrawBase(true);
    frame_ = new QWidget(this);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    cancel_ = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    apply_ = new QPushButton(QStringLiteral("適用(&A)"), this);
    apply_->setEnabled(false);  // no page ever reports a pending change
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, [this]() { PressOK(); });
    connect(cancel_, &QPushButton::clicked, this, [this]() { PressCancel(); });
    auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    connect(next, &QShortcut::activated, this, [this]() { StepPage(1); });
    // Shift+Tab arrives as Backtab; the shortcut map also tries it as Shift+Tab.
    auto* previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), this);
    connect(previous, &QShortcut::activated, this, [this]() { StepPage(-1); });
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
        // The tab bar has already moved when this signal arrives, so a refusal must move it back:
        // with page 0 shown and tab 2 clicked, it returns to 0. switching_ marks moves made by the
        // sheet itself, which must not start another page change.
        if (switching_ || index == active_) return;
        const int back = active_;
        if (!SetActivePage(index)) {
            switching_ = true;
            tabs_->setCurrentIndex(back);
            switching_ = false;
        }
    });
}

CPropertySheet::~CPropertySheet() {
    // The pages belong to whoever added them, not to the window they were shown in.
    for (const QPointer<CPropertyPage>& page : pages_) {
        if (!page) continue;
        // A page that was shown is a child of frame_ and would be deleted with it, so it is
        // detached before the base destructor runs.
        if (page->parent()) page->setParent(nullptr);
        page->sheet_ = nullptr;
    }
}

void CPropertySheet::AddPage(CPropertyPage* page) {
    page->sheet_ = this;
    pages_.push_back(page);
    // The first addTab makes that tab current and signals it; without the flag, page 0 would be
    // built while pages are still being added.
    switching_ = true;
    tabs_->addTab(ToQ(page->Caption()));
    switching_ = false;
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
    return index >= 0 && index < GetPageCount() ? pages_[static_cast<size_t>(index)].data() : nullptr;
}

bool CPropertySheet::SetActivePage(int index) {
    CPropertyPage* next = GetPage(index);
    if (!next) return false;
    QWidget* focused = QApplication::focusWidget();
    // Taken before the old page is hidden, since hiding a widget also takes the focus from it. No
    // focus, or focus outside the sheet, counts as in the page.
    bool focusInPage = focused == nullptr || !isAncestorOf(focused);
    if (CPropertyPage* shown = GetPage(active_)) {
        if (index == active_) return true;
        if (!shown->OnKillActive()) return false;
        focusInPage = focusInPage || shown->isAncestorOf(focused);
        shown->hide();
    }
    // setParent with Qt::Widget turns the dialog from a window into a child of frame_ and leaves
    // it hidden, hence the show below. For a page made afresh by DoModal the controls already
    // exist, and OnInitDialog is what fills them again.
    if (!next->created_) {
        next->CreateFromTemplate();
        next->setParent(frame_, Qt::Widget);
        next->move(0, 0);
        next->created_ = true;
        next->OnInitDialog();
    }
    next->OnSetActive();
    next->show();
    active_ = index;
    switching_ = true;
    tabs_->setCurrentIndex(index);
    switching_ = false;
    ChainFocus(next);
    // The focus goes with the page unless it is on the tabs or a button of the sheet.
    if (focusInPage)
        if (QWidget* first = FirstTabStop(next)) first->setFocus(Qt::TabFocusReason);
    return true;
}

void CPropertySheet::StepPage(int step) {
    const int count = GetPageCount();
    if (count < 2 || active_ < 0) return;
    // Adding count keeps the left side of % from going negative: with 3 pages, back from 0 gives
    // (0 - 1 + 3) % 3 = 2.
    SetActivePage((active_ + step + count) % count);
}

// setTabOrder links two widgets at a time, so last walks along the chain. It is rebuilt at each
// page change to run through the page now shown.
void CPropertySheet::ChainFocus(CPropertyPage* page) {
    QWidget* last = tabs_;
    for (QWidget* w : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!(w->focusPolicy() & Qt::TabFocus)) continue;
        setTabOrder(last, w);
        last = w;
    }
    for (QPushButton* b : {ok_, cancel_, apply_}) {
        setTabOrder(last, b);
        last = b;
    }
}

void CPropertySheet::Layout() {
    // As large as the largest page made from its template; tabs above, buttons below.
    QSize page(0, 0);
    for (const QPointer<CPropertyPage>& p : pages_)
        if (p) page = page.expandedTo(p->TemplateSize());
    const int margin = 7;
    const int tabHeight = tabs_->sizeHint().height();
    const QSize button = ok_->sizeHint().expandedTo(QSize(75, 23));
    tabs_->setGeometry(margin, margin, page.width(), tabHeight);
    frame_->setGeometry(margin, margin + tabHeight, page.width(), page.height());
    const int buttonsY = margin + tabHeight + page.height() + margin;
    // Right-aligns the three buttons with the page. For a page 300 wide and buttons 75 wide, x
    // starts at 7 + 300 - 225 - 12 = 70, and the last button ends at 307, the page's right edge.
    int x = margin + page.width() - 3 * button.width() - 2 * 6;
    for (QPushButton* b : {ok_, cancel_, apply_}) {
        b->setGeometry(x, buttonsY, button.width(), button.height());
        x += button.width() + 6;
    }
    setFixedSize(page.width() + 2 * margin, buttonsY + button.height() + margin);
}

int CPropertySheet::DoModal() {
    ended_ = false;
    result_ = IDCANCEL;
    if (pages_.empty()) return IDCANCEL;
    if (!parentWidget()) {
        QWidget* owner = QApplication::activeWindow();
        // The flags are passed again because setParent without them would turn the sheet into a
        // plain child widget.
        if (owner && owner != this) setParent(owner, windowFlags());
    }
    for (const QPointer<CPropertyPage>& page : pages_) {
        if (!page || !page->created_) continue;
        page->hide();
        page->created_ = false;  // made afresh: its set-up runs when it is next shown
    }
    Layout();
    // With no active page, SetActivePage neither runs the leave step of a page from the last run
    // nor returns early for index 0.
    active_ = -1;
    SetActivePage(0);  // the sheet opens on its first tab

    ModalAnswer answer = ModalSeam::AskDialog(this, 0, [this]() { return ended_ ? result_ : IDCANCEL; });
    if (ModalSeam::Scripted() && !ended_) {
        // A scripted answer goes through the same buttons as a user's, so leave steps still run.
        // act may end the sheet itself, so ended_ is tested again.
        const int result = answer.act ? answer.act(this) : answer.result;
        if (!ended_) {
            if (result == IDOK) PressOK();
            if (!ended_) PressCancel();  // refused or cancelled: the script ends it
        }
    }
    return ended_ ? result_ : IDCANCEL;
}

// Only the shown page needs its leave step here; any other made page passed its own when it was
// left.
bool CPropertySheet::PressOK() {
    if (CPropertyPage* shown = GetPage(active_))
        if (!shown->OnKillActive()) return false;
    for (const QPointer<CPropertyPage>& page : pages_)
        if (page && page->created_) page->OnOK();
    End(IDOK);
    return true;
}

// No leave step runs, so invalid input cannot hold the sheet open.
void CPropertySheet::PressCancel() {
    for (const QPointer<CPropertyPage>& page : pages_)
        if (page && page->created_) page->OnCancel();
    End(IDCANCEL);
}

void CPropertySheet::reject() { PressCancel(); }

void CPropertySheet::End(int result) {
    // Both fields are set before done closes the dialog, since DoModal takes its result from them.
    ended_ = true;
    result_ = result;
    done(result);
}

}  // namespace fw
