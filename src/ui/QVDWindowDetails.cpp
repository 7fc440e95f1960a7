// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/QVDWindowDetails.h"

#include <cmath>

#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>

#include "platform/AppPaths.h"
#include "platform/ui/Dialogs.h"
#include "store/DECLenFUNCT.h"
#include "store/Numbers.h"
#include "store/OwnFiles.h"
#include "ui/BankDialogs.h"
#include "ui/DialogControls.h"
#include "ui/Hoofdscherm.h"
#include "ui/QVDtextInputWindow.h"
#include "ui/WindowSTATUSgeneral.h"

namespace {

// placeControls() measures the window against this size: at 754 by 400 each control sits exactly
// on its design rectangle. It is also the minimum size, so the growth handed to anchored() does
// not become negative.
constexpr int kDesignWidth = 754;
constexpr int kDesignHeight = 400;
// Marks cells that can be double-clicked for a further table; LBdetails_CellBackgroundPaint() and
// LBdetails_DoubleClick() test the same heads and must stay in step.
const QColor kTint(240, 251, 254);

// Design place of a control and the edges it keeps its distance to.
enum Anchor { L = 1, T = 2, R = 4, B = 8 };
struct Place {
    QRect design;
    int anchors;
};

// Held on both sides a control stretches, held only right or bottom it moves, otherwise it stays.
// With dx 100 and dy 50 the OK button (37, 337, 164, 32), anchored L | B, goes to (37, 387) at the
// same size, while the info box (8, 237, 739, 76), anchored L | R | B, becomes 839 wide with its
// top at 287.
QRect anchored(const Place& p, int dx, int dy)
{
    QRect r = p.design;
    if ((p.anchors & L) && (p.anchors & R))
        r.setWidth(r.width() + dx);
    else if (p.anchors & R)
        r.moveLeft(r.left() + dx);
    if ((p.anchors & T) && (p.anchors & B))
        r.setHeight(r.height() + dy);
    else if (p.anchors & B)
        r.moveTop(r.top() + dy);
    return r;
}

// A stored size as far as its text is a number, truncated.
int leadingNumber(const QString& text)
{
    // "812.5" gives 812 and "abc" gives 0, which Event_Open() takes as no stored size.
    qsizetype i = 0;
    QString n;
    while (i < text.size() && text.at(i).isDigit())
        n += text.at(i++);
    // Nine digits always fit an int, so a longer text is cut to its first nine instead of
    // overflowing.
    return n.isEmpty() ? 0 : n.left(9).toInt();
}

// Tells the filter and the search whether they may compare raw bytes; anything else goes through
// QString, which knows the case of letters such as é. The cast is needed because a signed char
// would never reach 0x80.
bool ascii(QByteArrayView t)
{
    for (const char c : t)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// "Huur mei" with term "MEI" matches at i = 5, the last start that still leaves room for the term.
// A term longer than the text never enters the loop, and an empty term matches any text.
bool containsIgnoringCase(QByteArrayView text, QByteArrayView term)
{
    for (qsizetype i = 0; i + term.size() <= text.size(); ++i) {
        qsizetype k = 0;
        while (k < term.size() && lower(text[i + k]) == lower(term[k]))
            ++k;
        if (k == term.size())
            return true;
    }
    return false;
}

// Returns a view into the same bytes without copying, so it lives only as long as the cell it came
// from. A text of blanks alone ends with a equal to b and gives an empty view.
QByteArrayView trimmedAscii(QByteArrayView t)
{
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    qsizetype a = 0, b = t.size();
    while (a < b && space(t[a]))
        ++a;
    while (b > a && space(t[b - 1]))
        --b;
    return t.sliced(a, b - a);
}

// Heads of a drill-down column, compared without regard to case.
bool headIs(const QString& head, const char* name)
{
    return head.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

}  // namespace

/// The rows of the table loaded so far, read from the table itself as they are painted.
class GridModel : public QAbstractTableModel {
public:
    // The dialog is the model's parent and deletes it, so w_ stays valid as long as the model
    // does.
    GridModel(QVDWindowDetails* w) : QAbstractTableModel(w), w_(w) {}
    void reset(std::int64_t columns)
    {
        beginResetModel();
        columns_ = columns;
        rows_ = 0;
        endResetModel();
    }
    // Announces only the added rows, so the view keeps its scroll position and selection. Going
    // from 3 to 5 rows inserts 3 to 4, both ends included. An unchanged count must return early,
    // because Qt does not allow an insert whose last row lies before its first.
    void grow(std::int64_t rows)
    {
        if (rows <= rows_)
            return;
        beginInsertRows(QModelIndex(), static_cast<int>(rows_), static_cast<int>(rows - 1));
        rows_ = rows;
        endInsertRows();
    }
    // The table is flat: Qt also asks for the children of a cell, and those must count as none.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : static_cast<int>(rows_); }
    int columnCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(columns_);
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        switch (role) {
        case Qt::DisplayRole: return w_->cellText(index.row(), index.column());
        // Types 2 and 5 are the ones cellText() formats as numbers, hence aligned right. iHead
        // must already hold a type for each column announced to the view, which is why Showdata()
        // fills it before resetting the model.
        case Qt::TextAlignmentRole: {
            const auto type = w_->iHead.at(static_cast<std::size_t>(index.column()));
            return QVariant::fromValue(Qt::AlignVCenter | (type == 2 || type == 5 ? Qt::AlignRight : Qt::AlignLeft));
        }
        // An invalid colour becomes an empty variant, which leaves the cell its normal background.
        case Qt::BackgroundRole: {
            const QColor c = w_->LBdetails_CellBackgroundPaint(index.row(), index.column());
            return c.isValid() ? QVariant(c) : QVariant();
        }
        default: return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || !w_->DataSetAdd)
            return {};
        // Qt counts sections from 0, the data set counts its heads from 1.
        return w_->DataSetAdd->GetHead(section + 1);
    }

private:
    QVDWindowDetails* w_;
    std::int64_t columns_ = 0;
    std::int64_t rows_ = 0;
};

// Builds the controls and connections first and calls Event_Open() last, since that fills and
// places them. The table, title and extra text do not come in as arguments: they must already
// stand in the DECLenFUNCT variables, as showTable() sees to.
QVDWindowDetails::QVDWindowDetails(QWidget* parent) : QDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Details"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    setMinimumSize(kDesignWidth, kDesignHeight);
    setMaximumSize(32000, 32000);
    resize(kDesignWidth, kDesignHeight);
    // Grouping always shows, whatever the locale's own default.
    locale_.setNumberOptions(locale_.numberOptions() & ~QLocale::OmitGroupSeparator);

