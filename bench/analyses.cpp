// SPDX-License-Identifier: GPL-3.0-or-later
// Times every analysis table on a statement database:
//   qm-bench-analyses DATADIR [--filter] [NAME]
// prints one line a table: NAME SECONDS CPU-SECONDS ROWS, the fastest of three
// runs (on a shared machine one run can be far slower than the next). The drill-downs
// take the counter-account and the amount of the first transaction. With
// --filter the main filter holds every account and the whole period of the
// import, as after the filter window was confirmed with everything ticked.
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <QCoreApplication>

#include "analysis/Tallyfen.h"
#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/DECLenFUNCT.h"

namespace {
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool filtered = args.removeAll(QStringLiteral("--filter")) > 0;
    if (args.size() != 1 && args.size() != 2) {
        std::fprintf(stderr, "usage: qm-bench-analyses DATADIR [--filter] [NAME]\n");
        return 2;
    }
    DECLenFUNCT::fappDATA = args[0];
    if (filtered) {
        QStringList quoted;
        for (const QString& iban : CAMTMT940::sGetBANKalgemeen(QStringLiteral("IBAN")).split(QStringLiteral(" | ")))
            quoted << QLatin1Char('\'') + QString(iban).replace(QLatin1Char('\''), QStringLiteral("''")) +
                          QLatin1Char('\'');
        DECLenFUNCT::sMainFilter = QStringLiteral("StmtIBAN IN (") + quoted.join(QLatin1Char(',')) +
                                   QStringLiteral(")|(BookgDt BETWEEN '") +
                                   CAMTMT940::sGetBANKalgemeen(QStringLiteral("StartDate")) +
                                   QStringLiteral("' AND '") + CAMTMT940::sGetBANKalgemeen(QStringLiteral("EndDate")) +
                                   QStringLiteral("')");
    }
    QString party;
    QString amount;
    {
        platform::Database db(CAMTMT940::dataDatabasePath(), platform::Database::Mode::ReadOnly);
        auto st = db.prepare(QStringLiteral("SELECT PartyIBAN, Amt FROM Transactions WHERE rowid = 1"));
        if (st.step()) {
            party = st.text(0);
            amount = st.text(1);
        }
    }
    const std::pair<QString, QStringList> runs[] = {
        {QStringLiteral("details"), {}},
        {QStringLiteral("perparty"), {}},
        {QStringLiteral("balances"), {}},
        {QStringLiteral("benford"), {}},
        {QStringLiteral("weekday"), {}},
        {QStringLiteral("doublenames"), {}},
        {QStringLiteral("info"), {}},
        {QStringLiteral("party"), {party}},
        {QStringLiteral("weekdaytx"), {QStringLiteral("3"), QStringLiteral("BookgDt")}},
        {QStringLiteral("weekdaytx"), {QStringLiteral("3"), QStringLiteral("ValDt")}},
        {QStringLiteral("digit"), {QStringLiteral("1")}},
        {QStringLiteral("amount"), {amount}},
    };
    int failures = 0;
    const QString only = args.value(1);
    for (const auto& [name, args] : runs) {
        if (!only.isEmpty() && name != only)
            continue;
        double s = 0;
        double cpu = 0;
        Tallyfen::TableResult r;
        for (int run = 0; run < 3; ++run) {
            // The last table is freed before the next run, and its millions of
            // small blocks handed back, so that no run pays for the one before.
            r = Tallyfen::TableResult();
            malloc_trim(0);
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = cpuSeconds();
            r = Tallyfen::tableByName(name, args);
            const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const double c = cpuSeconds() - cpuStart;
            s = run == 0 ? t : std::min(s, t);
            cpu = run == 0 ? c : std::min(cpu, c);
        }
        // The first transaction's values differ between databases; their label does not.
        const bool first = name == QLatin1String("party") || name == QLatin1String("amount");
        const QString label = args.isEmpty() ? name
                              : first        ? name + QStringLiteral("_first")
                                             : name + QLatin1Char('_') + args.join(QLatin1Char('_'));
        if (!r.ok()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(label), qPrintable(r.error));
            ++failures;
        }
        std::printf("%s %.3f %.3f %lld\n", qPrintable(label), s, cpu, static_cast<long long>(r.table->rowcount));
        std::fflush(stdout);
    }
    return failures ? 1 : 0;
}
