// SPDX-License-Identifier: GPL-3.0-or-later
// The public corpus of real Dutch MT940 files, imported file by file.
#include <cmath>

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include "Mt940TestSupport.h"
#include "import/mt940/Mt940Dialect.h"
#include "import/mt940/Mt940Lines.h"
#include "import/mt940/Mt940Values.h"
#include "support/TestSupport.h"

using namespace mt940;

namespace {

// The two fields with defaults describe exceptions, so an ordinary file needs just its path and
// dialect. Values are given by position, so a row that sets reported must also write nullptr for
// unbalanced.
struct CorpusFile {
    // Relative to the corpus folder and with forward slashes, because it is compared as text with
    // the names QDir::relativeFilePath returns.
    const char* path;
    int dialect;
    // Why the anonymised balances do not add up (checked: the file's own
    // numbers, not the reader, are off); null when every statement balances.
    const char* unbalanced = nullptr;
    // Statement lines the reader reports instead of storing (invalid files).
    int reported = 0;
};

// Must name each file under the corpus folder except the top-level LICENSE.txt, in whatever order,
// since the test sorts both sides. The sentences in the third column are for the reader: the test
// looks at whether the pointer is null, not at the words, but a non-null one makes an import that
// balances a failure.
const CorpusFile kCorpus[] = {
    {"14aug2014.swi", kRabobank, "768.18 - 672.66 + 429.14 is 524.66, the closing balance says 996.53"},
    {"abn/abn_sepa_incasso_doorlopend.txt", kAbnAmro, "10000.00 + 10.50 is 10010.50, the closing says 10010.00"},
    {"abn/abn_sepa_overboeking.txt", kAbnAmro, "10000.00 + 10.50 is 10010.50, the closing says 10010.00"},
    {"abn/abn_sepa_periodieke_overboeking.txt", kAbnAmro, "10000.00 + 10.50 is 10010.50, the closing says 10010.00"},
    {"abn/abn_structured_sepa_acceptgiro.txt", kAbnAmro, "10000.00 + 10.50 is 10010.50, the closing says 10010.00"},
    {"abn/abn_structured_sepa_ideal.txt", kAbnAmro, "10000.00 + 10.50 is 10010.50, the closing says 10010.00"},
    {"abn/abn_structured_sepa_overboeking.txt", kAbnAmro, "10000.00 + 10.50 is 10010.50, the closing says 10010.00"},
    {"abn/abnamro.txt", kAbnAmro, "3236.28 - 321.44 is 2914.84, the closing says 876.84 (the next opening 2876.84)"},
    {"abn/abnamro_structured.txt", kAbnAmro, "10000.90 - 25.10 is 9975.80, the closing says 9980.90"},
    {"abn/anb_sepa_overboeking_belastingdienst.txt", kAbnAmro,
     "10000.00 - 650.00 is 9350.00, the closing says 95350.00"},
    {"abn/moneyou.txt", kUnknown},
    {"deutsche_bank.txt", kUnknown, "0.00 + 3.99 + 0.01 is 4.00, the closing says 5.87"},
    {"import-16-06-2014.txt", kRabobank, "173379.30 - 137.21 is 173242.09, the closing says 189597.70"},
    {"ing.txt", kIngOld, "0.00 - 46.59 is -46.59, the closing says 3.47"},
    {"ing/cntp_without_description.txt", kIng},
    {"ing/eu_incasso.txt", kIngOld},
    {"ing/eu_incasso_foreign_transaction.txt", kIngOld, "1000.00 - 50.97 is 949.03, the closing says 950.00"},
    {"ing/eu_incasso_with_spaces_in_sepa.txt", kIngOld},
    {"ing/failing.txt", kIngOld},
    {"ing/ing_00_00.txt", kIng},
    {"ing/ing_dash_in_customer_reference.txt", kIng},
    {"ing/ing_purp.txt", kIng},
    {"ing/ing_references.txt", kIng},
    {"ing/ing_references_fix.txt", kIng},
    {"ing/mt940_iban.txt", kIng},
    {"ing/unstructured_remi.txt", kIng},
    {"ing/unstructured_remi_2.txt", kIng},
    {"ing/unstructured_remi_with_space_in_remi.txt", kIng},
    {"ing_structured.txt", kIngOld, "500.00 - 6816.00 is -6316.00, the closing says 400.00"},
    {"knab/knab.txt", kKnab},
    {"knab/knab_date_and_accounting_date_different_year.txt", kKnab},
    {"knab/knab_empty.txt", kKnab},
    // Its first statement breaks off without a closing balance: its last entry is reported.
    {"knab/knab_invalid.txt", kKnab, nullptr, 1},
    {"knab/knab_pin.txt", kKnab, "0.00 - 1010.00 is -1010.00, the closing says credit 1010.00"},
    {"knab/knab_sepa_acceptgiro.txt", kKnab},
    {"knab/knab_sepa_doorlopend_incasso.txt", kKnab},
    {"knab/knab_sepa_ideal.txt", kKnab},
    {"knab/knab_sepa_overboeking.txt", kKnab},
    {"knab/knab_two_blocks.txt", kKnab},
    {"knab/knab_with_iban.txt", kKnab},
    {"rabobank.txt", kUnknown},  // ":20:940A" after ":940:" is no Rabobank marker
    {"rabobank/dash_as_start_of_line.txt", kRabobank},
    {"rabobank/fix_rabo_twice_remi.txt", kRabobank},
    {"rabobank/line_break_in_remi.txt", kRabobank},
    {"rabobank_mt940_structured.txt", kRabobank},
    {"rabobank_mt940_structured_dutch_tax.txt", kRabobank},
    {"rabobank_mt940_structured_multi_line.txt", kRabobank, "5000.00 - 100.01 is 4899.99, the closing says 5100.00"},
    {"rabobank_mt940_structured_savings_account.txt", kRabobank},
    {"rabobank_mt940_structured_to_savings_account.txt", kRabobank},
    {"rabobank_with_debet_previous_balance.txt", kUnknown},
    {"sns/sns.txt", kUnknown},
    {"sns/sns_customer_reference.txt", kUnknown},
    {"triodos.txt", kTriodos, "4975.09 - 715.70 is 4259.39, the closing says 4370.79"},
    {"triodos_iban.txt", kTriodos},
    {"triodos_iban_2.txt", kUnknown},  // an IBAN instead of "TRIODOSBANK/" on the account line
    {"triodos_multiline_bug.txt", kTriodos, "4665.47 - 122.28 is 4543.19, the closing says 3987.01"},
    {"two_accounts.txt", kUnknown},
    {"unknown.txt", kUnknown, "0.00 - 46.59 is -46.59, the closing says 3.47"},
    {"van_lanschot/to_private_account_86.txt", kVanLanschot},
    {"van_lanschot/unspecified_contra_account.txt", kVanLanschot},
    {"van_lanschot/van_lanschot.txt", kVanLanschot},
};

QStringList fileLines(const QString& path)
{
    QFile in(path);
    // An unreadable file gives an empty list instead of a failure here; the size check in the test
    // then stops with the path of that file.
    if (!in.open(QIODevice::ReadOnly))
        return {};
    LineSplitter s(in);
    QStringList out;
    QByteArrayView line;
    while (s.next(line))
        out << toAsciiLine(line);
    return out;
}

// Statements whose opening balance plus the signed sum of their rows is not their closing balance.
QStringList unbalancedStatements()
{
    // Totals of one statement, with credit positive and debit negative. The balances are counted
    // as well as added, because an amount of 0.00 is a real balance (the opening of ing.txt) and
    // cannot show that one is missing.
    struct Sums {
        double opening = 0, closing = 0, rows = 0;
        int openings = 0, closings = 0;
    };
    // Indexing creates a zeroed entry on first use, so a statement that has transactions but no
    // balance at all still gets in and is reported through openings == 0.
    std::map<QString, Sums> statements;
    // Both queries select the IBAN and the sequence number as their first two columns so that this
    // one key fits both. Balances and rows with the same pair are added together.
    const auto key = [](const std::vector<QVariant>& r) {
        return r[0].toString() + QLatin1Char('|') + r[1].toString();
    };
    for (
        const auto& r : mt940test::rows(QStringLiteral(
            "SELECT StmtIBAN, StmtElctrncSeqNb, Tp, CASE WHEN CdtDbtInd = 'CRDT' THEN Amt ELSE -Amt END FROM Balansen"))) {
        Sums& s = statements[key(r)];
        if (r[2].toString() == QLatin1String("PRCD")) {
            s.opening += r[3].toDouble();
            ++s.openings;
        } else {
            s.closing += r[3].toDouble();
            ++s.closings;
        }
    }
    // A row with Details 'true' takes its amount from AmtDtlsAmt, another row from Amt, and the
    // second CASE gives the sign: a debit of 25.10 adds -25.10.
    for (const auto& r : mt940test::rows(QStringLiteral(
             "SELECT StmtIBAN, StmtElctrncSeqNb, CASE WHEN Details = 'true' THEN AmtDtlsAmt ELSE Amt END * "
             "CASE WHEN CdtDbtInd = 'CRDT' THEN 1 ELSE -1 END FROM Transactions")))
        statements[key(r)].rows += r[2].toDouble();
    QStringList out;
    for (const auto& [name, s] : statements) {
        // Without both balances there is no sum to check. Such a statement is reported when its
        // rows do not cancel out or the opening is missing; an opening alone with rows summing to
        // zero is passed over.
        if (s.openings == 0 || s.closings == 0) {
            if (s.rows != 0 || s.openings == 0)
                out << name + QStringLiteral(" (no opening or closing balance)");
            continue;
        }
        // Half a cent lets the rounding of double sums through but catches a real difference:
        // 10000.00 + 10.50 against 10010.00 is off by 0.50.
        if (std::abs(s.opening + s.rows - s.closing) > 0.005)
            out << QStringLiteral("%1: %2 + %3 != %4")
                       .arg(name)
                       .arg(s.opening, 0, 'f', 2)
                       .arg(s.rows, 0, 'f', 2)
                       .arg(s.closing, 0, 'f', 2);
    }
    return out;
}

TEST(Mt940Corpus, EveryFileImportsAndBalances)
{
    const QString fixtures = qmtest::fixturesDir();
    const QString root = fixtures + QStringLiteral("/mt940/zilverline");
    if (fixtures.isEmpty() || !QDir(root).exists())
        GTEST_SKIP() << "the MT940 corpus (fixtures/mt940/zilverline) is absent";

    QStringList onDisk;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = QDir(root).relativeFilePath(it.next());
        if (f != QLatin1String("LICENSE.txt"))
            onDisk << f;
    }
    QStringList listed;
    for (const auto& c : kCorpus)
        listed << QString::fromLatin1(c.path);
    // The iterator promises no order, so both lists are sorted first. A file without a row, a row
    // without a file and a row written twice each make them differ.
    onDisk.sort();
    listed.sort();
    EXPECT_EQ(onDisk, listed) << "the corpus and the table of its files differ";