    LBdetails_ = new QTableView(this);
    LBdetails_->setObjectName(QStringLiteral("LBdetails"));
    model_ = new GridModel(this);
    LBdetails_->setModel(model_);
    LBdetails_->verticalHeader()->hide();
    LBdetails_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    LBdetails_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    LBdetails_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    LBdetails_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    LBdetails_->setSelectionBehavior(QAbstractItemView::SelectRows);
    LBdetails_->setSelectionMode(QAbstractItemView::SingleSelection);
    LBdetails_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Scrolling per item makes the scroll bar's value the number of the top row; scrolled() counts
    // rows with it and would count pixels otherwise.
    LBdetails_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    LBdetails_->setWordWrap(false);
    // Without this policy the view never sends customContextMenuRequested, and the menu connected
    // below would not open.
    LBdetails_->setContextMenuPolicy(Qt::CustomContextMenu);

    PBok_ = new QPushButton(QStringLiteral("OK"), this);
    PBok_->setObjectName(QStringLiteral("PBok"));
    // Buttons in a QDialog are auto-default, so Enter pressed in the table could otherwise trigger
    // one of them.
    PBok_->setAutoDefault(false);
    PBopslaanODS_ = new QPushButton(QStringLiteral("Opslaan als Excel"), this);
    PBopslaanODS_->setObjectName(QStringLiteral("PBopslaanODS"));
    PBopslaanODS_->setAutoDefault(false);
    auto box = [this](const char* name, const char* fill) {
        auto* f = new QFrame(this);
        f->setObjectName(QLatin1String(name));
        f->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid black; border-radius: 8px; }")
                             .arg(QLatin1String(name), QLatin1String(fill)));
        return f;
    };
    auto text = [this](const char* name, const QString& t) {
        auto* l = new QLabel(t, this);
        l->setObjectName(QLatin1String(name));
        l->setTextFormat(Qt::PlainText);
        l->setAttribute(Qt::WA_TranslucentBackground);
        return l;
    };
    // Later siblings are stacked on top, so each frame is created before the labels that lie over
    // it.
    RoundRectangleShow_ = box("RoundRectangleShow", "rgb(247, 253, 213)");
    LBshowed_ = text("LBshowed", QStringLiteral("Getoonde records:"));
    LBnrShows_ = text("LBnrShows", QStringLiteral(" 0 / 0"));
    RoundRecEXTRA_ = box("RoundRecEXTRA", "white");
    LBextra_ = text("LBextra", QStringLiteral("info"));
    for (QLabel* l : {LBshowed_, LBnrShows_}) {
        QFont f = l->font();
        f.setBold(true);
        if (l == LBnrShows_)
            f.setPointSize(15);
        l->setFont(f);
        l->setAlignment(Qt::AlignCenter);
    }
    LBextra_->setWordWrap(true);
    LBextra_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTabOrder(LBdetails_, PBok_);
    setTabOrder(PBok_, PBopslaanODS_);

    connect(PBok_, &QPushButton::clicked, this, &QVDWindowDetails::PBok_Action);
    connect(PBopslaanODS_, &QPushButton::clicked, this, &QVDWindowDetails::PBopslaanODS_Action);
    connect(LBdetails_, &QTableView::clicked, this,
            [this](const QModelIndex& i) { LBdetails_CellClick(i.row(), i.column()); });
    connect(LBdetails_, &QTableView::doubleClicked, this,
            [this](const QModelIndex& i) { LBdetails_DoubleClick(i.row(), i.column()); });
    connect(LBdetails_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The clicked cell is recorded before the menu opens, because the menu's actions work on
        // iRowClick and iColClick. A right click beside the cells leaves the previous choice
        // standing.
        const QModelIndex i = LBdetails_->indexAt(at);
        if (i.isValid())
            LBdetails_CellClick(i.row(), i.column());
        QMenu menu(this);
        LBdetails_ConstructContextualMenu(menu);
        if (QAction* chosen = menu.exec(LBdetails_->viewport()->mapToGlobal(at)))
            LBdetails_ContextualMenuAction(chosen->text());
    });
    connect(LBdetails_->verticalScrollBar(), &QScrollBar::valueChanged, this, &QVDWindowDetails::scrolled);

    Event_Open();
}

