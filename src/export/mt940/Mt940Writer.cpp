// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/mt940/Mt940Writer.h"

#include <algorithm>
#include <charconv>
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

namespace {
// Widths here are minimums: a zero or negative count adds nothing, so a text already wider than
// its field stays whole. Without the test a negative count would make resize() cut off characters
// written before.
void appendZeros(QString& out, qsizetype count)
{
    if (count > 0)
        out.resize(out.size() + count, u'0');
}

// The fixed-point text with a decimal comma.
void appendCommaText(QString& out, const numbers::FixedText& t)
{
    // out may already hold the start of the line, so the text goes in behind it. The pointer is
    // taken after resize(), which can move the buffer.
    const qsizetype start = out.size();
    out.resize(start + t.size);
    QChar* d = out.data() + start;
    for (int i = 0; i < t.size; ++i)
        d[i] = QChar(t.data[i] == '.' ? u',' : char16_t(static_cast<unsigned char>(t.data[i])));
}

// Magnitude with a decimal comma, as amountText gives it.
void appendAmount(QString& out, double value) { appendCommaText(out, numbers::fixedText(std::fabs(value), 2)); }

// The same, left-padded with "0" to 15 characters, as padded15 gives it.
void appendPadded15(QString& out, double value)
{
    // The sign is dropped because the C or D mark carries it. The width is measured before the
    // comma replaces the point, which is a swap of one character for one: 1234.5 is 7 characters
    // as "1234.50", gets 8 zeros and ends as "000000001234,50".
    const numbers::FixedText t = numbers::fixedText(std::fabs(value), 2);
    appendZeros(out, 15 - t.size);
    appendCommaText(out, t);
}
}  // namespace

QString amountText(double value)
{
    QString s;
    appendAmount(s, value);
    return s;
}

// Expects a text from amountText, with the comma already in it; the writer's own row path uses
// appendPadded15 instead.
QString padded15(const QString& amount)
{
    return CAMTMT940class::Repeat(QStringLiteral("0"), 15 - amount.size()) + amount;
}

// Picks digits by their position in yyyy-MM-dd, so "2024-03-05" gives "240305". Nothing is
// validated: an empty date adds nothing and a short one adds fewer digits.
void appendShortDate(QString& out, QStringView date)
{
    out += date.mid(2, 2);
    out += date.mid(5, 2);
    out += date.mid(8, 2);
}

namespace {
QString date6(const QString& date) { return CAMTMT940class::sGetMT940date(date); }

// Value date as MMDD; an empty value date reads as the booking date.
void appendValueMonthDay(QString& out, const Row& row)
{
    // Writes the whole yyMMdd and then removes the year, so "2024-03-06" ends as "0306". The
    // removal counts from start, as the booking date already stands before it, and is bounded by
    // what was really appended.
    const qsizetype start = out.size();
    appendShortDate(out, row.valDt.isEmpty() ? row.bookgDt : row.valDt);
    out.remove(start, std::min<qsizetype>(2, out.size() - start));
}

QChar mark(const Row& row) { return row.isCredit() ? u'C' : u'D'; }

// A name or remittance text in the slash-keyed :86: form: "/" is the key separator.
void appendKeyed(QString& out, QStringView text)
{
    // Just the part from start on is changed, so the separators of the keys already in out
    // survive. "A/B" becomes "A*B". The data pointer is fetched after the append, which may
    // reallocate.
    const qsizetype start = out.size();
    stmtexport::appendOneLine(out, text);
    QChar* d = out.data();
    for (qsizetype i = start; i < out.size(); ++i)
        if (d[i] == u'/')
            d[i] = u'*';
    stmtexport::trimFrom(out, start);
}

// The mark comes from credit alone, since amountText drops the sign of value; callers must derive
// both from the same balance. Rabobank is the one dialect with a zero-padded amount.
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
    // The cast relies on uint and char32_t having the same size and representation. The range is
    // not checked here, so callers must keep from + count within the list.
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData() + from), count);
}

