// SPDX-License-Identifier: GPL-3.0-or-later
// The notice that a newer version is available, with the release message and a
// button to the product's web page. Not modal; shown at most once a run.
#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class Updatebeschikbaar : public QWidget {
    Q_OBJECT
public:
    /// The one notice, created (and its texts set) on first use; closing releases it.
    static Updatebeschikbaar* instance();
    static Updatebeschikbaar* existing();

    QLabel* LBnewversion;
    QPushButton* PBtowebsite;
    QPushButton* BPannuleren;
    QPlainTextEdit* TAupdate;  // the release message, always plain text

public slots:
    void PBtowebsite_Action();
    void BPannuleren_Action();

private:
    Updatebeschikbaar();
    void Event_Open();
    static QPointer<Updatebeschikbaar> instance_;
};
