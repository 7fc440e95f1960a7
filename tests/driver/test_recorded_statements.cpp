// SPDX-License-Identifier: GPL-3.0-or-later
// Statements that share an account and a number stay apart: files numbered like
// Rabobank's (every statement 00000/00), numbering that starts again within one
// file and across two files imported together, camt statements of one sequence
// number. Every export in every dialect holds each statement of the file that
// has entries once, with the bank's own opening and closing balance, and the
// balance chart follows the bank's balances. A record of the statements that
// does not fit its tables or cannot be read, as a file taken in may bring it,
// is not followed: every export still holds each row once.
#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

#include "driver/DatabaseSwap.h"
#include "driver/QmBatchRun.h"
#include "export/XlsxDump.h"
#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/UnreadableRecords.h"
#include "support/TestSupport.h"

using namespace qmtest;

namespace {

QString dataFile(const char* name) { return testData(QStringLiteral("driver/data/") + QLatin1String(name)); }

/// A statement as the source file gives it.
struct Expected {
    // For MT940 files this is written yyyyMMdd, in the camt table of imports() yyyy-MM-dd. The two
    // forms never meet, because only expectedStatements() compares the dates, and it makes all of
    // its own.
    QString account, firstBooking;
    // Signed amounts: a debit balance is negative, so "D20,00" becomes -20.00.
    double opening = 0, closing = 0;
    // Statements left at zero are dropped by expectedStatements(); shownByWorkbook() uses the
    // count to step from one statement's rows to the next.
    int entries = 0;
};

// MT940 writes a decimal comma and no thousands separator, so swapping the comma is enough:
// "1234,56" becomes 1234.56. Callers add the sign from the C or D mark themselves.
double mt940Amount(QStringView text) { return text.toString().replace(u',', u'.').toDouble(); }

/// The statements with entries of MT940 files, in the writers' order (by account,
/// then by booking date).
std::vector<Expected> expectedStatements(const QStringList& files)
{
    // One pass over the lines of each file: :25: starts a fresh statement, :60F: gives its
    // opening, each :61: counts an entry, and :62F: gives the closing and stores the statement. A
    // :62F: after no :61: stores nothing.
    std::vector<Expected> out;
    // Only the F (final) balances match. Intermediate M balances of a statement spread over
    // several messages are not taken as the bank's opening or closing.
    static const QRegularExpression balance(QStringLiteral("^:6[02]F:([CD])\\d{6}[A-Z]{3}([\\d,]+)"));
    static const QRegularExpression line(QStringLiteral("^:61:(\\d{6})"));
    for (const QString& file : files) {
        const QStringList lines = QString::fromLatin1(readFile(file)).split(QRegularExpression(QStringLiteral("\r?\n")));
        Expected s;
        for (const QString& l : lines) {
            if (l.startsWith(QLatin1String(":25:"))) {
                s = Expected{};
                s.account = l.mid(4).trimmed();
                // Some files append the currency to the account. Without cutting it, the account
                // would not be the bare number, and the sort below would work on a different key.
                s.account.chop(s.account.endsWith(QLatin1String("EUR")) ? 3 : 0);
            } else if (const auto m = balance.match(l); m.hasMatch()) {
                const double v = (m.captured(1) == u'D' ? -1 : 1) * mt940Amount(m.capturedView(2));
                if (l.startsWith(QLatin1String(":60F:"))) {
                    s.opening = v;
                } else {
                    s.closing = v;
                    if (s.entries > 0)
                        out.push_back(s);
                }
            } else if (const auto e = line.match(l); e.hasMatch()) {
                const QString date = QStringLiteral("20") + e.captured(1);
                // The first entry always sets the date, as firstBooking is still empty then; later
                // ones only lower it. The yyyyMMdd form makes the text comparison a date
                // comparison, so entries need not come in date order.
                if (s.entries++ == 0 || date < s.firstBooking)
                    s.firstBooking = date;
            }
        }
    }
    // The sort must be stable: statements of one account whose first booking falls on the same day
    // keep the order of the files, and the tests compare the lists position by position.
    std::stable_sort(out.begin(), out.end(), [](const Expected& a, const Expected& b) {
        return a.account != b.account ? a.account < b.account : a.firstBooking < b.firstBooking;
    });
    return out;
}

/// What an export shows of each statement: "opening closing", or "- closing"
/// where the format carries no opening balance.
using Shown = QStringList;
// Two decimals as text, so that rounding noise in the doubles cannot make equal balances differ,
// and a failed comparison prints readable amounts.
QString pair(double opening, double closing)
{
    return QString::number(opening, 'f', 2) + u' ' + QString::number(closing, 'f', 2);
}
QString closingOnly(double closing) { return QStringLiteral("- ") + QString::number(closing, 'f', 2); }

// Pairs each closing line with the last opening line before it. M balances count here, unlike in
// expectedStatements(), so a statement written in two parts would show as two pairs and fail the
// comparison.
Shown shownByMt940(const QString& file)
{
    Shown out;
    double opening = 0;
    static const QRegularExpression balance(QStringLiteral("^:6([02])[FM]:([CD])\\d{6}[A-Z]{3}([\\d,]+)"));
    // Splits on CR LF only. With bare line feeds the whole file would be one string, in which the
    // anchored pattern could match at the very start alone.
    for (const QString& l : QString::fromUtf8(readFile(file)).split(QStringLiteral("\r\n"))) {
        const auto m = balance.match(l);
        if (!m.hasMatch())
            continue;
        const double v = (m.captured(2) == u'D' ? -1 : 1) * mt940Amount(m.capturedView(3));
        if (m.captured(1) == u'0')
            opening = v;
        else
            out << pair(opening, v);
    }
    return out;
}

Shown shownByCamt(const QString& file)
{
    Shown out;
    QDomDocument doc;
    // An unreadable file yields a one-item list that equals no expected one, so the failure
    // message names the cause.
    if (!doc.setContent(readFile(file)))
        return {QStringLiteral("not XML")};
    const QDomNodeList stmts = doc.elementsByTagName(QStringLiteral("Stmt"));
    for (int k = 0; k < stmts.size(); ++k) {
        double opening = 0, closing = 0;
        const QDomNodeList bals = stmts.at(k).toElement().elementsByTagName(QStringLiteral("Bal"));
        for (int b = 0; b < bals.size(); ++b) {
            const QDomElement bal = bals.at(b).toElement();
            const QString code = bal.firstChildElement(QStringLiteral("Tp"))
                                     .firstChildElement(QStringLiteral("CdOrPrtry"))
                                     .firstChildElement(QStringLiteral("Cd"))
                                     .text();
            // Amt itself carries no sign in camt; the direction stands in CdtDbtInd beside it.
            const double sign = bal.firstChildElement(QStringLiteral("CdtDbtInd")).text() == u"DBIT" ? -1 : 1;
            const double v = sign * bal.firstChildElement(QStringLiteral("Amt")).text().toDouble();
            // The opening balance may be coded OPBD or PRCD (previous closing), so both are
            // accepted. Other codes are passed over, and a statement lacking either side shows
            // 0.00 there.
            if (code == u"CLBD")
                closing = v;
            else if (code == u"OPBD" || code == u"PRCD")
                opening = v;
        }
        out << pair(opening, closing);
    }
    return out;
}

Shown shownByOfx(const QString& file)
{
    Shown out;
    // LEDGERBAL holds one signed balance per statement, hence the closing-only form that the test
    // matches against its closings list.
    static const QRegularExpression ledger(QStringLiteral("<LEDGERBAL>\\s*<BALAMT>([-\\d.]+)"));
    auto it = ledger.globalMatch(QString::fromUtf8(readFile(file)));
    while (it.hasNext())
        out << closingOnly(it.next().captured(1).toDouble());
    return out;
}

Shown shownByHtml(const QString& file)
{
    Shown out;
    // The sign is read from the number; the C or D after it must be present but is not used.
    // Commas are thousands separators here, so "1,234.56" is read as 1234.56, the reverse of their
    // role in MT940.
    static const QRegularExpression balance(
        QStringLiteral("(Opening|Closing) balance on .*\\r\\n\\t*<td class =\"alignR bold\">([-\\d,.]+) [CD]</td>"));
    auto it = balance.globalMatch(QString::fromUtf8(readFile(file)));
    double opening = 0;
    while (it.hasNext()) {
        const auto m = it.next();
        const double v = m.captured(2).remove(u',').toDouble();
        if (m.captured(1) == u"Opening")
            opening = v;
        else
            out << pair(opening, v);
    }
    return out;
}

/// The workbook's running balance at each statement's first and last row; the
/// statements' sizes come from the file.
Shown shownByWorkbook(const QString& file, const std::vector<Expected>& statements)
{
    // The dump maps cell names to objects whose "v" is the value. Columns are found by heading
    // text and not by fixed letters; the letters are the part of the name before the first digit,
    // so "AB1" gives "AB".
    const QJsonObject cells = dumpXlsx(file)[QStringLiteral("cells")][QStringLiteral("Mutaties")].toObject();
    QString balanceColumn, ownColumn;
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        const QString heading = it.value()[QStringLiteral("v")].toString();
        const QString column = it.key().left(it.key().indexOf(QRegularExpression(QStringLiteral("\\d"))));
        if (heading == u"Balance")
            balanceColumn = column;
        else if (heading == u"DtlsAmt")
            ownColumn = column;
    }
    // A cell that is absent reads as 0, since an undefined JSON value converts to that default.
    auto at = [&](const QString& column, int row) {
        return cells[column + QString::number(row)][QStringLiteral("v")].toDouble();
    };
    Shown out;
    int row = 2;  // below the headings
    for (const Expected& s : statements) {
        // The balance column holds the balance after each row, so the opening is that balance less
        // the row's own signed amount. For the camt import the third statement starts at row 2 + 2
        // + 1 = 5: 480.00 - 500.00 gives its opening, -20.00.
        const double opening = at(balanceColumn, row) - at(ownColumn, row);
        row += s.entries;
        // row already points at the next statement, so the closing stands one row above it.
        out << pair(opening, at(balanceColumn, row - 1));
    }
    return out;
}

