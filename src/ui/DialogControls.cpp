// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/DialogControls.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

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

}  // namespace dialogcontrols
