// SPDX-License-Identifier: GPL-3.0-or-later
#include "driver/ThreadQVD.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <future>
#include <iterator>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "driver/DatabaseSwap.h"
#include "export/common/ExportRun.h"
#include "platform/Database.h"
#include "platform/OutputTarget.h"
#include "platform/TempFiles.h"
#include "store/CAMTMT940.h"
#include "store/DECLenFUNCT.h"
#include "store/Formats.h"
#include "store/Numbers.h"
#include "store/StatementSchema.h"
#include "store/StorageFailure.h"

using platform::Database;
using platform::SqlError;

namespace driver {

RunHooks& defaultHooks()
{
    static RunHooks hooks{
        [] { return std::make_unique<CAMTMT940class>(); },
        [](std::int64_t i) { return CAMTMT940::sGetTypeBank(i); },
        nullptr,
        nullptr,
    };
    return hooks;
}

int progressValue(std::int64_t done, std::int64_t total)
{
    if (total <= 0 || done <= 0)
        return 0;
    const double v = static_cast<double>(done) / static_cast<double>(total) * 100.0;
    if (!(v < 100.0))
        return 100;
    return static_cast<int>(v);
}

namespace {

/// A failure that ends the run, with the report it leaves in sERROR.
struct RunFailure : std::exception {
    explicit RunFailure(QString r) : report(std::move(r)) {}
    const char* what() const noexcept override { return "run failure"; }
    QString report;
};

/// A failure of the storage under the new database ends the run; other
/// database errors of a fact are dropped, as SetBANKalgemeen drops them.
void rethrowStorageError(const SqlError& e)
{
    if (storage::isStorageError(e.code()))
        throw RunFailure(QStringLiteral("De nieuwe database kan niet worden geschreven: ") +
                         storage::cause(e.code(), e.message()) +
                         QStringLiteral(". De import is afgebroken; de vorige database is bewaard."));
}

/// A Generiek row of the database being built; like SetBANKalgemeen, it
/// replaces the row of the same key and writes nothing when the file does not open.
void putFact(const QString& path, const QString& key, const QString& value)
{
    if (!QFileInfo::exists(path))
        return;
    try {
        Database db(path, Database::Mode::ReadWrite);
        platform::Transaction tx(db);
        db.prepare(QStringLiteral("DELETE FROM Generiek WHERE veld = ?")).bind(1, key).run();
        db.prepare(QStringLiteral("INSERT INTO Generiek (veld, info) VALUES (?, ?)"))
            .bind(1, key)
            .bind(2, value.isNull() ? QStringLiteral("") : value)
            .run();
        tx.commit();
    } catch (const SqlError& e) {
        rethrowStorageError(e);
    }
}

const char* const kCountQuery =
    "SELECT SUM((CASE WHEN CdtDbtInd='CRDT' THEN 1 ELSE 0 END)) AS CRDTcount,  "
    "SUM((CASE WHEN CdtDbtInd='CRDT' THEN 0 ELSE 1 END)) AS DBITcount,  "
    "SUM((CASE WHEN CdtDbtInd='CRDT' THEN 1 ELSE 0 END) * (CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt "
    "END)) AS CRDTamt,  "
    "SUM((CASE WHEN CdtDbtInd='CRDT' THEN 0 ELSE 1 END) * (CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt "
    "END)) AS DBITamt, "
    // The dates in the same pass: one scan of a large table instead of two.
    "MAX(BookgDt) AS MAXdate, MIN(BookgDt) AS MINdate FROM Transactions";

using Facts = std::vector<std::pair<QString, QString>>;

/// The counts, totals and dates of the run summary, read from the new database
/// on a connection and a thread of their own while the worker builds the
/// indexes. The thread takes its read lock before the worker starts writing:
/// in rollback-journal mode a writer that asked for its exclusive lock would
/// otherwise shut the reader out. The worker commits the indexes only after
/// join(), when that lock is gone. Nothing is shared while the thread runs but
/// the stop flags: the totals are handed over by the join.
class TotalsReader {
public:
    TotalsReader(const QString& path, platform::CancelToken* token, const std::function<void()>& hook) : token_(token)
    {
        std::promise<void> locked;
        std::future<void> ready = locked.get_future();
        thread_ = std::thread([this, path, hook, locked = std::move(locked)]() mutable { run(path, hook, locked); });
        ready.wait();
    }
    /// On the way out of a failure or a cancel: the totals are not needed any more.
    ~TotalsReader()
    {
        abandoned_.store(true, std::memory_order_release);
        join();
    }
    TotalsReader(const TotalsReader&) = delete;
    TotalsReader& operator=(const TotalsReader&) = delete;

