// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/StatusBANK.h"

#include <algorithm>

#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "platform/ui/Dialogs.h"
#include "store/CAMTMT940.h"
#include "store/Formats.h"
#include "ui/MainWindowAccess.h"
#include "ui/Taalkeuze.h"
#include "ui/WindowError.h"

namespace {
int timerPeriod = 1500;
std::function<void(std::int64_t)>& waitFunction()
{
    static std::function<void(std::int64_t)> wait = [](std::int64_t ms) { CAMTMT940::Wacht(ms); };
    return wait;
}
StatusBANK::RunResult lastResult;

QLabel* label(QWidget* parent, const char* name, const QString& text, QRect place, bool bold, bool centred)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(place);
    l->setTextFormat(Qt::PlainText);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    if (centred)
        l->setAlignment(Qt::AlignCenter);
    return l;
}

QString pair(std::int64_t a, std::int64_t b) { return QString::number(a) + QStringLiteral(" / ") + QString::number(b); }
}  // namespace

QPointer<StatusBANK> StatusBANK::instance_;

StatusBANK* StatusBANK::instance()
{
    if (!instance_)
        instance_ = new StatusBANK(mainwindow::access().widget.data());
    return instance_;
}

StatusBANK::RunResult StatusBANK::lastRun() { return lastResult; }
void StatusBANK::setTimerPeriod(int milliseconds) { timerPeriod = milliseconds; }
void StatusBANK::setWait(std::function<void(std::int64_t)> wait)
{
    waitFunction() = wait ? std::move(wait) : [](std::int64_t ms) { CAMTMT940::Wacht(ms); };
}

StatusBANK::StatusBANK(QWidget* parent) : TaskDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Status Bankbestand"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    setFixedSize(472, 220);

    PBannuleren_ = new QPushButton(QStringLiteral("Annuleren"), this);
    PBannuleren_->setObjectName(QStringLiteral("PBannuleren"));
    PBannuleren_->setGeometry(381, 179, 80, 22);
    PBannuleren_->setDefault(true);
    PB_ = new QProgressBar(this);
    PB_->setObjectName(QStringLiteral("PB"));
    PB_->setGeometry(20, 131, 432, 29);
    PB_->setRange(0, 100);
    PB_->setValue(0);
    LBstatus_ = label(this, "LBstatus", QStringLiteral("Huidige proces"), {20, 8, 100, 20}, true, false);
    // The layout's width is a minimum: the bold caption needs a little more.
    LBstatus_->resize(std::max(LBstatus_->width(), LBstatus_->sizeHint().width()), LBstatus_->height());
    LBstatinfo_ = label(this, "LBstatinfo", QStringLiteral(" "), {20, 40, 432, 20}, false, false);
    LBvantot_ = label(this, "LBvantot", QStringLiteral("0 / 0"), {140, 99, 193, 20}, true, true);
    ThreadQVD_ = std::make_unique<driver::Worker>([this] {
        driver::RunHooks hooks = driver::defaultHooks();
        hooks.switchTimerOn = [this] { switchTimerOn(); };
        return hooks;
    }());
    QVDtimer_ = new QTimer(this);
    QVDtimer_->setObjectName(QStringLiteral("QVDtimer"));
    QVDtimer_->setInterval(timerPeriod);
    QVDtimer_->setSingleShot(false);
    LBbestand_ = label(this, "LBbestand", QStringLiteral("Bestand"), {28, 180, 100, 20}, true, false);
    LBfileStatus_ = label(this, "LBfileStatus", QStringLiteral("0 / 0"), {186, 180, 100, 20}, true, true);

    connect(PBannuleren_, &QPushButton::clicked, this, &StatusBANK::PBannuleren_Action);
    connect(QVDtimer_, &QTimer::timeout, this, &StatusBANK::QVDtimer_Action);
}

StatusBANK::~StatusBANK()
{
    // Never leave a worker running behind a window that is gone.
    ThreadQVD_->cancel();
    keepResult();
}

void StatusBANK::keepResult()
{
    if (ThreadQVD_->finished())
        lastResult = {ThreadQVD_->outcome(), ThreadQVD_->exportReported()};
}

void StatusBANK::Event_Open()
{
    using namespace CAMTMT940;
    lastResult = {};
    if (iBANKSCRxtop > 0 && iBANKSCRytop > 0 && iBANKSCRwidth > 0 && iBANKSCRheight > 0) {
        const auto left = static_cast<int>(static_cast<double>(iBANKSCRxtop) + (iBANKSCRwidth - width()) / 2.0);
        const auto top = static_cast<int>(static_cast<double>(iBANKSCRytop) + (iBANKSCRheight - height()) / 2.0);
        move(left, top);
    }
    ThreadQVD_->start();
}

// The worker's request, run on the main thread: the timer is only ever started here.
void StatusBANK::switchTimerOn()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!closing_ && !QVDtimer_->isActive())
                QVDtimer_->start(timerPeriod);
        },
        Qt::QueuedConnection);
}

void StatusBANK::show(const QString& info, const QString& counter, int value)
{
    LBstatinfo_->setText(info);
    LBvantot_->setText(counter);
    PB_->setValue(value);
}

