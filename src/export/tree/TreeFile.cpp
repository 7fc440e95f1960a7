// SPDX-License-Identifier: GPL-3.0-or-later
// The built message written out, for the developer tool.
#include <cerrno>
#include <exception>
#include <optional>

#include <QFileInfo>

#include "export/common/ExportRun.h"
#include "export/tree/CAMTWRITER.h"
#include "platform/Database.h"
#include "platform/OutputTarget.h"
#include "store/CAMTMT940.h"
#include "store/OwnFiles.h"

namespace camttree {

// Builds the camt.053 message with CAMTWRITER, serialises it and puts it at the given path through
// a replacing file that is committed only after the declaration, the body and the flush have all
// succeeded. The target is checked first, so a refused path costs no build. Failures come back as
// Dutch text, worded differently for writing and for building, and an empty QString means success.
QString writeTreeFile(const QString& path)
{
    const auto failedWrite = [&path](const QString& cause) {
        return QStringLiteral("Er is een fout opgetreden bij het schrijven van ") + QFileInfo(path).fileName() +
               QStringLiteral(": ") + cause + QStringLiteral(". De export is afgebroken.");
    };
    std::optional<platform::OutputTarget> target;
    try {
        target.emplace(ownfiles::checkedTarget(path));
    } catch (const ownfiles::Refused& e) {
        return e.message();
    } catch (const platform::OutputError& e) {
        return failedWrite(e.message());
    }
    try {
        // The builder passes over a database that does not open; the tool names
        // the cause, as every other export does.
        const QString database = CAMTMT940::dataDatabasePath();
        // Only an existing file is probed; without one the builder runs anyway and the test for an
        // entry below decides the answer.
        if (QFileInfo(database).isFile()) {
            const platform::Database probe(database, platform::Database::Mode::ReadOnly);
        }
        CAMTWRITER writer;
        writer.maakbestand();
        const QDomElement stmt = writer.CAMTXML.documentElement()
                                     .firstChildElement(QStringLiteral("BkToCstmrStmt"))
                                     .firstChildElement(QStringLiteral("Stmt"));
        // QDom answers a null element for a missing child, so this also catches a document that
        // was never built.
        if (stmt.firstChildElement(QStringLiteral("Ntry")).isNull())
            return QString::fromUtf8(CAMTMT940::kNothingToExport);
        // The cause is taken right after the step that failed.
        const QByteArray body = writer.CAMTXML.toByteArray(2);
        QString cause;
        try {
            platform::ReplacingFile file(std::move(*target));
            // A value left by an earlier call would otherwise pass for the cause of a failed
            // write.
            errno = 0;
            if (file.device().write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") >= 0 &&
                file.device().write(body) == body.size() && file.device().flush()) {
                file.commit();
                return QString();
            }
            cause = exportrun::writeCause(file.device(), errno);
        } catch (const platform::OutputError& e) {
            cause = e.message();
        }
        return failedWrite(cause);
    } catch (const std::exception& e) {
        return QStringLiteral("Er is een fout opgetreden bij het opbouwen van het camt.053-bericht: ") +
               QString::fromUtf8(e.what()) + QStringLiteral(". De export is afgebroken.");
    }
}

}  // namespace camttree