QVDWindowDetails::~QVDWindowDetails() = default;

// Passes the table to the new dialog through the shared variables and returns only when that
// dialog has closed. Filter, search, sums and drill-downs call this with their own grid as parent,
// so grids can stack. A missing data set is replaced by an empty one.
void QVDWindowDetails::showTable(const tables::Table& table, QWidget* parent)
{
    DECLenFUNCT::Dshare = table.data ? table.data : std::make_shared<Dataset>();
    DECLenFUNCT::sInstruct = QStringLiteral("1");
    DECLenFUNCT::sWindowName = table.title;
    if (!table.extraInfo.isEmpty())
        DECLenFUNCT::sExtraInfo = table.extraInfo;
    // The dialog deletes itself on closing, so only a guarded pointer may outlive exec().
    QPointer<QVDWindowDetails> grid = new QVDWindowDetails(parent);
    grid->exec();
}

void QVDWindowDetails::Event_Open()
{
    using namespace DECLenFUNCT;
    if (!sExtraInfo.isEmpty()) {
        // Used once and then cleared, so that a grid opened later without extra text does not show
        // this one's.
        LBextra_->setText(sExtraInfo);
        sExtraInfo.clear();
    } else {
        // Without the info box the list takes its place: 306 design pixels reach past the box's
        // top at 237 and still end above the frame at 325.
        listHeight_ = 306;
        RoundRecEXTRA_->hide();
        LBextra_->hide();
    }
    // Both sizes stay 0 when the settings can't be read, and the window then keeps its design
    // size; one stored value without the other is not used either.
    int w = 0, h = 0;
    try {
        w = leadingNumber(sGetALGEMEEN(QStringLiteral("WDETwidth")));
        h = leadingNumber(sGetALGEMEEN(QStringLiteral("WDETheight")));
    } catch (...) {
    }
    if (w > 0 && h > 0)
        resize(w, h);
    // The centred caption keeps its centre, as wide as its longest language needs.
    showedWidth_ = std::max(showedWidth_, dialogcontrols::widthForEveryLanguage(LBshowed_, 172));
    // A window not yet shown gets its resize event only later, and listHeight_ and showedWidth_
    // may just have changed, so the controls are placed here directly.
    placeControls();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Centres the window with the size just restored: 754 by 400 on a 1920 by 1080 screen goes
        // to (583, 340).
        const QRect s = screen->geometry();
        move((s.width() - width()) / 2, (s.height() - height()) / 2);
    }
    PBok_->setText(sTeksten.value(208));
    PBopslaanODS_->setText(sTeksten.value(170));
    LBshowed_->setText(sTeksten.value(172));
    // With any other instruction the window opens without data, its title still plain "Details".
    if (sInstruct == QLatin1String("1") || sInstruct == QLatin1String("2")) {
        QString suffix;
        // There may be no main window, in which case the title gets no filter. Otherwise a table
        // "Som velden" under a filter text "2023" is titled "Details - Som velden - 2023"; names
        // that already speak of a filter or pivot table don't get it twice.
        const Hoofdscherm* main = Hoofdscherm::existing();
        const QString filter = main ? main->LBfilteractief->text() : QString();
        if (!filter.isEmpty() && !sWindowName.contains(QLatin1String("Filter op"), Qt::CaseInsensitive) &&
            !sWindowName.contains(QLatin1String("Draaitabel op"), Qt::CaseInsensitive))
            suffix = QStringLiteral(" - ") + filter;
        setWindowTitle(QStringLiteral("Details - ") + sWindowName + suffix);
        // The grid keeps its own reference, because a grid opened from this one puts another table
        // in Dshare.
        DataSetAdd = Dshare;
        Showdata();
    }
}

