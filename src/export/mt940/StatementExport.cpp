// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/mt940/StatementExport.h"

#include <optional>

#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>

#include "export/common/ExportRun.h"
#include "platform/Concurrency.h"
#include "store/CAMTMT940.h"
#include "store/DECLenFUNCT.h"
#include "store/Numbers.h"

using platform::Database;

namespace stmtexport {

QString statementQuery(const QString& whereClause)
{
    return QStringLiteral("SELECT * FROM Transactions") + whereClause +
           QStringLiteral(" ORDER BY StmtIBAN, CAST(StmtElctrncSeqNb AS INTEGER), BookgDt ASC, rowid ASC");
}

QString countQuery(const QString& whereClause) { return QStringLiteral("SELECT COUNT(*) FROM Transactions") + whereClause; }

namespace {
int column(const platform::Statement& st, const char* name)
{
    const int c = st.columnIndex(QLatin1String(name));
    if (c < 0)
        throw ExportError(QStringLiteral("kolom %1 ontbreekt in Transactions").arg(QLatin1String(name)));
    return c;
}

// A stored amount: REAL as the readers write it, NULL as 0 as every reader of
// the table takes it, a text only when it is a plain number.
std::optional<double> amountOf(const platform::Statement& st, int col)
{
    const QVariant v = st.value(col);
    if (!v.isValid())
        return 0.0;
    if (v.typeId() == QMetaType::QString)
        return numbers::parseDecimal(v.toString());
    return v.toDouble();
}
}  // namespace

RowCursor::RowCursor(Database& db, const QString& whereClause) : st_(db.prepare(statementQuery(whereClause)))
{
    cIban_ = column(st_, "StmtIBAN");
    cSeq_ = column(st_, "StmtElctrncSeqNb");
    cCcy_ = column(st_, "StmtCcy");
    cBookg_ = column(st_, "BookgDt");
    cVal_ = column(st_, "ValDt");
    cCdtDbt_ = column(st_, "CdtDbtInd");
    cDetails_ = column(st_, "Details");
    cAmt_ = column(st_, "Amt");
    cDtlsAmt_ = column(st_, "AmtDtlsAmt");
    cPartyNm_ = column(st_, "PartyNm");
    cPartyIBAN_ = column(st_, "PartyIBAN");
    cUstrd_ = column(st_, "Ustrd");
    cNtryRef_ = column(st_, "NtryRef");
    cAcctSvcrRef_ = column(st_, "RefsAcctSvcrRef");
    cEndToEnd_ = column(st_, "RefsEndToEndId");
}

bool RowCursor::next()
{
    if (atEnd_)
        return false;
    if (!st_.step()) {
        atEnd_ = true;
        return false;
    }
    ++number_;
    read();
    return true;
}

void RowCursor::read()
{
    row_.iban = st_.text(cIban_);
    row_.seqNb = st_.text(cSeq_);
    row_.ccy = st_.text(cCcy_);
    row_.bookgDt = st_.text(cBookg_);
    row_.valDt = st_.text(cVal_);
    row_.cdtDbtInd = st_.text(cCdtDbt_);
    row_.details = st_.text(cDetails_);
    row_.partyNm = st_.text(cPartyNm_);
    row_.partyIBAN = st_.text(cPartyIBAN_);
    row_.ustrd = st_.text(cUstrd_);
    row_.ntryRef = st_.text(cNtryRef_);
    row_.acctSvcrRef = st_.text(cAcctSvcrRef_);
    row_.endToEndId = st_.text(cEndToEnd_);
    const bool detail = row_.details == QLatin1String("true");
    const int col = detail ? cDtlsAmt_ : cAmt_;
    const std::optional<double> amount = amountOf(st_, col);
    if (!amount)
        throw ExportError(QStringLiteral("ongeldig bedrag \"%1\"%2")
                              .arg(st_.text(col), where(row_, number_)));
    row_.amount = *amount;
}

QString where(const Row& row, std::int64_t number)
{
    return QStringLiteral(" (rekening %1, volgnummer %2, rij %3)").arg(row.iban, row.seqNb).arg(number);
}

QString oneLine(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        const bool control = u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
        if (!control) {
            out += text.at(i);
            continue;
        }
        if (u == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        out += u' ';
    }
    return out;
}

QByteArray toWindows1252(const QString& text)
{
    // The 0x80-0x9F block of Windows-1252; 0 marks the five unassigned bytes.
    static constexpr char16_t k80[32] = {
        0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        const char16_t u = ch.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out += static_cast<char>(u);
            continue;
        }
        char mapped = '?';
        for (int k = 0; k < 32; ++k) {
            if (k80[k] != 0 && k80[k] == u) {
                mapped = static_cast<char>(0x80 + k);
                break;
            }
        }
        // One "?" for a character outside the BMP, not one a surrogate.
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        out += mapped;
    }
    return out;
}

void LineOut::line(const QString& text)
{
    QByteArray b = charset_ == Charset::Utf8 ? text.toUtf8() : toWindows1252(text);
    b += "\r\n";
    bytes(b);
}

void LineOut::bytes(const QByteArray& raw)
{
    if (device_.write(raw) != raw.size())
        throw ExportError(QStringLiteral("schrijven mislukt: %1").arg(device_.errorString()));
}

namespace {
using exportrun::appendReport;

// The export itself; false when there was nothing to export.
bool exportTo(const QString& target, const WriteBody& body)
{
    const QString path = CAMTMT940::dataDatabasePath();
    if (DECLenFUNCT::fappDATA.isEmpty() || !QFileInfo::exists(path))
        return false;
    Database db(path, Database::Mode::ReadOnly);
    const QString filter = DECLenFUNCT::sGetFilter(1);
    auto count = db.prepare(countQuery(filter));
    const std::int64_t total = count.step() ? count.integer(0) : 0;
    if (total <= 0)
        return false;
    CAMTMT940::sBANKstatus = QStringLiteral("TRAN");
    CAMTMT940::iBANKtotal.store(total);
    CAMTMT940::iBANKcurrent.store(0);
    if (target.isEmpty())
        throw ExportError(QStringLiteral("geen doelbestand gekozen"));
    // Written beside the target and renamed over it only once complete.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        throw ExportError(QStringLiteral("%1 kan niet worden aangemaakt: %2").arg(target, file.errorString()));
    body(file, db, filter);
    if (!file.commit())
        throw ExportError(QStringLiteral("%1 kan niet worden opgeslagen: %2").arg(target, file.errorString()));
    return true;
}
}  // namespace

void runExport(const QString& failurePrefix, const WriteBody& body)
{
    const QString target = CAMTMT940::fBankFiles.isEmpty() ? QString() : CAMTMT940::fBankFiles.at(0);
    try {
        if (!exportTo(target, body))
            appendReport(QString::fromUtf8(CAMTMT940::kNothingToExport));
    } catch (const platform::Cancelled&) {
        throw;
    } catch (const ExportError& e) {
        appendReport(failurePrefix + e.message());
    } catch (const platform::SqlError& e) {
        appendReport(failurePrefix + e.message());
    } catch (const std::exception& e) {
        appendReport(failurePrefix + QString::fromLocal8Bit(e.what()));
    }
    CAMTMT940::bBANKklaar.store(true, std::memory_order_release);
}

}  // namespace stmtexport
