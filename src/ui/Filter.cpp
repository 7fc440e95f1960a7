// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Filter.h"

#include <exception>

#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>

#include "platform/Database.h"
#include "platform/ui/Dialogs.h"
#include "store/CAMTMT940.h"
#include "store/DECLenFUNCT.h"
#include "ui/DialogControls.h"
#include "ui/MainWindowAccess.h"
#include "ui/QVDtextInputWindow.h"
#include "ui/WindowFilterSelWaarde.h"
#include "ui/WindowSTATUSgeneral.h"

namespace {

using dialogcontrols::button;
using dialogcontrols::label;

// The page panel's controls are laid out in window coordinates.
constexpr int kPanelLeft = 20;
constexpr int kPanelTop = 343;

// A number without an entry gives an empty string.
QString text(int number) { return DECLenFUNCT::sTeksten.value(number); }

// Rows added to an empty combo box make its first row current, so a box built with rows starts at
// row 0 and one built without them at -1.
QComboBox* popup(QWidget* parent, const char* name, QRect place, const QStringList& rows = {})
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setGeometry(place);
    c->addItems(rows);
    return c;
}

// Extended selection lets the user mark several rows with Ctrl or Shift, which moveRows then moves
// together.
QListWidget* fieldList(QWidget* parent, const char* name, QRect place)
{
    auto* l = new QListWidget(parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(place);
    l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    l->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return l;
}

// Turns window coordinates into coordinates on a page of the panel: onPanel(40, 384, 225, 190)
// gives left 40 - 20 = 20 and top 384 - 343 = 41, with the size unchanged.
QRect onPanel(int left, int top, int width, int height) { return {left - kPanelLeft, top - kPanelTop, width, height}; }

// The selected rows in their order to the end of the target, then out of the source.
void moveRows(QListWidget* from, QListWidget* to, bool all)
{
    // Copying and removing are separate passes. This one runs from the top, so the moved rows keep
    // their order in the target.
    for (int i = 0; i < from->count(); ++i)
        if (all || from->item(i)->isSelected())
            to->addItem(from->item(i)->text());
    // Runs from the bottom, so that taking a row out does not shift the ones still to be visited.
    // takeItem only detaches the item, hence the delete.
    for (int i = from->count() - 1; i >= 0; --i)
        if (all || from->item(i)->isSelected())
            delete from->takeItem(i);
}

// The filter rows into the three parallel globals, in row order.
void storeRows(const QTreeWidget* list)
{
    // The three lists belong together by index, so they are emptied and refilled together.
    // Event_Open rebuilds the rows from them.
    CAMTMT940::filterVELD.clear();
    CAMTMT940::filterOPERATOR.clear();
    CAMTMT940::filterWAARDE.clear();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = list->topLevelItem(i);
        CAMTMT940::filterVELD << row->text(0);
        CAMTMT940::filterOPERATOR << row->text(1);
        CAMTMT940::filterWAARDE << row->text(2);
    }
}

// Gives -1 when nothing is selected; that value is stored as it is and selects nothing again when
// it is restored.
int selectedIndex(const QComboBox* c) { return c->currentIndex(); }

void selectIfPresent(QComboBox* c, std::int64_t index)
{
    // An index stored for another table's fields selects nothing.
    c->setCurrentIndex(index >= 0 && index < c->count() ? static_cast<int>(index) : -1);
}