    void join()
    {
        if (thread_.joinable())
            thread_.join();
    }
    /// The six facts, or none when the database did not answer; after join().
    Facts facts() const
    {
        if (failure_)
            std::rethrow_exception(failure_);
        if (!read_)
            return {};
        return {
            {QStringLiteral("transactionsCdt"), cdt_},
            {QStringLiteral("transactionsDbt"), dbt_},
            {QStringLiteral("TOTamtCdt"), row_ ? numbers::formatFixed(amtCdt_, 2) : QString()},
            {QStringLiteral("TOTamtDbt"), row_ ? numbers::formatFixed(amtDbt_, 2) : QString()},
            {QStringLiteral("StartDate"), minDate_},
            {QStringLiteral("EndDate"), maxDate_},
        };
    }

private:
    bool stopped() const { return (token_ && token_->requested()) || abandoned_.load(std::memory_order_acquire); }

    void run(const QString& path, const std::function<void()>& hook, std::promise<void>& locked)
    {
        bool told = false;
        try {
            Database db(path, Database::Mode::ReadOnly);
            db.setStopCheck([this] { return stopped(); });
            platform::Transaction snapshot(db);
            db.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));  // takes the read lock, kept to the end
            locked.set_value();
            told = true;
            if (hook)
                hook();
            auto counts = db.prepare(QString::fromLatin1(kCountQuery));
            if (counts.step()) {
                row_ = true;
                cdt_ = counts.text(QStringLiteral("CRDTcount"));
                dbt_ = counts.text(QStringLiteral("DBITcount"));
                amtCdt_ = counts.real(counts.columnIndex(QStringLiteral("CRDTamt")));
                amtDbt_ = counts.real(counts.columnIndex(QStringLiteral("DBITamt")));
                minDate_ = counts.text(QStringLiteral("MINdate"));
                maxDate_ = counts.text(QStringLiteral("MAXdate"));
            }
            read_ = true;
        } catch (const SqlError&) {
            // No totals, and no report, when the file does not answer.
        } catch (...) {
            failure_ = std::current_exception();
        }
        if (!told)
            locked.set_value();
    }

    platform::CancelToken* token_;
    std::atomic<bool> abandoned_{false};
    std::thread thread_;
    // Written by the thread only, read after join().
    bool read_ = false;
    bool row_ = false;
    QString cdt_, dbt_, minDate_, maxDate_;
    double amtCdt_ = 0, amtDbt_ = 0;
    std::exception_ptr failure_;
};

/// The run summary's Generiek rows, each replacing the row of its key, in one
/// transaction; like SetBANKalgemeen it writes nothing when the database fails.
void writeFacts(Database& db, const Facts& facts)
{
    try {
        platform::Transaction tx(db);
        {
            auto remove = db.prepare(QStringLiteral("DELETE FROM Generiek WHERE veld = ?"));
            auto insert = db.prepare(QStringLiteral("INSERT INTO Generiek (veld, info) VALUES (?, ?)"));
            for (const auto& [key, value] : facts) {
                remove.reset();
                remove.bind(1, key).run();
                insert.reset();
                insert.bind(1, key).bind(2, value.isNull() ? QStringLiteral("") : value).run();
            }
        }
        tx.commit();
    } catch (const SqlError& e) {
        platform::checkpoint();
        rethrowStorageError(e);
    }
}

using dbswap::hasTable;
using dbswap::removeWithSidecars;

/// The statement database an import builds beside data.sqlite (where its link
/// leads) under a marked name, no more readable than data.sqlite; removed on
/// the way out unless it was put in place. The folder is held meanwhile, so
/// that a clean-up passes it by.
class NewDatabase {
public:
    bool exists() const { return file_.has_value(); }
    QString path() const { return file_ ? file_->path() : QString(); }