// One test import: the files go to a single import command, in this order. With camt left empty,
// the expected statements are worked out from the files by expectedStatements().
struct Import {
    const char* name;
    QStringList files;
    std::vector<Expected> camt = {};  // what a camt file gives; an MT940 file says it itself
};

std::vector<Import> imports()
{
    // The camt figures are written out because expectedStatements() reads MT940 only. Each opening
    // equals the closing before it: 150.00 to 130.00 to -20.00 to 480.00.
    std::vector<Import> all = {
        {"every statement numbered 00000/00", {dataFile("same_number.sta")}},
        {"numbers start again within the file", {dataFile("restart_weekly.sta")}},
        {"numbers start again in the second file", {dataFile("restart_2023.sta"), dataFile("restart_2024.sta")}},
        {"camt statements of one sequence number",
         {dataFile("same_number.camt.xml")},
         {{"NL44RABO0123456789", "2024-06-03", 150.00, 130.00, 2},
          {"NL44RABO0123456789", "2024-06-04", 130.00, -20.00, 1},
          {"NL44RABO0123456789", "2024-06-05", -20.00, 480.00, 1}}},
    };
    const QString rabobank = fixturesDir() + QStringLiteral("/mt940/zilverline/rabobank.txt");
    // The empty check matters on its own: without a fixtures folder the joined path would start at
    // the file system's root. When the sample is absent the other imports still run.
    if (!fixturesDir().isEmpty() && QFile::exists(rabobank))
        all.push_back({"a Rabobank file", {rabobank}});
    return all;
}