void QVDWindowDetails::placeControls()
{
    // Entry n belongs to entry n of controls below, so a new control goes into both lists at the
    // same position. The caption grows evenly to both sides: at a width of 200 its left edge moves
    // from 294 to 270, and its centre stays at 370.
    const Place places[] = {{{0, 0, 754, listHeight_}, L | T | R | B},
                            {{37, 337, 164, 32}, L | B},
                            {{546, 337, 168, 32}, R | B},
                            {{231, 325, 283, 63}, L | R | B},
                            {{294 - (showedWidth_ - 152) / 2, 325, showedWidth_, 20}, L | R | B},
                            {{251, 357, 243, 20}, L | R | B},
                            {{8, 237, 739, 76}, L | R | B},
                            {{21, 244, 715, 69}, L | R | B}};
    QWidget* controls[] = {LBdetails_, PBok_,      PBopslaanODS_,  RoundRectangleShow_,
                           LBshowed_,  LBnrShows_, RoundRecEXTRA_, LBextra_};
    const int dx = width() - kDesignWidth, dy = height() - kDesignHeight;
    for (std::size_t i = 0; i < std::size(places); ++i)
        controls[i]->setGeometry(anchored(places[i], dx, dy));
}

void QVDWindowDetails::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    placeControls();
    // Stored as soon as the resize has been handled, so that a grid or chart opened
    // from this one takes the size just given. Each store opens the encrypted
    // settings, so the resizes of one drag that arrive together are stored once.
    if (!isVisible() || closed_ || sizeToStore_)
        return;
    sizeToStore_ = true;
    QMetaObject::invokeMethod(this, &QVDWindowDetails::storeSize, Qt::QueuedConnection);
}

void QVDWindowDetails::storeSize()
{
    // Event_Close() also calls this directly; a queued call that arrives afterwards finds the flag
    // down and stores nothing.
    if (!sizeToStore_)
        return;
    sizeToStore_ = false;
    try {
        DECLenFUNCT::SetALGEMEEN(QStringLiteral("WDETwidth"), QString::number(width()));
        DECLenFUNCT::SetALGEMEEN(QStringLiteral("WDETheight"), QString::number(height()));
    } catch (...) {
        // The size is only a convenience for the next opening.
    }
}

// The OK button, Escape and the close box all end here, since QDialog turns a close or a rejection
// into done(). That makes it the one place to clean up before the dialog goes.
void QVDWindowDetails::done(int result)
{
    Event_Close();
    QDialog::done(result);
}

void QVDWindowDetails::Event_Close()
{
    if (closed_)
        return;
    // Must come before the table is released and the window ends, as the size is read from the
    // live window. Once closed_ is set, resizeEvent() queues no more stores.
    storeSize();  // a resize not stored yet
    closed_ = true;
    // Gives up this grid's hold on the table, then empties the model so that the view has no rows
    // left to ask for.
    DataSetAdd.reset();
    model_->reset(0);
}

void QVDWindowDetails::PBok_Action() { close(); }

// Only remembers the cell; the context menu's row, cell and filter actions read it later.
bool QVDWindowDetails::LBdetails_CellClick(int row, int column)
{
    iRowClick = row;
    iColClick = column;
    return false;
}

// Rounds up: 11 cells in 4 columns make (11 + 3) / 4 = 3 rows. Without columns the answer is 0,
// which also avoids a division by zero.
std::int64_t QVDWindowDetails::shownRows() const
{
    if (!DataSetAdd || DataSetAdd->colcount <= 0)
        return 0;
    // A partly filled last row is a row; its missing cells read as empty.
    return (DataSetAdd->sData.size() + DataSetAdd->colcount - 1) / DataSetAdd->colcount;
}

// Prepares the columns and loads the first page. The types are collected before model_->reset()
// announces the columns, because the model looks them up while the view paints.
void QVDWindowDetails::Showdata()
{
    iHead.clear();
    const std::int64_t columns = DataSetAdd ? DataSetAdd->colcount : 0;
    for (std::int64_t c = 1; c <= columns; ++c)
        iHead.push_back(DataSetAdd->GetType(c));
    model_->reset(columns);
    numberWidths_.assign(iHead.size(), 0);
    for (std::int64_t c = 0; c < columns; ++c) {
        const auto type = iHead[static_cast<std::size_t>(c)];
        // The starting width by type is also kept in numberWidths_, so fitNumberColumns() widens a
        // column only for a number that needs more than this.
        const int width = type == 2 || type == 5 ? 100 : type == 3 || type == 4 ? 90 : 250;
        LBdetails_->setColumnWidth(static_cast<int>(c), width);
        numberWidths_[static_cast<std::size_t>(c)] = width;
    }
    addrows(iRowBasicADD);
    iLastScrollpos = scrollPosition();
}