// ":61:", booking date, value MMDD, mark and amount: how ING and ABN AMRO start the line.
void appendDatedAmount(QString& out, const Row& row)
{
    // A credit of 12.5 booked on 2024-03-05 with value date 2024-03-06 gives
    // ":61:2403050306C12,50".
    out += QLatin1String(":61:");
    appendShortDate(out, row.bookgDt);
    appendValueMonthDay(out, row);
    out += mark(row);
    appendAmount(out, row.amount);
}

void appendIngStatementLine(QString& out, const Row& row, std::int64_t rowNumber)
{
    // 24 characters hold any 64-bit number with its sign, so the result's error code needs no
    // check. to_chars writes no terminator, which is why the length n is passed on with the
    // buffer.
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, rowNumber);
    const qsizetype n = r.ptr - digits;
    appendDatedAmount(out, row);
    out += QLatin1String("NTRFNONREF//");
    appendShortDate(out, row.bookgDt);
    // The row number fills at least 8 digits after the booking date: row 42 on 2024-03-05 ends the
    // line with "24030500000042". A longer number is written in full.
    appendZeros(out, 8 - n);
    out += QLatin1String(digits, n);
}

void appendAbnStatementLine(QString& out, const Row& row)
{
    appendDatedAmount(out, row);
    out += QLatin1String("N526NONREF");
}

// Unlike the other two dialects this line has no value date, and its amount is padded to 15
// characters. The code at the end must follow the same credit test as the mark.
void appendRaboStatementLine(QString& out, const Row& row)
{
    out += QLatin1String(":61:");
    appendShortDate(out, row.bookgDt);
    out += mark(row);
    appendPadded15(out, row.amount);
    out += QLatin1String(row.isCredit() ? "N127NONREF" : "N035NONREF");
}

// The :86: texts before the cap.
void appendIngInfo(QString& out, const Row& row)
{
    out += QLatin1String(":86:/CNTP/");
    // Trimming starts behind the "/CNTP/" key and runs before the closing "/" is added, so blanks
    // at the end of the remittance text do not end up in front of that slash.
    const qsizetype body = out.size();
    stmtexport::appendOneLine(out, row.partyIBAN);
    out += QLatin1String("//");
    appendKeyed(out, row.partyNm);
    out += QLatin1String("///REMI/USTD//");
    appendKeyed(out, row.ustrd);
    stmtexport::trimFrom(out, body);
    out += u'/';
}

void appendAbnInfo(QString& out, const Row& row)
{
    out += QLatin1String(":86:");
    const qsizetype text = out.size();
    stmtexport::appendOneLine(out, row.partyIBAN);
    out += u' ';
    // An empty name is skipped together with its blank, so that the account and the remittance
    // text are not separated by two.
    if (!row.partyNm.isEmpty()) {
        stmtexport::appendOneLine(out, row.partyNm);
        out += u' ';
    }
    stmtexport::appendOneLine(out, row.ustrd);
    stmtexport::trimFrom(out, text);
}

// Shared by the separate account line and the :86: text, so both show the same account. The trim
// lets writeEntry recognise a blank account by an empty string.
void appendRaboCounterAccount(QString& out, const Row& row)
{
    const qsizetype start = out.size();
    stmtexport::appendOneLine(out, row.partyIBAN);
    stmtexport::trimFrom(out, start);
}

void appendRaboInfo(QString& out, const Row& row)
{
    out += QLatin1String(":86:/CNTP/");
    appendRaboCounterAccount(out, row);
    out += QLatin1String("//");
    appendKeyed(out, row.partyNm);
    out += QLatin1String("///REMI/USTD//");
    appendKeyed(out, row.ustrd);
    out += u'/';
}
}  // namespace

// The dialects take their date from different places: ING from the run date, Rabobank from the
// value date of the statement's first row. An unknown variant gets a single line; writeEntry adds
// no rows for it, though its balance lines are still written.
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
    // Zero counts as credit here, so an account that opens at 0 gets the mark C.
    return balanceLine(QStringLiteral(":60F:"), opening >= 0, openingDate, ccy, opening, variant);
}

