// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;
class QTreeWidget;

/// The value picker of the smart filter: the distinct values of the field
/// chosen in the filter window, moved one way or the other between two lists;
/// OK hands the chosen ones back joined by "|".
class WindowFilterSelWaarde : public QDialog {
    Q_OBJECT
public:
    /// The one window, built (values read) on first use; released when it closes.
    static WindowFilterSelWaarde* instance();

    QTreeWidget* LBuniekwaarde() const { return LBuniekwaarde_; }
    QTreeWidget* LBfilter() const { return LBfilter_; }
    QLabel* LBwaarden() const { return LBwaarden_; }
    QLabel* LBfil() const { return LBfil_; }
    QPushButton* PBok() const { return PBok_; }
    QPushButton* PBannuleren() const { return PBannuleren_; }
    QPushButton* PBremoveField() const { return PBremoveField_; }
    QPushButton* PBaddField() const { return PBaddField_; }

    void PBok_Action();
    void PBannuleren_Action();
    void PBremoveField_Action();
    void PBaddField_Action();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    explicit WindowFilterSelWaarde(QWidget* parent);
    void Event_Open();

    QTreeWidget* LBuniekwaarde_ = nullptr;
    QTreeWidget* LBfilter_ = nullptr;
    QLabel* LBwaarden_ = nullptr;
    QLabel* LBfil_ = nullptr;
    QPushButton* PBok_ = nullptr;
    QPushButton* PBannuleren_ = nullptr;
    QPushButton* PBremoveField_ = nullptr;
    QPushButton* PBaddField_ = nullptr;
    bool closed_ = false;
    static QPointer<WindowFilterSelWaarde> instance_;
};