    void reserve(const QString& target)
    {
        QDir().mkpath(QFileInfo(target).absolutePath());
        try {
            ::close(file_.emplace(platform::OutputTarget(target)).create());
        } catch (const platform::OutputError& e) {
            file_.reset();
            throw RunFailure(QStringLiteral("Fout met aanmaken database. Fout : ") + e.message());
        }
    }

    /// Checks the SQLite header, builds the lookup indexes, writes the summary
    /// facts when there are any (with the totals, read meanwhile), then checks
    /// quick_check and the three tables: only then it replaces the target. Calls
    /// advance after each of its steps but the rename (every index, the commit,
    /// the facts, the checks).
    void placeOver(platform::CancelToken* token, const std::optional<Facts>& summary, const RunHooks& hooks,
                   const std::function<void()>& advance)
    {
        const QString& file = file_->path();
        if (dbswap::lacksSqliteHeader(file))
            throw RunFailure(QStringLiteral("De nieuwe database is onvolledig: geen SQLite-bestand."));
        try {
            Database db(file, Database::Mode::ReadWrite);
            // Every connection of this step checks the cancel itself: two of them work at once.
            db.setStopCheck([token] { return token && token->requested(); });
            // The sorter of CREATE INDEX sorts its runs on worker threads (about a tenth faster at a million rows).
            db.exec(QStringLiteral("PRAGMA threads = 4"));
            std::optional<TotalsReader> totals;
            if (summary)
                totals.emplace(file, token, hooks.totalsRead);
            platform::checkpoint();
            {
                platform::Transaction tx(db);
                for (const char* sql : schema::kLookupIndexes) {
                    db.exec(QString::fromLatin1(sql));
                    advance();
                }
                if (totals)
                    totals->join();
                platform::checkpoint();
                tx.commit();
            }
            advance();
            if (summary) {
                Facts facts = *summary;
                for (auto& fact : totals->facts())
                    facts.push_back(std::move(fact));
                platform::checkpoint();
                writeFacts(db, facts);
            }
            advance();
            if (const QString problem = dbswap::contentProblem(db); !problem.isEmpty())
                throw RunFailure(QStringLiteral("De nieuwe database ") + problem);
            advance();
        } catch (const SqlError& e) {
            platform::checkpoint();
            throw RunFailure(QStringLiteral("De nieuwe database kan niet worden gecontroleerd: ") +
                             storage::cause(e.code(), e.message()));
        }
        platform::checkpoint();
        if (const QString failed = file_->putInPlace(); !failed.isEmpty())
            throw RunFailure(QStringLiteral("De nieuwe database kan niet op zijn plaats worden gezet: ") + failed);
    }

private:
    std::optional<dbswap::TemporaryDatabase> file_;
};

/// The steps of the last stretch: the count of the stored rows, each index, the
/// commit, the facts, the checks and the rename, whose end is the end flag.
constexpr std::int64_t kLastStretchSteps = std::ssize(schema::kLookupIndexes) + 5;

/// The import's last stretch as a phase of its own, with its steps in the
/// counters. The last reader's counters come back at the end, so that "Klaar"
/// shows them as it does after every reader.
class LastStretch {
public:
    explicit LastStretch(const std::function<void(const QString&)>& beginPhase)
        : current_(CAMTMT940::iBANKcurrent.load()),
          total_(CAMTMT940::iBANKtotal.load())
    {
        CAMTMT940::iBANKcurrent.store(0);
        CAMTMT940::iBANKtotal.store(kLastStretchSteps);
        beginPhase(QLatin1String(kLastStretchPhase));
    }
    ~LastStretch() { restore(); }
    LastStretch(const LastStretch&) = delete;
    LastStretch& operator=(const LastStretch&) = delete;

    void advance() { CAMTMT940::iBANKcurrent.fetch_add(1); }
    /// The run's work is done and its database in place (or kept): the end flag.
    void end()
    {
        restore();
        CAMTMT940::bBANKklaar.store(true, std::memory_order_release);
    }

private:
    void restore()
    {
        CAMTMT940::iBANKtotal.store(total_);
        CAMTMT940::iBANKcurrent.store(current_);
    }
    std::int64_t current_, total_;
};

/// What the readers left in the new database.
struct StoredRows {
    std::int64_t transactions = 0;
    std::int64_t balances = 0;
};

