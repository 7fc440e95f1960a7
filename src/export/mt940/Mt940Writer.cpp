// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/mt940/Mt940Writer.h"

#include <cmath>

#include <QIODevice>

#include "platform/Concurrency.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "store/Numbers.h"

using stmtexport::ExportError;
using stmtexport::LineOut;
using stmtexport::Row;

namespace mt940out {

QString amountText(double value) { return numbers::formatFixed(std::fabs(value), 2).replace(u'.', u','); }

QString padded15(const QString& amount)
{
    return CAMTMT940class::Repeat(QStringLiteral("0"), 15 - amount.size()) + amount;
}

namespace {
QString date6(const QString& date) { return CAMTMT940class::sGetMT940date(date); }

// Value date as MMDD; an empty value date reads as the booking date.
QString valueMonthDay(const Row& row) { return date6(row.valDt.isEmpty() ? row.bookgDt : row.valDt).mid(2); }

QString mark(const Row& row) { return row.isCredit() ? QStringLiteral("C") : QStringLiteral("D"); }

// A name or remittance text in the slash-keyed :86: form: "/" is the key separator.
QString keyed(const QString& text) { return stmtexport::oneLine(text).replace(u'/', u'*').trimmed(); }

QString balanceLine(const QString& tag, bool credit, const QString& date, const QString& ccy, double value,
                    std::int64_t variant)
{
    const QString amount = amountText(value);
    return tag + (credit ? u'C' : u'D') + date6(date) + ccy + (variant == Rabobank ? padded15(amount) : amount);
}

// Counts code points, so a character outside the BMP is never cut in two.
QList<uint> codePoints(const QString& s) { return s.toUcs4(); }
QString fromCodePoints(const QList<uint>& cps, qsizetype from, qsizetype count)
{
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData() + from), count);
}
}  // namespace

QStringList headerLines(std::int64_t variant, const Row& first, const QDate& runDate)
{
    switch (variant) {
    case Ing:
        return {QStringLiteral("{1:F01INGBNL2ABXXX0000000000}"),
                QStringLiteral("{2:I940INGBNL2AXXXN}"),
                QStringLiteral("{4:"),
                QStringLiteral(":20:P") + runDate.toString(QStringLiteral("yyMMdd")) + QStringLiteral("000000001"),
                QStringLiteral(":25:") + first.iban + first.ccy,
                QStringLiteral(":28C:00000")};
    case AbnAmro:
        return {QStringLiteral("ABNANL2A"),          QStringLiteral("940"),
                QStringLiteral("ABNANL2A"),          QStringLiteral(":20:ABN AMRO BANK NV"),
                QStringLiteral(":25:") + first.iban, QStringLiteral(":28:00000/1")};
    case Rabobank:
        return {QStringLiteral(":940:"), QStringLiteral(":20:940S") + date6(first.valDt),
                QStringLiteral(":25:") + first.iban + u' ' + first.ccy, QStringLiteral(":28C:0")};
    default: return {QStringLiteral(":940:")};
    }
}

QString openingLine(std::int64_t variant, double opening, const QString& openingDate, const QString& ccy)
{
    return balanceLine(QStringLiteral(":60F:"), opening >= 0, openingDate, ccy, opening, variant);
}

QString closingLine(std::int64_t variant, double closing, const QString& lastBookingDate, const QString& ccy)
{
    return balanceLine(QStringLiteral(":62F:"), closing > 0, lastBookingDate, ccy, closing, variant);
}

QString ingStatementLine(const Row& row, std::int64_t rowNumber)
{
    const QString number = QString::number(rowNumber);
    return QStringLiteral(":61:") + date6(row.bookgDt) + valueMonthDay(row) + mark(row) + amountText(row.amount) +
           QStringLiteral("NTRFNONREF//") + date6(row.bookgDt) +
           CAMTMT940class::Repeat(QStringLiteral("0"), 8 - number.size()) + number;
}

QString abnStatementLine(const Row& row)
{
    return QStringLiteral(":61:") + date6(row.bookgDt) + valueMonthDay(row) + mark(row) + amountText(row.amount) +
           QStringLiteral("N526NONREF");
}

QString raboStatementLine(const Row& row)
{
    return QStringLiteral(":61:") + date6(row.bookgDt) + mark(row) + padded15(amountText(row.amount)) + u'N' +
           (row.isCredit() ? QStringLiteral("127") : QStringLiteral("035")) + QStringLiteral("NONREF");
}

QString ingInfo(const Row& row)
{
    const QString body = (stmtexport::oneLine(row.partyIBAN) + QStringLiteral("//") + keyed(row.partyNm) +
                          QStringLiteral("///REMI/USTD//") + keyed(row.ustrd))
                             .trimmed();
    return capInfo(QStringLiteral(":86:/CNTP/") + body + u'/');
}

QString abnInfo(const Row& row)
{
    const QString name = stmtexport::oneLine(row.partyNm);
    QString text = stmtexport::oneLine(row.partyIBAN) + u' ';
    if (!name.isEmpty())
        text += name + u' ';
    text += stmtexport::oneLine(row.ustrd);
    return QStringLiteral(":86:") + text.trimmed();
}

QString raboCounterAccount(const Row& row) { return stmtexport::oneLine(row.partyIBAN).trimmed(); }

