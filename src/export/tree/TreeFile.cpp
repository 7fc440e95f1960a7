// SPDX-License-Identifier: GPL-3.0-or-later
// The built message written out, for the developer tool.
#include <cerrno>
#include <exception>

#include <QFileInfo>
#include <QSaveFile>

#include "export/common/ExportRun.h"
#include "export/tree/CAMTWRITER.h"
#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/OwnFiles.h"

namespace camttree {

QString writeTreeFile(const QString& path)
{
    if (const QString refused = ownfiles::refusal(path); !refused.isEmpty())
        return refused;
    try {
        // The builder passes over a database that does not open; the tool names
        // the cause, as every other export does.
        const QString database = CAMTMT940::dataDatabasePath();
        if (QFileInfo(database).isFile()) {
            const platform::Database probe(database, platform::Database::Mode::ReadOnly);
        }
        CAMTWRITER writer;
        writer.maakbestand();
        const QDomElement stmt = writer.CAMTXML.documentElement()
                                     .firstChildElement(QStringLiteral("BkToCstmrStmt"))
                                     .firstChildElement(QStringLiteral("Stmt"));
        if (stmt.firstChildElement(QStringLiteral("Ntry")).isNull())
            return QString::fromUtf8(CAMTMT940::kNothingToExport);
        QSaveFile file(path);
        // The cause is taken right after the step that failed; the commit drops it.
        const QByteArray body = writer.CAMTXML.toByteArray(2);
        errno = 0;
        if (file.open(QIODevice::WriteOnly) && file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") >= 0 &&
            file.write(body) == body.size() && file.flush()) {
            errno = 0;
            if (file.commit())
                return QString();
        }
        return QStringLiteral("Er is een fout opgetreden bij het schrijven van ") + QFileInfo(path).fileName() +
               QStringLiteral(": ") + exportrun::writeCause(file, errno) + QStringLiteral(". De export is afgebroken.");
    } catch (const std::exception& e) {
        return QStringLiteral("Er is een fout opgetreden bij het opbouwen van het camt.053-bericht: ") +
               QString::fromUtf8(e.what()) + QStringLiteral(". De export is afgebroken.");
    }
}

}  // namespace camttree