void QVDWindowDetails::addrows(std::int64_t n)
{
    if (!DataSetAdd || DataSetAdd->sData.isEmpty() || DataSetAdd->colcount <= 0)
        return;
    // The last page is cut to what is there: with 30 of 45 rows loaded and n at 20, this gives 45.
    // Once everything is loaded the count no longer changes, and the steps below add nothing.
    const std::int64_t rows = std::min(shownRows(), iRowShowCount + n);
    const std::int64_t first = iRowShowCount;
    iRowShowCount = rows;
    // Counts cells, not rows, and allows for a partial last row: 3 rows of 4 columns with 11 cells
    // stored give 11.
    iLastdata = std::min<std::int64_t>(rows * DataSetAdd->colcount, DataSetAdd->sData.size());
    // The model grows before the columns are fitted, because measuring a cell needs a valid index
    // and the model gives none for rows it does not yet have.
    model_->grow(rows);
    fitNumberColumns(first, rows);
    showTotalRow();
}

// A number cut off is a wrong number: an amount or whole-number column widens to
// its widest number loaded, never below its type's width. The widest text is that
// of the largest or the most negative value, so only those two are measured.
void QVDWindowDetails::fitNumberColumns(std::int64_t fromRow, std::int64_t toRow)
{
    const Dataset& t = *DataSetAdd;
    for (std::size_t c = 0; c < iHead.size(); ++c) {
        if (iHead[c] != 2 && iHead[c] != 5)
            continue;
        // Stays -1 when no cell of this page holds a number, and the column then keeps its width.
        std::int64_t lowRow = -1, highRow = -1;
        double low = 0, high = 0;
        for (std::int64_t row = fromRow; row < toRow; ++row) {
            const std::int64_t at = row * t.colcount + static_cast<std::int64_t>(c);
            // Only a partial last row runs past the stored cells, so nothing can follow.
            if (at >= t.sData.size())
                break;
            const auto v = numbers::parseDecimal(t.sData.utf8(static_cast<qsizetype>(at)));
            if (!v)
                continue;
            // With 5, -1200 and 300 the low row is that of -1200 and the high row that of 300.
            // Both are measured, since a minus sign can make the smaller value the wider text.
            if (lowRow < 0 || *v < low) {
                low = *v;
                lowRow = row;
            }
            if (highRow < 0 || *v > high) {
                high = *v;
                highRow = row;
            }
        }
        const int column = static_cast<int>(c);
        int needed = 0;
        // The view measures the text as it shows it, separators and font included; one pixel is
        // added for the grid line, when drawn.
        for (const std::int64_t row : {lowRow, highRow})
            if (row >= 0)
                needed = std::max(needed,
                                  LBdetails_->sizeHintForIndex(model_->index(static_cast<int>(row), column)).width() +
                                      (LBdetails_->showGrid() ? 1 : 0));
        // Only a wider number than before widens it again: a width the user chose stays otherwise.
        if (needed > numberWidths_[c]) {
            numberWidths_[c] = needed;
            // A column the user has already made wider than needed is not narrowed.
            LBdetails_->setColumnWidth(column, std::max(needed, LBdetails_->columnWidth(column)));
        }
    }
}

// Shows the rows loaded so far against the table's own count, for example "500 / 1200".
void QVDWindowDetails::showTotalRow()
{
    LBnrShows_->setText(QString::number(iRowShowCount) + QStringLiteral(" / ") +
                        QString::number(DataSetAdd ? DataSetAdd->rowcount : 0));
}

int QVDWindowDetails::scrollPosition() const { return LBdetails_->verticalScrollBar()->value(); }

// The next page is loaded once the top row is more than 20000 rows beyond
// where it stood at the last load; the model reads the rows as they are shown.
void QVDWindowDetails::scrolled(int position)
{
    // After a load at row 0, top row 20000 loads nothing and 20001 loads the next page. Scrolling
    // back gives a negative difference, so nothing is loaded again.
    if (position - iLastScrollpos > 20000) {
        iLastScrollpos = position;
        addrows(iRowBasicADD);
    }
}

