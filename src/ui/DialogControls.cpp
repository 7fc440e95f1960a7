// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/DialogControls.h"

#include <algorithm>

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "ui/Taalkeuze.h"

namespace dialogcontrols {

QLabel* label(QWidget* parent, const char* name, const QString& caption, QRect place)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(place);
    l->setTextFormat(Qt::PlainText);
    return l;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption, QRect place)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(place);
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

void caption(const QList<LanguageCaption>& captions)
{
    QList<int> numbers;
    for (const LanguageCaption& c : captions)
        numbers << c.text;
    const QMap<int, QStringList> everyLanguage = texts::inEveryLanguage(numbers);
    for (const LanguageCaption& c : captions) {
        auto* label = qobject_cast<QLabel*>(c.control);
        auto* button = qobject_cast<QAbstractButton*>(c.control);
        const auto setCaption = [label, button](const QString& t) {
            if (label)
                label->setText(t);
            else if (button)
                button->setText(t);
        };
        int widest = c.control->width();
        // The control measures each caption as it would draw it.
        for (const QString& t : everyLanguage.value(c.text)) {
            setCaption(t + c.suffix);
            widest = std::max(widest, c.control->sizeHint().width());
        }
        setCaption(texts::tekst(c.text) + c.suffix);
        c.control->resize(widest, c.control->height());
    }
}

}  // namespace dialogcontrols
