// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/WriteFailure.h"

#include <cerrno>
#include <cstring>

#include <sys/statvfs.h>

#include <QFile>

namespace platform {

// Turns the error number of a failed call into a cause the user can read, with Dutch texts for the
// known numbers. The fileWriteCause overloads all end in the one that takes deviceText, and it
// calls systemCause just for disk trouble. folderWriteCause works without a number and looks at
// the free space instead.
QString systemCause(int errorNumber)
{
    switch (errorNumber) {
    case ENOSPC:
    case EDQUOT: return QString::fromLatin1(kDiskFull);
    case EIO: return QStringLiteral("de schijf gaf een lees- of schrijffout");
    case EROFS: return QStringLiteral("de schijf is alleen te lezen");
    case EFBIG: return QStringLiteral("het bestand wordt te groot voor de schijf");
    case EACCES:
    case EPERM: return QStringLiteral("geen toestemming");
    case ENAMETOOLONG: return QStringLiteral("de naam is te lang");
    case ELOOP: return QStringLiteral("de koppelingen leiden nergens heen");
    case ENOENT: return QStringLiteral("de map bestaat niet");
    case ENOTDIR: return QStringLiteral("een deel van de naam is geen map");
    default: return QString::fromLocal8Bit(std::strerror(errorNumber));
    }
}

QString fileWriteCause(int errorNumber, const QString& deviceText)
{
    // EACCES, for example, returns deviceText here although systemCause has words for it.
    if (errorNumber == ENOSPC || errorNumber == EDQUOT || errorNumber == EIO || errorNumber == EROFS ||
        errorNumber == EFBIG)
        return systemCause(errorNumber);
    return deviceText;
}

QString fileWriteCause(int errorNumber)
{
    return fileWriteCause(errorNumber, QString::fromLocal8Bit(std::strerror(errorNumber)));
}

QString fileWriteCause(const QFileDevice& file, int errorNumber)
{
    // A number other than 0 is kept; ResourceError with 0 becomes ENOSPC and so yields kDiskFull.
    if (errorNumber == 0 && file.error() == QFileDevice::ResourceError)
        errorNumber = ENOSPC;
    return fileWriteCause(errorNumber, file.errorString());
}

QString folderWriteCause(const QString& folder, const QString& fallback)
{
    // f_bavail leaves out blocks reserved for the superuser. A statvfs that itself fails gives
    // fallback.
    struct statvfs fs {};
    // A few blocks may stay free that no write of ours fits in.
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) == 0 && fs.f_bavail < 16)
        return QString::fromLatin1(kDiskFull);
    return fallback;
}

}  // namespace platform