QString QVDWindowDetails::cellText(std::int64_t row, std::int64_t column) const
{
    if (!DataSetAdd)
        return {};
    // Cells are stored row after row: row 3, column 2 of a table with 4 columns is cell 3 * 4 + 2
    // = 14.
    const QString stored = DataSetAdd->cellAt(row * DataSetAdd->colcount + column);
    const auto type = column < static_cast<std::int64_t>(iHead.size()) ? iHead[static_cast<std::size_t>(column)] : 1;
    if (type != 2 && type != 5)
        return stored;
    // A cell that is no number is shown as it is stored, never as an invented 0.
    const auto v = numbers::parseDecimal(QStringView(stored));
    if (!v)
        return stored;
    // Type 2 shows two decimals, type 5 none.
    const int decimals = type == 2 ? 2 : 0;
    // Prevents a minus before a zero: -0.004 at two decimals rounds to zero and is shown as plain
    // 0, not as -0.00.
    const double shown = std::round(*v * std::pow(10.0, decimals)) == 0 ? 0.0 : *v;
    return locale_.toString(shown, 'f', decimals);
}

QColor QVDWindowDetails::LBdetails_CellBackgroundPaint(int row, int column) const
{
    if (!DataSetAdd || row >= iRowShowCount || column >= DataSetAdd->colcount)
        return {};
    const QString head = DataSetAdd->GetHead(column + 1);
    if (headIs(head, "PartyIBAN") || headIs(head, "Getal") || headIs(head, "amnt"))
        return kTint;
    // Dates lead further only in a table whose first column is the weekday, so only there are they
    // tinted.
    if ((headIs(head, "BookgDt") || headIs(head, "ValDt")) && headIs(DataSetAdd->GetHead(1), "Weekdag"))
        return kTint;
    return {};
}

void QVDWindowDetails::LBdetails_ConstructContextualMenu(QMenu& menu)
{
    // These texts double as the commands: LBdetails_ContextualMenuAction() compares the chosen
    // text with the same literals, so a change here must be made there too.
    menu.addAction(QStringLiteral("Alle regels naar klembord"));
    menu.addAction(QStringLiteral("Regel naar klembord"));
    menu.addAction(QStringLiteral("Cel naar klembord"));
    menu.addSeparator();
    menu.addAction(QStringLiteral("QuickFilter"));
    menu.addAction(QStringLiteral("Zoek"));
    menu.addAction(QStringLiteral("Som kolommen"));
}

void QVDWindowDetails::copyToClipboard(const QString& text) { QGuiApplication::clipboard()->setText(text); }

void QVDWindowDetails::LBdetails_ContextualMenuAction(const QString& item)
{
    try {
        const std::int64_t columns = DataSetAdd ? DataSetAdd->colcount : 0;
        if (item == QLatin1String("Alle regels naar klembord")) {
            // With no rows loaded the clipboard keeps what it had.
            if (iRowShowCount == 0)
                return;
            QString text;
            for (std::int64_t c = 0; c < columns; ++c)
                text += (c ? QStringLiteral("\t") : QString()) + DataSetAdd->GetHead(c + 1);
            text += QStringLiteral("\r\n");
            // Copies only the rows loaded so far, as they are shown; filter, search and sums go
            // through the whole table instead.
            for (std::int64_t r = 0; r < iRowShowCount; ++r) {
                for (std::int64_t c = 0; c < columns; ++c)
                    text += (c ? QStringLiteral("\t") : QString()) + DECLenFUNCT::NonASCIIReplace(cellText(r, c));
                text += QStringLiteral("\r\n");
            }
            copyToClipboard(text);
        } else if (item == QLatin1String("Regel naar klembord")) {
            if (iRowClick < 0 || iRowClick >= iRowShowCount)
                return;
            QString text;
            // Here a tab follows every cell, the last one included, and there is neither a head
            // line nor a line end.
            for (std::int64_t c = 0; c < columns; ++c)
                text += DECLenFUNCT::NonASCIIReplace(cellText(iRowClick, c)) + QStringLiteral("\t");
            copyToClipboard(text);
        } else if (item == QLatin1String("Cel naar klembord")) {
            if (iRowClick < 0 || iRowClick >= iRowShowCount || iColClick < 0 || iColClick >= columns)
                return;
            copyToClipboard(cellText(iRowClick, iColClick));
        } else if (item == QLatin1String("QuickFilter")) {
            if (iColClick < 0 || iColClick >= columns)
                return;
            const QString value = askValue(QStringLiteral("Geef filter voor veld ") +
                                           DataSetAdd->GetHead(iColClick + 1) + QStringLiteral(":"));
            if (!value.isEmpty())
                QuickFilterdataSet(value, iColClick);
        } else if (item == QLatin1String("Zoek")) {
            const QString term = askValue(QStringLiteral("Geef zoekterm op :"));
            if (!term.isEmpty())
                SearchINdataSet(term);
        } else if (item == QLatin1String("Som kolommen")) {
            sumCols();
        }
    } catch (const std::exception& e) {
        // An error is reported in a message and the grid stays open, since an exception must not
        // escape into Qt's event loop.
        platform::ui::dialogs().message(this, QString::fromUtf8(e.what()));
    } catch (...) {
    }
}

