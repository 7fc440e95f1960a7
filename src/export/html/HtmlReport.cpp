// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/html/HtmlReport.h"

#include <algorithm>
#include <string_view>

#include <QBuffer>
#include <QDate>

#include "store/CAMTMT940class.h"
#include "store/DECLenFUNCT.h"
#include "store/Numbers.h"

namespace htmlreport {

namespace {

struct HeadLine {
    int tabs;
    const char* text;
};

// The fixed head and style sheet, the same in every report. The title line is
// there because XHTML 1.1 requires a title in the head.
const HeadLine kHead[] = {
    {0, "<?xml version=\"1.0\" encoding=\"utf-8\" ?>"},
    {0, "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\""},
    {0, "\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">"},
    {0, "<html xmlns=\"http://www.w3.org/1999/xhtml\">"},
    {0, "<head>"},
    {1, "<title>Bank statements</title>"},
    {1, "<style type=\"text/css\">"},
    {2, "body {"},
    {2, "font-family: Arial, \"Segoe UI\", sans-serif;"},
    {2, "margin: 0 auto;"},
    {2, "width: 1300px;"},
    {2, "}"},
    {2, ".FCode {"},
    {2, "color: silver;"},
    {2, "font-size: small;"},
    {2, "}"},
    {2, ".debit {"},
    {2, "background: #FFD1A4;"},
    {2, "}"},
    {2, ".credit {"},
    {2, "background: #CCFFCC;"},
    {2, "}"},
    {2, "table {"},
    {2, "margin-top: .5em;"},
    {2, "border: 0;"},
    {2, "border-collapse: collapse;"},
    {2, "}"},
    {2, "hr {"},
    {2, "margin: 1em auto;"},
    {2, "}"},
    {2, "td, th {"},
    {2, "padding: 5px 10px;"},
    {2, "border: 1px solid black;"},
    {2, "}"},
    {2, "tr:nth-child(2n+1), .odd /* represents every odd row of an HTML table */ {"},
    {2, "background-color: #BFDEB9;"},
    {2, "}"},
    {2, "tr:nth-child(odd) , .odd /* same */ {"},
    {2, "background-color: #BFDEB9;"},
    {2, "}"},
    {2, "tr:nth-child(2n+0), .even /* represents every even row of an HTML table */ {"},
    {2, "background-color: #F6FFDA;"},
    {2, "}"},
    {2, "tr:nth-child(even), .even /* same */ {"},
    {2, "background-color: #F6FFDA;"},
    {2, "}"},
    {2, ".trx tr:nth-child(1), .thead {"},
    {2, "background-color: #96B183;"},
    {2, "}"},
    {2, ".alignC {"},
    {2, "text-align: center;"},
    {2, "}"},
    {2, ".alignR {"},
    {2, "text-align: right;"},
    {2, "}"},
    {2, ".alignL {"},
    {2, "text-align: left;"},
    {2, "}"},
    {2, ".bold {"},
    {2, "font-weight: bold;"},
    {2, "}"},
    {2, ".red {"},
    {2, "color: red;"},
    {2, "}"},
    {2, ".valD, .bookD, .amount {"},
    {2, "width: 6em;"},
    {2, "}"},
    {2, ".dc {"},
    {2, "width: 2em;"},
    {2, "}"},
    {2, ".trx {"},
    {2, "width: 100%;"},
    {2, "}"},
    {1, "</style>"},
    {0, "</head>"},
};

using exportrun::LineWriter;

// The text as XML character data, as escapeXMLdata gives it.
void writeEscaped(LineWriter& out, QStringView s) { out.xml(s); }

// Whether the escaped text would lose the character at an end to trimmed(): a
// blank that escaping keeps as it is, or one that escaping drops. A lone
// surrogate is dropped; pairs are looked at by the callers.
bool trimmedAway(char16_t u)
{
    return exportrun::isXmlForbidden(u) || QChar::isSurrogate(u) || (u != u'\n' && u != u'\r' && QChar::isSpace(u));
}

// The part of s that remains of escaped-then-trimmed text, so that only it is escaped.
QStringView trimmedForEscape(QStringView s)
{
    qsizetype from = 0;
    qsizetype to = s.size();
    while (from < to && trimmedAway(s[from].unicode()) &&
           !(s[from].isHighSurrogate() && from + 1 < to && s[from + 1].isLowSurrogate()))
        ++from;
    while (to > from && trimmedAway(s[to - 1].unicode()) &&
           !(s[to - 1].isLowSurrogate() && to - 2 >= from && s[to - 2].isHighSurrogate()))
        --to;
    return s.sliced(from, to - from);
}

// The details of a row, joined by blanks, escaped and trimmed.
void writeDetails(LineWriter& out, const ReportRow& r, QString& joined)
{
    joined.resize(0);  // keeps the capacity
    const QChar blank(u' ');
    joined.append(r.partyIban).append(blank).append(r.partyNm).append(blank);
    if (r.addtlNtryInf != r.ustrd)
        joined.append(r.addtlNtryInf).append(blank);
    joined.append(r.ustrd).append(blank).append(r.pmtInfId);
    writeEscaped(out, trimmedForEscape(joined));
}

// One line of markup around an escaped text.
void escapedLine(LineWriter& out, std::string_view before, QStringView text, std::string_view after)
{
    out.raw(before);
    writeEscaped(out, text);
    out.raw(after).end();
}

void balanceLine(LineWriter& out, double balance)
{
    out.raw("\t\t\t<td class =\"alignR bold\">")
        .raw(numbers::groupedText(balance).view())
        .raw(balance < 0 ? " D" : " C")
        .raw("</td>")
        .end();
}

}  // namespace

double ReportRow::signedAmount() const { return isDebit() ? -amount() : amount(); }

void writeHead(LineWriter& out)
{
    for (const HeadLine& h : kHead)
        out.repeat('\t', h.tabs).raw(h.text).end();
}

QString balanceText(double balance)
{
    return QString::fromLatin1(numbers::groupedText(balance).view()) + QLatin1String(balance < 0 ? " D" : " C");
}

QString dateText(const QString& date)
{
    // A well-formed date is its own answer; anything else goes the way of a date value.
    if (DECLenFUNCT::isCalendarDate(date))
        return date;
    const QDate d = QDate::fromString(date, QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

// h1, account and currency lines and the balance table of one statement.
void writeStatementHeading(LineWriter& out, std::span<const ReportRow> rows, double opening)
{
    const ReportRow& first = rows.front();
    double closing = opening;
    for (const ReportRow& r : rows)
        closing += r.signedAmount();
    const QString& lastDate = rows.back().bookgDt;
    const QString closingDate = dateText(lastDate);

    escapedLine(out, "\t<h1 class =\"alignC bold\">Bank statement ", first.seqNb, "</h1>");
    escapedLine(out, "\t<p class =\"alignC\">Bank account number ", first.iban, "</p>");
    escapedLine(out, "\t<p class =\"alignC\">Currency: ", first.ccy, "</p>");
    out.raw("\t<table class=\"balance\">").end();
    out.raw("\t\t<tr class=\"odd\">").end();
    escapedLine(out, "\t\t\t<td class =\"alignR\">Opening balance on <span class=\"bold\">", first.bookgDt,
                "</span></td>");
    balanceLine(out, opening);
    escapedLine(out, "\t\t\t<td class =\"alignR bold\">", first.ccy, "</td>");
    out.raw("\t\t</tr>").end();
    out.raw("\t\t<tr class=\"even\">").end();
    // The last date as a date value gives it back, the text itself when it reads none.
    escapedLine(out, "\t\t\t<td class =\"alignR\">Closing balance on <span class=\"bold\">",
                closingDate.isNull() ? lastDate : closingDate, "</span></td>");
    balanceLine(out, closing);
    out.raw("\t\t</tr>").end();
    out.raw("\t</table>").end();
}

// The opening tag and heading row of a statement's transaction table.
void writeTransactionTableHead(LineWriter& out)
{
    out.raw("\t<table class=\"trx\">").end();
    out.raw("\t\t<tr class=\"thead\">").end();
    out.raw("\t\t\t<th class =\"alignC valD\">book.date</th>").end();
    out.raw("\t\t\t<th class =\"alignC bookD\">val.date</th>").end();
    out.raw("\t\t\t<th class =\"alignC dc\">D/C</th>").end();
    out.raw("\t\t\t<th class =\"alignR amount\">Amount</th>").end();
    out.raw("\t\t\t<th class =\"alignL info\">Details</th>").end();
    out.raw("\t\t</tr>").end();
}

QString detailsText(const ReportRow& r)
{
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    LineWriter out(device);
    QString joined;
    writeDetails(out, r, joined);
    out.flush();
    return QString::fromUtf8(bytes);
}

// One tr of the transaction table.
void writeTransactionRow(LineWriter& out, const ReportRow& r, QString& details)
{
    const bool debit = r.isDebit();
    out.raw("\t\t<tr class=\"even\">").end();
    escapedLine(out, "\t\t\t<td class =\"alignR\">", r.bookgDt, "</td>");
    escapedLine(out, "\t\t\t<td class =\"alignR\">", r.valDt, "</td>");
    out.raw(debit ? "\t\t\t<td class =\"alignC\">D</td>" : "\t\t\t<td class =\"alignC\">C</td>").end();
    out.raw(debit ? "\t\t\t<td class =\"alignR red\">" : "\t\t\t<td class =\"alignR\">")
        .raw(numbers::groupedText(r.amount()).view())
        .raw("</td>")
        .end();
    out.raw("\t\t\t<td class =\"alignL\">");
    writeDetails(out, r, details);
    out.raw("</td>").end();
    out.raw("\t\t</tr>").end();
}

void writeStatementEnd(LineWriter& out)
{
    out.raw("\t</table>").end();
    out.raw("<hr />").end();
}

}  // namespace htmlreport
