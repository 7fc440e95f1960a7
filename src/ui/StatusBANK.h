// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <QPointer>

#include "driver/ThreadQVD.h"
#include "ui/TaskDialog.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

/// The modal window in which one import or export runs: its worker ThreadQVD
/// reads or writes, its timer QVDtimer shows the progress from the CAMTMT940
/// globals and closes the window when the run is over. No close box: only
/// "Annuleren" ends a run early.
class StatusBANK : public TaskDialog {
    Q_OBJECT
public:
    /// The one window, created on first use; it is released when it closes.
    static StatusBANK* instance();

    /// How the last run ended, kept after the window has gone.
    struct RunResult {
        driver::Outcome outcome = driver::Outcome::Running;
        bool exportReported = false;
    };
    static RunResult lastRun();

    /// Period of QVDtimer (1500 ms) and the waits of its closing steps; tests shorten them.
    static void setTimerPeriod(int milliseconds);
    static void setWait(std::function<void(std::int64_t)> wait);

    ~StatusBANK() override;

    QPushButton* PBannuleren() const { return PBannuleren_; }
    QProgressBar* PB() const { return PB_; }
    QLabel* LBstatus() const { return LBstatus_; }
    QLabel* LBstatinfo() const { return LBstatinfo_; }
    QLabel* LBvantot() const { return LBvantot_; }
    driver::Worker& ThreadQVD() { return *ThreadQVD_; }
    QTimer* QVDtimer() const { return QVDtimer_; }
    QLabel* LBbestand() const { return LBbestand_; }
    QLabel* LBfileStatus() const { return LBfileStatus_; }

    void PBannuleren_Action();
    void QVDtimer_Action();

private:
    explicit StatusBANK(QWidget* parent);
    void Event_Open() override;
    void switchTimerOn();
    void show(const QString& info, const QString& counter, int value);
    void showFinished(std::uint64_t epoch);
    void closingSteps();
    void rejectionSteps();
    void keepResult();
    /// Runs the event loop until the worker has ended.
    void waitForWorker();

    QPushButton* PBannuleren_ = nullptr;
    QProgressBar* PB_ = nullptr;
    QLabel* LBstatus_ = nullptr;
    QLabel* LBstatinfo_ = nullptr;
    QLabel* LBvantot_ = nullptr;
    std::unique_ptr<driver::Worker> ThreadQVD_;
    QTimer* QVDtimer_ = nullptr;
    QLabel* LBbestand_ = nullptr;
    QLabel* LBfileStatus_ = nullptr;
    static QPointer<StatusBANK> instance_;
};
