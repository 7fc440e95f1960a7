// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/ofx/OfxWriter.h"

#include <optional>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDate>
#include <QIODevice>

#include "platform/Concurrency.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "store/DECLenFUNCT.h"
#include "store/Numbers.h"

using stmtexport::ExportError;
using stmtexport::LineOut;
using stmtexport::Row;

QString CAMTMT940class::sSpatie(std::int64_t level) { return Repeat(QStringLiteral(" "), 2 * level); }

QString CAMTMT940class::escapeOFXdata(const QString& text)
{
    QString out = text;
    out.replace(u'&', QStringLiteral("&amp;"));
    out.replace(u'<', QStringLiteral("&lt;"));
    out.replace(u'>', QStringLiteral("&gt;"));
    return out;
}

namespace ofxout {

namespace {
// Element content on one line with its SGML specials escaped, appended to out.
void appendContent(QString& out, QStringView text)
{
    const qsizetype start = out.size();
    stmtexport::appendOneLine(out, text);
    for (qsizetype i = start; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (c == u'&' || c == u'<' || c == u'>') {
            const QString escaped = CAMTMT940class::escapeOFXdata(out.mid(start));
            out.truncate(start);
            out += escaped;
            return;
        }
    }
}

QString content(const QString& text)
{
    QString out;
    appendContent(out, text);
    return out;
}

// The booking date as "yyyymmdd120000"; throws ExportError on a text that is no date.
void appendRowDate(QString& out, const Row& row, std::int64_t number)
{
    const QStringView date(row.bookgDt);
    if (DECLenFUNCT::isCalendarDate(date)) {
        out += date.mid(0, 4);
        out += date.mid(5, 2);
        out += date.mid(8, 2);
    } else {
        const QDate d = QDate::fromString(row.bookgDt, QStringLiteral("yyyy-MM-dd"));
        if (!d.isValid())
            throw ExportError(
                QStringLiteral("ongeldige boekdatum \"%1\"%2").arg(row.bookgDt, stmtexport::where(row, number)));
        out += d.toString(QStringLiteral("yyyyMMdd"));
    }
    out += QLatin1String("120000");
}

// NAME and MEMO values appended to out; nothing when the element is left out.
void appendName(QString& out, const Row& row)
{
    if (!row.partyNm.isEmpty())
        appendContent(out, row.partyNm);
}

void appendMemo(QString& out, const Row& row)
{
    if (row.partyIBAN.isEmpty() && row.ustrd.isEmpty())
        return;
    // Escaped piece by piece: the blank between them keeps a line break of one from joining the other.
    const qsizetype start = out.size();
    appendContent(out, row.partyIBAN);
    out += u' ';
    appendContent(out, row.ustrd);
    stmtexport::trimFrom(out, start);
}

// The key that a row's id is the hash of: its texts and amount, UTF-8, each ended by the byte 0x1F but the last.
void appendContentKey(QByteArray& key, const Row& row)
{
    const QString* const before[] = {&row.iban, &row.seqNb, &row.bookgDt, &row.valDt, &row.cdtDbtInd, &row.details};
    const QString* const after[] = {&row.partyIBAN, &row.partyNm,     &row.ustrd,
                                    &row.ntryRef,   &row.acctSvcrRef, &row.endToEndId};
    for (const QString* text : before) {
        exportrun::appendUtf8(key, *text);
        key += '\x1F';
    }
    const numbers::FixedText amount = numbers::fixedText(row.amount, 2);
    key.append(amount.data, amount.size);
    for (const QString* text : after) {
        key += '\x1F';
        exportrun::appendUtf8(key, *text);
    }
}

// The id's part of a SHA-1 digest: its first ten bytes.
constexpr int kIdBytes = 10;

// The first 20 hexadecimal digits of a SHA-1 digest, in capitals.
QString idOf(QByteArrayView digest)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    QString id(20, Qt::Uninitialized);
    QChar* d = id.data();
    for (int i = 0; i < kIdBytes; ++i) {
        const auto b = static_cast<unsigned char>(digest[i]);
        d[2 * i] = QLatin1Char(kHex[b >> 4]);
        d[2 * i + 1] = QLatin1Char(kHex[b & 15]);
    }
    return id;
}
}  // namespace