// Each import gets its own data folder, so statements of one case cannot mix with another's. The
// statements read back from every export must equal the expected list in order as well as in
// content.
TEST(RecordedStatements, EveryExportHoldsEachStatementWithTheBanksBalances)
{
    const bool workbooks = haveOpenpyxl();
    for (const Import& in : imports()) {
        SCOPED_TRACE(in.name);
        AppDataDir dir;
        const BatchResult imported = runQmBatch(QStringList{"--data-dir", dir.path(), "import"} + in.files);
        ASSERT_EQ(imported.status, 0) << imported.output.toStdString();
        const std::vector<Expected> expected = in.camt.empty() ? expectedStatements(in.files) : in.camt;
        // With a single statement nothing could be merged or mixed up, and the test would prove
        // nothing.
        ASSERT_GT(expected.size(), 1u);
        Shown both, closings;
        for (const Expected& s : expected) {
            both << pair(s.opening, s.closing);
            closings << closingOnly(s.closing);
        }

        // An export command, the function that reads its file back, and whether that format shows
        // closings only. The file name is a placeholder, later replaced by a path in the data
        // folder.
        struct Output {
            QStringList args;
            Shown (*shown)(const QString&);
            bool closingOnly;
        };
        const Output outputs[] = {
            {{"export", "10", "out.xml", "--bank", "1"}, shownByCamt, false},
            {{"export", "10", "out.xml", "--bank", "2"}, shownByCamt, false},
            {{"export", "10", "out.xml", "--bank", "3"}, shownByCamt, false},
            {{"export", "20", "out.sta", "--bank", "1"}, shownByMt940, false},
            {{"export", "20", "out.sta", "--bank", "2"}, shownByMt940, false},
            {{"export", "20", "out.sta", "--bank", "3"}, shownByMt940, false},
            {{"export", "11", "out.ofx"}, shownByOfx, true},
            {{"export", "96", "out.html"}, shownByHtml, false},
            {{"export-tree", "out.xml"}, shownByCamt, false},
        };
        for (const Output& o : outputs) {
            SCOPED_TRACE(o.args.join(u' ').toStdString());
            QStringList args = o.args;
            // The file name is the third word of "export 10 out.xml" but the second of
            // "export-tree out.xml".
            const qsizetype target = args.at(0) == u"export" ? 2 : 1;
            args[target] = dir.file(args.at(target));
            const BatchResult r = runQmBatch(QStringList{"--data-dir", dir.path()} + args);
            ASSERT_EQ(r.status, 0) << r.output.toStdString();
            EXPECT_EQ(o.shown(args.at(target)), o.closingOnly ? closings : both);
            // Several commands share a file name. Removing it keeps a later command that writes
            // nothing from passing on the file of an earlier one.
            QFile::remove(args.at(target));
        }
        if (workbooks) {
            const QString target = dir.file(QStringLiteral("out.XLSX"));
            const BatchResult r = runQmBatch({"--data-dir", dir.path(), "export", "95", target});
            ASSERT_EQ(r.status, 0) << r.output.toStdString();
            EXPECT_EQ(shownByWorkbook(target, expected), both);
        }
    }
}

