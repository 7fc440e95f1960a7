// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WindowDatepick.h"

#include <algorithm>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "store/DECLenFUNCT.h"
#include "ui/DatePickerModule.h"

namespace {

// The drawing surface for the days. It holds no calendar state: painting and mouse releases go
// straight to window_, which is also its parent and so outlives it.
class DayCanvas : public QWidget {
public:
    DayCanvas(WindowDatepick* window, QWidget* parent) : QWidget(parent), window_(window)
    {
        // A click on the days leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter g(this);
        window_->CanvasDate_Paint(g);
    }
    // Accepting the press makes the release come here, wherever it happens.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        event->accept();
        window_->CanvasDate_MouseUp(event->position().x(), event->position().y());
    }

private:
    WindowDatepick* window_;
};

}  // namespace

QPointer<WindowDatepick> WindowDatepick::instance_;

// Event_Open() runs only for a new calendar, so a call while one is open neither moves it nor
// reads DPdate again.
WindowDatepick* WindowDatepick::instance()
{
    if (!instance_) {
        instance_ = new WindowDatepick(QApplication::activeWindow());
        instance_->Event_Open();
    }
    return instance_;
}

WindowDatepick* WindowDatepick::existing() { return instance_.data(); }

// A pick or Escape closes it.
WindowDatepick::WindowDatepick(QWidget* parent)
    : OwnCloseDialog(parent, "WindowDatepick", QStringLiteral("Untitled"), DatePickerModule::kCalendarSize)
{
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    QFont bold = font();
    bold.setBold(true);
    PMmaand = new QComboBox(this);
    PMmaand->setObjectName(QStringLiteral("PMmaand"));
    PMmaand->setGeometry(20, 16, 118, 24);
    PMmaand->setFont(bold);
    CanvasDate = new DayCanvas(this, this);
    CanvasDate->setObjectName(QStringLiteral("CanvasDate"));
    CanvasDate->setGeometry(20, 52, 258, 142);
    PMjaar = new QComboBox(this);
    PMjaar->setObjectName(QStringLiteral("PMjaar"));
    PMjaar->setGeometry(160, 16, 118, 24);
    PMjaar->setFont(bold);
    setTabOrder(PMmaand, PMjaar);

    connect(PMmaand, &QComboBox::currentIndexChanged, this, &WindowDatepick::PMmaand_Change);
    connect(PMjaar, &QComboBox::currentIndexChanged, this, &WindowDatepick::PMjaar_Change);
}

void WindowDatepick::Event_Open()
{
    move(static_cast<int>(DatePickerModule::DPiXtop), static_cast<int>(DatePickerModule::DPiYtop));
    // Without the blockers, the first year added would become the current one and run takeMonth(),
    // which would overwrite CURdate with kFirstYear before its own year is read below.
    const QSignalBlocker blockMonths(PMmaand);
    const QSignalBlocker blockYears(PMjaar);
    PMmaand->clear();
    PMmaand->addItems(DatePickerModule::monthNames(DECLenFUNCT::sTaal));
    CURdate = DatePickerModule::DPdate.isValid() ? DatePickerModule::DPdate : QDate::currentDate();
    // The list counts from 0 and QDate from 1: March, month 3, is index 2.
    PMmaand->setCurrentIndex(CURdate.month() - 1);
    PMjaar->clear();
    for (int year = DatePickerModule::kFirstYear; year <= DatePickerModule::kLastYear; ++year)
        PMjaar->addItem(QString::number(year));
    // A year the list does not offer opens on the nearest one it does.
    const int year = std::clamp(CURdate.year(), DatePickerModule::kFirstYear, DatePickerModule::kLastYear);
    // The index is the distance from the first year: in a list starting at 2000, 2024 would be
    // index 24.
    PMjaar->setCurrentIndex(year - DatePickerModule::kFirstYear);
    // The signals are still blocked here, so the month's figures have to be taken by hand.
    takeMonth();
}

// Turns the two selections into the month on display. The day in CURdate falls back to 1, so a
// picked day does not survive a change of month or year.
void WindowDatepick::takeMonth()
{
    const int year = PMjaar->currentText().toInt();
    const int month = PMmaand->currentIndex() + 1;
    // An empty list gives year 0 (no text to convert) or month 0 (index -1 plus 1). The previous
    // figures then stay in place.
    if (year < 1 || month < 1)
        return;
    CURdate = QDate(year, month, 1);
    iStartDay = DatePickerModule::startDay(year, month);
    iDagenMaand = DatePickerModule::daysInMonth(year, month);
}

void WindowDatepick::PMmaand_Change()
{
    takeMonth();
    CanvasDate->update();
}

void WindowDatepick::PMjaar_Change()
{
    takeMonth();
    CanvasDate->update();
}

void WindowDatepick::CanvasDate_Paint(QPainter& g)
{
    // Taken again at each paint, so the days drawn match the two lists even if no change signal
    // came.
    takeMonth();
    const int pitch = DatePickerModule::columnPitch(CanvasDate->width());
    QFont font = g.font();
    font.setBold(true);
    g.setFont(font);
    const QStringList& heads = DatePickerModule::weekdayHeads();
    // Each head starts 20 pixels left of the end of its column, on baseline 15: with a pitch of
    // 36, the first two start at x 16 and 52.
    for (int j = 0; j < heads.size(); ++j)
        g.drawText(QPointF((j + 1) * pitch - 20, 15), heads.at(j));
    font.setBold(false);
    g.setFont(font);
    for (int d = 1; d <= iDagenMaand; ++d) {
        const QPoint at = DatePickerModule::dayPosition(d, static_cast<int>(iStartDay), pitch);
        // Padded to two digits, so day 5 is drawn as "05" and takes the same number of characters
        // as day 15.
        g.drawText(at, QStringLiteral("%1").arg(d, 2, 10, QLatin1Char('0')));
    }
}

void WindowDatepick::CanvasDate_MouseUp(double x, double y)
{
    // Uses the same start day and month length as the painting, so both must change together or a
    // click would land on another day than the one drawn. A result of 0 means no day was hit.
    const int day = DatePickerModule::dayAt(x, y, CanvasDate->size(), static_cast<int>(iStartDay),
                                            static_cast<int>(iDagenMaand));
    if (day == 0)
        return;
    CURdate = QDate(CURdate.year(), CURdate.month(), day);
    DatePickerModule::DPdate = CURdate;
    // A pick closes with the same result as Escape, so the result code cannot tell them apart.
    // DPdate carries the choice and is therefore set before the close.
    closeWith(QDialog::Rejected);
}

bool WindowDatepick::Event_KeyDown(int key)
{
    if (key == Qt::Key_Escape)
        closeWith(QDialog::Rejected);
    return false;
}

void WindowDatepick::keyPressEvent(QKeyEvent* event)
{
    Event_KeyDown(event->key());
    // Each key that arrives here is accepted and not passed to the base class, so no inherited key
    // handling runs.
    event->accept();
}
