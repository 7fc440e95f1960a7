// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ChartCommand.h"

#include <cstdio>
#include <cstring>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>

#include "analysis/ChartSeries.h"
#include "platform/ui/ChartView.h"
#include "store/CAMTMT940.h"
#include "store/DECLenFUNCT.h"
#include "store/Numbers.h"
#include "store/OwnFiles.h"
#include "ui/BANKWindowGraphic.h"
#include "ui/RapportBijAF.h"
#include "ui/Taalkeuze.h"

namespace chartcommand {

namespace {

// Handles the chart command from argument list to exit status. runIfAsked parses the options,
// fills the global data folder, texts and filter, prints the series and, when a PNG is asked for,
// opens the real chart window and saves what it shows. The series are read twice in that case,
// once for the printed lines and once by the window, so each reading has its own error check.
// Printed results and run errors go to standard output, argument errors through usage to standard
// error.
void out(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
}

// Returns the exit status for bad arguments, so that a caller can report and leave in one
// statement.
int usage(const QString& why)
{
    std::fprintf(stderr,
                 "qm-batch: %s\nusage: qm-batch --data-dir DIR chart balance|monthly [--year Y] [--png FILE]\n"
                 "       filter: --filter-accounts A,B --from yyyy-mm-dd --to yyyy-mm-dd\n",
                 why.toUtf8().constData());
    return 2;
}

// The labels set the number of lines, so `values` must hold at least as many entries.
void printSerie(const QString& title, const QStringList& labels, const QList<double>& values)
{
    out(QStringLiteral("series ") + title);
    for (qsizetype i = 0; i < labels.size(); ++i)
        out(labels.at(i) + QLatin1Char(' ') + numbers::formatFixed(values.at(i), 2));
}

}  // namespace

int runIfAsked(int argc, char* argv[])
{
    // The command word follows the options; an option's value is never taken for it.
    int at = 1;
    // Options come in pairs of name and value. For "--data-dir D chart balance" `at` goes from 1
    // to 3 and stops at "chart"; an option without a value can carry it past argc, which the next
    // test allows for.
    while (at < argc && std::strncmp(argv[at], "--", 2) == 0)
        at += 2;
    // Leaves before an application object exists, since a process can have only one and another
    // command may need its own.
    if (at >= argc || std::strcmp(argv[at], "chart") != 0)
        return -1;

    // Must come before the QApplication, whose constructor loads the platform plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Read from the application rather than argv, because Qt takes its own options out of the
    // list. mid(1) drops the program name.
    const QStringList args = app.arguments().mid(1);
    QString dataDir, kind, year, png, accounts, from, to;
    bool yearGiven = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        // Moves the loop's own index on to the option's value, so the next round starts after it.
        // False means the option was the last argument.
        auto value = [&](QString* target) {
            if (++i >= args.size())
                return false;
            *target = args.at(i);
            return true;
        };
        if (a == QLatin1String("--data-dir")) {
            if (!value(&dataDir))
                return usage(QStringLiteral("--data-dir needs a folder"));
        } else if (a == QLatin1String("--year")) {
            if (!value(&year))
                return usage(QStringLiteral("--year needs a year"));
            yearGiven = true;
        } else if (a == QLatin1String("--png")) {
            if (!value(&png))
                return usage(QStringLiteral("--png needs a file"));
        } else if (a == QLatin1String("--filter-accounts") || a == QLatin1String("--from") ||
                   a == QLatin1String("--to")) {
            QString* target = a == QLatin1String("--from") ? &from : a == QLatin1String("--to") ? &to : &accounts;
            if (!value(target))
                return usage(a + QStringLiteral(" needs a value"));
        } else if (a == QLatin1String("chart")) {
            continue;
        } else if (kind.isEmpty() && (a == QLatin1String("balance") || a == QLatin1String("monthly"))) {
            // Taken once: a second "balance" or "monthly" no longer matches this branch and is
            // reported as unknown.
            kind = a;
        } else {
            return usage(QStringLiteral("unknown argument: ") + a);
        }
    }
    if (dataDir.isEmpty())
        return usage(QStringLiteral("--data-dir is required"));
    if (kind.isEmpty())
        return usage(QStringLiteral("say balance or monthly"));