QString rowDate(const Row& row, std::int64_t number)
{
    return stmtexport::built([&](QString& s) { appendRowDate(s, row, number); });
}

QString endDate(const QString& bookgDt) { return QString(bookgDt).remove(u'-') + QStringLiteral("120000"); }

QString amount(double value) { return numbers::formatFixed(value, 2); }

QString nameText(const Row& row)
{
    return stmtexport::built([&](QString& s) { appendName(s, row); });
}

QString memoText(const Row& row)
{
    return stmtexport::built([&](QString& s) { appendMemo(s, row); });
}

QString FitidBook::contentId(const Row& row)
{
    QByteArray key;
    appendContentKey(key, row);
    return idOf(QCryptographicHash::hash(key, QCryptographicHash::Sha1));
}

QString FitidBook::next(const Row& row)
{
    // Equal rows share account, sequence number and booking date, so the query
    // puts them next to each other: the count of each id only has to last a day.
    const QStringView day(day_);
    const qsizetype n = row.iban.size();
    if (day.size() != n + 1 + row.bookgDt.size() || day.first(n) != row.iban || day[n] != QChar(0x1F) ||
        day.sliced(n + 1) != row.bookgDt) {
        day_ = row.iban + QChar(0x1F) + row.bookgDt;
        seen_.clear();
    }
    key_.resize(0);
    appendContentKey(key_, row);
    // One hash object for the run, and the day's ids counted by their digest bytes.
    sha1_.reset();
    sha1_.addData(key_);
    const QByteArrayView digest = sha1_.resultView().first(kIdBytes);
    const int count = ++seen_[std::string(digest.data(), kIdBytes)];
    const QString id = idOf(digest);
    return count == 1 ? id : id + u'-' + QString::number(count);
}