StoredRows countStored(const QString& path)
{
    try {
        Database db(path, Database::Mode::ReadOnly);
        // A missing table counts as empty here; the checks before the swap name it.
        const QStringList tables = db.tables();
        auto count = [&](const char* table) -> std::int64_t {
            if (!hasTable(tables, table))
                return 0;
            auto st = db.prepare(QStringLiteral("SELECT count(*) FROM ") + QLatin1String(table));
            return st.step() ? st.integer(0) : 0;
        };
        return {count("Transactions"), count("Balansen")};
    } catch (const SqlError& e) {
        platform::checkpoint();
        throw RunFailure(QStringLiteral("De nieuwe database kan niet worden gecontroleerd: ") +
                         storage::cause(e.code(), e.message()));
    }
}

/// Adds one report of the run to sERROR, on a line of its own.
void appendReport(const QString& report)
{
    QString all = CAMTMT940::sERROR.get();
    if (!all.isEmpty() && !all.endsWith(QLatin1Char('\n')))
        all += QLatin1Char('\n');
    CAMTMT940::sERROR = all + report;
}

void switchTimerOn(const RunHooks& hooks)
{
    if (hooks.switchTimerOn)
        hooks.switchTimerOn();
}

/// Lets the progress display close the window at once: nothing is left to show.
void endAtOnce(const RunHooks& hooks)
{
    CAMTMT940::bBANKklaar.store(true, std::memory_order_release);
    CAMTMT940::sBANKstatus = QStringLiteral("FINISH");
    switchTimerOn(hooks);
}

