// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/SWAPwindow.h"

#include <algorithm>

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>

#include "driver/DatabaseSwap.h"
#include "platform/ui/Dialogs.h"
#include "store/CAMTMT940.h"
#include "ui/MainWindowAccess.h"
#include "ui/Taalkeuze.h"

// Lists the saved copies of the working database and lets the user add, choose or delete one. The
// constructor builds the controls; the first show event places the window and fills it through
// Event_Open. The add, choose and delete buttons hand a dbswap call to run, which carries it out,
// then closes the window or reloads the list and shows the outcome's message. The first column
// ties list and actions together, because selectedCode reads from it the code that the dbswap
// calls expect.
QPointer<SWAPwindow> SWAPwindow::instance_;

SWAPwindow* SWAPwindow::instance()
{
    // Closing deletes the window and turns instance_ null, so the next call makes a new one whose
    // opened_ is false and which loads its list again.
    if (!instance_)
        instance_ = new SWAPwindow(mainwindow::access().widget.data());
    return instance_;
}

SWAPwindow* SWAPwindow::existing() { return instance_; }

SWAPwindow::SWAPwindow(QWidget* parent) : QDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("SWAP database"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setFixedSize(686, 542);

    LBswapFiles = new QTreeWidget(this);
    LBswapFiles->setObjectName(QStringLiteral("LBswapFiles"));
    LBswapFiles->setGeometry(29, 30, 630, 305);
    LBswapFiles->setRootIsDecorated(false);
    LBswapFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    LBswapFiles->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto button = [this](const char* name, const char* text, int left) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(left, 365, 116, 32);
        // A QPushButton in a dialog is auto-default by itself; without this, Return in the name
        // field could press one of the buttons.
        b->setAutoDefault(false);
        return b;
    };
    PBaddSWAP = button("PBaddSWAP", "Toevoegen", 198);
    PBchooseSWAP = button("PBchooseSWAP", "Kiezen", 24);
    PBdeleteSWAP = button("PBdeleteSWAP", "Verwijderen", 383);

    LBnaam = new QLabel(QStringLiteral("Naam huidig bankbestand:"), this);
    LBnaam->setObjectName(QStringLiteral("LBnaam"));
    LBnaam->setGeometry(37, 425, 264, 20);
    TFnaam = new QLineEdit(this);
    TFnaam->setObjectName(QStringLiteral("TFnaam"));
    TFnaam->setGeometry(313, 423, 346, 22);

    PBannuleren = button("PBannuleren", "Annuleren", 544);

    QWidget* order[] = {LBswapFiles, PBaddSWAP, PBchooseSWAP, PBdeleteSWAP, TFnaam, PBannuleren};
    // Each step links a control to the one before it, so the loop starts at 1. The order in the
    // array is the Tab order and differs from the buttons' places from left to right.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    connect(PBaddSWAP, &QPushButton::clicked, this, &SWAPwindow::PBaddSWAP_Action);
    connect(PBchooseSWAP, &QPushButton::clicked, this, &SWAPwindow::PBchooseSWAP_Action);
    connect(PBdeleteSWAP, &QPushButton::clicked, this, &SWAPwindow::PBdeleteSWAP_Action);
    connect(PBannuleren, &QPushButton::clicked, this, &SWAPwindow::PBannuleren_Action);
}

void SWAPwindow::showEvent(QShowEvent* event)
{
    // Show events can come more than once, for instance after the window was hidden. Event_Open
    // runs for the first one alone, so that a moved window and an edited name are kept.
    if (!opened_) {
        opened_ = true;
        Event_Open();
    }
    QDialog::showEvent(event);
}

