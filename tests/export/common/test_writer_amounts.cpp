// SPDX-License-Identifier: GPL-3.0-or-later
// Every writer reads a stored amount with the one strict reader: a value that
// is no amount ends the export with a message that names the row, and the
// earlier file stays as it was.
#include <gtest/gtest.h>

#include <functional>

#include <QFileInfo>

#include "export/mt940/ExportFixture.h"
#include "export/tree/CAMTWRITER.h"
#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "support/TestSupport.h"

namespace {

struct Writer {
    const char* name;
    const char* file;
    std::function<QString(const QString& target)> run;  // the error report of the run
};

QString frameRun(const QString& target, const std::function<void(CAMTMT940class&)>& write)
{
    CAMTMT940::sERROR = QString();
    CAMTMT940::fBankFiles = QStringList{target};
    CAMTMT940::bBANKklaar = false;
    CAMTMT940class c;
    write(c);
    EXPECT_TRUE(CAMTMT940::bBANKklaar.load(std::memory_order_acquire));
    return CAMTMT940::sERROR.get();
}

const Writer kWriters[] = {
    {"camt.053", "out.xml", [](const QString& t) { return frameRun(t, [](CAMTMT940class& c) { c.WriteCAMT053(1); }); }},
    {"MT940", "out.940", [](const QString& t) { return frameRun(t, [](CAMTMT940class& c) { c.WriteMT940(1); }); }},
    {"OFX", "out.ofx", [](const QString& t) { return frameRun(t, [](CAMTMT940class& c) { c.WriteOFX(); }); }},
    {"HTML", "out.html", [](const QString& t) { return frameRun(t, [](CAMTMT940class& c) { c.WriteHTML(); }); }},
    {"workbook", "out.XLSX", [](const QString& t) { return frameRun(t, [](CAMTMT940class& c) { c.WriteExcel(); }); }},
    {"tree", "tree.xml", [](const QString& t) { return camttree::writeTreeFile(t); }},
};

// data.sqlite of the writers' fixture with the amount of its first row (account
// NL91ABNA0417164300, sequence number 1, no detail row) replaced.
void createWithFirstAmount(const QString& sqlValue)
{
    auto rows = exportfixture::rows();
    for (auto& r : rows) {
        if (!*r.ccy)
            r.ccy = "EUR";
    }
    exportfixture::createDataDatabase(rows);
    platform::Database db(CAMTMT940::dataDatabasePath());
    db.exec(QStringLiteral("UPDATE Transactions SET Amt = %1 WHERE rowid = 1").arg(sqlValue));
}

}  // namespace

TEST(WriterAmounts, ValueThatIsNoAmountEndsEveryExportAtItsRow)
{
    const struct {
        const char* sqlValue;  // as stored by an older version or by hand; a numeric text becomes a number
        const char* shown;     // as the message quotes it
    } values[] = {
        {"'NaN'", "NaN"},
        {"'12,50'", "12,50"},
        {"'12.50 EUR'", "12.50 EUR"},
        {"1234567890123456", "1.23456789012346e+15"},
        {"1e999", "Inf"},
        {"-1e999", "-Inf"},
    };
    for (const Writer& w : kWriters) {
        for (const auto& v : values) {
            qmtest::AppDataDir dir;
            createWithFirstAmount(QString::fromLatin1(v.sqlValue));
            const QString target = dir.file(QString::fromLatin1(w.file));
            qmtest::writeFile(target, "old contents");
            const QString error = w.run(target);
            const QString expected = QStringLiteral(
                                         "ongeldig bedrag \"%1\" (rekening NL91ABNA0417164300, volgnummer 1, rij ")
                                         .arg(QString::fromLatin1(v.shown));
            EXPECT_TRUE(error.contains(expected)) << w.name << " " << v.sqlValue << ": " << error.toStdString();
            EXPECT_EQ(qmtest::readFile(target), QByteArray("old contents")) << w.name << " " << v.sqlValue;
        }
    }
}

TEST(WriterAmounts, AmountsWithinTheLimitAreWritten)
{
    // Fifteen digits before the point, and NULL as 0.
    for (const char* sqlValue : {"999999999999999.5", "-999999999999999", "NULL", "12.5"}) {
        for (const Writer& w : kWriters) {
            qmtest::AppDataDir dir;
            createWithFirstAmount(QString::fromLatin1(sqlValue));
            const QString target = dir.file(QString::fromLatin1(w.file));
            const QString error = w.run(target);
            EXPECT_FALSE(error.contains(QStringLiteral("ongeldig bedrag")))
                << w.name << " " << sqlValue << ": " << error.toStdString();
        }
    }
}