Outcome runImport(CAMTMT940class& conv, const RunHooks& hooks, platform::CancelToken* token,
                  const std::function<void(const QString&)>& beginPhase)
{
    using namespace CAMTMT940;
    sIBANread.clear();
    iNTRYcount.store(0);
    iDETAILcount.store(0);
    std::int64_t previousRows = 0;
    sERROR = QString();
    // Readers report a storage error in their own words, or not at all: this names it.
    const storage::Watch storageErrors;

    iBANKfileCount.store(fBankFiles.size());
    std::stable_sort(fBankFiles.begin(), fBankFiles.end(), [](const QString& a, const QString& b) {
        return QFileInfo(a).fileName().compare(QFileInfo(b).fileName(), Qt::CaseInsensitive) < 0;
    });
    platform::checkpoint();
    if (fBankFiles.isEmpty()) {
        endAtOnce(hooks);
        return Outcome::Done;
    }

    // What killed runs left behind takes room on the disk that this run needs.
    platform::removeLeftovers(DECLenFUNCT::fappDATA);
    NewDatabase fresh;
    // Closes a reader's connection before the new file is removed on the way out.
    struct ReleaseReaderConnection {
        ~ReleaseReaderConnection() { CAMTMT940::DBbf.reset(); }
    } releaseFirst;
    Outcome outcome = Outcome::Done;
    std::int64_t filesRead = fBankFiles.size();
    for (qsizetype i = 0; i < fBankFiles.size(); ++i) {
        const QString detected = hooks.detect ? hooks.detect(i) : sGetTypeBank(i);
        const formats::Format* format = formats::reader(detected);
        sBANKtype = format ? QLatin1String(format->code) : QLatin1String(formats::kUnknown);
        iBANKfileCurrent.store(i + 1);

        if (i == 0 && format) {
            fDATAdb = dataDatabasePath();
            fresh.reserve(dataDatabasePath());
            conv.fDatabase = fresh.path();
            conv.CreateDatabase();
            platform::checkpoint();
            if (!conv.sCreateError.isEmpty())
                throw RunFailure(conv.sCreateError);
        }
        if (!format) {
            bBANKklaar.store(true, std::memory_order_release);
            switchTimerOn(hooks);
            outcome = Outcome::Rejected;
            filesRead = i;
            break;
        }

        beginPhase(QStringLiteral("START"));
        switchTimerOn(hooks);
        conv.fFile = fBankFiles.at(i);
        format->reading.read(conv);
        platform::checkpoint();

        const std::int64_t rows = iDETAILcount.load();
        // The fact is name|type|rows: a bar inside the name would make four parts.
        const QString name = QFileInfo(fBankFiles.at(i)).fileName().replace(QLatin1Char('|'), QLatin1Char('_'));
        putFact(conv.fDatabase, QStringLiteral("FILE") + QString::number(i).rightJustified(3, QLatin1Char('0')),
                name + QLatin1Char('|') + QLatin1String(format->reading.fileLabel) + QLatin1Char('|') +
                    QString::number(rows - previousRows));
        previousRows = rows;
        platform::checkpoint();
    }

    // Everything from here to the rename is one phase; a reader's end is not the run's.
    std::optional<LastStretch> stretch;
    if (fresh.exists())
        stretch.emplace(beginPhase);
    std::optional<Facts> summary;
    if (iDETAILcount.load() > 0 && fresh.exists()) {
        QString accounts;
        for (qsizetype k = 0; k < sIBANread.size(); ++k) {
            if (k > 0)
                accounts += QStringLiteral(" | ");
            accounts += sIBANread.at(k);
            platform::checkpoint();
        }
        summary = Facts{
            {QStringLiteral("FileCount"), QString::number(filesRead)},
            {QStringLiteral("IBAN"), accounts},
            {QStringLiteral("transactions"), QString::number(iDETAILcount.load())},
            {QStringLiteral("Type"), QStringLiteral("B")},
            {QStringLiteral("Progversion"), DECLenFUNCT::sProgvers},
        };
    }
    platform::checkpoint();
    if (fresh.exists()) {
        DBbf.reset();  // the readers' connection must be closed before the file moves
        const StoredRows stored = countStored(fresh.path());
        stretch->advance();
        // A failed commit or a full disk loses rows that the readers count as stored.
        if (stored.transactions != iDETAILcount.load()) {
            QString cause = storageErrors.cause();
            if (cause.isEmpty()) {
                // A failed commit goes unlogged: ask the folder whether it takes what the files would need.
                std::int64_t bytes = 0;
                for (qsizetype k = 0; k < filesRead; ++k)
                    bytes += QFileInfo(fBankFiles.at(k)).size();
                cause = storage::probeFolder(DECLenFUNCT::fappDATA, std::min<std::int64_t>(bytes, 64 << 20));
            }
            throw RunFailure(
                (cause.isEmpty() ? QString()
                                 : QStringLiteral("Fout bij het opslaan: ") + cause + QStringLiteral(". ")) +
                QStringLiteral("De nieuwe database bevat %1 van de %2 ingelezen transacties. De import is afgebroken; "
                               "de vorige database is bewaard.")
                    .arg(stored.transactions)
                    .arg(iDETAILcount.load()));
        }
        if (stored.transactions + stored.balances == 0) {
            // Recognised files without a statement: the previous database is worth more than an empty one.
            if (outcome != Outcome::Rejected) {
                appendReport(QString::fromUtf8(kNothingImported));
                outcome = Outcome::Empty;
            }
            stretch->end();
            return outcome;
        }
        fresh.placeOver(token, summary, hooks, [&stretch] { stretch->advance(); });
        stretch->end();
    }
    return outcome;
}

Outcome runExport(CAMTMT940class& conv, const RunHooks& hooks)
{
    using namespace CAMTMT940;
    const formats::Format* format = formats::writer(sBANKtype.get());
    const std::int64_t bank = DECLenFUNCT::iBankSELECTED.load();
    bBANKklaar.store(false, std::memory_order_release);
    if (!format) {
        // No writer for this code: end the run instead of leaving the window open.
        endAtOnce(hooks);
        return Outcome::Done;
    }
    switchTimerOn(hooks);
    const std::uint64_t failuresBefore = exportrun::failures();
    format->writing.write(conv, bank);
    // No yield point after the writer: its file is in place, and a cancel now
    // would call a finished export cancelled.
    // The writer's failure is in sERROR already; the run ends as one.
    return exportrun::failures() != failuresBefore ? Outcome::Failed : Outcome::Done;
}