void StatusBANK::showFinished(std::uint64_t epoch)
{
    LBstatinfo_->setText(QStringLiteral("Klaar"));
    PB_->setValue(100);
    PB_->repaint();
    const std::int64_t total = CAMTMT940::iBANKtotal.load();
    LBvantot_->setText(pair(total, total));
    ThreadQVD_->storeFinishedIf(epoch);
}

void StatusBANK::QVDtimer_Action()
{
    using namespace CAMTMT940;
    if (closing_)
        return;
    try {
        const QString phase = sBANKstatus.get();
        if (phase == QLatin1String("FINISH")) {
            // Closed only once the worker has recorded everything of the run. A
            // "Klaar" stored just before the worker met a file that is not a bank
            // file must not hide that file from the user.
            if (ThreadQVD_->finished()) {
                if (ThreadQVD_->outcome() == driver::Outcome::Rejected)
                    rejectionSteps();
                else
                    closingSteps();
            }
            return;
        }
        // Read before the end flag, so that an end seen belongs to this reader or a later one.
        const std::uint64_t epoch = ThreadQVD_->readerEpoch();
        const QString action = sBANKactie.get();
        const QString code = sBANKtype.get();
        const bool ended = bBANKklaar.load(std::memory_order_acquire);
        const std::int64_t done = iBANKcurrent.load();
        const std::int64_t total = iBANKtotal.load();
        if (action == QLatin1String("READ")) {
            LBfileStatus_->setText(pair(iBANKfileCurrent.load(), iBANKfileCount.load()));
            // Before the format test: a run that stopped at a file it does not know
            // still puts the database of the files before it in place.
            const bool lastStretch = phase == QLatin1String(driver::kLastStretchPhase);
            if (lastStretch && !ended) {
                show(texts::tekst(270), pair(done, total), driver::progressValue(done, total));
                return;
            }
            if (code == QLatin1String(formats::kUnknown)) {
                if (ThreadQVD_->finished())
                    rejectionSteps();
                return;
            }
            const formats::Format* format = formats::reader(code);
            if (!format)
                return;
            if (ended) {
                // A reader's end is not the run's: the new database is not in place yet.
                if (lastStretch)
                    showFinished(epoch);
            } else if (phase == QLatin1String("START"))
                show(QStringLiteral("Start inlezen bankbestand"), QStringLiteral("0 / 0"), 0);
            else if (phase == QLatin1String("TRAN"))
                show(QString::fromUtf8(format->reading.text), pair(done, total), driver::progressValue(done, total));
        } else if (action == QLatin1String("WRITE")) {
            if (!formats::writer(code))
                return;
            if (ended)
                showFinished(epoch);
            else if (phase == QLatin1String("HEAD"))
                show(QStringLiteral("Header aanmaken"), QStringLiteral("0 / 0"), 0);
            else if (phase == QLatin1String("SQL"))
                show(QStringLiteral("Gegevens voorbereiden database"), QStringLiteral("0 / 0"), 0);
            else if (phase == QLatin1String("TRAN"))
                show(QStringLiteral("Transactieregels wegschrijven"), pair(done, total),
                     driver::progressValue(done, total));
        }
    } catch (...) {
        // A tick never lets an exception out; the next tick decides afresh.
    }
}

void StatusBANK::closingSteps()
{
    closing_ = true;
    CAMTMT940::sBANKstatus = QString();
    QVDtimer_->stop();
    waitFunction()(1000);
    keepResult();
    closeSelf();
    if (!CAMTMT940::sERROR.isEmpty()) {
        WindowError::instance()->exec();
        CAMTMT940::sERROR = QString();
    }
}

void StatusBANK::rejectionSteps()
{
    closing_ = true;
    LBfileStatus_->setText(pair(CAMTMT940::iBANKfileCurrent.load(), CAMTMT940::iBANKfileCount.load()));
    CAMTMT940::sBANKstatus = QString();
    QVDtimer_->stop();
    waitFunction()(2000);
    keepResult();
    closeSelf();
    platform::ui::dialogs().message(mainwindow::access().widget.data(), QString::fromUtf8(driver::kNotRecognised));
}

void StatusBANK::PBannuleren_Action()
{
    if (closing_)
        return;
    closing_ = true;
    QVDtimer_->stop();
    bool droppedReadFiles = false;
    try {
        // The worker unwinds at its next yield point and removes the database it
        // was building; the previous data.sqlite stays as it was. The window
        // keeps painting meanwhile: the wait runs the event loop.
        ThreadQVD_->requestCancel();
        waitForWorker();
        ThreadQVD_->wait();
        keepResult();
        // Every file had been read: without a word the user would take the import for done.
        droppedReadFiles = ThreadQVD_->outcome() == driver::Outcome::Cancelled && ThreadQVD_->reachedLastStretch();
    } catch (...) {
    }
    closeSelf();
    if (droppedReadFiles)
        platform::ui::dialogs().message(mainwindow::access().widget.data(), texts::tekst(271));
}

void StatusBANK::waitForWorker()
{
    if (ThreadQVD_->finished())
        return;
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [this, &loop] {
        if (ThreadQVD_->finished())
            loop.quit();
    });
    poll.start(10);
    // A second press of "Annuleren" meanwhile finds the window closing and does nothing.
    loop.exec();
}
