// SPDX-License-Identifier: GPL-3.0-or-later
// The XHTML statement report: one section a statement, in account and
// sequence-number order, written whole or not at all.
#include <stdexcept>

#include <QDate>
#include <QSaveFile>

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
        : iban(st.columnIndex(QStringLiteral("StmtIBAN"))), seq(st.columnIndex(QStringLiteral("StmtElctrncSeqNb"))),
          ccy(st.columnIndex(QStringLiteral("StmtCcy"))), bookg(st.columnIndex(QStringLiteral("BookgDt"))),
          val(st.columnIndex(QStringLiteral("ValDt"))), details(st.columnIndex(QStringLiteral("Details"))),
          cdtDbt(st.columnIndex(QStringLiteral("CdtDbtInd"))), addtl(st.columnIndex(QStringLiteral("AddtlNtryInf"))),
          ustrd(st.columnIndex(QStringLiteral("Ustrd"))), partyIban(st.columnIndex(QStringLiteral("PartyIBAN"))),
          partyNm(st.columnIndex(QStringLiteral("PartyNm"))), pmtInfId(st.columnIndex(QStringLiteral("PmtInfId"))),
          amt(st.columnIndex(QStringLiteral("Amt"))), dtlsAmt(st.columnIndex(QStringLiteral("AmtDtlsAmt")))
    {
        for (int c : {iban, seq, ccy, bookg, val, details, cdtDbt, addtl, ustrd, partyIban, partyNm, pmtInfId, amt, dtlsAmt})
            if (c < 0)
                throw std::runtime_error("Transactions lacks a column the report needs");
    }

    ReportRow read(const platform::Statement& st) const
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
        r.amt = st.real(amt);
        r.amtDtlsAmt = st.real(dtlsAmt);
        return r;
    }
};

std::int64_t countRows(platform::Database& db, const QString& filter)
{
    auto st = db.prepare(QStringLiteral("SELECT COUNT(*) FROM Transactions") + filter);
    return st.step() ? st.integer(0) : 0;
}

}  // namespace

void CAMTMT940class::WriteHTML()
{
    const QString target = CAMTMT940::fBankFiles.value(0);
    try {
        auto db = exportrun::openStatementDatabase();
        const QString filter = DECLenFUNCT::sGetFilter(1);
        const std::int64_t total = db ? countRows(*db, filter) : 0;
        if (total == 0) {
            exportrun::reportNothingToExport();
            exportrun::finish();
            return;
        }
        QSaveFile file(target);
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error(file.errorString().toStdString());
        exportrun::LineWriter out(file);
        htmlreport::writeHead(out);

        auto st = db->prepare(QStringLiteral("SELECT * FROM Transactions") + filter +
                              QString::fromLatin1(exportrun::kStatementOrder));
        CAMTMT940::sBANKstatus = QStringLiteral("TRAN");
        CAMTMT940::iBANKtotal = total;
        CAMTMT940::iBANKcurrent = 0;
        out.line(QStringLiteral("<body>"));

        // One statement is buffered: its heading needs the closing balance
        // before its rows are written.
        std::vector<ReportRow> statement;
        auto writeStatement = [&] {
            const ReportRow& first = statement.front();
            const QDate firstDate = QDate::fromString(first.bookgDt, QStringLiteral("yyyy-MM-dd"));
            const double opening = dGetSaldo(first.iban, first.seqNb,
                                             firstDate.isValid() ? firstDate.toString(QStringLiteral("yyyy-MM-dd")) : first.bookgDt);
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
        while (st.step()) {
            ReportRow row = cols.read(st);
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
        if (!file.commit())
            throw std::runtime_error(file.errorString().toStdString());
    } catch (const platform::Cancelled&) {
        throw;
    } catch (const std::exception& e) {
        exportrun::reportFailure(QStringLiteral("Fout bij het schrijven van het HTML-rapport ") + target,
                                 QString::fromUtf8(e.what()));
    }
    exportrun::finish();
}