/// The first and the last value of the balance chart under the filter options.
QStringList chartEnds(const QString& dataDir, const QStringList& filter)
{
    // Separate channels keep anything written to standard error from being merged among the series
    // lines.
    const BatchResult r = runQmBatch(QStringList{"--data-dir", dataDir, "chart", "balance"} + filter,
                                     QProcess::SeparateChannels);
    const QStringList lines = r.output.split(u'\n', Qt::SkipEmptyParts);
    // A heading and two values are the least that has two ends. Otherwise the raw output comes
    // back as a single item, which cannot equal a pair and shows the command's message in the
    // failure.
    if (r.status != 0 || lines.size() < 3)
        return {r.output};
    return {lines.at(1), lines.constLast()};
}

TEST(RecordedStatements, BalanceChartStartsAndEndsOnTheBanksBalances)
{
    // All four files go into one database, so each case also depends on its account filter to keep
    // the other accounts out of the line.
    AppDataDir dir;
    const BatchResult imported = runQmBatch({"--data-dir", dir.path(), "import", dataFile("restart_weekly.sta"),
                                             dataFile("same_number.sta"), dataFile("restart_2023.sta"),
                                             dataFile("restart_2024.sta")});
    ASSERT_EQ(imported.status, 0) << imported.output.toStdString();
    struct Case {
        const char* name;
        QStringList filter;
        QStringList ends;
    };
    // In the two-account case the line is the sum of both. At the start 1662.16 + 745.00 =
    // 2407.16, at the end 1662.16 + 848.65 = 2510.81, with the 1662.16 of the account without rows
    // unchanged throughout.
    const Case cases[] = {
        // 16 weeks, numbered 00001-00008 twice: the first week's opening, the last week's closing.
        {"restarted numbers",
         {"--filter-accounts", "NL91ABNA0417164300", "--from", "2023-11-06", "--to", "2024-02-19"},
         {"2023-11-06 1000.00", "2024-02-19 -4968.50"}},
        // No row of 1234.56.789 in April: its last closing (1662.16) counts on every day.
        {"an account without rows in the period",
         {"--filter-accounts", "1234.56.789,NL20INGB0001234567", "--from", "2024-04-01", "--to", "2024-04-20"},
         {"2024-04-01 2407.16", "2024-04-20 2510.81"}},
        // The statements of January to March are missing: April starts from its own opening balance.
        {"statements missing in between",
         {"--filter-accounts", "NL20INGB0001234567", "--from", "2023-12-01", "--to", "2024-04-20"},
         {"2023-12-01 300.00", "2024-04-20 848.65"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chartEnds(dir.path(), c.filter), c.ends);
    }
    // The line takes up the April statement's opening at the start of its first day.
    const BatchResult r = runQmBatch({"--data-dir", dir.path(), "chart", "balance", "--filter-accounts",
                                      "NL20INGB0001234567", "--from", "2023-12-01", "--to", "2024-04-20"},
                                     QProcess::SeparateChannels);
    const QStringList lines = r.output.split(u'\n', Qt::SkipEmptyParts);
    // A day can have more than one point, so the first one of 1 April is the one to look at.
    const auto april = std::find_if(lines.begin(), lines.end(),
                                    [](const QString& l) { return l.startsWith(QLatin1String("2024-04-01")); });
    ASSERT_NE(april, lines.end());
    EXPECT_EQ(*april, QStringLiteral("2024-04-01 745.00"));
    // The step from 403.65 to 745.00, 341.35 in all, falls between the two days: the missing
    // statements' movement is not spread over the months before. Going one back is valid because a
    // series heading precedes the points.
    EXPECT_EQ(*(april - 1), QStringLiteral("2024-03-31 403.65"));
}

// A start without an end, a thirteenth month and an option without its value. Nothing is imported:
// a balance chart of an empty folder ends with status 0, so status 2 has to come from the option
// check.
TEST(RecordedStatements, ChartFilterOptionsAreCheckedAsTheOtherCommandsCheckThem)
{
    AppDataDir dir;
    for (const QStringList& bad :
         {QStringList{"--from", "2024-01-01"}, QStringList{"--from", "2024-13-01", "--to", "2024-12-31"},
          QStringList{"--filter-accounts"}})
        EXPECT_EQ(runQmBatch(QStringList{"--data-dir", dir.path(), "chart", "balance"} + bad).status, 2)
            << bad.join(u' ').toStdString();
}

// ---- a record that does not fit its tables

/// What a file holds of the rows: the signed amount of each entry, sorted.
using Amounts = QStringList;
QString signedAmount(double v) { return QString::number(v, 'f', 2); }

// The order is that of text, "10.00" before "9.00", which is enough because both sides are sorted
// alike. Duplicates stay in the list, so a row exported twice or left out shows.
Amounts sorted(Amounts a)
{
    a.sort();
    return a;
}

// The reference for every export: a row with Details 'true' counts with its detail amount, other
// rows with Amt, negative unless the row is a credit. It is read from the database itself, so
// damage that adds a row also adds to what the exports must hold.
Amounts amountsInDatabase(const QString& path)
{
    platform::Database db(path, platform::Database::Mode::ReadOnly);
    auto st = db.prepare(
        QStringLiteral("SELECT CASE WHEN Details = 'true' THEN AmtDtlsAmt ELSE Amt END, CdtDbtInd FROM Transactions"));
    Amounts out;
    while (st.step())
        out << signedAmount((st.text(1) == u"CRDT" ? 1 : -1) * st.real(0));
    return sorted(out);
}

Amounts amountsInCamt(const QString& file)
{
    QDomDocument doc;
    if (!doc.setContent(readFile(file)))
        return {QStringLiteral("not XML")};
    Amounts out;
    const QDomNodeList entries = doc.elementsByTagName(QStringLiteral("Ntry"));
    for (int k = 0; k < entries.size(); ++k) {
        // firstChildElement looks at direct children only, so amounts nested deeper in the entry's
        // details are not counted a second time.
        const QDomElement e = entries.at(k).toElement();
        const double sign = e.firstChildElement(QStringLiteral("CdtDbtInd")).text() == u"CRDT" ? 1 : -1;
        out << signedAmount(sign * e.firstChildElement(QStringLiteral("Amt")).text().toDouble());
    }
    return sorted(out);
}

// Reads the mark and amount of each :61: line, passing over the optional entry date and the
// optional letter after the mark. ":61:2406030603D20,00" gives -20.00; the mark RC, the reversal
// of a credit, is negative too.
Amounts amountsInMt940(const QString& file)
{
    // "RD", the reversal of a debit, is a credit.
    static const QRegularExpression line(QStringLiteral("^:61:\\d{6}(?:\\d{4})?(R?[CD])[A-Z]?([\\d,]+)"));
    Amounts out;
    for (const QString& l : QString::fromUtf8(readFile(file)).split(QStringLiteral("\r\n")))
        if (const auto m = line.match(l); m.hasMatch())
            out << signedAmount((m.captured(1) == u"C" || m.captured(1) == u"RD" ? 1 : -1) *
                                mt940Amount(m.capturedView(2)));
    return sorted(out);
}

Amounts amountsInOfx(const QString& file)
{
    // TRNAMT carries its own sign, so no separate debit mark is needed.
    static const QRegularExpression amount(QStringLiteral("<TRNAMT>([-\\d.]+)"));
    Amounts out;
    auto it = amount.globalMatch(QString::fromUtf8(readFile(file)));
    while (it.hasNext())
        out << signedAmount(it.next().captured(1).toDouble());
    return sorted(out);
}

Amounts amountsInHtml(const QString& file)
{
    // Here the sign comes from the letter in the cell before the amount, as the amount cell holds
    // digits only; shownByHtml() meets the opposite in the balance rows.
    static const QRegularExpression entry(
        QStringLiteral("<td class =\"alignC\">([DC])</td>\\s*<td class =\"alignR[^\"]*\">([\\d,.]+)</td>"));
    Amounts out;
    auto it = entry.globalMatch(QString::fromUtf8(readFile(file)));
    while (it.hasNext()) {
        const auto m = it.next();
        out << signedAmount((m.captured(1) == u"C" ? 1 : -1) * m.captured(2).remove(u',').toDouble());
    }
    return sorted(out);
}

Amounts amountsInWorkbook(const QString& file)
{
    const QJsonObject cells = dumpXlsx(file)[QStringLiteral("cells")][QStringLiteral("Mutaties")].toObject();
    static const QRegularExpression cellName(QStringLiteral("^([A-Z]+)(\\d+)$"));
    QString ownColumn;
    // The column must be known before any amount is taken, hence two passes over the cells. If the
    // heading is missing, ownColumn stays empty, no cell qualifies, and the empty list fails the
    // comparison.
    for (auto it = cells.begin(); it != cells.end(); ++it)
        if (it.value()[QStringLiteral("v")].toString() == u"DtlsAmt")
            ownColumn = cellName.match(it.key()).captured(1);
    Amounts out;
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        const auto m = cellName.match(it.key());
        if (m.captured(1) == ownColumn && m.captured(2).toInt() > 1)  // below the headings
            out << signedAmount(it.value()[QStringLiteral("v")].toDouble());
    }
    return sorted(out);
}

