// SPDX-License-Identifier: GPL-3.0-or-later
// The XHTML statement report: one section a statement, in account and
// sequence-number order, written whole or not at all.
#include <stdexcept>

#include <QDate>

#include "export/common/ExportRun.h"
#include "export/html/HtmlReport.h"
#include "platform/Concurrency.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "store/DECLenFUNCT.h"

using htmlreport::ReportRow;

namespace {

struct Columns {
    int iban, seq, ccy, bookg, val, details, cdtDbt, addtl, ustrd, partyIban, partyNm, pmtInfId, amt, dtlsAmt;
    explicit Columns(const platform::Statement& st)
        : iban(st.columnIndex(QStringLiteral("StmtIBAN"))),
          seq(st.columnIndex(QStringLiteral("StmtElctrncSeqNb"))),
          ccy(st.columnIndex(QStringLiteral("StmtCcy"))),
          bookg(st.columnIndex(QStringLiteral("BookgDt"))),
          val(st.columnIndex(QStringLiteral("ValDt"))),
          details(st.columnIndex(QStringLiteral("Details"))),
          cdtDbt(st.columnIndex(QStringLiteral("CdtDbtInd"))),
          addtl(st.columnIndex(QStringLiteral("AddtlNtryInf"))),
          ustrd(st.columnIndex(QStringLiteral("Ustrd"))),
          partyIban(st.columnIndex(QStringLiteral("PartyIBAN"))),
          partyNm(st.columnIndex(QStringLiteral("PartyNm"))),
          pmtInfId(st.columnIndex(QStringLiteral("PmtInfId"))),
          amt(st.columnIndex(QStringLiteral("Amt"))),
          dtlsAmt(st.columnIndex(QStringLiteral("AmtDtlsAmt")))
    {
        for (int c :
             {iban, seq, ccy, bookg, val, details, cdtDbt, addtl, ustrd, partyIban, partyNm, pmtInfId, amt, dtlsAmt})
            if (c < 0)
                throw std::runtime_error("Transactions lacks a column the report needs");
    }

    /// The row; number is its place in the selection, for a fault.
    ReportRow read(const platform::Statement& st, std::int64_t number) const
    {
        ReportRow r;
        r.iban = st.text(iban);
        r.seqNb = st.text(seq);
        r.ccy = st.text(ccy);
        r.bookgDt = st.text(bookg);
        r.valDt = st.text(val);
        r.details = st.text(details);
        r.cdtDbtInd = st.text(cdtDbt);
        r.addtlNtryInf = st.text(addtl);
        r.ustrd = st.text(ustrd);
        r.partyIban = st.text(partyIban);
        r.partyNm = st.text(partyNm);
        r.pmtInfId = st.text(pmtInfId);
        // Only the amount the row shows is read; the other one stays 0.
        if (r.details == QLatin1String("true"))
            r.amtDtlsAmt = exportrun::amountAt(st, dtlsAmt, r.iban, r.seqNb, number);
        else
            r.amt = exportrun::amountAt(st, amt, r.iban, r.seqNb, number);
        return r;
    }
};

class HtmlFile : public exportrun::FileWriter {
public:
    explicit HtmlFile(CAMTMT940class& converter) : converter_(converter) {}
    QString failure(const QString& what) const override
    {
        return QStringLiteral("Fout bij het schrijven van het HTML-rapport ") + CAMTMT940::fBankFiles.value(0) +
               QStringLiteral(" : ") + what;
    }
    bool write(const exportrun::Run& run, QIODevice& file) override
    {
        exportrun::LineWriter out(file);
        htmlreport::writeHead(out);

        auto st = run.db->prepare(exportrun::rowsQuery(run.filter));
        out.line(QStringLiteral("<body>"));

        // One statement is buffered: its heading needs the closing balance
        // before its rows are written.
        std::vector<ReportRow> statement;
        auto writeStatement = [&] {
            const ReportRow& first = statement.front();
            const QDate firstDate = QDate::fromString(first.bookgDt, QStringLiteral("yyyy-MM-dd"));
            const double opening = converter_.dGetSaldo(first.iban, first.seqNb,
                                                        firstDate.isValid()
                                                            ? firstDate.toString(QStringLiteral("yyyy-MM-dd"))
                                                            : first.bookgDt);
            htmlreport::writeStatementHeading(out, statement, opening);
            htmlreport::writeTransactionTableHead(out);
            for (const ReportRow& r : statement) {
                ++CAMTMT940::iBANKcurrent;
                htmlreport::writeTransactionRow(out, r);
            }
            htmlreport::writeStatementEnd(out);
            statement.clear();
        };
        const Columns cols(st);
        std::int64_t number = 0;
        while (st.step()) {
            ReportRow row = cols.read(st, ++number);
            if (!statement.empty() && (row.iban != statement.front().iban || row.seqNb != statement.front().seqNb))
                writeStatement();
            statement.push_back(std::move(row));
            platform::checkpoint();
        }
        if (!statement.empty())
            writeStatement();
        out.line(QStringLiteral("</body>"));
        out.line(QStringLiteral("</html>"));
        out.flush();
        return true;
    }

private:
    CAMTMT940class& converter_;
};

}  // namespace

void CAMTMT940class::WriteHTML()
{
    HtmlFile writer(*this);
    exportrun::run(writer);
}
