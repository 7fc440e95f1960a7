// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/StorageFailure.h"

#include <cerrno>
#include <cstring>

#include <sqlite3.h>

#include <QStorageInfo>

namespace storage {

namespace {
// SQLite's own text for SQLITE_FULL, as it stands in messages and reports.
QString fullText() { return QString::fromUtf8(sqlite3_errstr(SQLITE_FULL)); }
}  // namespace

bool isStorageError(int sqliteCode)
{
    switch (sqliteCode & 0xff) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return true;
    default:
        return false;
    }
}

QString cause(int sqliteCode, const QString& message)
{
    if ((sqliteCode & 0xff) == SQLITE_FULL || message.contains(fullText()))
        return QString::fromLatin1(kDiskFull);
    return message;
}

QString fileWriteCause(const QString& deviceText, const QString& folder)
{
    const QString noSpace = QString::fromLocal8Bit(strerror(ENOSPC));
    if (deviceText.contains(noSpace, Qt::CaseInsensitive))
        return QString::fromLatin1(kDiskFull);
    // A device that lost its own error text: the folder's free space tells.
    const QStorageInfo where(folder);
    if (where.isValid() && where.isReady() && where.bytesAvailable() == 0)
        return QString::fromLatin1(kDiskFull);
    if (deviceText.isEmpty() || deviceText == QLatin1String("Unknown error"))
        return QStringLiteral("het bestand kan niet worden geschreven");
    return deviceText;
}

QString causeInReport(const QString& report)
{
    return report.contains(fullText()) ? QString::fromLatin1(kDiskFull) : QString();
}

}  // namespace storage
