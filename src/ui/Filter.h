// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include "analysis/FilterQuery.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

/// The smart filter: the user picks a table, builds filter rows and either
/// the result fields or a pivot definition, and runs the query. What was set
/// up comes back at the next opening through the filter globals of CAMTMT940.
class Filter : public QDialog {
    Q_OBJECT
public:
    /// The one window, built (and opened) on first use; released when it closes.
    static Filter* instance();
    /// The open window, or null; never builds one.
    static Filter* current();

    /// What the window asks of the windows around it.
    struct Hooks {
        /// Runs the query of the stored filter globals on `table` and returns
        /// how it ended; a failure with a message is shown here once the run
        /// has ended. Unset: the task window runs it (task 1), with its
        /// counters and its cancel button.
        std::function<analysis::QueryResult(const QString& table)> runQuery;
        /// Asks for a text modally: prompt in DECLenFUNCT::sSHARE, start text
        /// in sVALUE, answer in sSHARE ("" after a cancel). Unset: the text
        /// input dialog QVDtextInputWindow.
        std::function<void()> textInput;
    };
    static Hooks& hooks();

    QString sTabel;
    QStringList sSelVelden;
    QString sFilter;

    QComboBox* POPMtabel() const { return POPMtabel_; }
    QLabel* LBtabel() const { return LBtabel_; }
    QTreeWidget* LBfilter() const { return LBfilter_; }
    QComboBox* POPMveld() const { return POPMveld_; }
    QLabel* LBveld() const { return LBveld_; }
    QComboBox* POPMbewerking() const { return POPMbewerking_; }
    QLineEdit* TFfilterwaarde() const { return TFfilterwaarde_; }
    QLabel* LBsoort() const { return LBsoort_; }
    QLabel* LBfilters() const { return LBfilters_; }
    QPushButton* PBtoevoegen() const { return PBtoevoegen_; }
    QPushButton* PBremove() const { return PBremove_; }
    QPushButton* PBuitvoeren() const { return PBuitvoeren_; }
    QPushButton* PBannuleren() const { return PBannuleren_; }
    QPushButton* PBselWaarde() const { return PBselWaarde_; }
    QStackedWidget* PPFilterDraai() const { return PPFilterDraai_; }
    QListWidget* ListBveldenAAN() const { return ListBveldenAAN_; }
    QLabel* LBveldaan() const { return LBveldaan_; }
    QPushButton* PBremoveField() const { return PBremoveField_; }
    QPushButton* PBaddField() const { return PBaddField_; }
    QPushButton* PBremoveall() const { return PBremoveall_; }
    QPushButton* PBaddAll() const { return PBaddAll_; }
    QLabel* LBvelduit() const { return LBvelduit_; }
    QListWidget* ListBveldenUIT() const { return ListBveldenUIT_; }
    QLabel* LBkolom() const { return LBkolom_; }
    QLabel* LBrij() const { return LBrij_; }
    QLabel* LBwaarde() const { return LBwaarde_; }
    QLabel* LBberwerking() const { return LBberwerking_; }
    QComboBox* PMdraaiCOL() const { return PMdraaiCOL_; }
    QComboBox* PMdraaiROW() const { return PMdraaiROW_; }
    QComboBox* PMdraaiVALUE() const { return PMdraaiVALUE_; }
    QComboBox* PMdraaiBEWERKING() const { return PMdraaiBEWERKING_; }
    QRadioButton* RBfilter() const { return RBfilter_; }
    QRadioButton* RBdraaitabel() const { return RBdraaitabel_; }

    void POPMtabel_Change();
    void LBfilter_DoubleClick(QTreeWidgetItem* item);
    void PBtoevoegen_Action();
    void PBremove_Action();
    void PBuitvoeren_Action();
    void PBannuleren_Action();
    void PBselWaarde_Action();
    void PBremoveField_Action();
    void PBaddField_Action();
    void PBremoveall_Action();
    void PBaddAll_Action();
    void RBfilter_Action();
    void RBdraaitabel_Action();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    explicit Filter(QWidget* parent);
    void CreateControls();
    void Event_Open();
    void Event_Close();

    QComboBox* POPMtabel_ = nullptr;
    QLabel* LBtabel_ = nullptr;
    QTreeWidget* LBfilter_ = nullptr;
    QComboBox* POPMveld_ = nullptr;
    QLabel* LBveld_ = nullptr;
    QComboBox* POPMbewerking_ = nullptr;
    QLineEdit* TFfilterwaarde_ = nullptr;
    QLabel* LBsoort_ = nullptr;
    QLabel* LBfilters_ = nullptr;
    QPushButton* PBtoevoegen_ = nullptr;
    QPushButton* PBremove_ = nullptr;
    QPushButton* PBuitvoeren_ = nullptr;
    QPushButton* PBannuleren_ = nullptr;
    QPushButton* PBselWaarde_ = nullptr;
    QStackedWidget* PPFilterDraai_ = nullptr;
    QListWidget* ListBveldenAAN_ = nullptr;
    QLabel* LBveldaan_ = nullptr;
    QPushButton* PBremoveField_ = nullptr;
    QPushButton* PBaddField_ = nullptr;
    QPushButton* PBremoveall_ = nullptr;
    QPushButton* PBaddAll_ = nullptr;
    QLabel* LBvelduit_ = nullptr;
    QListWidget* ListBveldenUIT_ = nullptr;
    QLabel* LBkolom_ = nullptr;
    QLabel* LBrij_ = nullptr;
    QLabel* LBwaarde_ = nullptr;
    QLabel* LBberwerking_ = nullptr;
    QComboBox* PMdraaiCOL_ = nullptr;
    QComboBox* PMdraaiROW_ = nullptr;
    QComboBox* PMdraaiVALUE_ = nullptr;
    QComboBox* PMdraaiBEWERKING_ = nullptr;
    QRadioButton* RBfilter_ = nullptr;
    QRadioButton* RBdraaitabel_ = nullptr;
    bool closed_ = false;
    static QPointer<Filter> instance_;
};
