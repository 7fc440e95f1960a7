// SPDX-License-Identifier: GPL-3.0-or-later
// Developer tool: runs one import or export through the status window's worker,
// without windows, and prints what the status window would show.
//   qm-batch --data-dir DIR import FILE...
//   qm-batch --data-dir DIR export CODE OUTFILE [--bank 1|2|3]
//   qm-batch --data-dir DIR export-tree OUTFILE
//     writes the camt.053 message that the document-tree builder makes of the whole database.
//   qm-batch --data-dir DIR table NAME [ARGS] [--xlsx FILE | --ods FILE]
//     prints a table as a grid would show it, tab-separated with its headings
//     first, or writes its XLSX copy as the grid's save button does, or its
//     OpenDocument copy; "filter" and "pivot" run the smart filter's query.
//   --filter-accounts A,B --from yyyy-mm-dd --to yyyy-mm-dd sets the account and
//     period filter first, as the filter window does.
//   qm-batch --data-dir DIR chart balance|monthly [--year Y] [--png FILE], with the filter options too
// Exit status: 0 no error report, 1 an error report (or a file not recognised), 2 bad arguments.
#include <chrono>
#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include "BuildConfig.h"
#include "analysis/FilterQuery.h"
#include "driver/ThreadQVD.h"
#include "export/table/ODSwrite.h"
#include "export/table/XlsxTableWriter.h"
#include "export/tree/CAMTWRITER.h"
#include "store/CAMTMT940.h"
#include "store/DECLenFUNCT.h"
#include "store/Formats.h"
#include "store/TableRegistry.h"
#include "ui/ChartCommand.h"

