// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: status panel, import and export buttons with the export
// choice, the working-database buttons, the language button, the menu bar and
// the background update check. Its start-up (Event_Open) restores the settings.
#pragma once

#include <functional>

#include <QHash>
#include <QMainWindow>
#include <QPointer>

class QAction;
class QButtonGroup;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QThread;
class QTimer;
class QToolButton;

class Hoofdscherm : public QMainWindow {
    Q_OBJECT
public:
    /// The one main window: created on first use, its start-up run once.
    static Hoofdscherm* instance();
    /// The main window when there is one, without creating it.
    static Hoofdscherm* existing();

    /// Builds the window in its designed state (no start-up). Use instance()
    /// in the program; tests build windows of their own.
    Hoofdscherm();
    ~Hoofdscherm() override;

    // Controls, in the order they are created.
    QWidget* RectangleBodem;
    QLabel* LBbodem;
    QWidget* RRecHuidigeQVD;
    QLabel* LBcurrentFile;
    QLabel* LBfilteractief;
    QPushButton* PBopen;
    QPushButton* PBexport;
    QRadioButton* RBexportExcel;
    QLabel* LBexportopties;
    QRadioButton* RBexportCAMT;
    QToolButton* BBtaal;
    QTimer* TimerUpdate;
    QThread* ThreadUpdate = nullptr;
    QPushButton* PBdeleteDB;
    QPushButton* PBswap;
    QRadioButton* RBexportHTML;
    QToolButton* BevelBfilter;
    QRadioButton* RBexportOFX;
    QRadioButton* RBexportMT940;

    /// Export code of the selected radio button: "95", "96", "10", "20" or "11".
    QString selectedExportCode() const;

    // Menu items, found by name in the window's menu bar.
    QMenu* MIinfo() const;
    QAction* MIinfoshow() const;
    QMenu* MIinstellingen() const;
    QAction* MIstreep7() const;
    QMenu* MIsoortCAMT() const;
    QAction* MICAMT053B03() const;
    QAction* MICAMT053B02() const;
    QAction* MICAMT053B01() const;
    QMenu* MIanalyse() const;
    QAction* MIGrapBijAf() const;
    QAction* MIGrapverloop() const;
    QAction* MIstreep2() const;
    QAction* MIdoubleUseIBAN() const;
    QAction* MIdayofweek() const;
    QAction* MIbenfordLaw() const;
    QAction* MIstreep3() const;
    QAction* MIsaldoRek() const;
    QAction* MItransPerPartyIBAN() const;
    QAction* MItoonTransactiesDetails() const;
    QAction* MIstreep1() const;
    QAction* MIsmartfilter() const;
    QAction* MIinfoBANKfile() const;
    QMenu* FileMenu() const;
    QAction* FileQuit() const;
    QAction* UntitledSeparator() const;
    QAction* MimportDatabase() const;
    QAction* MexportDatabase() const;

    /// Binds a menu item (by name) to a handler; the item is enabled while bound.
    void registerMenuHandler(const QString& item, std::function<bool()> handler);
    /// Calls the handler bound to the item's name; false when there is none.
    bool chooseMenuItem(const QString& item);

    /// The start-up: settings database, language, export choice, dialect,
    /// update check, status line and title.
    void Event_Open();
    /// Brings the status line and the filter options up to date with data.sqlite.
    void updateFileOpen();

    /// The update check that ThreadUpdate runs; DECLenFUNCT::Uptodate unless a
    /// test puts another in place.
    static std::function<bool()>& updateCheck();

public slots:
    void PBopen_Action();
    void PBexport_Action();
    void BBtaal_Action();
    void TimerUpdate_Action();
    void PBdeleteDB_Action();
    void PBswap_Action();
    void BevelBfilter_Action();

public:
    void ThreadUpdate_Run();

    bool _MIinfoshow_Action();
    bool _FileQuit_Action();
    bool _MICAMT053B01_Action();
    bool _MICAMT053B02_Action();
    bool _MICAMT053B03_Action();
    bool _MIGrapverloop_Action();
    bool _MIGrapBijAf_Action();

    // The menu "Bestand": the whole statement database out to a file and back.
    bool _MexportDatabase_Action();
    bool _MimportDatabase_Action();

    // The analysis menu: each shows its table in a new grid window.
    bool _MIinfoBANKfile_Action();
    bool _MIsmartfilter_Action();
    bool _MItoonTransactiesDetails_Action();
    bool _MItransPerPartyIBAN_Action();
    bool _MIsaldoRek_Action();
    bool _MIbenfordLaw_Action();
    bool _MIdayofweek_Action();
    bool _MIdoubleUseIBAN_Action();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Layout();
    void CreateControls();
    void _CreateControls0();
    void AddMenuHandlers(Hoofdscherm* target);
    /// Binds the analysis items whose table is registered; the others stay disabled.
    void AddAnalysisMenuHandlers(Hoofdscherm* target);
    bool showAnalysis(const char* table, int titleText);
    void setLanguageFlag(const QString& code);
    void selectDialect(int dialect);
    void fallBackWithoutSettings();
    void startUpdateCheck();

    QButtonGroup* exportGroup_ = nullptr;
    QHash<QString, std::function<bool()>> menuHandlers_;
    static QPointer<Hoofdscherm> instance_;
};
