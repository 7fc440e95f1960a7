// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WindowSTATUSgeneral.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "driver/ThreadQVD.h"
#include "platform/ui/Dialogs.h"
#include "store/DECLenFUNCT.h"
#include "ui/DialogControls.h"
#include "ui/Taalkeuze.h"

namespace {
// Runs a query or a spreadsheet copy on a worker thread while a modal window polls its progress.
// Event_Open takes the task number, prepares what the worker needs, then starts the timer and the
// thread. The worker writes its outcome to result_ or failure_ and stores phase 3 last; the tick
// that sees phase 3 joins the thread, hands the result over on the main thread and closes the
// window. Cancelling and destruction both go through stopWorker, so the thread has been joined
// before the members it uses disappear.
int timerPeriod = 500;
const char* const kCopyTask = "Bezig met exporteren naar ODS/Excel";
using dialogcontrols::label;
}  // namespace

QPointer<WindowSTATUSgeneral> WindowSTATUSgeneral::instance_;

WindowSTATUSgeneral* WindowSTATUSgeneral::instance()
{
    // The QPointer turns null when the window is deleted, so the next call builds a fresh window
    // with fresh counters.
    if (!instance_) {
        QWidget* parent = QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                            : QApplication::activeWindow();
        instance_ = new WindowSTATUSgeneral(parent);
    }
    return instance_;
}

WindowSTATUSgeneral::Query& WindowSTATUSgeneral::query()
{
    static Query q;
    return q;
}

// Read when a window is built and opened; a timer already running keeps its old period.
void WindowSTATUSgeneral::setTimerPeriod(int milliseconds) { timerPeriod = milliseconds; }

// The public phase, count and total are references into counters_, so the query that is handed
// counters_ updates the same atomics the tick reads.
WindowSTATUSgeneral::WindowSTATUSgeneral(QWidget* parent)
    : TaskDialog(parent),
      iUITVfase(counters_.phase),
      iUITVcount(counters_.count),
      iUITVtotaal(counters_.total)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Status"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    setFixedSize(600, 252);

    LBstatus_ = label(this, "LBstatus", QStringLiteral(" /"), {178, 50, 241, 20});
    LBstatus_->setAlignment(Qt::AlignCenter);
    ProgressBaruitv_ = new QProgressBar(this);
    ProgressBaruitv_->setObjectName(QStringLiteral("ProgressBaruitv"));
    ProgressBaruitv_->setGeometry(20, 106, 560, 40);
    ProgressBaruitv_->setRange(0, 100);
    ProgressBaruitv_->setValue(0);
    PushButton1_ = new QPushButton(QStringLiteral("Annuleren"), this);
    PushButton1_->setObjectName(QStringLiteral("PushButton1"));
    PushButton1_->setGeometry(444, 193, 113, 20);
    PushButton1_->setAutoDefault(false);
    TimerUitvoer_ = new QTimer(this);
    TimerUitvoer_->setObjectName(QStringLiteral("TimerUitvoer"));
    TimerUitvoer_->setInterval(timerPeriod);
    LBtaskDESC_ = label(this, "LBtaskDESC", QString(), {20, 10, 515, 20});

    connect(PushButton1_, &QPushButton::clicked, this, &WindowSTATUSgeneral::PushButton1_Action);
    connect(TimerUitvoer_, &QTimer::timeout, this, &WindowSTATUSgeneral::TimerUitvoer_Action);
}

// Destroying a std::thread that is still joinable terminates the program, so the join has to come
// before the members go.
WindowSTATUSgeneral::~WindowSTATUSgeneral() { stopWorker(); }

void WindowSTATUSgeneral::Event_Open()
{
    PushButton1_->setText(DECLenFUNCT::sTeksten.value(207));
    setWindowTitle(DECLenFUNCT::sTeksten.value(30));
    task_ = DECLenFUNCT::iTaskprogressBar.load();
    if (task_ == 1) {
        iUITVfase = 1;
        LBtaskDESC_->setText(QStringLiteral("Bezig met ophalen data uit database"));
    } else if (task_ == 2) {
        LBtaskDESC_->setText(QString::fromUtf8(kCopyTask));
        iUITVfase = 1;
        // Taken over here, on the main thread, so that the worker reads no global.
        ods = std::make_unique<ODSwrite>();
        ods->datasetIN = DECLenFUNCT::Dshare;
        ods->fODSfileOUT = DECLenFUNCT::Fshare;
    } else {
        // Any other task number has no work: the first tick finds phase 3 and closes the window.
        iUITVfase = 3;
    }
    TimerUitvoer_->start(timerPeriod);
    // Started last, because the worker reads task_ and ods without a lock.
    THREADuitvoer_ = std::thread([this] { THREADuitvoer_Run(); });
}

