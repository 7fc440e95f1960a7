// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/html/HtmlReport.h"

#include <QDate>

#include "store/CAMTMT940class.h"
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

QString tabs(int n) { return CAMTMT940class::sTabs(n); }
QString esc(const QString& s) { return CAMTMT940class::escapeXMLdata(s); }

}  // namespace

double ReportRow::signedAmount() const { return isDebit() ? -amount() : amount(); }

void writeHead(exportrun::LineWriter& out)
{
    for (const HeadLine& h : kHead)
        out.line(tabs(h.tabs) + QString::fromLatin1(h.text));
}

QString balanceText(double balance)
{
    return numbers::formatGrouped(balance) + (balance < 0 ? QStringLiteral(" D") : QStringLiteral(" C"));
}

// h1, account and currency lines and the balance table of one statement.
void writeStatementHeading(exportrun::LineWriter& out, const std::vector<ReportRow>& rows, double opening)
{
    const ReportRow& first = rows.front();
    double closing = opening;
    for (const ReportRow& r : rows)
        closing += r.signedAmount();
    const QString& lastDate = rows.back().bookgDt;
    const QDate closingDate = QDate::fromString(lastDate, QStringLiteral("yyyy-MM-dd"));
    const QString closingText = closingDate.isValid() ? closingDate.toString(QStringLiteral("yyyy-MM-dd"))
                                                      : esc(lastDate);

    out.line(tabs(1) + QStringLiteral("<h1 class =\"alignC bold\">Bank statement ") + esc(first.seqNb) +
             QStringLiteral("</h1>"));
    out.line(tabs(1) + QStringLiteral("<p class =\"alignC\">Bank account number ") + esc(first.iban) +
             QStringLiteral("</p>"));
    out.line(tabs(1) + QStringLiteral("<p class =\"alignC\">Currency: ") + esc(first.ccy) + QStringLiteral("</p>"));
    out.line(tabs(1) + QStringLiteral("<table class=\"balance\">"));
    out.line(tabs(2) + QStringLiteral("<tr class=\"odd\">"));
    out.line(tabs(3) + QStringLiteral("<td class =\"alignR\">Opening balance on <span class=\"bold\">") +
             esc(first.bookgDt) + QStringLiteral("</span></td>"));
    out.line(tabs(3) + QStringLiteral("<td class =\"alignR bold\">") + balanceText(opening) + QStringLiteral("</td>"));
    out.line(tabs(3) + QStringLiteral("<td class =\"alignR bold\">") + esc(first.ccy) + QStringLiteral("</td>"));
    out.line(tabs(2) + QStringLiteral("</tr>"));
    out.line(tabs(2) + QStringLiteral("<tr class=\"even\">"));
    out.line(tabs(3) + QStringLiteral("<td class =\"alignR\">Closing balance on <span class=\"bold\">") + closingText +
             QStringLiteral("</span></td>"));
    out.line(tabs(3) + QStringLiteral("<td class =\"alignR bold\">") + balanceText(closing) + QStringLiteral("</td>"));
    out.line(tabs(2) + QStringLiteral("</tr>"));
    out.line(tabs(1) + QStringLiteral("</table>"));
}

// The opening tag and heading row of a statement's transaction table.
void writeTransactionTableHead(exportrun::LineWriter& out)
{
    out.line(tabs(1) + QStringLiteral("<table class=\"trx\">"));
    out.line(tabs(2) + QStringLiteral("<tr class=\"thead\">"));
    out.line(tabs(3) + QStringLiteral("<th class =\"alignC valD\">book.date</th>"));
    out.line(tabs(3) + QStringLiteral("<th class =\"alignC bookD\">val.date</th>"));
    out.line(tabs(3) + QStringLiteral("<th class =\"alignC dc\">D/C</th>"));
    out.line(tabs(3) + QStringLiteral("<th class =\"alignR amount\">Amount</th>"));
    out.line(tabs(3) + QStringLiteral("<th class =\"alignL info\">Details</th>"));
    out.line(tabs(2) + QStringLiteral("</tr>"));
}

QString detailsText(const ReportRow& r)
{
    const QStringList parts = r.addtlNtryInf == r.ustrd
                                  ? QStringList{r.partyIban, r.partyNm, r.ustrd, r.pmtInfId}
                                  : QStringList{r.partyIban, r.partyNm, r.addtlNtryInf, r.ustrd, r.pmtInfId};
    return esc(parts.join(QLatin1Char(' '))).trimmed();
}

// One tr of the transaction table.
void writeTransactionRow(exportrun::LineWriter& out, const ReportRow& r)
{
    const QString amount = numbers::formatGrouped(r.amount());
    out.line(tabs(2) + QStringLiteral("<tr class=\"even\">"));
    out.line(tabs(3) + QStringLiteral("<td class =\"alignR\">") + esc(r.bookgDt) + QStringLiteral("</td>"));
    out.line(tabs(3) + QStringLiteral("<td class =\"alignR\">") + esc(r.valDt) + QStringLiteral("</td>"));
    if (r.isDebit()) {
        out.line(tabs(3) + QStringLiteral("<td class =\"alignC\">D</td>"));
        out.line(tabs(3) + QStringLiteral("<td class =\"alignR red\">") + amount + QStringLiteral("</td>"));
    } else {
        out.line(tabs(3) + QStringLiteral("<td class =\"alignC\">C</td>"));
        out.line(tabs(3) + QStringLiteral("<td class =\"alignR\">") + amount + QStringLiteral("</td>"));
    }
    out.line(tabs(3) + QStringLiteral("<td class =\"alignL\">") + detailsText(r) + QStringLiteral("</td>"));
    out.line(tabs(2) + QStringLiteral("</tr>"));
}

void writeStatementEnd(exportrun::LineWriter& out)
{
    out.line(tabs(1) + QStringLiteral("</table>"));
    out.line(QStringLiteral("<hr />"));
}

}  // namespace htmlreport
