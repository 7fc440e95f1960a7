// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/OwnFiles.h"

#include <QDir>

#include "platform/FileIdentity.h"
#include "store/CAMTMT940.h"
#include "store/DECLenFUNCT.h"

namespace ownfiles {

QStringList protectedFiles()
{
    QStringList databases;
    // Without a data folder there is no working database to name: the path would be the current folder's.
    if (!DECLenFUNCT::fappDATA.isEmpty()) {
        databases << CAMTMT940::dataDatabasePath();
        // The settings database lives there even for a run that does not open it.
        databases << QDir(DECLenFUNCT::fappDATA).filePath(QStringLiteral("main.sqlite"));
    }
    if (!DECLenFUNCT::DBfolderALG.isEmpty())
        databases << DECLenFUNCT::DBfolderALG;
    QStringList files;
    for (const QString& db : databases)
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            files << db + QLatin1String(suffix);
    files.removeDuplicates();
    return files;
}

QString refusal(const QString& target)
{
    for (const QString& own : protectedFiles())
        if (platform::sameFileOrPlace(target, own))
            return QString::fromUtf8(kRefusal).arg(QDir::toNativeSeparators(target));
    return QString();
}

}  // namespace ownfiles
