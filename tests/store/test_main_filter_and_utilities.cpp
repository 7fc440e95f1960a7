// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <QElapsedTimer>
#include <QImage>

#include "platform/Concurrency.h"
#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "store/DECLenFUNCT.h"
#include "support/TestSupport.h"

using platform::Database;

namespace {

const char* const kBoth = "StmtIBAN IN ('A','B')|(BookgDt BETWEEN '2023-01-01' AND '2023-03-31')";
const char* const kPeriod = "(BookgDt BETWEEN '2023-01-01' AND '2023-03-31')";

void writeStatementRows()
{
    CAMTMT940class c;
    c.fDatabase = CAMTMT940::dataDatabasePath();
    c.CreateDatabase();
    CAMTMT940::SetBANKalgemeen(QStringLiteral("IBAN"), QStringLiteral("A | B | O'Brien"));
    Database db(CAMTMT940::dataDatabasePath());
    db.exec(QStringLiteral("INSERT INTO Transactions (StmtIBAN, BookgDt) VALUES"
                           " ('A', '2023-01-15'), ('A', '2023-05-01'), ('B', '2023-03-31'),"
                           " ('C', '2023-02-01'), ('O''Brien', '2023-02-02')"));
}

std::string filter(const char* mainFilter, std::int64_t mode)
{
    DECLenFUNCT::sMainFilter = QString::fromUtf8(mainFilter);
    return DECLenFUNCT::sGetFilter(mode).toStdString();
}

struct FilterCase {
    const char* mainFilter;
    std::int64_t mode;
    const char* expected;
};

TEST(MainFilter, ThreeModes)
{
    qmtest::AppDataDir dir;
    writeStatementRows();
    const std::string period = kPeriod;
    const FilterCase cases[] = {
        {"", 1, ""},
        {"", 2, "A | B | O'Brien"},  // no account chosen: the accounts of the last import
        {"", 3, ""},
        {"|", 1, ""},
        {"|", 2, "A | B | O'Brien"},
        {"|", 3, ""},
        {kBoth, 1, " WHERE StmtIBAN IN ('A','B') AND (BookgDt BETWEEN '2023-01-01' AND '2023-03-31')"},
        {kBoth, 2, "A|B"},
        {kBoth, 3, " AND (BookgDt BETWEEN '2023-01-01' AND '2023-03-31')"},
        {"|(BookgDt BETWEEN '2023-01-01' AND '2023-03-31')", 1,
         " WHERE (BookgDt BETWEEN '2023-01-01' AND '2023-03-31')"},
        {"|(BookgDt BETWEEN '2023-01-01' AND '2023-03-31')", 2, "A | B | O'Brien"},
        {"|(BookgDt BETWEEN '2023-01-01' AND '2023-03-31')", 3,
         " AND (BookgDt BETWEEN '2023-01-01' AND '2023-03-31')"},
        {"StmtIBAN IN ('A')|", 1, " WHERE StmtIBAN IN ('A')"},
        {"StmtIBAN IN ('A')|", 2, "A"},
        {"StmtIBAN IN ('A')|", 3, ""},
        {"StmtIBAN IN ('O''Brien','B')|", 2, "O'Brien|B"},  // quotes doubled in the literal
        {"StmtIBAN IN ('X|Y')|", 1, " WHERE StmtIBAN IN ('X|Y')"},  // a bar inside an account
        {kBoth, 0, ""},
        {kBoth, 4, ""},
        {"", 0, ""},
        {"", 4, ""},
    };
    for (const FilterCase& c : cases)
        EXPECT_EQ(filter(c.mainFilter, c.mode), c.expected) << "'" << c.mainFilter << "' mode " << c.mode;
}

TEST(MainFilter, AccountListWithoutImportFacts)
{
    qmtest::AppDataDir dir;
    EXPECT_EQ(filter("", 2), "");
    EXPECT_EQ(filter("|", 2), "");
    EXPECT_EQ(filter("StmtIBAN IN ('A','B')|", 2), "A|B");
}

// The fragments go straight into the consumers' statements.
TEST(MainFilter, FragmentsSelectTheRows)
{
    qmtest::AppDataDir dir;
    writeStatementRows();
    Database db(CAMTMT940::dataDatabasePath());
    auto count = [&db](const std::string& tail) {
        auto st = db.prepare(QStringLiteral("SELECT count(*) FROM Transactions") + QString::fromStdString(tail));
        st.step();
        return st.integer(0);
    };
    EXPECT_EQ(count(filter(kBoth, 1)), 2);
    EXPECT_EQ(count(" WHERE StmtIBAN <> 'C'" + filter(kBoth, 3)), 3);
    EXPECT_EQ(count(filter("StmtIBAN IN ('O''Brien')|", 1)), 1);
    EXPECT_EQ(count(filter("|", 1)), 5);
}

TEST(NonASCIIReplace, BlanksEveryByteAbove127)
{
    const std::pair<QString, QByteArray> cases[] = {
        {QString(), QByteArray()},
        {QStringLiteral("plain ASCII\t\r\n~"), "plain ASCII\t\r\n~"},
        {QStringLiteral("café"), "caf  "},
        {QStringLiteral("€ 5"), "    5"},
        {QString::fromUtf8("a\xF0\x9F\x98\x80z"), "a    z"},
    };
    for (const auto& [in, out] : cases) {
        const QString result = DECLenFUNCT::NonASCIIReplace(in);
        EXPECT_EQ(result.toLatin1(), out) << in.toStdString();
        EXPECT_EQ(result.size(), in.toUtf8().size());
    }
}

QImage grid(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgba(10 * x + 3, 20 * y + 1, 7 * x + 5 * y, 255));
    return img;
}