// The query on the task window's worker, with its counters and its cancel
// button. The window hands the result over only when the run ended before any
// cancel; a result that came too late for that counts as cancelled.
analysis::QueryResult runInTaskWindow(const QString& table)
{
    // Starts as Cancelled, so a task window that ends without having run the query reports a
    // cancel.
    analysis::QueryResult out{analysis::QueryResult::Status::Cancelled, nullptr, QString()};
    // The callback writes to the local variable out through a reference, so it must not run after
    // this function returns. exec() blocks until the run is over, and Reset then removes the
    // callback.
    WindowSTATUSgeneral::query() = [table, &out](query::Progress& p) -> DatasetPtr {
        out = analysis::Uitvoeren(table, {&p.phase, &p.count, &p.total});
        return out.data;
    };
    // Clears the callback on every way out, an exception included. It is declared after out and
    // therefore destroyed before it.
    struct Reset {
        ~Reset() { WindowSTATUSgeneral::query() = nullptr; }
    } reset;
    DECLenFUNCT::iTaskprogressBar = 1;
    QPointer<WindowSTATUSgeneral> task = WindowSTATUSgeneral::instance();
    task->exec();
    // The worker has been joined: out is complete.
    if (out.status == analysis::QueryResult::Status::Done && DECLenFUNCT::Dshare != out.data)
        out = {analysis::QueryResult::Status::Cancelled, nullptr, QString()};
    return out;
}

void askText()
{
    QPointer<QVDtextInputWindow> dialog = QVDtextInputWindow::instance();
    dialog->exec();
}

// A handler never lets an exception out into the event loop.
template <typename F>
void guarded(F&& f)
{
    // What f had left to do after a throw is skipped without a message, while code after the
    // guarded call still runs. PBuitvoeren_Action relies on that to close the window.
    try {
        f();
    } catch (const std::exception&) {
    } catch (...) {
    }
}

}  // namespace

// Does not own the window: the QPointer turns null by itself when Qt deletes it.
QPointer<Filter> Filter::instance_;

// The pointer is assigned only after the constructor, Event_Open included, has finished. Until
// then current() does not find the new window.
Filter* Filter::instance()
{
    // A closed window waits for its deletion; the next use gets a fresh one.
    if (!instance_ || instance_->closed_)
        instance_ = new Filter(mainwindow::access().widget.data());
    return instance_;
}

// A window that has begun to close no longer counts as open, even though its object may still
// exist.
Filter* Filter::current() { return instance_ && !instance_->closed_ ? instance_.data() : nullptr; }

Filter::Hooks& Filter::hooks()
{
    static Hooks h;
    return h;
}

// CreateControls must come first, because Event_Open fills and restores the controls it builds and
// relies on their connections.
Filter::Filter(QWidget* parent) : QDialog(parent)
{
    // Qt deletes the window after an accepted close, so a pointer from instance() must not be kept
    // beyond that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Quillmark Analyser - Filter"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setFixedSize(920, 602);
    CreateControls();
    Event_Open();
}