    int clean = 0;
    for (const auto& c : kCorpus) {
        const QString path = root + QLatin1Char('/') + QLatin1String(c.path);
        const QStringList lines = fileLines(path);
        // ASSERT ends the whole test, which is needed since the next check reads lines[0] and
        // lines[1]. The checks that follow use EXPECT, so a mismatch in one file does not keep the
        // rest from being imported.
        ASSERT_GE(lines.size(), 2) << c.path;
        EXPECT_EQ(detectDialect(lines[0], lines[1]), c.dialect) << c.path;
        qsizetype statementLines = 0;
        // Counting the :61: tags in the text gives the number of rows to expect without relying on
        // the importer; for knab_invalid.txt one less must be stored.
        for (const QString& l : lines)
            statementLines += hasTag(l, u":61:") ? 1 : 0;

        // Lives for one turn of the loop. The counts below set the complete Transactions table
        // against this one file, so the store has to start empty each time.
        qmtest::AppDataDir dir;
        mt940test::importFiles({path});
        EXPECT_TRUE(CAMTMT940::bBANKklaar.load()) << c.path;
        const auto rows = mt940test::rows(QStringLiteral("SELECT count(*) FROM Transactions"))[0][0].toLongLong();
        EXPECT_EQ(rows, statementLines - c.reported) << c.path;
        EXPECT_EQ(CAMTMT940::iDETAILcount.load(), rows) << c.path;
        const QString reports = CAMTMT940::sERROR.get();
        if (c.reported == 0) {
            EXPECT_TRUE(reports.isEmpty()) << c.path << ": " << reports.toStdString();
        } else {
            EXPECT_EQ(reports.count(QStringLiteral("Er is een fout opgetreden bij regel ")), c.reported) << c.path;
            EXPECT_TRUE(reports.contains(QStringLiteral(" en in bestand: ") + QFileInfo(path).fileName())) << c.path;
        }
        const QStringList unbalanced = unbalancedStatements();
        // Checked in both directions: a file listed with a reason must really fail to add up, so
        // an outdated reason in the table shows itself.
        if (c.unbalanced)
            EXPECT_FALSE(unbalanced.isEmpty()) << c.path << " is listed as not adding up, but it does";
        else
            EXPECT_TRUE(unbalanced.isEmpty()) << c.path << ": " << unbalanced.join(QStringLiteral("; ")).toStdString();
        if (!c.unbalanced && c.reported == 0 && reports.isEmpty() && unbalanced.isEmpty())
            ++clean;
    }
    std::printf("MT940 corpus: %d of %zu files import cleanly and balance\n", clean, std::size(kCorpus));
}

}  // namespace