namespace {

class Doc {
public:
    explicit Doc(QIODevice& device) : out_(device, LineOut::Charset::Windows1252) {}
    // One line at an indentation level of two blanks.
    void line(int level, const QString& text) { out_.line(CAMTMT940class::sSpatie(level) + text); }
    // The same put together from pieces: the indentation, then the pieces and end().
    LineOut& at(int level) { return out_.repeat(' ', 2 * level); }
    void blank() { out_.line(QString()); }
    void bytes(const QByteArray& raw) { out_.bytes(raw); }
    void flush() { out_.flush(); }

private:
    LineOut out_;
};

// The header lines: the body is Windows-1252, as CHARSET says.
void writeHeader(Doc& doc)
{
    for (const char* h : {"OFXHEADER:100", "DATA:OFXSGML", "VERSION:102", "SECURITY:NONE", "ENCODING:USASCII",
                          "CHARSET:1252", "COMPRESSION:NONE", "OLDFILEUID:NONE", "NEWFILEUID:NONE"})
        doc.line(0, QString::fromLatin1(h));
    doc.blank();
}

// The status of a response that went well, at the depth both responses give it.
void writeStatusOk(Doc& doc)
{
    doc.line(3, QStringLiteral("<STATUS>"));
    doc.line(4, QStringLiteral("<CODE>0"));
    doc.line(4, QStringLiteral("<SEVERITY>INFO"));
    doc.line(3, QStringLiteral("</STATUS>"));
}

// <OFX> and the sign-on response.
void writeSignOn(Doc& doc, const QDateTime& serverTime)
{
    doc.line(0, QStringLiteral("<OFX>"));
    doc.line(1, QStringLiteral("<SIGNONMSGSRSV1>"));
    doc.line(2, QStringLiteral("<SONRS>"));
    writeStatusOk(doc);
    doc.line(3, QStringLiteral("<DTSERVER>") + serverTime.toString(QStringLiteral("yyyyMMddHHmmss")));
    doc.line(3, QStringLiteral("<LANGUAGE>ENG"));
    doc.line(2, QStringLiteral("</SONRS>"));
    doc.line(1, QStringLiteral("</SIGNONMSGSRSV1>"));
    doc.line(1, QStringLiteral("<BANKMSGSRSV1>"));
}

// A statement response up to and including DTEND.
void writeStatementStart(Doc& doc, const Row& first, const QString& start, const QString& end)
{
    doc.line(2, QStringLiteral("<STMTTRNRS>"));
    doc.line(3, QStringLiteral("<TRNUID>1"));
    writeStatusOk(doc);
    doc.line(3, QStringLiteral("<STMTRS>"));
    doc.line(4, QStringLiteral("<CURDEF>") + content(first.ccy));
    doc.line(4, QStringLiteral("<BANKACCTFROM>"));
    doc.line(5, QStringLiteral("<BANKID>BANK"));
    doc.line(5, QStringLiteral("<ACCTID>") + content(first.iban));
    doc.line(5, QStringLiteral("<ACCTTYPE>CHECKING"));
    doc.line(4, QStringLiteral("</BANKACCTFROM>"));
    doc.line(4, QStringLiteral("<BANKTRANLIST>"));
    doc.line(5, QStringLiteral("<DTSTART>") + start);
    doc.line(5, QStringLiteral("<DTEND>") + end);
}

// The most of one statement's transactions held back, in bytes; a larger
// statement is written as it is read.
constexpr qsizetype kHeldBack = 2 << 20;

// The strings a transaction is put together in, kept from row to row.
struct Scratch {
    QString date;
    QString text;
};

// One <STMTTRN>.
void writeTransaction(Doc& doc, Scratch& s, const Row& row, std::int64_t number, FitidBook& fitids)
{
    stmtexport::reuse(s.date);
    appendRowDate(s.date, row, number);
    doc.at(5).raw("<STMTTRN>").end();
    doc.at(6).raw(row.isCredit() ? "<TRNTYPE>CREDIT" : "<TRNTYPE>DEBIT").end();
    doc.at(6).raw("<DTPOSTED>").text(s.date).end();
    doc.at(6).raw("<DTAVAIL>").text(s.date).end();
    doc.at(6).raw("<TRNAMT>").raw(numbers::fixedText(row.signedAmount(), 2).view()).end();
    doc.at(6).raw("<FITID>").text(fitids.next(row)).end();
    stmtexport::reuse(s.text);
    appendName(s.text, row);
    if (!s.text.isEmpty())
        doc.at(6).raw("<NAME>").text(s.text).end();
    stmtexport::reuse(s.text);
    appendMemo(s.text, row);
    if (!s.text.isEmpty())
        doc.at(6).raw("<MEMO>").text(s.text).end();
    doc.at(5).raw("</STMTTRN>").end();
}

// The ledger balance and the closers of a statement response.
void writeStatementEnd(Doc& doc, double closing, const QString& end)
{
    doc.line(4, QStringLiteral("</BANKTRANLIST>"));
    doc.line(4, QStringLiteral("<LEDGERBAL>"));
    doc.line(5, QStringLiteral("<BALAMT>") + amount(closing));
    doc.line(5, QStringLiteral("<DTASOF>") + end);
    doc.line(4, QStringLiteral("</LEDGERBAL>"));
    doc.line(3, QStringLiteral("</STMTRS>"));
    doc.line(2, QStringLiteral("</STMTTRNRS>"));
}

// The closers of the message set and the document.
void writeFooter(Doc& doc)
{
    doc.line(1, QStringLiteral("</BANKMSGSRSV1>"));
    doc.line(0, QStringLiteral("</OFX>"));
}

}  // namespace

