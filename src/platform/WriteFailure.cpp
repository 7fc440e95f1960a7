// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/WriteFailure.h"

#include <cerrno>
#include <cstring>

#include <sys/statvfs.h>

#include <QFile>

namespace platform {

QString fileWriteCause(int errorNumber, const QString& deviceText)
{
    if (errorNumber == ENOSPC || errorNumber == EDQUOT)
        return QString::fromLatin1(kDiskFull);
    if (errorNumber == EIO || errorNumber == EROFS || errorNumber == EFBIG)
        return QString::fromLocal8Bit(std::strerror(errorNumber));
    return deviceText;
}

QString fileWriteCause(const QFileDevice& file, int errorNumber)
{
    if (errorNumber == 0 && file.error() == QFileDevice::ResourceError)
        errorNumber = ENOSPC;
    return fileWriteCause(errorNumber, file.errorString());
}

QString folderWriteCause(const QString& folder, const QString& fallback)
{
    struct statvfs fs {};
    // A few blocks may stay free that no write of ours fits in.
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) == 0 && fs.f_bavail < 16)
        return QString::fromLatin1(kDiskFull);
    return fallback;
}

}  // namespace platform
