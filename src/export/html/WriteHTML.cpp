// SPDX-License-Identifier: GPL-3.0-or-later
// The XHTML statement report: one section a statement, in account and
// sequence-number order, written whole or not at all.
#include <array>
#include <iterator>
#include <span>
#include <stdexcept>
#include <vector>

#include "export/common/ExportRun.h"
#include "export/html/HtmlReport.h"
#include "platform/Concurrency.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "store/DECLenFUNCT.h"

using htmlreport::ReportRow;

namespace {

// The text columns of a row and the strings they are read into.
struct TextColumn {
    const char* name;
    QString ReportRow::*field;
};
constexpr TextColumn kTextColumns[] = {
    {"StmtIBAN", &ReportRow::iban},       {"StmtElctrncSeqNb", &ReportRow::seqNb},
    {"StmtCcy", &ReportRow::ccy},         {"BookgDt", &ReportRow::bookgDt},
    {"ValDt", &ReportRow::valDt},         {"Details", &ReportRow::details},
    {"CdtDbtInd", &ReportRow::cdtDbtInd}, {"AddtlNtryInf", &ReportRow::addtlNtryInf},
    {"Ustrd", &ReportRow::ustrd},         {"PartyIBAN", &ReportRow::partyIban},
    {"PartyNm", &ReportRow::partyNm},     {"PmtInfId", &ReportRow::pmtInfId},
};

/// The columns the report reads, as a list for the query: a statement's rows
/// are sorted with no more than these.
QString reportColumns()
{
    QString names = QStringLiteral("Amt, AmtDtlsAmt");
    for (const TextColumn& c : kTextColumns)
        names += QLatin1String(", ") + QLatin1String(c.name);
    return names;
}

struct Columns {
    std::array<int, std::size(kTextColumns)> texts{};
    int amt, dtlsAmt;
    explicit Columns(const platform::Statement& st) : amt(index(st, "Amt")), dtlsAmt(index(st, "AmtDtlsAmt"))
    {
        for (std::size_t k = 0; k < texts.size(); ++k)
            texts[k] = index(st, kTextColumns[k].name);
    }
    static int index(const platform::Statement& st, const char* name)
    {
        const int c = st.columnIndex(QString::fromLatin1(name));
        if (c < 0)
            throw std::runtime_error("Transactions lacks a column the report needs");
        return c;
    }

    /// Reads the row into r, whose strings keep their memory from row to row;
    /// number is its place in the selection, for a fault.
    void read(const platform::Statement& st, std::int64_t number, ReportRow& r) const
    {
        for (std::size_t k = 0; k < texts.size(); ++k)
            st.textInto(texts[k], r.*kTextColumns[k].field);
        // Only the amount the row shows is read; the other one stays 0.
        const bool detail = r.details == QLatin1String("true");
        r.amtDtlsAmt = detail ? exportrun::amountAt(st, dtlsAmt, r.iban, r.seqNb, number) : 0;
        r.amt = detail ? 0 : exportrun::amountAt(st, amt, r.iban, r.seqNb, number);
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

        // On every column first, never stepped: a column the report lacks is reported as it always was.
        (void)Columns(run.db->prepare(exportrun::rowsQuery(run.filter)));
        statements::RowWalk walk = exportrun::statementRows(*run.db, run.filter, reportColumns());
        const platform::Statement& st = walk.row();
        out.raw("<body>").end();

        // One statement is buffered: its heading needs the closing balance
        // before its rows are written. Its rows and their strings are kept for
        // the next statement.
        std::vector<ReportRow> statement;
        std::size_t rows = 0;
        const statements::Range* buffered = nullptr;  // the recorded statement of the rows held
        QString details;
        auto writeStatement = [&] {
            const std::span<const ReportRow> held(statement.data(), rows);
            const ReportRow& first = held.front();
            const QString firstDate = htmlreport::dateText(first.bookgDt);
            const double opening = converter_.statementSaldo(buffered, first.iban, first.seqNb,
                                                             firstDate.isNull() ? first.bookgDt : firstDate);
            htmlreport::writeStatementHeading(out, held, opening);
            htmlreport::writeTransactionTableHead(out);
            for (const ReportRow& r : held) {
                ++CAMTMT940::iBANKcurrent;
                htmlreport::writeTransactionRow(out, r, details);
            }
            htmlreport::writeStatementEnd(out);
        };
        const Columns cols(st);
        std::int64_t number = 0;
        while (walk.step()) {
            if (rows == statement.size())
                statement.emplace_back();
            ReportRow& row = statement[rows];
            cols.read(st, ++number, row);
            if (rows > 0 && (walk.statement() != buffered || row.iban != statement.front().iban ||
                             row.seqNb != statement.front().seqNb)) {
                writeStatement();
                std::swap(statement.front(), row);
                rows = 0;
            }
            buffered = walk.statement();
            ++rows;
            platform::checkpoint();
        }
        if (rows > 0)
            writeStatement();
        out.raw("</body>").end();
        out.raw("</html>").end();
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