QString QVDWindowDetails::askValue(const QString& prompt)
{
    // sSHARE carries the prompt to the dialog, and whatever it holds once exec() returns is taken
    // as the answer. Both callers do nothing when that is empty.
    DECLenFUNCT::sSHARE = prompt;
    DECLenFUNCT::sVALUE.clear();
    QPointer<QVDtextInputWindow> dialog = QVDtextInputWindow::instance();
    dialog->exec();
    return DECLenFUNCT::sSHARE;
}

namespace {
/// A new table with the heads and types of another.
DatasetPtr sameHeads(const Dataset& from)
{
    auto r = std::make_shared<Dataset>();
    for (std::int64_t c = 1; c <= from.colcount; ++c)
        r->AddHead(from.GetHead(c), from.GetType(c));
    return r;
}

/// Appends one row of a table whole; the missing cells of a partial last row as empty ones.
void appendRow(Dataset& to, const Dataset& from, std::int64_t row)
{
    // Starts at the row's first cell, cell 8 for row 2 of 4 columns, and copies the stored UTF-8
    // bytes. The row is always filled to its full width, because a short one would shift every row
    // appended after it.
    CellList::Reader r(from.sData, static_cast<qsizetype>(row * from.colcount));
    for (std::int64_t c = 0; c < from.colcount; ++c)
        to.sData.appendUtf8(r.atEnd() ? QByteArrayView() : r.next());
}
}  // namespace

// Keeps the rows whose cell equals the value as a whole, apart from case and surrounding blanks,
// and opens them in a new grid. It compares the stored text, not the shown one with its
// separators.
void QVDWindowDetails::QuickFilterdataSet(const QString& value, std::int64_t column)
{
    const Dataset& t = *DataSetAdd;
    DatasetPtr r = sameHeads(t);
    const QString test = value.trimmed();
    const QByteArray testUtf8 = test.toUtf8();
    const bool testAscii = ascii(testUtf8);
    const std::int64_t rows = shownRows();
    for (std::int64_t row = 0; row < rows; ++row) {
        const std::int64_t at = row * t.colcount + column;
        const QByteArrayView cell = at < t.sData.size() ? t.sData.utf8(static_cast<qsizetype>(at)) : QByteArrayView();
        // Comparing bytes saves a conversion to QString for every cell; one non-ASCII character on
        // either side makes the slower comparison necessary.
        const bool match = testAscii && ascii(cell)
                               ? equalsIgnoringCase(trimmedAscii(cell), testUtf8)
                               : QString::fromUtf8(cell).trimmed().compare(test, Qt::CaseInsensitive) == 0;
        if (match)
            appendRow(*r, t, row);
    }
    // The rows were appended cell by cell straight into sData, so the count must be brought up to
    // date before the new grid shows it as its total.
    r->updateRowcount();
    showTable({r,
               QStringLiteral("Quickfilter op kolom ") + t.GetHead(column + 1) + QStringLiteral(" met waarde ") + value,
               QString()},
              this);
}

// Keeps the rows in which any cell contains the term, regardless of case. Unlike the quick filter
// it looks at every column, accepts part of a cell and leaves blanks around the term in place.
void QVDWindowDetails::SearchINdataSet(const QString& term)
{
    const Dataset& t = *DataSetAdd;
    DatasetPtr r = sameHeads(t);
    const QByteArray termUtf8 = term.toUtf8();
    const bool termAscii = ascii(termUtf8);
    const std::int64_t rows = shownRows();
    CellList::Reader cells(t.sData, 0);
    for (std::int64_t row = 0; row < rows; ++row) {
        bool match = false;
        // Reading goes on after a hit, because the one reader runs through the whole table and
        // must stand at the next row's first cell when this loop ends.
        for (std::int64_t c = 0; c < t.colcount && !cells.atEnd(); ++c) {
            const QByteArrayView cell = cells.next();
            if (!match)
                match = termAscii && ascii(cell) ? containsIgnoringCase(cell, termUtf8)
                                                 : QString::fromUtf8(cell).contains(term, Qt::CaseInsensitive);
        }
        if (match)
            appendRow(*r, t, row);
    }
    r->updateRowcount();
    showTable({r, QStringLiteral("Zoek op ") + term, QString()}, this);
}

