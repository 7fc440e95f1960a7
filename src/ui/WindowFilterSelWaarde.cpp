// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WindowFilterSelWaarde.h"

#include <exception>

#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "analysis/FilterQuery.h"
#include "store/CAMTMT940.h"
#include "store/DECLenFUNCT.h"
#include "ui/DialogControls.h"
#include "ui/Filter.h"
#include "ui/MainWindowAccess.h"

namespace {

using dialogcontrols::button;
using dialogcontrols::label;

// value() gives an empty string for a number that has no text, so a lookup before the texts are
// loaded does not fail.
QString text(int number) { return DECLenFUNCT::sTeksten.value(number); }

// Builds either of the two lists. Both need the same set-up because rows travel both ways;
// extended selection lets several move at once.
QTreeWidget* valueList(QWidget* parent, const char* name, QRect place)
{
    auto* l = new QTreeWidget(parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(place);
    l->setColumnCount(1);
    l->setRootIsDecorated(false);
    l->setHeaderHidden(true);
    l->header()->setSectionResizeMode(QHeaderView::Fixed);
    l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    l->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    l->setDragEnabled(false);
    return l;
}

// The selected rows in their order to the end of the target, then out of the source.
void moveSelected(QTreeWidget* from, QTreeWidget* to)
{
    // Copies in a first pass and removes in a second, so the moved rows keep their order. The
    // copies arrive unselected.
    for (int i = 0; i < from->topLevelItemCount(); ++i)
        if (from->topLevelItem(i)->isSelected())
            to->addTopLevelItem(new QTreeWidgetItem(QStringList{from->topLevelItem(i)->text(0)}));
    // Runs from the end so that a removal does not shift rows still to be visited: with rows 1 and
    // 3 selected, 3 goes first and 1 is still row 1. takeTopLevelItem() hands over ownership,
    // hence the delete.
    for (int i = from->topLevelItemCount() - 1; i >= 0; --i)
        if (from->topLevelItem(i)->isSelected())
            delete from->takeTopLevelItem(i);
}

}  // namespace

QPointer<WindowFilterSelWaarde> WindowFilterSelWaarde::instance_;

WindowFilterSelWaarde* WindowFilterSelWaarde::instance()
{
    // A closed picker waits for its deletion; the next use gets a fresh one.
    if (!instance_ || instance_->closed_) {
        // The filter window is preferred as parent, so that the picker lies over the window it
        // serves; the main window is the fallback.
        QWidget* parent = Filter::current();
        if (!parent)
            parent = mainwindow::access().widget.data();
        // Only the pointer is replaced. A closed predecessor is not deleted here, as it removes
        // itself through WA_DeleteOnClose.
        instance_ = new WindowFilterSelWaarde(parent);
    }
    return instance_;
}

WindowFilterSelWaarde::WindowFilterSelWaarde(QWidget* parent) : QDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Untitled"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setFixedSize(550, 548);

    LBuniekwaarde_ = valueList(this, "LBuniekwaarde", {20, 56, 190, 365});
    LBfilter_ = valueList(this, "LBfilter", {333, 56, 197, 365});
    LBwaarden_ = label(this, "LBwaarden", QStringLiteral("Waarden"), {20, 34, 100, 20});
    LBfil_ = label(this, "LBfil", QStringLiteral("Filter"), {333, 34, 100, 20});
    PBok_ = button(this, "PBok", QStringLiteral("OK"), {70, 463, 140, 42});
    PBannuleren_ = button(this, "PBannuleren", QStringLiteral("Annuleren"), {315, 463, 140, 42});
    PBremoveField_ = button(this, "PBremoveField", QStringLiteral(">>"), {231, 66, 80, 22});
    PBaddField_ = button(this, "PBaddField", QStringLiteral("<<"), {231, 111, 80, 22});
    setTabOrder(LBuniekwaarde_, LBfilter_);
    setTabOrder(LBfilter_, PBok_);
    setTabOrder(PBok_, PBannuleren_);
    setTabOrder(PBannuleren_, PBremoveField_);
    setTabOrder(PBremoveField_, PBaddField_);