// When toolsRequired() holds, a missing openpyxl is recorded as a failure, yet the test goes on
// with the other exports. Otherwise the workbook is just left out.
bool workbooksReadable()
{
    if (haveOpenpyxl())
        return true;
    if (toolsRequired())
        ADD_FAILURE() << "python3-openpyxl is not installed (the set-up installs it)";
    return false;
}

/// Every export of the working database in the folder holds each of its rows
/// once, and the balance chart builds.
void expectEachRowOnce(const QString& dataDir, bool workbooks)
{
    // Read after the damage was done, so the rows added under rowid 0 or a negative one are
    // expected in the exports as well.
    const Amounts rows = amountsInDatabase(QDir(dataDir).filePath(QStringLiteral("data.sqlite")));
    // A failed ASSERT leaves only this function. The loop over the damages goes on with the next
    // copy.
    ASSERT_GT(rows.size(), 1);
    struct Output {
        QStringList args;
        Amounts (*amounts)(const QString&);
    };
    // The same commands as in the balance test, but read for their entries: with a record that is
    // not followed, the grouping into statements may differ while the rows may not.
    std::vector<Output> outputs = {
        {{"export", "10", "out.xml", "--bank", "1"}, amountsInCamt},
        {{"export", "10", "out.xml", "--bank", "2"}, amountsInCamt},
        {{"export", "10", "out.xml", "--bank", "3"}, amountsInCamt},
        {{"export", "20", "out.sta", "--bank", "1"}, amountsInMt940},
        {{"export", "20", "out.sta", "--bank", "2"}, amountsInMt940},
        {{"export", "20", "out.sta", "--bank", "3"}, amountsInMt940},
        {{"export", "11", "out.ofx"}, amountsInOfx},
        {{"export", "96", "out.html"}, amountsInHtml},
        {{"export-tree", "out.xml"}, amountsInCamt},
    };
    if (workbooks)
        outputs.push_back({{"export", "95", "out.XLSX"}, amountsInWorkbook});
    for (const Output& o : outputs) {
        SCOPED_TRACE(o.args.join(u' ').toStdString());
        QStringList args = o.args;
        const qsizetype target = args.at(0) == u"export" ? 2 : 1;
        args[target] = QDir(dataDir).filePath(args.at(target));
        const BatchResult r = runQmBatch(QStringList{"--data-dir", dataDir} + args);
        ASSERT_EQ(r.status, 0) << r.output.toStdString();
        EXPECT_EQ(o.amounts(args.at(target)), rows);
        QFile::remove(args.at(target));
    }
    const BatchResult chart = runQmBatch({"--data-dir", dataDir, "chart", "balance"}, QProcess::SeparateChannels);
    EXPECT_EQ(chart.status, 0) << chart.output.toStdString();
    // A heading alone is not enough: more than one line break means at least one value follows it.
    EXPECT_TRUE(chart.output.startsWith(QLatin1String("series ")) && chart.output.count(u'\n') > 1)
        << chart.output.toStdString();
}