void Filter::CreateControls()
{
    // The captions given here are starting texts; Event_Open replaces those in its caption list
    // with the texts of the chosen language. The positions are fixed, which fits the fixed window
    // size.
    POPMtabel_ = popup(this, "POPMtabel", {215, 20, 161, 22});
    LBtabel_ = label(this, "LBtabel", QStringLiteral("Selecteer tabel"), {33, 21, 162, 20});
    LBfilter_ = new QTreeWidget(this);
    LBfilter_->setObjectName(QStringLiteral("LBfilter"));
    LBfilter_->setGeometry(33, 136, 687, 195);
    LBfilter_->setRootIsDecorated(false);
    LBfilter_->setSelectionMode(QAbstractItemView::SingleSelection);
    LBfilter_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    LBfilter_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A provisional layout: Event_Open sets the final columns and shows the header.
    LBfilter_->setColumnCount(1);
    LBfilter_->setHeaderHidden(true);
    // The user cannot drag the column borders, so the widths set in Event_Open hold.
    LBfilter_->header()->setSectionResizeMode(QHeaderView::Fixed);
    LBfilter_->setDragEnabled(false);
    POPMveld_ = popup(this, "POPMveld", {33, 86, 170, 22});
    LBveld_ = label(this, "LBveld", QStringLiteral("Veld:"), {33, 60, 100, 20});
    POPMbewerking_ = popup(this, "POPMbewerking", {253, 86, 170, 22}, analysis::kOperators);
    TFfilterwaarde_ = new QLineEdit(this);
    TFfilterwaarde_->setObjectName(QStringLiteral("TFfilterwaarde"));
    TFfilterwaarde_->setGeometry(457, 86, 239, 22);
    LBsoort_ = label(this, "LBsoort", QStringLiteral("Operator:"), {253, 60, 100, 20});
    LBfilters_ = label(this, "LBfilters", QStringLiteral("Filter:"), {457, 60, 100, 20});
    PBtoevoegen_ = button(this, "PBtoevoegen", QStringLiteral("Toevoegen"), {749, 136, 139, 33});
    PBremove_ = button(this, "PBremove", QStringLiteral("Verwijderen"), {749, 188, 139, 33});
    PBuitvoeren_ = button(this, "PBuitvoeren", QStringLiteral("Uitvoeren"), {682, 480, 158, 37});
    PBannuleren_ = button(this, "PBannuleren", QStringLiteral("Annuleren"), {682, 529, 158, 34});
    PBselWaarde_ = button(this, "PBselWaarde", QStringLiteral("Selecteer waarden"), {708, 86, 180, 22});

    PPFilterDraai_ = new QStackedWidget(this);
    PPFilterDraai_->setObjectName(QStringLiteral("PPFilterDraai"));
    PPFilterDraai_->setGeometry(kPanelLeft, kPanelTop, 626, 252);
    auto* page0 = new QWidget(PPFilterDraai_);
    auto* page1 = new QWidget(PPFilterDraai_);
    // The order of adding fixes the page numbers: 0 holds the field lists and 1 the pivot choices.
    // RBfilter_Action and RBdraaitabel_Action switch by these numbers.
    PPFilterDraai_->addWidget(page0);
    PPFilterDraai_->addWidget(page1);

    ListBveldenAAN_ = fieldList(page0, "ListBveldenAAN", onPanel(40, 384, 225, 190));
    // Lets the user drag the chosen fields into another order. PBuitvoeren_Action stores them in
    // the order of this list.
    ListBveldenAAN_->setDragDropMode(QAbstractItemView::InternalMove);
    LBveldaan_ = label(page0, "LBveldaan", QStringLiteral("Geselecteerde velden:"), onPanel(40, 352, 225, 20));
    PBremoveField_ = button(page0, "PBremoveField", QStringLiteral(">>"), onPanel(283, 398, 80, 22));
    PBaddField_ = button(page0, "PBaddField", QStringLiteral("<<"), onPanel(283, 435, 80, 22));
    PBremoveall_ = button(page0, "PBremoveall", QStringLiteral(">>>>"), onPanel(283, 471, 80, 22));
    PBaddAll_ = button(page0, "PBaddAll", QStringLiteral("<<<<"), onPanel(284, 508, 80, 22));
    LBvelduit_ = label(page0, "LBvelduit", QStringLiteral("Niet geselecteerde velden:"), onPanel(375, 352, 243, 20));
    ListBveldenUIT_ = fieldList(page0, "ListBveldenUIT", onPanel(379, 384, 226, 191));

    LBkolom_ = label(page1, "LBkolom", QStringLiteral("Selecteer kolomveld"), onPanel(40, 378, 222, 20));
    LBrij_ = label(page1, "LBrij", QStringLiteral("Selecteer rijveld"), onPanel(40, 422, 222, 20));
    LBwaarde_ = label(page1, "LBwaarde", QStringLiteral("Selecteer waarde"), onPanel(40, 474, 222, 20));
    LBberwerking_ = label(page1, "LBberwerking", QStringLiteral("Selecteer bewerking"), onPanel(40, 517, 222, 20));
    PMdraaiCOL_ = popup(page1, "PMdraaiCOL", onPanel(274, 377, 200, 20));
    PMdraaiROW_ = popup(page1, "PMdraaiROW", onPanel(274, 424, 200, 20));
    PMdraaiVALUE_ = popup(page1, "PMdraaiVALUE", onPanel(274, 473, 200, 20));
    PMdraaiBEWERKING_ = popup(page1, "PMdraaiBEWERKING", onPanel(274, 519, 200, 20), analysis::kOperations);

    RBfilter_ = new QRadioButton(QStringLiteral("Filtermodus"), this);
    RBfilter_->setObjectName(QStringLiteral("RBfilter"));
    RBfilter_->setGeometry(471, 21, 199, 20);
    RBdraaitabel_ = new QRadioButton(QStringLiteral("Draaitabelmodus"), this);
    RBdraaitabel_->setObjectName(QStringLiteral("RBdraaitabel"));
    RBdraaitabel_->setGeometry(689, 21, 151, 20);
    for (QRadioButton* rb : {RBfilter_, RBdraaitabel_}) {
        QFont f = rb->font();
        f.setBold(true);
        rb->setFont(f);
    }
    // Checked before the signals are connected, so RBfilter_Action does not run here and the page
    // is set by hand on the next line.
    RBfilter_->setChecked(true);
    PPFilterDraai_->setCurrentIndex(0);

    // Must be connected before Event_Open restores the table, since it is this handler that fills
    // the field lists and combo boxes.
    connect(POPMtabel_, &QComboBox::currentIndexChanged, this, [this] { POPMtabel_Change(); });
    connect(LBfilter_, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { LBfilter_DoubleClick(item); });
    connect(PBtoevoegen_, &QPushButton::clicked, this, &Filter::PBtoevoegen_Action);
    connect(PBremove_, &QPushButton::clicked, this, &Filter::PBremove_Action);
    connect(PBuitvoeren_, &QPushButton::clicked, this, &Filter::PBuitvoeren_Action);
    connect(PBannuleren_, &QPushButton::clicked, this, &Filter::PBannuleren_Action);
    connect(PBselWaarde_, &QPushButton::clicked, this, &Filter::PBselWaarde_Action);
    connect(PBremoveField_, &QPushButton::clicked, this, &Filter::PBremoveField_Action);
    connect(PBaddField_, &QPushButton::clicked, this, &Filter::PBaddField_Action);
    connect(PBremoveall_, &QPushButton::clicked, this, &Filter::PBremoveall_Action);
    connect(PBaddAll_, &QPushButton::clicked, this, &Filter::PBaddAll_Action);
    // Switching modes makes both radio buttons emit toggled, one going off and one going on. Only
    // the one going on acts, so the page is set once.
    connect(RBfilter_, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RBfilter_Action();
    });
    connect(RBdraaitabel_, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RBdraaitabel_Action();
    });

    // Tab follows this array, which differs from the order of creation. Each control is chained to
    // the one before it, so a new control belongs here at its place in the sequence.
    QWidget* order[] = {POPMtabel_,      LBfilter_,      POPMveld_,    POPMbewerking_, TFfilterwaarde_,
                        PBtoevoegen_,    PBremove_,      PBuitvoeren_, PBannuleren_,   PBselWaarde_,
                        ListBveldenAAN_, PBremoveField_, PBaddField_,  PBremoveall_,   PBaddAll_,
                        ListBveldenUIT_, PMdraaiCOL_,    PMdraaiROW_,  PMdraaiVALUE_,  PMdraaiBEWERKING_,
                        RBfilter_,       RBdraaitabel_};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void Filter::Event_Open()
{
    // Centres the window on the main window: with that at x 100 and 1200 wide, left is 100 + (1200
    // - 920) / 2 = 240. A null geometry leaves the placing to the system.
    const QRect main = mainwindow::geometry();
    if (!main.isNull()) {
        int left = static_cast<int>(main.x() + (main.width() - width()) / 2.0);
        int top = static_cast<int>(main.y() + (main.height() - height()) / 2.0);
        // A main window at x 0 and 800 wide would give 0 + (800 - 920) / 2 = -60, which is off the
        // left edge, so 50 is used.
        if (left < 0)
            left = 50;
        if (top < 0)
            top = 50;
        move(left, top);
    }

    LBfilter_->setColumnCount(4);
    LBfilter_->setHeaderHidden(false);
    LBfilter_->setHeaderLabels({text(212), text(215), text(214), QString()});
    // Whole-number division of the width 687 gives 137, 137 and 412, together 686, so the visible
    // columns just fit.
    const int w = LBfilter_->width();
    LBfilter_->setColumnWidth(0, w * 20 / 100);
    LBfilter_->setColumnWidth(1, w * 20 / 100);
    LBfilter_->setColumnWidth(2, w * 60 / 100);
    LBfilter_->setColumnHidden(3, true);

    {
        // Adding the first item changes the current index from -1 to 0, which would otherwise run
        // POPMtabel_Change before the stored state is restored.
        const QSignalBlocker block(POPMtabel_);
        POPMtabel_->addItems({QString(), QStringLiteral("Transactions"), QStringLiteral("Balansen")});
        POPMtabel_->setCurrentIndex(0);
    }

    // Captions in the language chosen, each control wide enough for its longest language.
    dialogcontrols::caption({{LBtabel_, 178},
                             {PBannuleren_, 207},
                             {PBremove_, 206},
                             {PBtoevoegen_, 205},
                             {PBuitvoeren_, 209},
                             {RBfilter_, 151},
                             {RBdraaitabel_, 152},
                             {LBveld_, 212, QStringLiteral(":")},
                             {LBfilters_, 155, QStringLiteral(":")},
                             {PBselWaarde_, 211},
                             {LBkolom_, 180},
                             {LBrij_, 181},
                             {LBwaarde_, 182},
                             {LBberwerking_, 183},
                             {LBveldaan_, 184},
                             {LBvelduit_, 185}});

    // The table comes before the rows and the pivot choices, because a change of index runs
    // POPMtabel_Change, which clears the rows and fills the boxes. A stored index of 0 changes
    // nothing, so the handler does not run and the field lists stay empty.
    const std::int64_t table = CAMTMT940::filterTABLElistindex;
    if (table >= 0 && table < POPMtabel_->count())
        POPMtabel_->setCurrentIndex(static_cast<int>(table));

    // The shortest of the three lists sets the count, so lists of unequal length are never read
    // past their end.
    const qsizetype rows = std::min({CAMTMT940::filterVELD.size(), CAMTMT940::filterOPERATOR.size(),
                                     CAMTMT940::filterWAARDE.size()});
    for (qsizetype i = 0; i < rows; ++i)
        LBfilter_->addTopLevelItem(new QTreeWidgetItem(QStringList{
            CAMTMT940::filterVELD.at(i), CAMTMT940::filterOPERATOR.at(i), CAMTMT940::filterWAARDE.at(i)}));

    const auto& p = CAMTMT940::filterDRAAIproperties;
    // The values stand in the order in which PBuitvoeren_Action stores them: column, row, value,
    // operation.
    if (p.size() > 1) {
        QComboBox* pivots[] = {PMdraaiCOL_, PMdraaiROW_, PMdraaiVALUE_, PMdraaiBEWERKING_};
        for (std::size_t i = 0; i < 4 && i < p.size(); ++i) {
            // An operation out of range keeps the row already current, whereas selectIfPresent
            // would clear the selection.
            if (pivots[i] == PMdraaiBEWERKING_ && (p[i] < 0 || p[i] >= PMdraaiBEWERKING_->count()))
                continue;
            selectIfPresent(pivots[i], p[i]);
        }
    }
    // Checking the button emits toggled, which also brings up the pivot page.
    if (CAMTMT940::filterDRAAIaan)
        RBdraaitabel_->setChecked(true);
}

