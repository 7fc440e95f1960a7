// SPDX-License-Identifier: GPL-3.0-or-later
// The camt.053 export run: the statement database under the main filter, one
// statement at a time, into a file that appears only once it is complete.
#include <memory>
#include <mutex>
#include <stdexcept>

#include <QFileInfo>
#include <QSaveFile>

#include "export/camt053/Camt053Statements.h"
#include "export/camt053/Camt053Writer.h"
#include "export/common/ExportRun.h"
#include "platform/Concurrency.h"
#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "store/DECLenFUNCT.h"

namespace {

using exportrun::appendReport;

QString failureReport(const QString& what)
{
    QString where;
    if (!CAMTMT940::fBankFiles.isEmpty())
        where = QStringLiteral(" bij het schrijven van ") + QFileInfo(CAMTMT940::fBankFiles.at(0)).fileName();
    return QStringLiteral("Er is een fout opgetreden") + where + QStringLiteral(": ") + what +
           QStringLiteral(". De export is afgebroken.");
}

/// Lets a cancel stop the long sort of the selection; never touches a closed connection.
class InterruptOnCancel {
public:
    explicit InterruptOnCancel(platform::Database& db) : token_(platform::currentCancelToken())
    {
        if (!token_)
            return;
        target_ = std::make_shared<Target>();
        target_->db = &db;
        token_->setInterruptHandler([t = target_] {
            std::lock_guard lock(t->m);
            if (t->db)
                t->db->interrupt();
        });
    }
    ~InterruptOnCancel()
    {
        if (!token_)
            return;
        {
            std::lock_guard lock(target_->m);
            target_->db = nullptr;
        }
        token_->setInterruptHandler(nullptr);
    }
    InterruptOnCancel(const InterruptOnCancel&) = delete;
    InterruptOnCancel& operator=(const InterruptOnCancel&) = delete;

private:
    struct Target {
        std::mutex m;
        platform::Database* db = nullptr;
    };
    platform::CancelToken* token_;
    std::shared_ptr<Target> target_;
};

void exportRun(std::int64_t bank)
{
    using namespace CAMTMT940;
    const QString path = dataDatabasePath();
    if (DECLenFUNCT::fappDATA.isEmpty() || !QFileInfo::exists(path)) {
        appendReport(QString::fromUtf8(kNothingToExport));
        return;
    }
    if (fBankFiles.isEmpty() || fBankFiles.at(0).isEmpty())
        throw std::runtime_error("geen doelbestand gekozen");
    const QString target = fBankFiles.at(0);

    platform::Database db(path, platform::Database::Mode::ReadOnly);
    InterruptOnCancel interruptible(db);
    const camt053::Selection selection =
        camt053::selectionFor(DECLenFUNCT::sGetFilter(1), DECLenFUNCT::sGetFilter(3));
    std::int64_t total = 0;
    {
        auto count = db.prepare(selection.countSql);
        if (count.step())
            total = count.integer(0);
    }
    platform::checkpoint();
    if (total == 0) {
        appendReport(QString::fromUtf8(kNothingToExport));
        return;
    }
    auto rows = db.prepare(selection.rowsSql);
    camt053::StatementReader reader(rows);
    camt053::Statement statement;
    if (!reader.next(statement)) {
        appendReport(QString::fromUtf8(kNothingToExport));
        return;
    }
    sBANKstatus = QStringLiteral("TRAN");
    iBANKtotal.store(total);
    iBANKcurrent.store(0);

    camt053::Run run;
    run.dialect = camt053::dialectOf(bank);
    run.now = camt053::clockNow();
    run.creationDateTime = camt053::creationDateTime(run.now);

    // Written beside the target and renamed over it only when complete.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw std::runtime_error(out.errorString().toStdString());
    camt053::writeDocumentHead(out);
    camt053::writeGroupHeader(out, run, statement.first());
    const camt053::NextEntry nextEntry = [] { return iBANKcurrent.fetch_add(1) + 1; };
    const camt053::Yield yield = [] { platform::checkpoint(); };
    std::int64_t statementNumber = 0;
    do {
        camt053::writeStatement(out, run, statement, ++statementNumber, nextEntry, yield);
        platform::checkpoint();
    } while (reader.next(statement));
    camt053::writeDocumentEnd(out);
    if (!out.commit())
        throw std::runtime_error(out.errorString().toStdString());
}

}  // namespace

void CAMTMT940class::WriteCAMT053(std::int64_t bank)
{
    try {
        exportRun(bank);
    } catch (const platform::Cancelled&) {
        throw;  // the driver ends a cancelled run; the unfinished file is already gone
    } catch (const std::exception& e) {
        if (auto* token = platform::currentCancelToken(); token && token->requested())
            throw platform::Cancelled();  // an interrupted query is a cancel, not a failure
        appendReport(failureReport(QString::fromStdString(e.what())));
    } catch (...) {
        appendReport(failureReport(QStringLiteral("onbekende fout")));
    }
    CAMTMT940::bBANKklaar.store(true, std::memory_order_release);
}
