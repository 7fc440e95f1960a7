// SPDX-License-Identifier: GPL-3.0-or-later
// Whether two paths lead to one file, whatever way each is written.
#pragma once

#include <sys/stat.h>

#include <QString>

namespace platform {

/// True when a and b name the same file: the same device and inode where both
/// exist (a hard link too), otherwise the same place, the folder fully resolved
/// plus the file name. Symbolic links are followed, also a dangling one to
/// where it would lead; ".", ".." and doubled slashes count for nothing.
bool sameFileOrPlace(const QString& a, const QString& b);

/// True when two stats are of one file: the same device and inode.
inline bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace platform
