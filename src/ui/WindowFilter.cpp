// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WindowFilter.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "store/DECLenFUNCT.h"
#include "ui/DatepickField.h"
#include "ui/Hoofdscherm.h"
#include "ui/MainWindowAccess.h"
#include "ui/Taalkeuze.h"

namespace {

constexpr int kWidth = 626;
constexpr int kHeight = 328;
// Also the base for the check column in FilterUpdate(): a tenth of it, 26 pixels after integer
// division.
constexpr int kListWidth = 267;
// Shown in the filter line before the interface texts are loaded.
constexpr const char* kMissingDefault = "niet in de geopende database:";

// The account of an entry "1|account": everything after the flag and its bar.
QString accountOf(const QString& entry) { return entry.mid(2); }

}  // namespace

QPointer<WindowFilter> WindowFilter::instance_;

// Event_Open() runs once per window, after the constructor has made the controls that it fills. A
// call while the window is open returns it with the user's unsaved ticks intact.
WindowFilter* WindowFilter::instance()
{
    if (!instance_) {
        instance_ = new WindowFilter(mainwindow::access().widget.data());
        instance_->Event_Open();
    }
    return instance_;
}

WindowFilter* WindowFilter::existing() { return instance_.data(); }

WindowFilter::WindowFilter(QWidget* parent)
    : OwnCloseDialog(parent, "WindowFilter", QStringLiteral("Filter"), QSize(kWidth, kHeight))
{
    auto place = [](QWidget* w, const char* name, int left, int top, int width, int height) {
        w->setObjectName(QString::fromLatin1(name));
        w->setGeometry(left, top, width, height);
    };
    // Plain text format shows a caption literally, even if a loaded interface text contains
    // something that looks like markup.
    auto label = [&](const char* name, const char* text, int left, int top, int width, int height) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setTextFormat(Qt::PlainText);
        place(l, name, left, top, width, height);
        return l;
    };
    // Neither button answers Return or Escape.
    auto button = [&](const char* name, const char* text, int left, int top) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setAutoDefault(false);
        b->setDefault(false);
        place(b, name, left, top, 121, 30);
        return b;
    };

    PBok = button("PBok", "OK", 485, 278);
    PBannuleren = button("PBannuleren", "Annuleren", 325, 278);
    DatepickFieldStart = new DatepickField(this);
    place(DatepickFieldStart, "DatepickFieldStart", 444, 70, 160, 27);
    // Both date fields start disabled, matching the unticked box; CBdatum_Action() switches them
    // together.
    DatepickFieldStart->setEnabled(false);
    LBiban = new QTreeWidget(this);
    place(LBiban, "LBiban", 29, 51, kListWidth, 215);
    LBiban->setColumnCount(1);
    LBiban->setHeaderHidden(true);
    LBiban->setRootIsDecorated(false);
    LBiban->setSelectionMode(QAbstractItemView::SingleSelection);
    LBiban->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    LBiban->setSortingEnabled(false);
    LBfilterIBAN = label("LBfilterIBAN", "Geselecteerde rekeningen:", 29, 19, 176, 20);
    CBdatum = new QCheckBox(QStringLiteral("datumfilter"), this);
    place(CBdatum, "CBdatum", 325, 19, 257, 20);
    LBstartdd = label("LBstartdd", "Startdatum", 332, 70, 100, 20);
    DatepickFieldEind = new DatepickField(this);
    place(DatepickFieldEind, "DatepickFieldEind", 444, 124, 160, 27);
    DatepickFieldEind->setEnabled(false);
    LBeinddd = label("LBeinddd", "Einddatum", 332, 124, 100, 20);

    QWidget* order[] = {PBok, PBannuleren, DatepickFieldStart, LBiban, CBdatum, DatepickFieldEind};
    // Links each control to the one before it, hence the start at 1. The labels are not in the
    // array because they take no focus.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(PBok, &QPushButton::clicked, this, &WindowFilter::PBok_Action);
    connect(PBannuleren, &QPushButton::clicked, this, &WindowFilter::PBannuleren_Action);
    // Connected to toggled rather than clicked, so that setChecked() in FilterUpdate() also
    // switches the date fields.
    connect(CBdatum, &QCheckBox::toggled, this, &WindowFilter::CBdatum_Action);
    // Translates the clicked item to its row number, which is also its index in options_. The two
    // zeros fill the mouse position, which the handler does not use.
    connect(LBiban, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int column) {
        LBiban_CellClick(LBiban->indexOfTopLevelItem(item), column, 0, 0);
    });
    connect(LBiban->header(), &QHeaderView::sectionClicked, this, &WindowFilter::LBiban_SortColumn);
}

