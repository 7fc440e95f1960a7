// SPDX-License-Identifier: GPL-3.0-or-later
// The camt.053 export: the statement database under the main filter, one
// statement at a time.
#include <QFileInfo>

#include "export/camt053/Camt053Statements.h"
#include "export/camt053/Camt053Writer.h"
#include "export/common/ExportRun.h"
#include "platform/Concurrency.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "store/DECLenFUNCT.h"

namespace {

// Builds the camt.053 text inside the shared export frame: exportrun::run checks the target and
// counts the rows, then FileWriter::write passes in the device of a temporary file. Rows go from
// the walk through the reader into one Statement at a time, then through a buffering LineWriter.
// Returning false drops that file and is reported as nothing to export.
class Camt053File : public exportrun::FileWriter {
public:
    explicit Camt053File(std::int64_t bank) : bank_(bank) {}

    QString failure(const QString& what) const override
    {
        QString where;
        // at(0) needs a non-empty list; without a target the message just names no file.
        if (!CAMTMT940::fBankFiles.isEmpty())
            where = QStringLiteral(" bij het schrijven van ") + QFileInfo(CAMTMT940::fBankFiles.at(0)).fileName();
        return QStringLiteral("Er is een fout opgetreden") + where + QStringLiteral(": ") + what +
               QStringLiteral(". De export is afgebroken.");
    }

    bool write(const exportrun::Run& exportRun, QIODevice& out) override
    {
        const camt053::Selection selection = camt053::selectionFor(exportRun.filter, DECLenFUNCT::sGetFilter(3));
        statements::RowWalk rows = selection.walk(*exportRun.db);
        camt053::StatementReader reader(rows);
        camt053::Statement statement;
        // Read ahead of any output, because the group header takes the first statement's first
        // row.
        if (!reader.next(statement))
            return false;

        camt053::Run run;
        run.dialect = camt053::dialectOf(bank_);
        run.now = camt053::clockNow();
        run.creationDateTime = camt053::creationDateTime(run.now);

        exportrun::LineWriter lines(out);
        camt053::writeDocumentHead(lines);
        camt053::writeGroupHeader(lines, run, statement.first());
        // The frame sets this counter to 0 and fetch_add answers the old value, so the first entry
        // gets 1; numbering continues across statements.
        const camt053::NextEntry nextEntry = [] { return CAMTMT940::iBANKcurrent.fetch_add(1) + 1; };
        const camt053::Yield yield = [] { platform::checkpoint(); };
        std::int64_t statementNumber = 0;
        do {
            camt053::writeStatement(lines, run, statement, ++statementNumber, nextEntry, yield);
            platform::checkpoint();
        } while (reader.next(statement));
        camt053::writeDocumentEnd(lines);
        // FileWriter::write flushes only the device; lines still buffered here would be lost.
        lines.flush();
        return true;
    }

private:
    std::int64_t bank_;
};

}  // namespace

void CAMTMT940class::WriteCAMT053(std::int64_t bank)
{
    Camt053File writer(bank);
    exportrun::run(writer);
}