QString failureReport(const QString& what)
{
    const bool reading = CAMTMT940::sBANKactie == QStringLiteral("READ");
    QString where;
    if (reading) {
        const std::int64_t n = CAMTMT940::iBANKfileCurrent.load();
        if (n >= 1 && n <= CAMTMT940::fBankFiles.size())
            where = QStringLiteral(" in ") + QFileInfo(CAMTMT940::fBankFiles.at(n - 1)).fileName();
        return QStringLiteral("Er is een fout opgetreden") + where + QStringLiteral(": ") + what +
               QStringLiteral(". De import is afgebroken; de vorige database is bewaard.");
    }
    if (!CAMTMT940::fBankFiles.isEmpty())
        where = QStringLiteral(" bij het schrijven van ") + QFileInfo(CAMTMT940::fBankFiles.at(0)).fileName();
    return QStringLiteral("Er is een fout opgetreden") + where + QStringLiteral(": ") + what +
           QStringLiteral(". De export is afgebroken.");
}

}  // namespace

Worker::Worker(RunHooks hooks) : hooks_(std::move(hooks)) {}

Worker::~Worker()
{
    if (thread_.joinable()) {
        token_.request();
        thread_.join();
    }
}

void Worker::start()
{
    if (thread_.joinable() || finished())
        return;
    thread_ = std::thread([this] { ThreadQVD_Run(); });
}

void Worker::requestCancel() { token_.request(); }

void Worker::cancel()
{
    requestCancel();
    wait();
}

void Worker::wait()
{
    if (thread_.joinable())
        thread_.join();
}

bool Worker::waitFor(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(endMutex_);
    return ended_.wait_for(lock, timeout, [this] { return finished(); });
}

void Worker::beginPhase(const QString& phase)
{
    std::lock_guard lock(phaseMutex_);
    epoch_.fetch_add(1, std::memory_order_acq_rel);
    CAMTMT940::bBANKklaar.store(false, std::memory_order_release);
    CAMTMT940::sBANKstatus = phase;
    if (phase == QLatin1String(kLastStretchPhase))
        lastStretch_.store(true, std::memory_order_release);
}

void Worker::storeFinishedIf(std::uint64_t epoch)
{
    std::lock_guard lock(phaseMutex_);
    if (epoch_.load(std::memory_order_acquire) == epoch)
        CAMTMT940::sBANKstatus = QStringLiteral("FINISH");
}

void Worker::ThreadQVD_Run()
{
    Outcome outcome = Outcome::Done;
    QString report;
    const std::int64_t errorLength = CAMTMT940::sERROR.get().size();
    const bool exporting = CAMTMT940::sBANKactie == QStringLiteral("WRITE");
    {
        platform::CancelScope scope(&token_);
        try {
            auto conv = hooks_.makeConverter ? hooks_.makeConverter() : std::make_unique<CAMTMT940class>();
            if (CAMTMT940::sBANKactie == QStringLiteral("READ"))
                outcome = runImport(*conv, hooks_, &token_, [this](const QString& phase) { beginPhase(phase); });
            else if (exporting)
                outcome = runExport(*conv, hooks_);
            else
                endAtOnce(hooks_);
        } catch (const platform::Cancelled&) {
            outcome = Outcome::Cancelled;
        } catch (const RunFailure& f) {
            outcome = token_.requested() ? Outcome::Cancelled : Outcome::Failed;
            report = f.report;
        } catch (const SqlError& e) {
            outcome = token_.requested() ? Outcome::Cancelled : Outcome::Failed;
            report = failureReport(storage::cause(e.code(), e.message()));
        } catch (const std::exception& e) {
            outcome = token_.requested() ? Outcome::Cancelled : Outcome::Failed;
            report = failureReport(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            outcome = token_.requested() ? Outcome::Cancelled : Outcome::Failed;
            report = failureReport(QStringLiteral("onbekende fout"));
        }
        // A reader unwound by a cancel or a failure may have left its connection here.
        CAMTMT940::DBbf.reset();
    }
    if (outcome == Outcome::Failed) {
        if (!report.isEmpty())
            appendReport(report);
        endAtOnce(hooks_);
    }
    if (exporting)
        exportReported_.store(CAMTMT940::sERROR.get().size() != errorLength, std::memory_order_release);
    outcome_.store(outcome, std::memory_order_release);
    // Under the lock, so that a waiter between its look at the flag and its sleep is not missed.
    std::lock_guard lock(endMutex_);
    finished_.store(true, std::memory_order_release);
    ended_.notify_all();
}

}  // namespace driver