    // The resets come before the data folder and filter are filled in, so they cannot undo them.
    DECLenFUNCT::resetGlobals();
    CAMTMT940::resetGlobals();
    DECLenFUNCT::fappDATA = QFileInfo(dataDir).absoluteFilePath();
    // No settings: the picture has the window's design size, and the batch tool stores nothing.
    DECLenFUNCT::DBfolderALG.clear();
    texts::loadTexts(texts::languageDbPath(), QStringLiteral("NL"));
    if (const QString wrong = DECLenFUNCT::setMainFilterFromOptions(accounts, from, to); !wrong.isEmpty())
        return usage(wrong);
    // Checked before any data is read, so a refused target ends with status 1 and no series
    // printed.
    if (!png.isEmpty()) {
        if (const QString refused = ownfiles::refusal(png); !refused.isEmpty()) {
            out(QStringLiteral("error: ") + refused);
            return 1;
        }
    }

    try {
        if (kind == QLatin1String("balance")) {
            const analysis::ChartSeriesData days = analysis::balanceHistory(analysis::balanceRequestFromFilter());
            // An empty series is an answer, not an error: the status stays 0 and a requested
            // picture is still made.
            if (days.isEmpty())
                out(QStringLiteral("nothing to show"));
            else
                printSerie(DECLenFUNCT::sTeksten.value(216), days.labels, days.values);
        } else {
            if (!yearGiven) {
                // Without --year the last year in the list is used; when there are no years, the
                // year stays empty.
                const QStringList years = analysis::chartYears(QString());
                year = years.isEmpty() ? QString() : years.constLast();
            }
            const analysis::MonthTotals totals = analysis::monthlyTotals(year);
            QStringList months;
            // Texts 221 to 232 are twelve labels, paired by position with the totals: 221 goes
            // with index 0, 232 with index 11.
            for (int number = 221; number <= 232; ++number)
                months << DECLenFUNCT::sTeksten.value(number);
            out(QStringLiteral("year ") + year);
            if (totals.rows == 0) {
                out(QStringLiteral("nothing to show"));
            } else {
                printSerie(DECLenFUNCT::sTeksten.value(233), months,
                           QList<double>(totals.credits.begin(), totals.credits.end()));
                printSerie(DECLenFUNCT::sTeksten.value(234), months,
                           QList<double>(totals.debits.begin(), totals.debits.end()));
            }
        }
    } catch (const std::exception& e) {
        out(QStringLiteral("error: ") + QString::fromUtf8(e.what()));
        return 1;
    }
    if (png.isEmpty())
        return 0;

    // The picture comes from the chart window as it opens, at its design size.
    DECLenFUNCT::sInstruct = kind == QLatin1String("balance") ? QStringLiteral("1") : QStringLiteral("3");
    BANKWindowGraphic window(nullptr, QString());
    window.show();
    // Handles events at least once before asking busy(), so that work queued by show() or a new
    // choice can begin, then goes on in turns of about 20 ms until the panel has finished reading.
    auto settle = [&window] {
        do
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        while (window.busy());
    };
    settle();
    // Without --year the panel keeps the year it chose itself.
    if (kind == QLatin1String("monthly") && yearGiven && window.Rapport01) {
        // The panel draws the year chosen in its list; a year the list lacks is added to it.
        QComboBox* years = window.Rapport01->PMjaar;
        if (years->findText(year) < 0)
            years->addItem(year);
        years->setCurrentIndex(years->findText(year));
        // A changed year can start a new read, so the chart is not used until that has ended.
        settle();
    }
    // The window reads the series anew: a failure there keeps the earlier picture.
    if (const QString failed = window.readFailure(); !failed.isEmpty()) {
        out(QStringLiteral("error: the chart's data could not be read: ") + failed);
        return 1;
    }
    platform::ui::ChartView* chart = window.chartOnShow();
    QString error;
    bool written = false;
    try {
        // A null chart skips the write and leaves `written` false. An OutputError thrown on the
        // way ends in the same message below, through `error`.
        written = chart && platform::ui::writePng(chart->exportAsPicture(), ownfiles::checkedTarget(png), &error);
    } catch (const platform::OutputError& e) {
        error = e.message();
    }
    if (!written) {
        out(QStringLiteral("error: the picture could not be written: ") + error);
        return 1;
    }
    out(QStringLiteral("picture: ") + QString::number(chart->width()) + QLatin1Char('x') +
        QString::number(chart->height()) + QLatin1Char(' ') + QFileInfo(png).absoluteFilePath());
    return 0;
}

}  // namespace chartcommand