// Opens a new grid with one row per number column: its head and its total.
void QVDWindowDetails::sumCols()
{
    auto s = std::make_shared<Dataset>();
    s->AddHead(QStringLiteral("Veld"), 1);
    s->AddHead(QStringLiteral("Som"), 2);
    const Dataset& t = *DataSetAdd;
    const std::int64_t rows = shownRows();
    // Row number in the result, counted from 1 and raised only for number columns: columns of
    // types 1, 2 and 5 give rows 1 and 2.
    std::int64_t n = 0;
    for (std::size_t c = 0; c < iHead.size(); ++c) {
        if (iHead[c] != 2 && iHead[c] != 5)
            continue;
        // Every row of the table, not only the rows loaded; a text that is no
        // number (say 12,50) adds nothing rather than a part of itself.
        double total = 0;
        for (std::int64_t row = 0; row < rows; ++row) {
            const std::int64_t at = row * t.colcount + static_cast<std::int64_t>(c);
            if (at >= t.sData.size())
                break;
            if (const auto v = numbers::parseDecimal(t.sData.utf8(static_cast<qsizetype>(at))))
                total += *v;
        }
        ++n;
        s->AddCell(t.GetHead(static_cast<std::int64_t>(c) + 1), n, 1);
        s->AddCell(numbers::formatFixed(total, 2), n, 2);
    }
    showTable({s, QStringLiteral("Som velden"), QString()}, this);
}

// Looks up the named table, has it produced with the given arguments and opens it over this grid.
// A name that is not found does nothing.
void QVDWindowDetails::drillDown(const char* table, const QStringList& args)
{
    const tables::Entry* entry = tables::find(QString::fromLatin1(table));
    if (!entry)
        return;
    const tables::Producer produce = entry->produce;
    showTable(produce(args), this);
}

void QVDWindowDetails::LBdetails_DoubleClick(int row, int column)
{
    try {
        if (!DataSetAdd || row < 0 || row >= iRowShowCount || column < 0 || column >= DataSetAdd->colcount)
            return;
        // The column's head, not its position, decides which table opens; under any other head a
        // double click does nothing.
        const QString head = DataSetAdd->GetHead(column + 1);
        // The stored text is passed: the shown one carries the locale's separators.
        const QString cell = DataSetAdd->cellAt(row * DataSetAdd->colcount + column);
        if (headIs(head, "PartyIBAN")) {
            if (!cell.isEmpty())
                drillDown(tables::names::kIban, {cell});
        } else if (headIs(head, "BookgDt") || headIs(head, "ValDt")) {
            // Passes the first character of the row's first cell as the weekday, and the head to
            // tell which of the two dates was meant.
            if (headIs(DataSetAdd->GetHead(1), "Weekdag"))
                drillDown(tables::names::kWeekdayRows, {DataSetAdd->cellAt(row * DataSetAdd->colcount).left(1), head});
        } else if (headIs(head, "Getal")) {
            // The fraction is dropped toward zero, so a stored "7.00" is passed as "7"; a cell
            // that is no number opens nothing.
            if (const auto v = numbers::parseDecimal(QStringView(cell)))
                drillDown(tables::names::kDigitAmounts, {QString::number(static_cast<long long>(std::trunc(*v)))});
        } else if (headIs(head, "amnt")) {
            if (!cell.isEmpty())
                drillDown(tables::names::kAmount, {cell});
        }
    } catch (const std::exception& e) {
        platform::ui::dialogs().message(this, QString::fromUtf8(e.what()));
    } catch (...) {
    }
}

void QVDWindowDetails::PBopslaanODS_Action()
{
    try {
        using namespace DECLenFUNCT;
        const QString folder = startFolder(QStringLiteral("SaveFolder"), platform::documentsFolder());
        const QString file = platform::ui::dialogs().saveFile(this, QStringLiteral("Opslaan als XLSX/Excel"),
                                                              QStringLiteral("Opslaan als XLSX/Excel"), folder,
                                                              QStringLiteral("ExportDetails.xlsx"),
                                                              {QStringLiteral("XLSX/Excel"), {QStringLiteral("xlsx")}});
        // An empty name means that no file was chosen.
        if (file.isEmpty())
            return;
        // A non-empty text is the reason this file may not be written; it is shown, and neither
        // the folder nor the table is passed on.
        if (const QString refused = ownfiles::refusal(file); !refused.isEmpty()) {
            platform::ui::dialogs().message(this, refused);
            return;
        }
        SetALGEMEEN(QStringLiteral("SaveFolder"), nativeFolderOf(file));
        // The export window gets its work through these shared variables, so they are set before
        // it is created. Dshare is set anew because a grid opened from this one may have left its
        // own table there.
        Dshare = DataSetAdd;
        Fshare = QFileInfo(file).absoluteFilePath();
        iTaskprogressBar = 2;
        QPointer<WindowSTATUSgeneral> task = WindowSTATUSgeneral::instance();
        task->exec();
    } catch (const std::exception& e) {
        platform::ui::dialogs().message(this, QString::fromUtf8(e.what()));
    } catch (...) {
    }
}