/// Records that do not fit their tables or cannot be read, made of a sound import's.
struct Damage {
    // The name appears in the failure trace; the SQL may hold several statements, run in one go by
    // damage().
    const char* name;
    const char* sql;
};
// Entries that name Nr 2 or 3 change nothing unless the import recorded that many statements. The
// swap of 2 and 3 goes by way of -2 so that the two never share a number. The entry that stands
// first is also used on its own by the test of a database taken in, so a reordering changes that
// test.
const Damage kDamages[] = {
    {"the last statement's first row moved to 2",
     "UPDATE qmStatements SET FirstTransaction = 2 WHERE Nr = (SELECT MAX(Nr) FROM qmStatements)"},
    {"the last statement's first row moved to 1",
     "UPDATE qmStatements SET FirstTransaction = 1 WHERE Nr = (SELECT MAX(Nr) FROM qmStatements)"},
    {"an extra row with the next number, -5 and 3",
     "INSERT INTO qmStatements SELECT MAX(Nr) + 1, -5, 3 FROM qmStatements"},
    {"an extra row numbered -5", "INSERT INTO qmStatements VALUES (-5, 1, 1)"},
    {"a gap in the numbers", "UPDATE qmStatements SET Nr = Nr + 1 WHERE Nr = (SELECT MAX(Nr) FROM qmStatements)"},
    {"numbers out of file order",
     "UPDATE qmStatements SET Nr = -2 WHERE Nr = 2; UPDATE qmStatements SET Nr = 2 WHERE Nr = 3;"
     " UPDATE qmStatements SET Nr = 3 WHERE Nr = -2"},
    {"first transactions that fall", "UPDATE qmStatements SET FirstTransaction = 1 WHERE Nr = 3"},
    {"first balances that fall", "UPDATE qmStatements SET FirstBalance = 2 WHERE Nr = 3"},
    {"a first row past the end of the table",
     "UPDATE qmStatements SET FirstTransaction = (SELECT MAX(rowid) + 2 FROM Transactions)"
     " WHERE Nr = (SELECT MAX(Nr) FROM qmStatements)"},
    {"a text value", "UPDATE qmStatements SET FirstBalance = 'x' WHERE Nr = 2"},
    {"a table with other columns",
     "DROP TABLE qmStatements; CREATE TABLE qmStatements (Id INTEGER PRIMARY KEY, First INTEGER);"
     " INSERT INTO qmStatements VALUES (1, 1)"},
    {"a table with an extra column", "ALTER TABLE qmStatements ADD COLUMN Note TEXT"},
    {"a row of Transactions with rowid 0",
     "CREATE TEMP TABLE c AS SELECT * FROM Transactions WHERE rowid = 1; INSERT INTO Transactions SELECT * FROM c;"
     " UPDATE Transactions SET rowid = 0, Amt = 0.01 WHERE rowid = (SELECT MAX(rowid) FROM Transactions)"},
    {"a row of Transactions with a negative rowid",
     "CREATE TEMP TABLE c AS SELECT * FROM Transactions WHERE rowid = 1; INSERT INTO Transactions SELECT * FROM c;"
     " UPDATE Transactions SET rowid = -4, Amt = 0.02 WHERE rowid = (SELECT MAX(rowid) FROM Transactions)"},
    {"a virtual table of a module this SQLite lacks", qmtest::kRecordOfAMissingModule},
    {"an R*Tree without its nodes", qmtest::kRecordWithoutItsNodes},
};