void WindowFilter::Event_Open()
{
    const QRect main = mainwindow::geometry();
    if (!main.isNull()) {
        // Centred on the main window, but never left of or above 0, so the title bar stays
        // reachable: a main window at x 100 and 400 wide gives 100 + (400 - 626) / 2 = -13, which
        // becomes 0.
        int left = static_cast<int>(main.x() + (main.width() - width()) / 2.0);
        int top = static_cast<int>(main.y() + (main.height() - height()) / 2.0);
        if (left < 0)
            left = 0;
        if (top < 0)
            top = 0;
        move(left, top);
    }
    auto text = [](int n) { return texts::tekst(n); };
    // An empty interface text leaves the caption given in the constructor; the same holds for the
    // captions and the title below.
    if (!text(156).isEmpty())
        LBfilterIBAN->setText(text(156) + QLatin1Char(':'));
    const std::pair<QWidget*, int> captions[] = {
        {LBstartdd, 158}, {LBeinddd, 159}, {PBannuleren, 207}, {PBok, 208}, {CBdatum, 157}};
    for (const auto& [control, n] : captions) {
        if (text(n).isEmpty())
            continue;
        // Labels and buttons share no setText() in QWidget, so the type is found at run time. The
        // check box is a QAbstractButton too and takes the second branch.
        if (auto* l = qobject_cast<QLabel*>(control))
            l->setText(text(n));
        else if (auto* b = qobject_cast<QAbstractButton*>(control))
            b->setText(text(n));
    }
    if (!text(155).isEmpty())
        setWindowTitle(text(155));
    FilterUpdate();
}

// Loads the window from the stored filter: a fresh copy of the account entries, then the period.
// Ticks changed in the window but not confirmed are lost when this runs.
void WindowFilter::FilterUpdate()
{
    options_ = DECLenFUNCT::sFILTERoptionsIBAN;
    LBiban->clear();
    LBiban->setColumnCount(2);
    LBiban->setHeaderHidden(false);
    LBiban->setHeaderLabels({QStringLiteral("C"), QStringLiteral("BankAccount")});
    LBiban->header()->setSectionsClickable(true);
    LBiban->header()->setSortIndicatorShown(false);
    // 10% for the check column, the rest for the account.
    LBiban->setColumnWidth(0, kListWidth / 10);
    LBiban->header()->setStretchLastSection(true);
    LBiban->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (const QString& entry : std::as_const(options_)) {
        // Rows are added in the order of options_ and never sorted. LBiban_CellClick() depends on
        // this, as it uses the row number as index into the copy.
        auto* item = new QTreeWidgetItem(LBiban);
        // Ticking goes through the cell click, so the copy and the box stay in step.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setText(1, accountOf(entry));
        // Only a leading "1" counts as ticked; an entry that starts with anything else shows an
        // empty box.
        item->setCheckState(0, entry.startsWith(QLatin1Char('1')) ? Qt::Checked : Qt::Unchecked);
    }

    // The stored period has the form "true|start|end". value() gives an empty string for a part
    // that is absent, so a short text does not fail here.
    const QStringList choice = DECLenFUNCT::sFilteroptionDATE.split(QLatin1Char('|'));
    if (choice.value(0) == QLatin1String("true")) {
        CBdatum->setChecked(true);
        DatepickFieldStart->sDatum = choice.value(1);
        DatepickFieldEind->sDatum = choice.value(2);
    } else {
        CBdatum->setChecked(false);
        // Unticking a box that is already unticked sends no toggled signal, so the date fields are
        // disabled by a direct call.
        CBdatum_Action();
        DatepickFieldStart->sDatum = DECLenFUNCT::sStartDATE;
        DatepickFieldEind->sDatum = DECLenFUNCT::sEndDATE;
    }
}

