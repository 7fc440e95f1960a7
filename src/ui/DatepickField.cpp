// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/DatepickField.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "store/DECLenFUNCT.h"
#include "ui/DatePickerModule.h"
#include "ui/ScalePicture.h"
#include "ui/WindowDatepick.h"

namespace {

// Draws a date with a calendar picture beside it and lets a click change that date. The date lives
// in sDatum as text in this form, and ensureDate repairs it before it is drawn or parsed.
// Releasing the mouse puts the date and the calendar's place in the DatePickerModule globals, runs
// the modal calendar and reads the date back from there.
const QString kDateForm = QStringLiteral("yyyy-MM-dd");

// A small page of a wall calendar: a red head with two rings over a grid of days.
QImage drawIcon()
{
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 3));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(5, 9, 54, 50), 5, 5);
    // No outline from here on: the red head then starts at 6.5, exactly where the 3 wide border
    // line around x = 5 ends.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 40, 40));
    p.drawRect(QRectF(6.5, 10.5, 51, 13));
    p.setBrush(QColor(60, 60, 60));
    for (int x : {18, 42})
        p.drawRoundedRect(QRectF(x - 3, 3, 6, 14), 3, 3);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col)
            p.drawRect(QRectF(12 + col * 11, 29 + row * 9, 7, 5));
    return image;
}

}  // namespace

// Clicking or tabbing does not move the keyboard focus to this field.
DatepickField::DatepickField(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

const QImage& DatepickField::icon()
{
    // Drawn on the first call and then shared by all fields.
    static const QImage picture = drawIcon();
    return picture;
}

// Replaces an empty text or an impossible date with today. Painting calls this too, so merely
// showing the field can set sDatum.
void DatepickField::ensureDate()
{
    if (!DECLenFUNCT::isCalendarDate(sDatum))
        sDatum = QDate::currentDate().toString(kDateForm);
}

void DatepickField::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    Event_Paint(g);
}

void DatepickField::Event_Paint(QPainter& g)
{
    const int w = width(), h = height();
    g.fillRect(0, 0, w, h, Qt::white);
    g.setPen(Qt::black);
    g.setBrush(Qt::NoBrush);
    // One less each way, because a one pixel outline is drawn one pixel beyond the rectangle's
    // width and height.
    g.drawRect(0, 0, w - 1, h - 1);
    const QImage& picture = icon();
    const double ratio = static_cast<double>(picture.width()) / picture.height();
    // The width follows from Height - 2, the height from Height - 4.
    const QImage scaled = DECLenFUNCT::ScalePicture(picture, static_cast<int>((h - 2) * ratio), h - 4);
    // A null result leaves the picture out; the date is still drawn.
    if (!scaled.isNull())
        g.drawImage(w - scaled.width() - 2, 2, scaled);
    ensureDate();
    g.drawText(QPointF(w * 0.1, h * 0.7), sDatum);
}

// True means the press is accepted; the position plays no part.
bool DatepickField::Event_MouseDown(int, int) { return true; }

void DatepickField::mousePressEvent(QMouseEvent* event)
{
    if (Event_MouseDown(static_cast<int>(event->position().x()), static_cast<int>(event->position().y())))
        event->accept();
}

// The press was taken, so the release comes here wherever it happens.
void DatepickField::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    Event_MouseUp(static_cast<int>(event->position().x()), static_cast<int>(event->position().y()));
}

void DatepickField::Event_MouseUp(int, int)
{
    ensureDate();
    // In screen coordinates, since calendarPlace compares it with the screen's available area.
    const QRect field(mapToGlobal(QPoint(0, 0)), size());
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // With no screen known the calendar goes just below the field. QRect::bottom() is top + height
    // - 1, so adding 2 gives the same one pixel gap as calendarPlace.
    const QPoint place = screen ? DatePickerModule::calendarPlace(field, DatePickerModule::kCalendarSize,
                                                                  screen->availableGeometry())
                                : QPoint(field.left(), field.bottom() + 2);
    DatePickerModule::DPiXtop = place.x();
    DatePickerModule::DPiYtop = place.y();
    // Parses because ensureDate ran first. Date and place must be set before exec(), which blocks
    // until the calendar closes.
    DatePickerModule::DPdate = QDate::fromString(sDatum, kDateForm);
    WindowDatepick::instance()->exec();
    // An invalid date coming back leaves the field's own date as it was.
    if (DatePickerModule::DPdate.isValid())
        sDatum = DatePickerModule::DPdate.toString(kDateForm);
    update();
}
