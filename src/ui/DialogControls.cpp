// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/DialogControls.h"

#include <algorithm>

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "ui/Taalkeuze.h"

namespace dialogcontrols {

// The parent owns the control, so callers keep a plain pointer and never delete it. The name
// becomes the object name, by which findChild can look it up.
QLabel* label(QWidget* parent, const char* name, const QString& caption, QRect place)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(place);
    // Left to itself, QLabel guesses the format and would render a caption that looks like HTML.
    l->setTextFormat(Qt::PlainText);
    return l;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption, QRect place)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(place);
    // A push button inside a QDialog starts out as autoDefault, which would let Return press it.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

bool swallowReturnAndEscape(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter: event->accept(); return true;
    default: return false;
    }
}

namespace {

// A control that is neither a label nor a button is left untouched.
void setCaption(QWidget* control, const QString& text)
{
    if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(text);
}

// The control measures each caption as it would draw it; its own caption is put back.
int widest(QWidget* control, const QStringList& texts, const QString& suffix)
{
    const auto* label = qobject_cast<QLabel*>(control);
    const auto* button = qobject_cast<QAbstractButton*>(control);
    if (!label && !button)
        return 0;
    // Measuring overwrites the caption, so the shown one is kept here and restored after the loop.
    const QString shown = label ? label->text() : button->text();
    int width = 0;
    for (const QString& t : texts) {
        setCaption(control, t + suffix);
        width = std::max(width, control->sizeHint().width());
    }
    setCaption(control, shown);
    return width;
}

}  // namespace

int widthForEveryLanguage(QWidget* control, int text, const QString& suffix)
{
    // A number without texts yields an empty list, and so width 0.
    return widest(control, texts::inEveryLanguage({text}).value(text), suffix);
}

void caption(const QList<LanguageCaption>& captions)
{
    // The numbers are gathered first so that the texts are fetched in one call for the whole list.
    QList<int> numbers;
    for (const LanguageCaption& c : captions)
        numbers << c.text;
    const QMap<int, QStringList> everyLanguage = texts::inEveryLanguage(numbers);
    for (const LanguageCaption& c : captions) {
        const int width = widest(c.control, everyLanguage.value(c.text), c.suffix);
        setCaption(c.control, texts::tekst(c.text) + c.suffix);
        // Controls only grow: at 139 wide, a widest caption of 160 gives 160, one of 120 leaves
        // 139.
        c.control->resize(std::max(width, c.control->width()), c.control->height());
    }
}

}  // namespace dialogcontrols