QRgb average(const QImage& src, int xa, int xb, int ya, int yb)
{
    const QRgb p[4] = {src.pixel(xa, ya), src.pixel(xb, ya), src.pixel(xa, yb), src.pixel(xb, yb)};
    int r = 0, g = 0, b = 0;
    for (QRgb c : p) {
        r += qRed(c);
        g += qGreen(c);
        b += qBlue(c);
    }
    return qRgb(r / 4, g / 4, b / 4);
}

TEST(ScalePicture, SameSizeAveragesWithTheLeftAndUpperNeighbours)
{
    const QImage src = grid(5, 4);
    const QImage out = DECLenFUNCT::ScalePicture(src, 5, 4);
    ASSERT_EQ(out.size(), src.size());
    EXPECT_EQ(out.depth(), 32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(out.pixel(x, y), average(src, std::max(x - 1, 0), x, std::max(y - 1, 0), y)) << x << "," << y;
}

TEST(ScalePicture, HalvingAveragesEachBlock)
{
    const QImage src = grid(6, 4);
    const QImage out = DECLenFUNCT::ScalePicture(src, 3, 2);
    ASSERT_EQ(out.size(), QSize(3, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(out.pixel(x, y), average(src, 2 * x, 2 * x + 1, 2 * y, 2 * y + 1)) << x << "," << y;
}

TEST(ScalePicture, StrongReductionSamplesTwoApart)
{
    // Scale 1/3: a target pixel at 3x - 0.75 samples source columns 3x - 0.75 and 3x + 1.25, cut toward zero.
    const QImage src = grid(6, 6);
    const QImage out = DECLenFUNCT::ScalePicture(src, 2, 2);
    EXPECT_EQ(out.pixel(0, 0), average(src, 0, 1, 0, 1));
    EXPECT_EQ(out.pixel(1, 0), average(src, 2, 4, 0, 1));
    EXPECT_EQ(out.pixel(1, 1), average(src, 2, 4, 2, 4));
}

TEST(ScalePicture, OpaqueResultAndEdges)
{
    QImage clear(2, 2, QImage::Format_ARGB32);
    clear.fill(qRgba(200, 100, 40, 0));
    const QImage opaque = DECLenFUNCT::ScalePicture(clear, 2, 2);
    EXPECT_EQ(qAlpha(opaque.pixel(1, 1)), 255);
    EXPECT_EQ(opaque.pixel(1, 1), qRgb(200, 100, 40));

    // Twenty times larger: the last sample would fall past the edge and reads the edge pixel.
    const QImage src = grid(2, 1);
    const QImage big = DECLenFUNCT::ScalePicture(src, 40, 20);
    ASSERT_EQ(big.size(), QSize(40, 20));
    EXPECT_EQ(big.pixel(39, 19), src.pixel(1, 0));

    EXPECT_TRUE(DECLenFUNCT::ScalePicture(QImage(), 4, 4).isNull());
    EXPECT_TRUE(DECLenFUNCT::ScalePicture(src, 0, 4).isNull());
}

TEST(Wacht, WaitsWhileOtherThreadsRun)
{
    std::atomic<bool> stop{false};
    std::atomic<long> passes{0};
    std::thread other([&] {
        while (!stop.load())
            passes.fetch_add(1);
    });
    QElapsedTimer clock;
    clock.start();
    const long before = passes.load();
    CAMTMT940::Wacht(300);
    const qint64 waited = clock.elapsed();
    const long during = passes.load() - before;
    stop = true;
    other.join();
    EXPECT_GE(waited, 300);
    EXPECT_GT(during, 0);
}

TEST(Wacht, IsAYieldPointOfACancelledWorker)
{
    platform::CancelToken token;
    token.request();
    platform::CancelScope scope(&token);
    EXPECT_NO_THROW(CAMTMT940::Wacht(0));  // no wait, so no yield
    EXPECT_THROW(CAMTMT940::Wacht(60000), platform::Cancelled);
}

}  // namespace