    connect(PBok_, &QPushButton::clicked, this, &WindowFilterSelWaarde::PBok_Action);
    connect(PBannuleren_, &QPushButton::clicked, this, &WindowFilterSelWaarde::PBannuleren_Action);
    connect(PBremoveField_, &QPushButton::clicked, this, &WindowFilterSelWaarde::PBremoveField_Action);
    connect(PBaddField_, &QPushButton::clicked, this, &WindowFilterSelWaarde::PBaddField_Action);
    // Runs within the constructor, so the values belong to the field chosen at that moment; an
    // open picker does not follow a later change of field.
    Event_Open();
}

void WindowFilterSelWaarde::Event_Open()
{
    Filter* filter = Filter::current();
    if (filter) {
        const QRect f = filter->geometry();
        int left = static_cast<int>(f.x() + (f.width() - width()) / 2.0);
        int top = static_cast<int>(f.y() + (f.height() - height()) / 2.0);
        // Centred over the filter window but not past the left or top edge of the screen's origin:
        // a filter window at x 50 and 400 wide gives 50 + (400 - 550) / 2 = -25, which becomes 0.
        move(left < 0 ? 0 : left, top < 0 ? 0 : top);
    }
    LBuniekwaarde_->setHeaderHidden(false);
    LBfilter_->setHeaderHidden(false);
    LBuniekwaarde_->setHeaderLabels({text(212)});
    LBfilter_->setHeaderLabels({text(212)});
    PBannuleren_->setText(text(207));
    PBok_->setText(text(208));
    LBwaarden_->setText(text(213));
    LBfil_->setText(text(155));

    // The table and the field come from the filter window; without it the captions are set but
    // both lists stay empty.
    if (!filter)
        return;
    // A failed read leaves the value list empty and the window still opens. The exception must not
    // leave this method, which runs inside the constructor.
    try {
        // The names are checked against the schema before they reach SQL.
        const QStringList values = analysis::distinctValues(CAMTMT940::dataDatabasePath(), filter->sTabel,
                                                            filter->POPMveld()->currentText());
        // The rows are gathered first and added in one call, which spares the list an update per
        // value; the list then owns them.
        QList<QTreeWidgetItem*> rows;
        rows.reserve(values.size());
        for (const QString& v : values)
            rows << new QTreeWidgetItem(QStringList{v});
        LBuniekwaarde_->addTopLevelItems(rows);
    } catch (const std::exception&) {
    }
}

void WindowFilterSelWaarde::keyPressEvent(QKeyEvent* event)
{
    // Keys that the helper reports as handled stop here, so QDialog does not get to close the
    // window on them.
    if (!dialogcontrols::swallowReturnAndEscape(event))
        QDialog::keyPressEvent(event);
}

void WindowFilterSelWaarde::closeEvent(QCloseEvent* event)
{
    // Qt deletes a closed window only later, so instance_ is still set for a while. This flag lets
    // instance() tell such a window from one in use.
    closed_ = true;
    QDialog::closeEvent(event);
}

// The direction follows the arrows on the buttons: PBremoveField, marked ">>", moves values into
// the filter list, and PBaddField, marked "<<", takes them back.
void WindowFilterSelWaarde::PBremoveField_Action() { moveSelected(LBuniekwaarde_, LBfilter_); }
void WindowFilterSelWaarde::PBaddField_Action() { moveSelected(LBfilter_, LBuniekwaarde_); }

void WindowFilterSelWaarde::PBok_Action()
{
    if (Filter* filter = Filter::current()) {
        // A reference, so the text is written straight into the filter window. The bar goes only
        // between rows: with sFilter empty at the start, rows A, B and C give "A|B|C".
        QString& out = filter->sFilter;
        for (int i = 0; i < LBfilter_->topLevelItemCount(); ++i) {
            if (i > 0)
                out += QLatin1Char('|');
            out += LBfilter_->topLevelItem(i)->text(0);
        }
        // With nothing moved to the filter list, a value merely selected on the left is taken
        // instead. Only the first selected row counts, and without a selection the text stays
        // empty.
        if (out.isEmpty()) {
            for (int i = 0; i < LBuniekwaarde_->topLevelItemCount(); ++i) {
                if (LBuniekwaarde_->topLevelItem(i)->isSelected()) {
                    out = LBuniekwaarde_->topLevelItem(i)->text(0);
                    break;
                }
            }
        }
    }
    close();
}

// Leaves sFilter untouched; values moved between the lists vanish with the window.
void WindowFilterSelWaarde::PBannuleren_Action() { close(); }
