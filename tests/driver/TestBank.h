// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in bank format for the driver's tests, read by a converter subclass
// through the same contract as the real readers, so the tests do not hang on
// which reader has landed. A file is "TESTBANK <code>" on its first line, then
// one line a row: "account;amount;CRDT|DBIT;yyyy-mm-dd", or a directive:
//   SLOW <n>   n yield points 1 ms apart (a large file)
//   ERROR <t>  appends a located report to sERROR
//   THROW      raises an exception the reader does not catch
//   DROP <t>   drops table t from the database being built (a damaged result)
//   BALANCE <account>;<amount>  stores an opening balance
//   LINGER     once cancelled, winds down only when lingerGate() opens (or after 5 s)
#pragma once

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "driver/ThreadQVD.h"
#include "platform/Concurrency.h"
#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "store/StatementRows.h"
#include "support/TestSupport.h"

namespace qmtest {

inline QStringList& filesRead()
{
    static QStringList names;
    return names;
}

class TestBankConverter : public CAMTMT940class {
public:
    void ReadCAMT053() override { read(); }
    void ReadOFX10() override { read(); }
    void ReadMT940() override { read(); }
    void ReadCODA() override { read(); }
    void WriteHTML() override { write(); }
    void WriteMT940(std::int64_t) override { write(); }
    void WriteCAMT053(std::int64_t) override { write(); }
    void WriteOFX() override { write(); }
    void WriteExcel() override { write(); }
    void CreateDatabase() override
    {
        if (createFails()) {
            sCreateError = QStringLiteral("Fout met aanmaken database. Fout : disk I/O error");
            return;
        }
        CAMTMT940class::CreateDatabase();
    }

