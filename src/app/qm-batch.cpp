// SPDX-License-Identifier: GPL-3.0-or-later
// Developer tool: runs one import or export through the status window's worker,
// without windows, and prints what the status window would show.
//   qm-batch --data-dir DIR import FILE...
//   qm-batch --data-dir DIR export CODE OUTFILE [--bank 1|2|3]
//   qm-batch --data-dir DIR chart balance|monthly [--year Y] [--png FILE]
// Exit status: 0 no error report, 1 an error report (or a file not recognised), 2 bad arguments.
#include <chrono>
#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include "BuildConfig.h"
#include "store/CAMTMT940.h"
#include "store/DECLenFUNCT.h"
#include "store/Formats.h"
#include "driver/ThreadQVD.h"
#include "ui/ChartCommand.h"

namespace {

int usage(const char* why)
{
    QStringList codes;
    for (const formats::Format& f : formats::kFormats)
        if (f.write)
            codes << QLatin1String(f.code) + QLatin1Char(' ') + QLatin1String(f.name);
    std::fprintf(stderr,
                 "qm-batch: %s\n"
                 "usage: qm-batch --data-dir DIR import FILE...\n"
                 "       qm-batch --data-dir DIR export CODE OUTFILE [--bank 1|2|3]\n"
                 "       CODE: %s\n",
                 why, codes.join(QStringLiteral(", ")).toUtf8().constData());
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

}  // namespace

int main(int argc, char* argv[])
{
    if (const int status = chartcommand::runIfAsked(argc, argv); status >= 0)
        return status;
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);

    QString dataDir;
    std::int64_t bank = 0;  // 0: the dialect the window would take
    QStringList rest;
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

    const QString action = rest.takeFirst();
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
        return usage("say import or export");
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
    default:
        out(QStringLiteral("result: done"));
        break;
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