void writeDocument(QIODevice& device, platform::Database& db, CAMTMT940class& converter, const QDateTime& serverTime,
                   const QString& whereClause)
{
    Doc doc(device);
    writeHeader(doc);
    writeSignOn(doc, serverTime);

    // DTEND comes before the transactions and BALAMT after them. A statement's
    // transactions are held in a buffer until its last row is read; when one
    // outgrows it, a second cursor in the same order, on only the columns of the
    // balance, finds its end and from then on runs ahead over every statement.
    // Either way no more than the buffer is held.
    stmtexport::RowCursor rows(db, whereClause);
    std::optional<stmtexport::RowCursor> ahead;
    QBuffer held;
    held.open(QIODevice::WriteOnly);
    Doc heldDoc(held);
    rows.next();
    FitidBook fitids;
    Scratch scratch;
    std::int64_t transactions = 0;
    while (!rows.atEnd()) {
        const Row first = rows.row();
        const QString start = rowDate(first, rows.number());
        const QString bookingDate = QDate::fromString(first.bookgDt, QStringLiteral("yyyy-MM-dd"))
                                        .toString(QStringLiteral("yyyy-MM-dd"));
        double balance = converter.statementSaldo(first.statement, first.iban, first.seqNb, bookingDate);
        QString lastDate;
        const auto addToBalance = [&](const Row& row) {
            balance += row.signedAmount();
            // A copy: shared with the row, the cursor's next read would allocate anew.
            stmtexport::reuse(lastDate);
            lastDate.append(QStringView(row.bookgDt));
        };
        const auto runAhead = [&] {
            while (ahead->next() && stmtexport::sameStatement(ahead->row(), first)) {
                addToBalance(ahead->row());
                platform::checkpoint();
            }
        };
        const auto writeRest = [&] {
            while (rows.next() && stmtexport::sameStatement(rows.row(), first)) {
                CAMTMT940::iBANKcurrent.store(++transactions);
                writeTransaction(doc, scratch, rows.row(), rows.number(), fitids);
                platform::checkpoint();
            }
        };

        if (ahead) {
            addToBalance(ahead->row());
            runAhead();
            const QString end = endDate(lastDate);
            writeStatementStart(doc, first, start, end);
            CAMTMT940::iBANKcurrent.store(++transactions);
            writeTransaction(doc, scratch, rows.row(), rows.number(), fitids);
            platform::checkpoint();
            writeRest();
            writeStatementEnd(doc, balance, end);
            continue;
        }

        // A bad booking date is reported once every amount of the statement is
        // read: the faults come in the order in which a cursor ahead meets them.
        std::optional<ExportError> badDate;
        bool outgrown = false;
        held.buffer().resize(0);
        held.seek(0);
        do {
            addToBalance(rows.row());
            CAMTMT940::iBANKcurrent.store(++transactions);
            if (!badDate) {
                try {
                    writeTransaction(heldDoc, scratch, rows.row(), rows.number(), fitids);
                } catch (const ExportError& e) {
                    badDate = e;
                }
            }
            platform::checkpoint();
            if (!badDate && held.size() >= kHeldBack) {
                outgrown = true;
                ahead.emplace(db, whereClause, stmtexport::RowCursor::Columns::Balance);
                while (ahead->next() && ahead->number() < rows.number())
                    platform::checkpoint();
                runAhead();
                break;
            }
        } while (rows.next() && stmtexport::sameStatement(rows.row(), first));
        if (badDate)
            throw ExportError(*badDate);

        const QString end = endDate(lastDate);
        writeStatementStart(doc, first, start, end);
        heldDoc.flush();
        doc.bytes(held.data());
        if (outgrown)
            writeRest();
        writeStatementEnd(doc, balance, end);
    }
    writeFooter(doc);
    doc.flush();
}

}  // namespace ofxout
