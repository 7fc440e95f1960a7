// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include <QPointer>

#include "ui/TaskDialog.h"

#include "export/table/ODSwrite.h"
#include "platform/Concurrency.h"
#include "store/Dataset.h"
#include "store/QueryTable.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

/// The modal task window: runs the filter query (task 1) or the spreadsheet
/// copy of a grid (task 2, DECLenFUNCT::Dshare to DECLenFUNCT::Fshare) on its
/// worker thread THREADuitvoer, shows the count every 500 ms and closes itself
/// when the task has ended. A failure closes it too and is shown in a message
/// box. "Annuleren" stops the task at its next row and waits for the thread;
/// no close box, no key closes it.
class WindowSTATUSgeneral : public TaskDialog {
    Q_OBJECT
public:
    /// The one window, created on first use; released when it closes.
    static WindowSTATUSgeneral* instance();

    /// The query of task 1: builds the result table on the worker thread and
    /// reports its phase, count and total in the counters it is given. Put in
    /// place by the filter window for its run; while none is, task 1 ends at
    /// once and leaves DECLenFUNCT::Dshare as it was.
    using Query = std::function<DatasetPtr(query::Progress& counters)>;
    static Query& query();
    /// Period of TimerUitvoer (500 ms); tests shorten it.
    static void setTimerPeriod(int milliseconds);

    ~WindowSTATUSgeneral() override;

    // The worker's phase (1 started, 2 rows in progress, 3 done) and counters.
    std::atomic<std::int64_t>& iUITVfase;
    std::atomic<std::int64_t>& iUITVcount;
    std::atomic<std::int64_t>& iUITVtotaal;
    /// The writer of task 2.
    std::unique_ptr<ODSwrite> ods;

    QLabel* LBtaskDESC() const { return LBtaskDESC_; }
    QLabel* LBstatus() const { return LBstatus_; }
    QProgressBar* ProgressBaruitv() const { return ProgressBaruitv_; }
    QPushButton* PushButton1() const { return PushButton1_; }
    QTimer* TimerUitvoer() const { return TimerUitvoer_; }

    void PushButton1_Action();
    void TimerUitvoer_Action();
    /// The worker's body; never throws.
    void THREADuitvoer_Run();
    /// Task 1: runs the query in place and keeps its result for the main thread.
    void Uitvoeren();

private:
    explicit WindowSTATUSgeneral(QWidget* parent);
    void Event_Open() override;
    void stopWorker();

    query::Progress counters_;
    std::int64_t task_ = 0;
    QLabel* LBtaskDESC_ = nullptr;
    QLabel* LBstatus_ = nullptr;
    QProgressBar* ProgressBaruitv_ = nullptr;
    QPushButton* PushButton1_ = nullptr;
    QTimer* TimerUitvoer_ = nullptr;
    std::thread THREADuitvoer_;
    platform::CancelToken token_;
    DatasetPtr result_;  // task 1, written by the worker before phase 3
    QString failure_;    // likewise, the message shown at the end: a failure, or a whole copy's notice
    static QPointer<WindowSTATUSgeneral> instance_;
};