void damage(const QString& databasePath, const char* sql)
{
    // One connection runs the whole string, which the entries with the temporary table c need: c
    // exists for that connection only and leaves no table behind in the file.
    platform::Database db(databasePath);
    db.exec(QString::fromLatin1(sql));
}

/// Imports the files once and runs every export on each damaged copy.
void expectEachRowOnceWhateverTheRecord(const QStringList& files)
{
    // Asked once, ahead of the loop, so that a missing openpyxl is reported once and not for each
    // damage.
    const bool workbooks = workbooksReadable();
    AppDataDir imported;
    const BatchResult r = runQmBatch(QStringList{"--data-dir", imported.path(), "import"} + files);
    ASSERT_EQ(r.status, 0) << r.output.toStdString();
    const QString sound = QDir(imported.path()).filePath(QStringLiteral("data.sqlite"));
    for (const Damage& d : kDamages) {
        SCOPED_TRACE(d.name);
        // A new folder for each damage: every case starts from the sound database, which is itself
        // only copied, and damages cannot add up.
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("data.sqlite"));
        ASSERT_TRUE(QFile::copy(sound, data));
        damage(data, d.sql);
        expectEachRowOnce(dir.path(), workbooks);
    }
}

TEST(RecordedStatements, ARecordThatDoesNotFitItsTablesLeavesEachRowOnceInEveryExport)
{
    expectEachRowOnceWhateverTheRecord({dataFile("same_number.sta")});
}

