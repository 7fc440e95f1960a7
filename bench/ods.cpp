// SPDX-License-Identifier: GPL-3.0-or-later
// The grid's spreadsheet copies at scale, on a made-up table of 8 typed columns:
//   qm-bench-ods xlsx|ods ROWS OUTDIR
// builds the table, writes one copy (the grid's save button's writer: XLSX, or
// the OpenDocument copy, streamed above 500,001 cells) and prints one line:
// "SECONDS CELLS_PER_SECOND PEAK_MB": the write alone, and the process's peak
// resident memory, table included.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include <QCoreApplication>
#include <QDir>

#include "export/table/ODSwrite.h"
#include "store/DECLenFUNCT.h"

namespace {

// The columns of the transaction list: date, account, name, amount, text, code, count, text.
DatasetPtr makeTable(std::int64_t rows)
{
    auto d = std::make_shared<Dataset>();
    const std::pair<const char*, int> heads[] = {{"BookgDt", 3},      {"StmtIBAN", 1}, {"Naam", 1},   {"Bedrag", 2},
                                                 {"Omschrijving", 1}, {"Code", 4},     {"Volgnr", 5}, {"Soort", 1}};
    for (const auto& [h, t] : heads)
        d->AddHead(QString::fromLatin1(h), t);
    d->sData.reserve(rows * 8);
    char buf[64];
    for (std::int64_t r = 0; r < rows; ++r) {
        const int day = static_cast<int>(r % 28) + 1, month = static_cast<int>(r / 28 % 12) + 1;
        std::snprintf(buf, sizeof buf, "2024-%02d-%02d", month, day);
        d->sData.appendUtf8(buf);
        d->sData.appendUtf8(r % 3 ? "NL91ABNA0417164300" : "NL02RABO0123456789");
        std::snprintf(buf, sizeof buf, "Tegenpartij %lld", static_cast<long long>(r % 5000));
        d->sData.appendUtf8(buf);
        std::snprintf(buf, sizeof buf, "%s%lld.%02lld", r % 2 ? "-" : "", static_cast<long long>(r % 9973),
                      static_cast<long long>(r % 100));
        d->sData.appendUtf8(buf);
        std::snprintf(buf, sizeof buf, "Betaling factuur %lld & co", static_cast<long long>(r));
        d->sData.appendUtf8(buf);
        d->sData.appendUtf8(r % 2 ? "NTRF" : "NDDT");
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(r));
        d->sData.appendUtf8(buf);
        d->sData.appendUtf8(r % 2 ? "DBIT" : "CRDT");
    }
    d->updateRowcount();
    return d;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::string mode = argc == 4 ? argv[1] : "";
    if (mode != "xlsx" && mode != "ods") {
        std::fprintf(stderr, "usage: qm-bench-ods xlsx|ods ROWS OUTDIR\n");
        return 2;
    }
    const std::int64_t rows = std::atoll(argv[2]);
    const QString out = QString::fromLocal8Bit(argv[3]);
    DECLenFUNCT::fappDATA = out;
    ODSwrite w;
    w.datasetIN = makeTable(rows);
    w.fODSfileOUT = QDir(out).filePath(mode == "ods" ? QStringLiteral("copy.ods") : QStringLiteral("copy.xlsx"));
    const auto start = std::chrono::steady_clock::now();
    try {
        if (mode == "ods")
            w.maakODSbestand();
        else
            w.XLSXcreate();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qm-bench-ods: %s\n", e.what());
        return 1;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.2f %.0f %ld\n", s, s > 0 ? static_cast<double>(rows * 8) / s : 0.0, usage.ru_maxrss / 1024);
    return 0;
}