QString raboInfo(const Row& row)
{
    return capInfo(QStringLiteral(":86:/CNTP/") + raboCounterAccount(row) + QStringLiteral("//") + keyed(row.partyNm) +
                   QStringLiteral("///REMI/USTD//") + keyed(row.ustrd) + u'/');
}

QString capInfo(const QString& info)
{
    const QList<uint> cps = codePoints(info);
    if (cps.size() <= kMaxInfoLength)
        return info;
    return fromCodePoints(cps, 0, kMaxInfoLength - 1) + u'/';
}

QStringList wrapInfo(const QString& info)
{
    const QList<uint> cps = codePoints(info);
    QStringList lines;
    qsizetype start = 0;
    while (cps.size() - start > kInfoLineLength) {
        lines << fromCodePoints(cps, start, kInfoLineLength);
        start += kInfoLineLength;
    }
    lines << fromCodePoints(cps, start, cps.size() - start);
    return lines;
}

void Summary::add(const Row& row)
{
    if (row.isCredit()) {
        ++crdtCount;
        crdtAmt += row.amount;
    } else {
        ++dbitCount;
        dbitAmt += row.amount;
    }
}

QString summaryLine(const Summary& s)
{
    const auto signedText = [](double v) { return numbers::formatFixed(v, 2).replace(u'.', u','); };
    return QStringLiteral(":86:/SUM/%1/%2/%3/%4/")
        .arg(s.dbitCount)
        .arg(s.crdtCount)
        .arg(signedText(s.dbitAmt), signedText(s.crdtAmt));
}

namespace {

// The :86: text, wrapped in lines of 65.
void writeInfo(LineOut& out, const QString& info)
{
    for (const QString& line : wrapInfo(info)) {
        out.line(line);
        platform::checkpoint();
    }
}

// The lines of one transaction row in the dialect; none for an unknown dialect.
void writeEntry(LineOut& out, std::int64_t variant, const Row& row, std::int64_t rowNumber)
{
    switch (variant) {
    case Ing:
        out.line(ingStatementLine(row, rowNumber));
        out.line(QStringLiteral("/TRCD/00100/"));
        writeInfo(out, ingInfo(row));
        break;
    case AbnAmro:
        out.line(abnStatementLine(row));
        writeInfo(out, abnInfo(row));
        break;
    case Rabobank: {
        out.line(raboStatementLine(row));
        const QString counter = raboCounterAccount(row);
        if (!counter.isEmpty())
            out.line(counter);
        writeInfo(out, raboInfo(row));
        break;
    }
    default: break;
    }
}

// ":62F:" and what the dialect writes after it.
void writeStatementEnd(LineOut& out, std::int64_t variant, double closing, const QString& lastDate, const QString& ccy,
                       const Summary& summary)
{
    const QString line = closingLine(variant, closing, lastDate, ccy);
    out.line(line);
    switch (variant) {
    case Ing: {
        const QString rest = line.mid(5);
        out.line(QStringLiteral(":64:") + rest);
        out.line(QStringLiteral(":65:") + rest);
        out.line(QStringLiteral(":65:") + rest);
        out.line(summaryLine(summary));
        out.line(QStringLiteral("-}"));
        break;
    }
    case AbnAmro: out.line(QStringLiteral("-")); break;
    case Rabobank: out.bytes(QByteArray(1, '\x1A')); break;  // the bank's end-of-statement character
    default: break;
    }
}

}  // namespace

void writeStatements(QIODevice& device, platform::Database& db, CAMTMT940class& converter, std::int64_t variant,
                     const QDate& runDate, const QString& whereClause)
{
    LineOut out(device, LineOut::Charset::Utf8);
    stmtexport::RowCursor rows(db, whereClause);
    std::int64_t rowNumber = 0;
    rows.next();
    while (!rows.atEnd()) {
        const Row first = rows.row();
        const QDate firstDate = QDate::fromString(first.bookgDt, QStringLiteral("yyyy-MM-dd"));
        if (!firstDate.isValid())
            throw ExportError(QStringLiteral("ongeldige boekdatum \"%1\"%2")
                                  .arg(first.bookgDt, stmtexport::where(first, rows.number())));
        // No MT940 reader takes a balance line without its currency.
        if (first.ccy.trimmed().isEmpty())
            throw ExportError(QStringLiteral("geen valuta%1").arg(stmtexport::where(first, rows.number())));
        for (const QString& line : headerLines(variant, first, runDate))
            out.line(line);
        const QString bookingDate = firstDate.toString(QStringLiteral("yyyy-MM-dd"));
        const double opening = converter.dGetSaldo(first.iban, first.seqNb, bookingDate);
        out.line(openingLine(variant, opening, CAMTMT940class::sMinusOnedayDATA(bookingDate), first.ccy));

        // One pass over the statement: entries, closing balance and the ING summary together.
        double movements = 0;
        Summary summary;
        QString lastDate;
        do {
            const Row& row = rows.row();
            CAMTMT940::iBANKcurrent.store(++rowNumber);
            movements += row.signedAmount();
            summary.add(row);
            lastDate = row.bookgDt;
            writeEntry(out, variant, row, rowNumber);
            platform::checkpoint();
        } while (rows.next() && stmtexport::sameStatement(rows.row(), first));
        writeStatementEnd(out, variant, movements + opening, lastDate, first.ccy, summary);
        platform::checkpoint();
    }
    out.flush();
}

}  // namespace mt940out