TEST(RecordedStatements, ARabobankRecordThatDoesNotFitItsTablesLeavesEachRowOnceInEveryExport)
{
    const QString rabobank = fixturesDir() + QStringLiteral("/mt940/zilverline/rabobank.txt");
    // Unlike imports(), which just leaves the sample out, this test rests on it entirely and so is
    // reported as skipped.
    if (fixturesDir().isEmpty() || !QFile::exists(rabobank))
        GTEST_SKIP() << "the public samples are absent: " << rabobank.toStdString();
    expectEachRowOnceWhateverTheRecord({rabobank});
}

TEST(RecordedStatements, ADatabaseTakenInWithARecordThatDoesNotFitLeavesEachRowOnce)
{
    AppDataDir taken;
    ASSERT_EQ(runQmBatch({"--data-dir", taken.path(), "import", dataFile("same_number.sta")}).status, 0);
    const QString qmk = taken.file(QStringLiteral("taken.QMK"));
    // Renaming turns the imported database into the file to be taken in.
    ASSERT_TRUE(QFile::rename(taken.file(QStringLiteral("data.sqlite")), qmk));
    damage(qmk, kDamages[0].sql);

    AppDataDir dir;
    // The receiving folder first gets rows of another file, so the comparison of amounts below
    // shows that they were replaced and not added to.
    ASSERT_EQ(runQmBatch({"--data-dir", dir.path(), "import", dataFile("restart_weekly.sta")}).status, 0);
    // An empty text is the result expected of a replacement that worked; other text would be
    // printed by the failed assertion.
    ASSERT_EQ(dbswap::replaceWithCopy(qmk, CAMTMT940::dataDatabasePath()), QString());
    EXPECT_EQ(amountsInDatabase(CAMTMT940::dataDatabasePath()), amountsInDatabase(qmk));
    expectEachRowOnce(dir.path(), workbooksReadable());
}

}  // namespace
