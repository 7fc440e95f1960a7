// SPDX-License-Identifier: GPL-3.0-or-later
// Times one smart-filter case on a statement database and prints
// "SECONDS ROWS COLUMNS"; for "cancel" the seconds from the request to the end;
// for "grid46" the filter46 query up to the grid's first painted page.
//   qm-bench-filter DB filter46|grid46|pivot|pivot255|cancel-filter|cancel-pivot
#include <chrono>
#include <cstdio>
#include <thread>

#include <QApplication>
#include <QPointer>

#include "analysis/FilterQuery.h"
#include "platform/Concurrency.h"
#include "platform/Database.h"
#include "store/DECLenFUNCT.h"
#include "ui/QVDWindowDetails.h"

using namespace analysis;

namespace {

// Selects the table's columns by asking the database for them, so the width of the result follows
// the schema. The connection is local and closed on return, before the timed query starts.
FilterDefinition allFields(const QString& db)
{
    FilterDefinition def;
    def.table = QStringLiteral("Transactions");
    platform::Database d(db, platform::Database::Mode::ReadOnly);
    def.fields = d.columns(def.table);
    // One field filtered, nearly every row passes.
    def.rows = {{QStringLiteral("CdtDbtInd"), QStringLiteral("ongelijk aan"), QStringLiteral("XXXX")}};
    return def;
}

// Sums Amt for each pair of row and column value. The cases in main differ only in colField, so
// the number of distinct values in that field decides how wide the result becomes.
FilterDefinition pivot(const QString& row, const QString& col)
{
    FilterDefinition def;
    def.table = QStringLiteral("Transactions");
    def.pivot = true;
    def.rowField = row;
    def.colField = col;
    def.valueField = QStringLiteral("Amt");
    def.operation = QStringLiteral("Som");
    return def;
}

}  // namespace

int main(int argc, char** argv)
{
    // Has to come before QApplication, whose constructor picks the platform plugin. A value
    // already in the environment is kept, so the grid can also be timed on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: qm-bench-filter DB filter46|grid46|pivot|pivot255|cancel-filter|cancel-pivot\n");
        return 2;
    }
    const QString db = QString::fromLocal8Bit(argv[1]);
    const QString which = QString::fromLocal8Bit(argv[2]);
    FilterDefinition def;
    // Matched by ending: filter46 and grid46 share the first definition, pivot and cancel-pivot
    // the second. pivot255 ends in neither and takes the last branch, as does an unknown name.
    if (which.endsWith(QLatin1String("46")) || which == QLatin1String("cancel-filter"))
        def = allFields(db);
    else if (which.endsWith(QLatin1String("pivot")))
        def = pivot(QStringLiteral("PartyNm"), QStringLiteral("CdtDbtInd"));
    else
        def = pivot(QStringLiteral("PartyNm"), QStringLiteral("BookgDt"));

    using Clock = std::chrono::steady_clock;
    if (which.startsWith(QLatin1String("cancel"))) {
        platform::CancelToken token;
        QueryResult result;
        Clock::time_point ended;
        // The scope is made inside the thread that runs the query, while the token belongs to
        // main. The worker writes result and ended, and main reads them only after join, so they
        // need no lock.
        std::thread worker([&] {
            platform::CancelScope scope(&token);
            result = runFilterQuery(db, def);
            ended = Clock::now();
        });
        // Gives the query 300 ms to get going. If it is done sooner, ended lies before requested:
        // the line then says finished-first and the seconds are negative.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto requested = Clock::now();
        token.request();
        worker.join();
        std::printf("%.3f %s\n", std::chrono::duration<double>(ended - requested).count(),
                    result.status == QueryResult::Status::Cancelled ? "cancelled" : "finished-first");
        return 0;
    }
    QueryProgress progress;
    const auto start = Clock::now();
    const QueryResult r = runFilterQuery(db, def, progress.counters());
    // Taken before the status is looked at, so it covers the query alone. The grid46 case ignores
    // it and measures again from the same start.
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    if (r.status != QueryResult::Status::Done) {
        std::fprintf(stderr, "query ended without a result: %s\n", qPrintable(r.error));
        return 1;
    }
    if (which == QLatin1String("grid46")) {
        // The menu's path from here: the grid takes the table itself and paints its first page.
        DECLenFUNCT::Dshare = r.data;
        // The window's constructor gets no arguments, so the table, the instruction and the title
        // are put into the globals before it is created.
        DECLenFUNCT::sInstruct = QStringLiteral("1");
        DECLenFUNCT::sWindowName = QStringLiteral("Filter op tabel: Transactions ");
        QPointer<QVDWindowDetails> grid = new QVDWindowDetails();
        grid->show();
        // grab() renders the widget at once, without an event loop. With show() alone the painting
        // would still be waiting when the time is taken.
        grid->grab();
        const double g = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("%.3f %lld %lld\n", g, static_cast<long long>(r.data->rowcount),
                    static_cast<long long>(r.data->colcount));
        grid->close();
        return 0;
    }
    std::printf("%.3f %lld %lld\n", s, static_cast<long long>(r.data->rowcount),
                static_cast<long long>(r.data->colcount));
    return 0;
}