    /// What the test writers do: "nothing" reports nothing to export, otherwise the target is written.
    static std::atomic<bool>& nothingToExport()
    {
        static std::atomic<bool> flag{false};
        return flag;
    }
    /// The test writers then take their time, yielding, before they write.
    static std::atomic<bool>& slowWriter()
    {
        static std::atomic<bool> flag{false};
        return flag;
    }
    static std::atomic<bool>& createFails()
    {
        static std::atomic<bool> flag{false};
        return flag;
    }
    /// Opened by a test to let a LINGER reader end.
    static std::atomic<bool>& lingerGate()
    {
        static std::atomic<bool> flag{false};
        return flag;
    }

private:
    void read()
    {
        using namespace CAMTMT940;
        sBANKstatus = QStringLiteral("START");
        filesRead() << QFileInfo(fFile).fileName();
        QFile f(fFile);
        f.open(QIODevice::ReadOnly);
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        DBbf = std::make_shared<platform::Database>(fDatabase, platform::Database::Mode::ReadWrite);
        StatementInserter insert(*DBbf);
        iBANKtotal = lines.size() - 1;
        iBANKcurrent = 0;
        sBANKstatus = QStringLiteral("TRAN");
        for (qsizetype n = 1; n < lines.size(); ++n) {
            const QString line = lines.at(n).trimmed();
            if (line.startsWith(QLatin1String("SLOW "))) {
                const int steps = line.mid(5).toInt();
                for (int s = 0; s < steps; ++s) {
                    platform::checkpoint();
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            } else if (line == QLatin1String("LINGER")) {
                platform::CancelToken* token = platform::currentCancelToken();
                while (token && !token->requested())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (!lingerGate() && std::chrono::steady_clock::now() < giveUp)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                platform::checkpoint();
            } else if (line.startsWith(QLatin1String("ERROR "))) {
                sERROR += QFileInfo(fFile).fileName() + QStringLiteral(" regel ") + QString::number(n + 1) +
                          QStringLiteral(": ") + line.mid(6) + QLatin1Char('\n');
            } else if (line.startsWith(QLatin1String("DROP "))) {
                DBbf->exec(QStringLiteral("DROP TABLE ") + line.mid(5));
            } else if (line.startsWith(QLatin1String("BALANCE "))) {
                const QStringList f = line.mid(8).split(QLatin1Char(';'));
                DBbf->prepare(QStringLiteral("INSERT INTO Balansen (StmtIBAN, Tp, Amt, CdtDbtInd, FileName) "
                                             "VALUES (?, 'PRCD', ?, 'CRDT', ?)"))
                    .bind(1, f.at(0))
                    .bind(2, f.value(1).toDouble())
                    .bind(3, QFileInfo(fFile).fileName())
                    .run();
            } else if (line == QLatin1String("THROW")) {
                throw std::runtime_error("kapotte regel");
            } else {
                const QStringList f = line.split(QLatin1Char(';'));
                if (!sIBANread.contains(f.at(0)))
                    sIBANread << f.at(0);
                TransactionRow row;
                row[tx::StmtIBAN] = f.at(0);
                row[tx::Amt] = f.at(1).toDouble();
                row[tx::CdtDbtInd] = f.at(2);
                row[tx::BookgDt] = f.at(3);
                row[tx::Details] = QStringLiteral("false");
                row[tx::NTRYcount] = static_cast<qlonglong>(++iNTRYcount);
                row[tx::FileName] = QFileInfo(fFile).fileName();
                insert.insert(row);
                ++iDETAILcount;
            }
            ++iBANKcurrent;
            platform::checkpoint();
        }
        DBbf.reset();
        bBANKklaar.store(true, std::memory_order_release);
    }

    void write()
    {
        using namespace CAMTMT940;
        sBANKstatus = QStringLiteral("TRAN");
        iBANKtotal = 1;
        for (int s = 0; slowWriter() && s < 600000; ++s) {
            platform::checkpoint();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (nothingToExport())
            sERROR += QString::fromUtf8(kNothingToExport);
        else
            writeFile(fBankFiles.at(0), "<html/>");
        iBANKcurrent = 1;
        bBANKklaar.store(true, std::memory_order_release);
    }
};

/// Detection of the stand-in format: the code on its first line, else "00".
inline QString detectTestBank(std::int64_t index)
{
    QFile f(CAMTMT940::fBankFiles.value(index));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("00");
    const QString first = QString::fromUtf8(f.readLine()).trimmed();
    if (!first.startsWith(QLatin1String("TESTBANK ")))
        return QStringLiteral("00");
    return first.mid(9);
}

/// Puts the stand-in converter and detection into every new worker while it lives.
class TestBankHooks {
public:
    TestBankHooks() : saved_(driver::defaultHooks())
    {
        driver::defaultHooks().makeConverter = [] { return std::make_unique<TestBankConverter>(); };
        driver::defaultHooks().detect = detectTestBank;
        filesRead().clear();
        TestBankConverter::nothingToExport() = false;
        TestBankConverter::slowWriter() = false;
        TestBankConverter::createFails() = false;
        TestBankConverter::lingerGate() = false;
    }
    ~TestBankHooks() { driver::defaultHooks() = saved_; }

private:
    driver::RunHooks saved_;
};

/// All Generiek rows as veld -> info.
inline QMap<QString, QString> facts(const QString& databasePath)
{
    QMap<QString, QString> out;
    platform::Database db(databasePath, platform::Database::Mode::ReadOnly);
    auto st = db.prepare(QStringLiteral("SELECT veld, info FROM Generiek"));
    while (st.step())
        out.insert(st.text(0), st.text(1));
    return out;
}

/// The rows of Transactions as text, in rowid order.
inline QStringList transactionRows(const QString& databasePath)
{
    QStringList out;
    platform::Database db(databasePath, platform::Database::Mode::ReadOnly);
    auto st = db.prepare(QStringLiteral("SELECT * FROM Transactions ORDER BY rowid"));
    while (st.step()) {
        QStringList cells;
        for (int c = 0; c < st.columnCount(); ++c)
            cells << (st.isNull(c) ? QStringLiteral("NULL") : st.text(c));
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

}  // namespace qmtest