QString closingLine(std::int64_t variant, double closing, const QString& lastBookingDate, const QString& ccy)
{
    // C is given just above zero, unlike in the opening line: a closing balance of exactly 0 is
    // marked D.
    return balanceLine(QStringLiteral(":62F:"), closing > 0, lastBookingDate, ccy, closing, variant);
}

QString ingStatementLine(const Row& row, std::int64_t rowNumber)
{
    // Uses the same append function as writeEntry, so the standalone line and the one in the file
    // cannot drift apart.
    return stmtexport::built([&](QString& s) { appendIngStatementLine(s, row, rowNumber); });
}

QString abnStatementLine(const Row& row)
{
    return stmtexport::built([&](QString& s) { appendAbnStatementLine(s, row); });
}

QString raboStatementLine(const Row& row)
{
    return stmtexport::built([&](QString& s) { appendRaboStatementLine(s, row); });
}

QString ingInfo(const Row& row)
{
    return capInfo(stmtexport::built([&](QString& s) { appendIngInfo(s, row); }));
}

QString abnInfo(const Row& row)
{
    // No cap for this dialect, in line with the false that writeEntry passes to writeInfo.
    return stmtexport::built([&](QString& s) { appendAbnInfo(s, row); });
}

QString raboCounterAccount(const Row& row)
{
    return stmtexport::built([&](QString& s) { appendRaboCounterAccount(s, row); });
}

QString raboInfo(const Row& row)
{
    return capInfo(stmtexport::built([&](QString& s) { appendRaboInfo(s, row); }));
}

// Shortens to one character below the limit and puts "/" in the last place, so a cut text still
// ends with its closing separator. With a limit of 390, a text of 400 code points keeps its first
// 389.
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
    // The strict comparison leaves the last piece, even a full one, to the line after the loop:
    // 130 code points give two lines of 65 and no empty third. An empty text gives one empty line.
    while (cps.size() - start > kInfoLineLength) {
        lines << fromCodePoints(cps, start, kInfoLineLength);
        start += kInfoLineLength;
    }
    lines << fromCodePoints(cps, start, cps.size() - start);
    return lines;
}

void Summary::add(const Row& row)
{
    // Adds the row's amount as it stands to the side its mark selects; signedAmount() is used for
    // the closing balance instead.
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
    // Keeps a minus sign, which amountText would drop. Counts come before amounts and debit before
    // credit: two debits totalling 30 and one credit of 12.5 give ":86:/SUM/2/1/30,00/12,50/".
    const auto signedText = [](double v) { return numbers::formatFixed(v, 2).replace(u'.', u','); };
    return QStringLiteral(":86:/SUM/%1/%2/%3/%4/")
        .arg(s.dbitCount)
        .arg(s.crdtCount)
        .arg(signedText(s.dbitAmt), signedText(s.crdtAmt));
}

