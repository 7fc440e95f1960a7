// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/DatePickerModule.h"

#include <algorithm>
#include <cmath>

namespace DatePickerModule {

// Holds the date and position that the field and its calendar exchange, and computes the month
// grid without drawing anything. dayPosition turns a day into a place and dayAt turns a place back
// into a day, so both must get the same start weekday and use the same pitches. A change to the
// offsets in one needs the matching change in the other.
QDate DPdate;
std::int64_t DPiXtop = 0;
std::int64_t DPiYtop = 0;

void resetGlobals()
{
    DPdate = QDate();
    DPiXtop = 0;
    DPiYtop = 0;
}

namespace {

constexpr int kHeadBaseline = 15;
constexpr int kRowPitch = 20;
constexpr int kFirstRowBaseline = kHeadBaseline + kRowPitch;

}  // namespace

QStringList monthNames(const QString& language)
{
    if (language == QLatin1String("EN"))
        return {"January", "February", "March",     "April",   "May",      "June",
                "July",    "August",   "September", "October", "November", "December"};
    if (language == QLatin1String("DE"))
        return {"Januar",  "Februar",  QStringLiteral("M\u00e4rz"),
                "April",   "Mai",      "Juni",
                "Juli",    "August",   "September",
                "Oktober", "November", "Dezember"};
    if (language == QLatin1String("FR"))
        return {"Janvier",   QStringLiteral("F\u00e9vrier"),
                "Mars",      "Avril",
                "Mai",       "Juin",
                "Juillet",   QStringLiteral("Ao\u00fbt"),
                "Septembre", "Octobre",
                "Novembre",  QStringLiteral("D\u00e9cembre")};
    return {"Januari", "Februari", "Maart",     "April",   "Mei",      "Juni",
            "Juli",    "Augustus", "September", "Oktober", "November", "December"};
}

const QStringList& weekdayHeads()
{
    static const QStringList heads = {"Ma", "Di", "Wo", "Do", "Vr", "Za", "Zo"};
    return heads;
}

int daysInMonth(int year, int month)
{
    switch (month) {
    case 4:
    case 6:
    case 9:
    case 11: return 30;
    case 2: return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0) ? 29 : 28;
    // Takes any other number as well, so the month must already lie in 1 to 12.
    default: return 31;
    }
}

// Qt counts Monday as 1. An invalid year or month gives dayOfWeek 0 and so -1 here.
int startDay(int year, int month) { return QDate(year, month, 1).dayOfWeek() - 1; }

// Seven columns share 95 percent of the width, rounded down: 298 pixels give a pitch of 40.
int columnPitch(int width) { return static_cast<int>(width * 0.95 / 7); }

QPoint dayPosition(int day, int start, int pitch)
{
    // Zero-based cell in the grid. With start 2 and pitch 40, day 1 is cell 2 at (100, 35), and
    // day 6 is cell 7, the first of the second row, at (20, 55).
    const int cell = day + start - 1;
    return {(cell % 7 + 1) * pitch - 20, kFirstRowBaseline + cell / 7 * kRowPitch};
}

int dayAt(double x, double y, const QSize& canvas, int start, int days)
{
    if (x < 0 || y < 0 || x >= canvas.width() || y >= canvas.height())
        return 0;
    const int pitch = columnPitch(canvas.width());
    if (pitch <= 0)
        return 0;
    // Undoes the 20 pixels dayPosition subtracts: at pitch 40, x from 100 up to 140 is column 3.
    const int column = static_cast<int>(std::trunc((x + 20) / pitch));
    // Row 1 takes y from 25 up to 45, around its baseline at 35; anything higher gives a row below
    // 1.
    const int row = static_cast<int>(std::trunc((y + 15) / kRowPitch - 1));
    // Column 0 is the strip left of Monday: no day is drawn there.
    if (column < 1 || column > 7 || row < 1)
        return 0;
    const int day = (row - 1) * 7 + column - start;
    // Blank cells before the first day come out as 0 or less, those after the last as more than
    // `days`.
    return day >= 1 && day <= days ? day : 0;
}

QPoint calendarPlace(const QRect& field, const QSize& calendar, const QRect& screen)
{
    int x = field.left();
    int y = field.top() + field.height() + 1;
    // On a screen from 0 to 1080, a field at top 1000 and 24 high would put a 206 high calendar at
    // 1025 to 1231, so it moves up to 793.
    if (y + calendar.height() > screen.top() + screen.height())
        y = field.top() - calendar.height() - 1;
    // The inner max keeps the upper bound from falling below the lower, which std::clamp does not
    // allow; a calendar larger than the screen starts at its left or top edge.
    x = std::clamp(x, screen.left(), std::max(screen.left(), screen.left() + screen.width() - calendar.width()));
    y = std::clamp(y, screen.top(), std::max(screen.top(), screen.top() + screen.height() - calendar.height()));
    return {x, y};
}

}  // namespace DatePickerModule