void SWAPwindow::Event_Open()
{
    const QRect main = mainwindow::geometry();
    if (!main.isNull()) {
        // Centres the window on the main one. A main window at x 100 and 1000 wide gives 100 +
        // (1000 - 686) / 2 = 257. Where this window is the larger the result can fall below 0, and
        // the max() below then puts it at the edge.
        const int left = static_cast<int>(main.x() + (main.width() - width()) / 2.0);
        const int top = static_cast<int>(main.y() + (main.height() - height()) / 2.0);
        move(std::max(left, 0), std::max(top, 0));
    }
    LBswapFiles->setColumnCount(4);
    LBswapFiles->setHeaderLabels({QStringLiteral("ID"), QStringLiteral("IBAN"), texts::tekst(153), texts::tekst(154)});
    // The widths are shares of the list's inner width, beside its scroll bar.
    const int inner = LBswapFiles->width() - 2 * LBswapFiles->frameWidth() -
                      LBswapFiles->verticalScrollBar()->sizeHint().width();
    // Percentages that add up to 100: an inner width of 600 gives columns of 60, 270, 150 and 120.
    // Integer division rounds down, so the columns together do not exceed the inner width.
    const int widths[] = {10, 45, 25, 20};
    for (int c = 0; c < 4; ++c)
        LBswapFiles->setColumnWidth(c, inner * widths[c] / 100);

    setWindowTitle(texts::tekst(102));
    PBaddSWAP->setText(texts::tekst(205));
    PBannuleren->setText(texts::tekst(207));
    PBchooseSWAP->setText(texts::tekst(204));
    PBdeleteSWAP->setText(texts::tekst(206));
    LBnaam->setText(texts::tekst(177));

    UpdateLBswapFiles();
    // The name is a proposal that the user can change, so a failed read just leaves the field
    // empty and the window opens all the same.
    try {
        if (QFileInfo::exists(CAMTMT940::dataDatabasePath()))
            TFnaam->setText(CAMTMT940::sGetBANKalgemeen(QStringLiteral("IBAN")));
        else
            TFnaam->setText(QStringLiteral("geen auditfile geopend"));
    } catch (const std::exception&) {
    }
}

void SWAPwindow::UpdateLBswapFiles()
{
    // Clearing the list also drops the selection, so an action must have read its code before this
    // runs. The cells below follow the header order, with the code first for selectedCode.
    LBswapFiles->clear();
    for (const dbswap::SavedCopy& row : dbswap::savedCopies())
        LBswapFiles->addTopLevelItem(new QTreeWidgetItem(QStringList{row.code, row.name, row.period, row.date}));
}

QString SWAPwindow::selectedCode() const
{
    const QList<QTreeWidgetItem*> selected = LBswapFiles->selectedItems();
    return selected.isEmpty() ? QString() : selected.constFirst()->text(0);
}

void SWAPwindow::run(const std::function<dbswap::Outcome()>& action, bool closeWhenDone)
{
    try {
        // Runs before any reload, since the choose and delete actions read the selected row only
        // when called here.
        const dbswap::Outcome outcome = action();
        // A completed choice ends here: no reload and no message. A choice that was not done falls
        // through, keeps the window open and shows its message, if it has one.
        if (outcome.done && closeWhenDone) {
            close();
            return;
        }
        // The list mirrors the table after every change, a removed row of a vanished copy included.
        UpdateLBswapFiles();
        // Comes after the reload, so the list behind the message is already up to date.
        if (!outcome.message.isEmpty())
            platform::ui::dialogs().message(this, outcome.message);
    } catch (const std::exception& e) {
        // An exception from the action or from the reload goes to the log alone; the window stays
        // open.
        qWarning("saved databases: %s", e.what());
    }
}

void SWAPwindow::PBaddSWAP_Action()
{
    // The name is taken from the field at the moment of the click, and the window stays open to
    // show the new row.
    run([this] { return dbswap::addCopy(TFnaam->text()); }, false);
}

void SWAPwindow::PBchooseSWAP_Action()
{
    // Without a selection nothing runs, so chooseCopy does not get the empty code that
    // selectedCode would return.
    if (!LBswapFiles->selectedItems().isEmpty())
        run([this] { return dbswap::chooseCopy(selectedCode()); }, true);
}

void SWAPwindow::PBdeleteSWAP_Action()
{
    // The reload leaves no row selected.
    if (!LBswapFiles->selectedItems().isEmpty())
        run([this] { return dbswap::deleteCopy(selectedCode()); }, false);
}

// With WA_DeleteOnClose set, close() also releases the window, and instance_ becomes null.
void SWAPwindow::PBannuleren_Action() { close(); }
