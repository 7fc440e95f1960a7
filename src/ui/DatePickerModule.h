// SPDX-License-Identifier: GPL-3.0-or-later
// What the date field and its calendar share: the date handed back and forth,
// the calendar's place on the screen, and the month grid's arithmetic.
#pragma once

#include <cstdint>

#include <QDate>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

namespace DatePickerModule {

/// The date from the field to the calendar and back; invalid until the first click.
extern QDate DPdate;
/// Screen position of the calendar's top-left corner.
extern std::int64_t DPiXtop;
extern std::int64_t DPiYtop;

void resetGlobals();

/// The calendar window's size.
inline constexpr QSize kCalendarSize{298, 206};

/// The years the calendar offers.
inline constexpr int kFirstYear = 1980;
inline constexpr int kLastYear = 2100;

/// The twelve month names of a language code: "EN", "DE", "FR", anything else Dutch.
QStringList monthNames(const QString& language);
/// "Ma" to "Zo", Monday first, in every language.
const QStringList& weekdayHeads();

/// 28 to 31, with the Gregorian leap years (2000 yes, 2100 no).
int daysInMonth(int year, int month);
/// Weekday of the first of the month, Monday 0 to Sunday 6.
int startDay(int year, int month);

/// Column pitch of a grid `width` pixels wide.
int columnPitch(int width);
/// Left end and baseline of day `day` in a month starting on `start`.
QPoint dayPosition(int day, int start, int pitch);
/// The day drawn at canvas position (x, y) of a canvas of `canvas` size, or 0 when the
/// position is outside the canvas, on the headings, left of the first column or on
/// no day of the month.
int dayAt(double x, double y, const QSize& canvas, int start, int days);

/// Where a calendar of `calendar` size opens for a field at `field` (screen
/// coordinates): just below it, left edges lined up; above it where below would
/// leave the screen, and always inside `screen`.
QPoint calendarPlace(const QRect& field, const QSize& calendar, const QRect& screen);

}  // namespace DatePickerModule