namespace {

int usage(const char* why)
{
    QStringList codes;
    for (const formats::Format& f : formats::kFormats)
        if (f.writing.write)
            codes << QLatin1String(f.code) + QLatin1Char(' ') + QLatin1String(f.name);
    std::fprintf(stderr,
                 "qm-batch: %s\n"
                 "usage: qm-batch --data-dir DIR import FILE...\n"
                 "       qm-batch --data-dir DIR export CODE OUTFILE [--bank 1|2|3]\n"
                 "       qm-batch --data-dir DIR export-tree OUTFILE\n"
                 "       qm-batch --data-dir DIR table NAME [ARGS] [--xlsx FILE | --ods FILE]\n"
                 "       CODE: %s\n"
                 "       filter: --filter-accounts A,B --from yyyy-mm-dd --to yyyy-mm-dd\n"
                 "       tables:\n",
                 why, codes.join(QStringLiteral(", ")).toUtf8().constData());
    for (const tables::Entry& e : tables::entries())
        std::fprintf(stderr, "         %s %s\n", qPrintable(e.name), qPrintable(e.usage));
    return 2;
}

void out(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

/// What the progress display would show: a line whenever the phase, the file or the counters change.
QString snapshot()
{
    using namespace CAMTMT940;
    QString line = QStringLiteral("phase ") + (sBANKstatus.isEmpty() ? QStringLiteral("-") : sBANKstatus.get()) +
                   QStringLiteral(" code ") + sBANKtype.get();
    if (sBANKactie == QStringLiteral("READ"))
        line += QStringLiteral(" file ") + QString::number(iBANKfileCurrent.load()) + QStringLiteral(" / ") +
                QString::number(iBANKfileCount.load());
    line += QStringLiteral(" items ") + QString::number(iBANKcurrent.load()) + QStringLiteral(" / ") +
            QString::number(iBANKtotal.load());
    return line;
}

// A cell as one field of a line: its tabs and line ends become blanks.
void putCell(QByteArrayView cell, std::string& line)
{
    for (const char c : cell)
        line += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
}

int printTable(const Dataset& t)
{
    std::string line;
    for (std::int64_t c = 1; c <= t.colcount; ++c) {
        if (c > 1)
            line += '\t';
        putCell(t.GetHead(c).toUtf8(), line);
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    const std::int64_t rows = t.colcount > 0 ? (t.sData.size() + t.colcount - 1) / t.colcount : 0;
    CellList::Reader r(t.sData, 0);
    for (std::int64_t row = 0; row < rows; ++row) {
        line.clear();
        for (std::int64_t c = 0; c < t.colcount; ++c) {
            if (c)
                line += '\t';
            if (!r.atEnd())
                putCell(r.next(), line);
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int runTable(QStringList rest, const QString& xlsx, const QString& odsFile)
{
    if (rest.isEmpty())
        return usage("table needs a NAME");
    const QString name = rest.takeFirst();
    const tables::Entry* entry = tables::find(name);
    if (!entry)
        return usage(qPrintable(QStringLiteral("no table named ") + name));
    try {
        const tables::Table t = entry->produce(rest);
        const DatasetPtr data = t.data ? t.data : std::make_shared<Dataset>();
        if (xlsx.isEmpty() && odsFile.isEmpty()) {
            const int status = printTable(*data);
            // What the grid shows above the table (Benford's verdict), after a blank line.
            if (!t.extraInfo.isEmpty())
                out(QStringLiteral("\n") + t.extraInfo);
            return status;
        }
        if (!odsFile.isEmpty()) {
            ODSwrite ods;
            ods.datasetIN = data;
            ods.fODSfileOUT = QFileInfo(odsFile).absoluteFilePath();
            ods.maakODSbestand();
            out(QStringLiteral("written: ") + QString::number(ods.rowCount()) + QStringLiteral(" rows"));
            out(QStringLiteral("file: ") + ods.fODSfileOUT);
            return 0;
        }
        // The grid's save button's writer.
        ODSwrite ods;
        ods.datasetIN = data;
        ods.fODSfileOUT = QFileInfo(xlsx).absoluteFilePath();
        ods.XLSXcreate();
        const std::int64_t rows = ods.rowCount();
        out(QStringLiteral("written: ") + QString::number(rows) + QStringLiteral(" rows"));
        for (const QString& f : tablexport::XlsxTableWriter::fileNames(ods.fODSfileOUT, rows, DECLenFUNCT::ISplitSET))
            out(QStringLiteral("file: ") + f);
        if (!ods.notice.isEmpty())
            out(QStringLiteral("notice: ") + ods.notice);
        return 0;
    } catch (const std::invalid_argument& e) {
        return usage(e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qm-batch: table %s: %s\n", qPrintable(name), e.what());
        return 1;
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    if (const int status = chartcommand::runIfAsked(argc, argv); status >= 0)
        return status;
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);

    analysis::addAllTables();
    QString dataDir;
    std::int64_t bank = 0;  // 0: the dialect the window would take
    QStringList rest;
    QString xlsx, odsFile, from, to, accounts;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("--data-dir")) {
            if (++i >= args.size())
                return usage("--data-dir needs a folder");
            dataDir = args.at(i);
        } else if (a == QLatin1String("--bank")) {
            if (++i >= args.size())
                return usage("--bank needs 1, 2 or 3");
            const QString b = args.at(i);
            if (b != QLatin1String("1") && b != QLatin1String("2") && b != QLatin1String("3"))
                return usage("--bank needs 1, 2 or 3");
            bank = b.toLongLong();
        } else if (a == QLatin1String("--ods")) {
            if (++i >= args.size())
                return usage("--ods needs a file");
            odsFile = args.at(i);
        } else if (a == QLatin1String("--xlsx") || a == QLatin1String("--from") || a == QLatin1String("--to") ||
                   a == QLatin1String("--filter-accounts")) {
            if (++i >= args.size())
                return usage(qPrintable(a + QStringLiteral(" needs a value")));
            if (a == QLatin1String("--xlsx")) {
                xlsx = args.at(i);
            } else if (a == QLatin1String("--from")) {
                from = args.at(i);
            } else if (a == QLatin1String("--to")) {
                to = args.at(i);
            } else {
                accounts = args.at(i);
            }
        } else {
            rest << a;
        }
    }
    if (dataDir.isEmpty())
        return usage("--data-dir is required");
    if (rest.isEmpty())
        return usage("say import or export");

    using namespace CAMTMT940;
    DECLenFUNCT::resetGlobals();
    CAMTMT940::resetGlobals();
    QDir().mkpath(dataDir);
    DECLenFUNCT::fappDATA = QFileInfo(dataDir).absoluteFilePath();
    DECLenFUNCT::sProgvers = QString::fromLatin1(buildconfig::kProgramVersion);
    DECLenFUNCT::DBfolderALG = QDir(DECLenFUNCT::fappDATA).filePath(QStringLiteral("main.sqlite"));
    DECLenFUNCT::sALGkey = QString::fromUtf8(buildconfig::kSettingsKey);
    // Without --bank the stored choice, else ING, as the window starts up: the writers
    // have no dialect of their own to fall back on.
    DECLenFUNCT::iBankSELECTED = bank != 0 ? bank : DECLenFUNCT::storedBankDialect();

    if (const QString wrong = DECLenFUNCT::setMainFilterFromOptions(accounts, from, to); !wrong.isEmpty())
        return usage(qPrintable(wrong));

    const QString action = rest.takeFirst();
    if (action == QLatin1String("table")) {
        if (!xlsx.isEmpty() && !odsFile.isEmpty())
            return usage("--xlsx or --ods, not both");
        return runTable(rest, xlsx, odsFile);
    }
    if (!xlsx.isEmpty())
        return usage("--xlsx goes with table");
    if (!odsFile.isEmpty())
        return usage("--ods goes with table");
    if (action == QLatin1String("export-tree")) {
        if (rest.size() != 1)
            return usage("export-tree needs OUTFILE");
        const QString problem = camttree::writeTreeFile(QFileInfo(rest.at(0)).absoluteFilePath());
        out(problem.isEmpty() ? QStringLiteral("result: done") : QStringLiteral("error report:\n") + problem);
        return problem.isEmpty() ? 0 : 1;
    }
    if (action == QLatin1String("import")) {
        if (rest.isEmpty())
            return usage("import needs at least one file");
        for (const QString& f : rest) {
            if (!QFileInfo(f).isFile())
                return usage(qPrintable(QStringLiteral("no such file: ") + f));
            fBankFiles << QFileInfo(f).absoluteFilePath();
        }
        sBANKactie = QStringLiteral("READ");
    } else if (action == QLatin1String("export")) {
        if (rest.size() != 2)
            return usage("export needs CODE and OUTFILE");
        const QString code = rest.at(0);
        if (!formats::writer(code))
            return usage(qPrintable(QStringLiteral("CODE is one of ") +
                                    formats::writerCodes().join(QStringLiteral(", "))));
        sBANKtype = code;
        fBankFiles << QFileInfo(rest.at(1)).absoluteFilePath();
        sBANKactie = QStringLiteral("WRITE");
    } else {
        return usage("say import, export, export-tree or table");
    }
    iBANKfileCurrent = 1;
    iBANKfileCount = 1;

    driver::RunHooks hooks = driver::defaultHooks();
    hooks.switchTimerOn = nullptr;
    driver::Worker worker(hooks);
    worker.start();
    QString last;
    while (!worker.finished()) {
        const QString now = snapshot();
        if (now != last)
            out(now);
        last = now;
        // Wakes at once when the run ends instead of at the next look.
        if (worker.waitFor(std::chrono::milliseconds(20)))
            break;
    }
    worker.wait();
    const QString now = snapshot();
    if (now != last)
        out(now);

    int status = 0;
    switch (worker.outcome()) {
    case driver::Outcome::Rejected:
        out(QStringLiteral("result: not recognised: ") +
            QFileInfo(fBankFiles.value(iBANKfileCurrent.load() - 1)).fileName());
        out(QString::fromUtf8(driver::kNotRecognised));
        status = 1;
        break;
    case driver::Outcome::Failed:
        out(QStringLiteral("result: failed"));
        status = 1;
        break;
    case driver::Outcome::Cancelled:
        out(QStringLiteral("result: cancelled"));
        status = 1;
        break;
    case driver::Outcome::Empty:
        out(QStringLiteral("result: nothing imported"));
        status = 1;
        break;
    default: out(QStringLiteral("result: done")); break;
    }
    if (sBANKactie == QStringLiteral("READ")) {
        out(QStringLiteral("files: ") + QString::number(iBANKfileCount.load()));
        out(QStringLiteral("entries: ") + QString::number(iNTRYcount.load()));
        out(QStringLiteral("transactions: ") + QString::number(iDETAILcount.load()));
        out(QStringLiteral("accounts: ") + sIBANread.join(QStringLiteral(" | ")));
    } else {
        out(QStringLiteral("written: ") + QString::number(iBANKcurrent.load()) + QStringLiteral(" / ") +
            QString::number(iBANKtotal.load()));
    }
    const QString report = sERROR.get();
    if (!report.isEmpty()) {
        out(QStringLiteral("error report:"));
        out(report);
        status = 1;
    }
    return status;
}