void WindowSTATUSgeneral::THREADuitvoer_Run()
{
    platform::CancelScope scope(&token_);
    try {
        if (task_ == 1) {
            Uitvoeren();
        } else if (task_ == 2) {
            // The total is stored before phase 2, so the first tick that shows rows already has
            // it; without a dataset it is 0.
            iUITVtotaal = ods->datasetIN ? ods->datasetIN->rowcount : 0;
            iUITVcount = 0;
            iUITVfase = 2;
            if (DECLenFUNCT::bODS)
                ods->maakODSbestand();
            else
                ods->XLSXcreate();
            failure_ = ods->notice;
        }
    } catch (const platform::Cancelled&) {
    } catch (const std::exception& e) {
        failure_ = (task_ == 2 ? QStringLiteral("Fout bij het schrijven van ") + ods->fODSfileOUT + QStringLiteral(": ")
                               : QStringLiteral("Fout bij het ophalen van de gegevens: ")) +
                   QString::fromUtf8(e.what());
    } catch (...) {
        failure_ = QStringLiteral("Onbekende fout");
    }
    // Must stay the worker's last write, reached after exceptions too. Release order makes result_
    // and failure_ visible to the tick that loads 3 with acquire order.
    iUITVfase.store(3, std::memory_order_release);
}

void WindowSTATUSgeneral::Uitvoeren()
{
    // Works on a copy, so the slot can be given another query while this one runs.
    const Query q = query();
    if (!q)
        return;
    DatasetPtr result = q(counters_);
    // After a cancel the result is dropped; result_ stays null.
    if (!token_.requested())
        result_ = std::move(result);
}

void WindowSTATUSgeneral::TimerUitvoer_Action()
{
    if (closing_)
        return;
    try {
        const std::int64_t phase = iUITVfase.load(std::memory_order_acquire);
        if (phase == 2) {
            // The copy counts its rows in the writer and leaves iUITVcount at 0, so the source
            // depends on the task.
            const std::int64_t c = task_ == 2 && ods ? ods->rowCount() : iUITVcount.load();
            const std::int64_t t = iUITVtotaal.load();
            LBstatus_->setText(QString::number(c) + QStringLiteral(" / ") + QString::number(t));
            // Packaging a workbook takes seconds after its last row, with no
            // measure of its own: a phase of its own with a busy bar, not 100 %.
            const bool packaging = task_ == 2 && ods && ods->packaging();
            if (task_ == 2)
                LBtaskDESC_->setText(packaging ? texts::tekst(272) : QString::fromUtf8(kCopyTask));
            // QProgressBar turns busy when minimum and maximum are both 0; an ordinary tick
            // restores 100 before it sets a value.
            ProgressBaruitv_->setMaximum(packaging ? 0 : 100);
            ProgressBaruitv_->setValue(packaging ? 0 : driver::progressValue(c, t));
        } else if (phase == 3) {
            TimerUitvoer_->stop();
            stopWorker();
            if (result_)
                DECLenFUNCT::Dshare = result_;
            // Text and owner are copied to locals first: closing may delete this window while the
            // message box runs its own event loop.
            const QString failure = failure_;
            QWidget* owner = parentWidget();
            closeSelf();
            if (!failure.isEmpty())
                platform::ui::dialogs().message(owner, failure);
        }
    } catch (...) {
        // A tick never lets an exception out; the next one decides afresh.
    }
}

void WindowSTATUSgeneral::PushButton1_Action()
{
    if (closing_)
        return;
    TimerUitvoer_->stop();
    // The writer stops at its next row and removes what it had written; a query
    // is interrupted inside SQLite. The window closes once the thread has ended.
    stopWorker();
    closeSelf();
}

void WindowSTATUSgeneral::stopWorker()
{
    if (ods)
        ods->cancel = true;
    // False when no thread was started or it was joined before, so the destructor may call this
    // again after a tick or a cancel.
    if (THREADuitvoer_.joinable()) {
        if (iUITVfase.load(std::memory_order_acquire) != 3)
            token_.request();
        THREADuitvoer_.join();
    }
}
