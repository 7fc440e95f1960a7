// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Updatebeschikbaar.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "ui/Taalkeuze.h"
#include "ui/Website.h"

// Keeps at most one update window, reached through a guarded pointer. instance builds it on
// demand: the constructor lays out the controls with Dutch captions, and Event_Open then replaces
// these with the texts of the chosen language. Closing the window deletes it, which clears the
// pointer, so the next call of instance builds a fresh one.
QPointer<Updatebeschikbaar> Updatebeschikbaar::instance_;

// The window is returned without being shown. Captions are set only at creation, so a language
// switch does not reach a window that is already open.
Updatebeschikbaar* Updatebeschikbaar::instance()
{
    if (!instance_) {
        instance_ = new Updatebeschikbaar();
        instance_->Event_Open();
    }
    return instance_.data();
}

// Null when no window is open; unlike instance, this does not create one.
Updatebeschikbaar* Updatebeschikbaar::existing() { return instance_.data(); }

Updatebeschikbaar::Updatebeschikbaar() : QWidget(nullptr)
{
    setObjectName(QStringLiteral("Updatebeschikbaar"));
    // The window has no parent to delete it, so closing is what frees it. A plain pointer kept by
    // a caller dangles after that.
    setAttribute(Qt::WA_DeleteOnClose);
    // A close box only; resizable, but no minimise or maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Nieuwe versie"));
    resize(536, 297);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);

    LBnewversion = new QLabel(QStringLiteral("Een nieuwe versie van de Quillmark Analyser is beschikbaar!"), this);
    LBnewversion->setObjectName(QStringLiteral("LBnewversion"));
    LBnewversion->setGeometry(13, 8, 503, 19);
    LBnewversion->setAlignment(Qt::AlignCenter);
    LBnewversion->setWordWrap(true);
    LBnewversion->setTextFormat(Qt::PlainText);

    PBtowebsite = new QPushButton(QStringLiteral("Ga naar website"), this);
    PBtowebsite->setObjectName(QStringLiteral("PBtowebsite"));
    PBtowebsite->setGeometry(175, 201, 203, 32);
    PBtowebsite->setAutoDefault(false);
    // Without a configured address there is nowhere to go.
    PBtowebsite->setEnabled(!website::address().isEmpty());

    BPannuleren = new QPushButton(QStringLiteral("Annuleren"), this);
    BPannuleren->setObjectName(QStringLiteral("BPannuleren"));
    BPannuleren->setGeometry(175, 245, 203, 32);
    BPannuleren->setAutoDefault(false);

    TAupdate = new QPlainTextEdit(this);
    TAupdate->setObjectName(QStringLiteral("TAupdate"));
    TAupdate->setGeometry(13, 39, 513, 150);
    TAupdate->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TAupdate->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Tab moves on to the next control instead of typing a tab into the text, so the keyboard can
    // leave this field.
    TAupdate->setTabChangesFocus(true);

    setTabOrder(PBtowebsite, BPannuleren);
    setTabOrder(BPannuleren, TAupdate);

    connect(PBtowebsite, &QPushButton::clicked, this, &Updatebeschikbaar::PBtowebsite_Action);
    connect(BPannuleren, &QPushButton::clicked, this, &Updatebeschikbaar::BPannuleren_Action);
}

void Updatebeschikbaar::Event_Open()
{
    setWindowTitle(texts::tekst(175));
    LBnewversion->setText(texts::tekst(176));
    PBtowebsite->setText(texts::tekst(174));
    BPannuleren->setText(texts::tekst(207));
}

void Updatebeschikbaar::PBtowebsite_Action() { website::open(); }

// Takes the same path as the close box, so the window is deleted here too.
void Updatebeschikbaar::BPannuleren_Action() { close(); }
