// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/ofx/OfxWriter.h"

#include <QCryptographicHash>
#include <QDate>
#include <QIODevice>

#include "platform/Concurrency.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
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
// Element content on one line with its SGML specials escaped.
QString content(const QString& text) { return CAMTMT940class::escapeOFXdata(stmtexport::oneLine(text)); }
}  // namespace

QString rowDate(const Row& row, std::int64_t number)
{
    const QDate d = QDate::fromString(row.bookgDt, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        throw ExportError(
            QStringLiteral("ongeldige boekdatum \"%1\"%2").arg(row.bookgDt, stmtexport::where(row, number)));
    return d.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("120000");
}

QString endDate(const QString& bookgDt) { return QString(bookgDt).remove(u'-') + QStringLiteral("120000"); }

QString amount(double value) { return numbers::formatFixed(value, 2); }

QString nameText(const Row& row) { return row.partyNm.isEmpty() ? QString() : content(row.partyNm); }

QString memoText(const Row& row)
{
    if (row.partyIBAN.isEmpty() && row.ustrd.isEmpty())
        return QString();
    return content(row.partyIBAN + u' ' + row.ustrd).trimmed();
}

QString FitidBook::contentId(const Row& row)
{
    const QString key = QStringList{row.iban,
                                    row.seqNb,
                                    row.bookgDt,
                                    row.valDt,
                                    row.cdtDbtInd,
                                    row.details,
                                    numbers::formatFixed(row.amount, 2),
                                    row.partyIBAN,
                                    row.partyNm,
                                    row.ustrd,
                                    row.ntryRef,
                                    row.acctSvcrRef,
                                    row.endToEndId}
                            .join(QChar(0x1F));
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(20))
        .toUpper();
}

QString FitidBook::next(const Row& row)
{
    // Equal rows share account, sequence number and booking date, so the query
    // puts them next to each other: the count of each id only has to last a day.
    const QString day = row.iban + QChar(0x1F) + row.bookgDt;
    if (day != day_) {
        day_ = day;
        seen_.clear();
    }
    const QString id = contentId(row);
    const int n = ++seen_[id];
    return n == 1 ? id : id + u'-' + QString::number(n);
}

namespace {

class Doc {
public:
    explicit Doc(QIODevice& device) : out_(device, LineOut::Charset::Windows1252) {}
    // One line at an indentation level of two blanks.
    void line(int level, const QString& text) { out_.line(CAMTMT940class::sSpatie(level) + text); }
    void blank() { out_.line(QString()); }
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

// One <STMTTRN>.
void writeTransaction(Doc& doc, const Row& row, const QString& date, const QString& fitid)
{
    doc.line(5, QStringLiteral("<STMTTRN>"));
    doc.line(6, row.isCredit() ? QStringLiteral("<TRNTYPE>CREDIT") : QStringLiteral("<TRNTYPE>DEBIT"));
    doc.line(6, QStringLiteral("<DTPOSTED>") + date);
    doc.line(6, QStringLiteral("<DTAVAIL>") + date);
    doc.line(6, QStringLiteral("<TRNAMT>") + amount(row.signedAmount()));
    doc.line(6, QStringLiteral("<FITID>") + fitid);
    const QString name = nameText(row);
    if (!name.isEmpty())
        doc.line(6, QStringLiteral("<NAME>") + name);
    const QString memo = memoText(row);
    if (!memo.isEmpty())
        doc.line(6, QStringLiteral("<MEMO>") + memo);
    doc.line(5, QStringLiteral("</STMTTRN>"));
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

    // DTEND comes before the transactions and BALAMT after them: a second cursor
    // on the same query runs ahead over each statement, so no row is held back.
    stmtexport::RowCursor ahead(db, whereClause);
    stmtexport::RowCursor rows(db, whereClause);
    ahead.next();
    rows.next();
    FitidBook fitids;
    std::int64_t transactions = 0;
    while (!rows.atEnd()) {
        const Row first = rows.row();
        const QString start = rowDate(first, rows.number());
        const QString bookingDate = QDate::fromString(first.bookgDt, QStringLiteral("yyyy-MM-dd"))
                                        .toString(QStringLiteral("yyyy-MM-dd"));
        double balance = converter.dGetSaldo(first.iban, first.seqNb, bookingDate);
        QString lastDate;
        do {
            balance += ahead.row().signedAmount();
            lastDate = ahead.row().bookgDt;
            platform::checkpoint();
        } while (ahead.next() && stmtexport::sameStatement(ahead.row(), first));

        const QString end = endDate(lastDate);
        writeStatementStart(doc, first, start, end);
        do {
            const Row& row = rows.row();
            CAMTMT940::iBANKcurrent.store(++transactions);
            writeTransaction(doc, row, rowDate(row, rows.number()), fitids.next(row));
            platform::checkpoint();
        } while (rows.next() && stmtexport::sameStatement(rows.row(), first));
        writeStatementEnd(doc, balance, end);
    }
    writeFooter(doc);
    doc.flush();
}

}  // namespace ofxout