// Runs on every close, also after Annuleren, so the table and the filter rows are kept even when
// no query was run. The chosen fields and pivot settings are stored only by PBuitvoeren_Action.
void Filter::Event_Close()
{
    CAMTMT940::filterTABLElistindex = POPMtabel_->currentIndex();
    storeRows(LBfilter_);
}

void Filter::closeEvent(QCloseEvent* event)
{
    if (!closed_) {
        // Set before the handler runs, so that a second close event does not store the state again
        // and reject() can tell that closing is under way.
        closed_ = true;
        guarded([this] { Event_Close(); });
    }
    QDialog::closeEvent(event);
}

// QDialog::closeEvent itself calls reject() on a visible dialog. By then closed_ is true, so that
// call reaches QDialog::reject, which hides the window and ends exec(), instead of starting
// another close.
void Filter::reject()
{
    // The close box and a programmatic reject go through the close handler.
    if (!closed_)
        close();
    else
        QDialog::reject();
}

// Escape would otherwise reach QDialog, which rejects the dialog on it.
void Filter::keyPressEvent(QKeyEvent* event)
{
    if (!dialogcontrols::swallowReturnAndEscape(event))
        QDialog::keyPressEvent(event);
}

// Rebuilds everything that depends on the table. Without a database file only sSelVelden is
// emptied, and the controls keep what they show.
void Filter::POPMtabel_Change()
{
    guarded([this] {
        sSelVelden.clear();
        const QString path = CAMTMT940::dataDatabasePath();
        if (!QFileInfo(path).isFile())
            return;
        QStringList columns;
        try {
            // Opened before anything is cleared, so a database that fails to open leaves the lists
            // and sTabel as they were.
            platform::Database db(path, platform::Database::Mode::ReadOnly);
            const QString item = POPMtabel_->currentText();
            // Only a name from the known query tables gets through to the database. The blank
            // first item gives an empty sTabel, which clears the controls and stops there.
            sTabel = analysis::kQueryTables.contains(item) ? item : QString();
            ListBveldenAAN_->clear();
            ListBveldenUIT_->clear();
            // The filter rows name fields of the previous table, so they go as well.
            LBfilter_->clear();
            for (QComboBox* c : {POPMveld_, PMdraaiCOL_, PMdraaiROW_, PMdraaiVALUE_})
                c->clear();
            if (sTabel.isEmpty())
                return;
            columns = db.columns(sTabel);
        } catch (const platform::SqlError&) {
            // When reading the columns fails, the controls have already been cleared and stay
            // empty.
            return;
        }
        // The list of chosen fields keeps the column order of the database; only the copy in
        // sSelVelden is sorted, for the combo boxes.
        for (const QString& c : columns) {
            ListBveldenAAN_->addItem(c);
            sSelVelden << c;
        }
        // Ignoring case puts "aantal" before "Bedrag", where a plain comparison would put the
        // capital first.
        std::stable_sort(sSelVelden.begin(), sSelVelden.end(),
                         [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        for (QComboBox* c : {POPMveld_, PMdraaiCOL_, PMdraaiROW_, PMdraaiVALUE_}) {
            c->addItems(sSelVelden);
            // Filling an empty box selects its first row; this undoes that, so the user has to
            // choose a field.
            c->setCurrentIndex(-1);
        }
    });
}

void Filter::PBtoevoegen_Action()
{
    // The texts go in as field, operator and value, the column order that storeRows reads back.
    LBfilter_->addTopLevelItem(new QTreeWidgetItem(QStringList{POPMveld_->currentText(), POPMbewerking_->currentText(),
                                                               TFfilterwaarde_->text()}));
}

void Filter::LBfilter_DoubleClick(QTreeWidgetItem* item)
{
    guarded([this, item] {
        // Only a row that has a value can be edited by a double click.
        if (!item || item->text(2).isEmpty())
            return;
        // sSHARE carries the prompt in and the answer out, so it has to be set again before each
        // question.
        DECLenFUNCT::sSHARE = QStringLiteral("Pas filter waarde aan");
        DECLenFUNCT::sVALUE = item->text(2);
        if (hooks().textInput)
            hooks().textInput();
        else
            askText();
        // An empty answer means a cancel and keeps the old value.
        if (!DECLenFUNCT::sSHARE.isEmpty())
            item->setText(2, DECLenFUNCT::sSHARE);
    });
}

void Filter::PBremove_Action()
{
    for (int i = 0; i < LBfilter_->topLevelItemCount(); ++i) {
        if (LBfilter_->topLevelItem(i)->isSelected()) {
            delete LBfilter_->takeTopLevelItem(i);
            // The next row has moved up to index i, so the index steps back to visit it.
            --i;
        }
    }
}

void Filter::PBselWaarde_Action()
{
    guarded([this] {
        if (POPMveld_->currentText().isEmpty())
            return;
        // Emptied first, so that an earlier choice is not taken for a new one. If it is still
        // empty after the dialog, the value already typed stays.
        sFilter.clear();
        WindowFilterSelWaarde::instance()->exec();
        if (!sFilter.isEmpty())
            TFfilterwaarde_->setText(sFilter);
    });
}

void Filter::PBannuleren_Action()
{
    // The shared result becomes an empty dataset rather than a null pointer, replacing that of an
    // earlier run.
    DECLenFUNCT::Dshare = std::make_shared<Dataset>();
    close();
}

// Stores the whole definition in the globals before the run, because the query is made from those
// and not from the controls. The window closes afterwards however the run ended.
void Filter::PBuitvoeren_Action()
{
    guarded([this] {
        CAMTMT940::filterveldenAAN.clear();
        CAMTMT940::filterDRAAIproperties.clear();
        for (int i = 0; i < ListBveldenAAN_->count(); ++i)
            CAMTMT940::filterveldenAAN << ListBveldenAAN_->item(i)->text();
        storeRows(LBfilter_);
        CAMTMT940::filterDRAAIcolField = PMdraaiCOL_->currentText();
        CAMTMT940::filterDRAAIrowField = PMdraaiROW_->currentText();
        CAMTMT940::filterDRAAIvalueField = PMdraaiVALUE_->currentText();
        CAMTMT940::filterDRAAIbewerkingField = PMdraaiBEWERKING_->currentText();
        // This order must match the pivots array in Event_Open, which reads the indexes back by
        // position.
        for (const QComboBox* c : {PMdraaiCOL_, PMdraaiROW_, PMdraaiVALUE_, PMdraaiBEWERKING_})
            CAMTMT940::filterDRAAIproperties.push_back(selectedIndex(c));
        CAMTMT940::filterDRAAIaan = !RBfilter_->isChecked();
        DECLenFUNCT::iTaskprogressBar = 1;

        analysis::QueryResult result;
        try {
            // A hook that is set takes the place of the task window and its progress display.
            result = hooks().runQuery ? hooks().runQuery(sTabel) : runInTaskWindow(sTabel);
        } catch (...) {
            // Caught here and not left to guarded, so that the user sees a message and the window
            // title is still made.
            result = {analysis::QueryResult::Status::Failed, nullptr,
                      QStringLiteral("Onbekende fout bij het uitvoeren van de query.")};
        }
        // A cancelled run leaves the shared result alone and shows no message.
        if (result.status == analysis::QueryResult::Status::Done && result.data)
            DECLenFUNCT::Dshare = result.data;
        else if (result.status == analysis::QueryResult::Status::Failed && !result.error.isEmpty())
            platform::ui::dialogs().message(this, result.error);

        // Built from the globals stored above, and done whatever the outcome of the run.
        analysis::FilterDefinition shown = analysis::definitionFromGlobals(POPMtabel_->currentText());
        DECLenFUNCT::sWindowName = analysis::resultTitle(shown);
    });
    // Stands outside guarded, so the window closes even when something above threw.
    close();
}

// Moved fields land at the end of the other list, so taking a field out and putting it back
// changes its place in the result order.
void Filter::PBremoveField_Action() { moveRows(ListBveldenAAN_, ListBveldenUIT_, false); }
void Filter::PBaddField_Action() { moveRows(ListBveldenUIT_, ListBveldenAAN_, false); }
void Filter::PBremoveall_Action() { moveRows(ListBveldenAAN_, ListBveldenUIT_, true); }
void Filter::PBaddAll_Action() { moveRows(ListBveldenUIT_, ListBveldenAAN_, true); }
// Only the visible page changes; what was chosen on the other page stays and is stored as well
// when the query runs.
void Filter::RBfilter_Action() { PPFilterDraai_->setCurrentIndex(0); }
void Filter::RBdraaitabel_Action() { PPFilterDraai_->setCurrentIndex(1); }