bool WindowFilter::LBiban_CellClick(int row, int column, int, int)
{
    // Only the check column reacts; a click on the account just selects the row. The row check
    // also stops -1, which indexOfTopLevelItem() gives for an unknown item.
    if (column != 0 || row < 0 || row >= options_.size())
        return false;
    QTreeWidgetItem* item = LBiban->topLevelItem(row);
    const bool ticked = item->checkState(0) == Qt::Checked;
    // Replaces the flag and keeps the bar and the account: "1|123" becomes "0|123". The box is set
    // from the same old state, so the copy and the display change together.
    options_[row] = QLatin1String(ticked ? "0" : "1") + options_[row].mid(1);
    item->setCheckState(0, ticked ? Qt::Unchecked : Qt::Checked);
    return false;
}

bool WindowFilter::LBiban_SortColumn(int) { return true; }

void WindowFilter::CBdatum_Action()
{
    const bool on = CBdatum->isChecked();
    DatepickFieldEind->setEnabled(on);
    DatepickFieldStart->setEnabled(on);
}

void WindowFilter::PBok_Action()
{
    QStringList accounts;
    for (const QString& entry : std::as_const(options_))
        if (entry.startsWith(QLatin1Char('1')))
            accounts << accountOf(entry);
    // None ticked and all ticked both mean every account.
    if (accounts.size() == LBiban->topLevelItemCount())
        accounts.clear();
    // Both stay empty when the date box is off, whatever the disabled fields still hold.
    QString from, to;
    if (CBdatum->isChecked()) {
        // Must come before sDatum is read, so that the texts taken below are the ones the fields
        // have settled on.
        DatepickFieldStart->ensureDate();
        DatepickFieldEind->ensureDate();
        from = DatepickFieldStart->sDatum;
        to = DatepickFieldEind->sDatum;
    }
    // When the filter is not accepted, the window stays open with its ticks, and the stored
    // entries and the filter line remain as they were.
    if (!DECLenFUNCT::setMainFilter(accounts, from, to))
        return;
    // Stores the ticks as shown, not the shortened list: with all accounts ticked, setMainFilter()
    // got an empty list, but the next window opens with all boxes ticked.
    DECLenFUNCT::sFILTERoptionsIBAN = options_;
    if (Hoofdscherm* main = Hoofdscherm::existing())
        showFilterLine(main->LBfilteractief);
    closeWith(QDialog::Accepted);
}

// Nothing needs undoing, since the ticks changed only in options_ and the stored filter is written
// by PBok_Action() alone.
void WindowFilter::PBannuleren_Action() { closeWith(QDialog::Rejected); }

QString WindowFilter::filterLine()
{
    QString line = DECLenFUNCT::sFilterLabel();
    const QStringList missing = DECLenFUNCT::filterAccountsMissing();
    // The note follows only a line that has text. With accounts A and B missing and no interface
    // text loaded, it adds " - niet in de geopende database: A, B".
    if (!line.isEmpty() && !missing.isEmpty()) {
        const QString note = texts::tekst(160).isEmpty() ? QString::fromUtf8(kMissingDefault) : texts::tekst(160);
        line += QStringLiteral(" - ") + note + QLatin1Char(' ') + missing.join(QStringLiteral(", "));
    }
    return line;
}

void WindowFilter::showFilterLine(QLabel* label)
{
    const QString line = filterLine();
    label->setText(line);
    // A long list of accounts runs past the label: the tooltip holds it whole.
    label->setToolTip(line);
}