namespace {

// The strings a row's lines are put together in, kept from row to row.
struct Scratch {
    QString line;
    QString info;
};

// Without surrogates each QChar is one code point, so writeInfo can cut by string index and skip
// the conversion to a list.
bool hasSurrogate(QStringView text)
{
    for (const QChar c : text)
        if (c.isSurrogate())
            return true;
    return false;
}

// The :86: text, capped at 390 characters when asked and wrapped in lines of 65.
void writeInfo(LineOut& out, QString& info, bool cap)
{
    if (hasSurrogate(info)) {
        // Characters outside the BMP count as one: the code point walk.
        for (const QString& line : wrapInfo(cap ? capInfo(info) : info)) {
            out.line(line);
            platform::checkpoint();
        }
        return;
    }
    // The same cut as capInfo, done in place on the caller's string; the two must stay in step or
    // the result would depend on whether the text holds a surrogate.
    if (cap && info.size() > kMaxInfoLength) {
        info.truncate(kMaxInfoLength - 1);
        info += u'/';
    }
    const QStringView text(info);
    qsizetype start = 0;
    // The body runs once even for an empty text, which matches the single empty line of wrapInfo.
    do {
        out.text(text.mid(start, kInfoLineLength)).end();
        platform::checkpoint();
        start += kInfoLineLength;
    } while (start < text.size());
}

void writeLine(LineOut& out, const QString& line) { out.text(line).end(); }

// The lines of one transaction row in the dialect; none for an unknown dialect.
void writeEntry(LineOut& out, Scratch& s, std::int64_t variant, const Row& row, std::int64_t rowNumber)
{
    stmtexport::reuse(s.line);
    stmtexport::reuse(s.info);
    switch (variant) {
    case Ing:
        appendIngStatementLine(s.line, row, rowNumber);
        writeLine(out, s.line);
        out.raw("/TRCD/00100/").end();
        appendIngInfo(s.info, row);
        writeInfo(out, s.info, true);
        break;
    case AbnAmro:
        appendAbnStatementLine(s.line, row);
        writeLine(out, s.line);
        appendAbnInfo(s.info, row);
        writeInfo(out, s.info, false);
        break;
    case Rabobank: {
        appendRaboStatementLine(s.line, row);
        writeLine(out, s.line);
        // The append functions add to the end, so without this the account line would repeat the
        // :61: line just written.
        stmtexport::reuse(s.line);
        appendRaboCounterAccount(s.line, row);
        if (!s.line.isEmpty())
            writeLine(out, s.line);
        appendRaboInfo(s.info, row);
        writeInfo(out, s.info, true);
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
        // Drops the five characters of ":62F:", so the :64: and :65: lines repeat the closing
        // mark, date, currency and amount exactly.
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
    Scratch scratch;
    // The cursor must stand on a row before the loop. Afterwards the inner loop's next() does all
    // the moving and stops on the first row of the following statement, which the outer loop then
    // picks up.
    rows.next();
    while (!rows.atEnd()) {
        // A copy, because the cursor moves on while the inner loop still compares each new row
        // with this one and the closing line needs its currency.
        const Row first = rows.row();
        const QDate firstDate = QDate::fromString(first.bookgDt, QStringLiteral("yyyy-MM-dd"));
        // Both checks come before the header lines, so a statement that fails them has written
        // nothing of its own.
        if (!firstDate.isValid())
            throw ExportError(QStringLiteral("ongeldige boekdatum \"%1\"%2")
                                  .arg(first.bookgDt, stmtexport::where(first, rows.number())));
        // No MT940 reader takes a balance line without its currency.
        if (first.ccy.trimmed().isEmpty())
            throw ExportError(QStringLiteral("geen valuta%1").arg(stmtexport::where(first, rows.number())));
        for (const QString& line : headerLines(variant, first, runDate))
            out.line(line);
        const QString bookingDate = firstDate.toString(QStringLiteral("yyyy-MM-dd"));
        const double opening = converter.statementSaldo(first.statement, first.iban, first.seqNb, bookingDate);
        out.line(openingLine(variant, opening, CAMTMT940class::sMinusOnedayDATA(bookingDate), first.ccy));

        // One pass over the statement: entries, closing balance and the ING summary together.
        double movements = 0;
        Summary summary;
        QString lastDate;
        // A statement has at least the row the cursor stands on, hence the test at the end. There
        // next() must come first: its false result keeps row() from being read past the last row.
        do {
            const Row& row = rows.row();
            // The number runs on across statements and is not reset, so the ING references keep
            // counting through the whole file.
            CAMTMT940::iBANKcurrent.store(++rowNumber);
            movements += row.signedAmount();
            summary.add(row);
            // A copy: shared with the row, the cursor's next read would allocate anew.
            stmtexport::reuse(lastDate);
            lastDate.append(QStringView(row.bookgDt));
            writeEntry(out, scratch, variant, row, rowNumber);
            platform::checkpoint();
        } while (rows.next() && stmtexport::sameStatement(rows.row(), first));
        // The closing balance is the opening one plus the signed amounts of the rows just written,
        // dated with the last row's booking date.
        writeStatementEnd(out, variant, movements + opening, lastDate, first.ccy, summary);
        platform::checkpoint();
    }
    out.flush();
}

}  // namespace mt940out
