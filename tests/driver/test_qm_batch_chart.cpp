// SPDX-License-Identifier: GPL-3.0-or-later
// qm-batch chart: the series printed and the picture written by the chart window's export.
#include <gtest/gtest.h>

#include <QProcess>
#include <QtEndian>

#include "analysis/ChartFixture.h"
#include "driver/QmBatchRun.h"
#include "support/TestSupport.h"

using namespace qmtest;

namespace {

struct Result {
    int status = -1;
    QStringList lines;
};

Result chart(const QStringList& args)
{
    const BatchResult r = runQmBatch(args, QProcess::SeparateChannels);
    return {r.status, r.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)};
}

const std::vector<ChartRow> kRows = {
    {"NL01", "1", "2023-03-01", 10.00, "CRDT"},
    {"NL01", "1", "2023-03-03", 5.00, "DBIT"},
    {"NL01", "2", "2024-02-10", 1.50, "DBIT"},
};

TEST(QmBatchChart, MonthlySeriesAndPicture)
{
    AppDataDir dir;
    writeChartData(kRows);
    struct Case {
        QStringList extra;
        const char* year;
        const char* february;  // the credits line, then the debits line
        const char* march;
    };
    for (const Case& c : {Case{{}, "2024", "februari 0.00", "maart 0.00"},
                          Case{{"--year", "2023"}, "2023", "februari 0.00", "maart 10.00"}}) {
        const Result r = chart(QStringList{"--data-dir", dir.path(), "chart", "monthly"} + c.extra);
        ASSERT_EQ(r.status, 0);
        ASSERT_EQ(r.lines.size(), 1 + 2 * 13);
        EXPECT_EQ(r.lines.at(0), QStringLiteral("year ") + QLatin1String(c.year));
        EXPECT_EQ(r.lines.at(1), QStringLiteral("series Bij"));
        EXPECT_EQ(r.lines.at(3), QLatin1String(c.february));
        EXPECT_EQ(r.lines.at(4), QLatin1String(c.march));
        EXPECT_EQ(r.lines.at(14), QStringLiteral("series Af"));
    }
    // A year without rows has nothing to show, as the window says.
    const Result empty = chart({"--data-dir", dir.path(), "chart", "monthly", "--year", "2019"});
    ASSERT_EQ(empty.status, 0);
    EXPECT_EQ(empty.lines, (QStringList{"year 2019", "nothing to show"}));
    const QString png = dir.file(QStringLiteral("m.png"));
    const Result r = chart({"--data-dir", dir.path(), "chart", "monthly", "--year", "2023", "--png", png});
    ASSERT_EQ(r.status, 0);
    // The size stands in the PNG header, after the signature and the IHDR chunk's length and type.
    const QByteArray bytes = readFile(png);
    ASSERT_GT(bytes.size(), 24);
    ASSERT_TRUE(bytes.startsWith("\x89PNG\r\n\x1a\n"));
    const quint32 width = qFromBigEndian<quint32>(bytes.constData() + 16);
    const quint32 height = qFromBigEndian<quint32>(bytes.constData() + 20);
    EXPECT_GT(width, 700u);
    EXPECT_EQ(r.lines.constLast(), QStringLiteral("picture: %1x%2 %3").arg(width).arg(height).arg(png));
}

TEST(QmBatchChart, BalanceSeriesNothingToShowAndFailures)
{
    AppDataDir dir;
    Result r = chart({"--data-dir", dir.path(), "chart", "balance"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.lines, QStringList{"nothing to show"});
    writeChartData(kRows);
    r = chart({"--data-dir", dir.path(), "chart", "balance"});
    ASSERT_EQ(r.status, 0);
    ASSERT_GT(r.lines.size(), 3);
    EXPECT_EQ(r.lines.at(1), QStringLiteral("2023-03-01 0.00"));
    EXPECT_EQ(r.lines.at(2), QStringLiteral("2023-03-01 10.00"));
    EXPECT_EQ(r.lines.constLast(), QStringLiteral("2024-02-10 3.50"));
    r = chart({"--data-dir", dir.path(), "chart", "balance", "--png", dir.file(QStringLiteral("no/such/b.png"))});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.lines.constLast().startsWith(QStringLiteral("error: the picture could not be written")));
    for (const QStringList& bad :
         {QStringList{"--data-dir", dir.path(), "chart"}, QStringList{"--data-dir", dir.path(), "chart", "pie"},
          QStringList{"chart", "balance"}, QStringList{"--data-dir", dir.path(), "chart", "monthly", "--year"}})
        EXPECT_EQ(chart(bad).status, 2) << bad.join(' ').toStdString();
}

// A read that fails is said with its cause, rc 1, and the earlier picture stays:
// also where only the window's own read meets the fault (the years under the
// filter, which come through an index of the accounts).
TEST(QmBatchChart, AFailedReadKeepsTheEarlierPicture)
{
    const struct {
        const char* what;
        const char* damaged;  // the table or index whose page fails
        QStringList args;
        const char* error;  // how the last line begins
    } cases[] = {
        {"monthly, the window's read alone",
         "ChartAccounts",
         {"--filter-accounts", "NL01", "chart", "monthly"},
         "error: the chart's data could not be read: "},
        {"balance, every read", "Transactions", {"chart", "balance"}, "error: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AppDataDir dir;
        writeChartData(kRows);
        platform::Database(CAMTMT940::dataDatabasePath())
            .exec(QStringLiteral("CREATE INDEX ChartAccounts ON Transactions (StmtIBAN)"));
        damageRootPage(c.damaged);
        const QString png = dir.file(QStringLiteral("chart.png"));
        writeFile(png, "earlier picture");
        const Result r = chart(QStringList{"--data-dir", dir.path()} + c.args + QStringList{"--png", png});
        EXPECT_EQ(r.status, 1);
        ASSERT_FALSE(r.lines.isEmpty());
        EXPECT_TRUE(r.lines.constLast().startsWith(QLatin1String(c.error))) << r.lines.constLast().toStdString();
        EXPECT_TRUE(r.lines.constLast().endsWith(QStringLiteral("database disk image is malformed")))
            << r.lines.constLast().toStdString();
        EXPECT_EQ(readFile(png), QByteArray("earlier picture"));
    }
}

}  // namespace
