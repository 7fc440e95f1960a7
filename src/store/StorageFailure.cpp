// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/StorageFailure.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>

#include "platform/TempFiles.h"
#include "store/CAMTMT940.h"

namespace storage {

namespace {

// Only ever goes up, so several Watch objects can overlap, each comparing it with the value it saw
// at its own construction.
std::atomic<std::uint64_t> gErrors{0};
std::mutex gLastMutex;
int gLastCode = SQLITE_OK;

// An extended code keeps its primary code in the low byte: SQLITE_IOERR_WRITE is 778, and 778 &
// 0xff gives 10, SQLITE_IOERR.
int primary(int code) { return code & 0xff; }

// SQLite's error log sees every error, also those caught and dropped above it.
void logged(void*, int code, const char*)
{
    const int p = primary(code);
    if (p != SQLITE_FULL && p != SQLITE_IOERR && p != SQLITE_READONLY)
        return;
    {
        // The code is stored before the count goes up; a Watch that sees the higher count
        // therefore finds the code of that error or of a later one.
        std::lock_guard lock(gLastMutex);
        gLastCode = code;
    }
    gErrors.fetch_add(1, std::memory_order_release);
}

// The log must be set before SQLite's first use, which is after start-up.
const int gLogInstalled = sqlite3_config(SQLITE_CONFIG_LOG, &logged, nullptr);

}  // namespace

bool isStorageError(int sqliteCode)
{
    switch (primary(sqliteCode)) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return true;
    default: return false;
    }
}

QString cause(int sqliteCode, const QString& message)
{
    if (primary(sqliteCode) == SQLITE_FULL)
        return QString::fromLatin1(kDiskFull);
    // Watch::cause() has only a code and passes an empty message, which gets SQLite's general text
    // for that code.
    return message.isEmpty() ? QString::fromUtf8(sqlite3_errstr(sqliteCode)) : message;
}

QString fileWriteCause(int errorNumber, const QString& deviceText)
{
    return platform::fileWriteCause(errorNumber, deviceText);
}

QString probeFolder(const QString& folder, std::int64_t bytes)
{
    // Through the open folder: the probe is made and removed where it was made, whatever is renamed meanwhile.
    const int dir = ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return fileWriteCause(errno, QString());
    const QByteArray name = QFile::encodeName(platform::markedFileName(QStringLiteral("probe")));
    // O_EXCL makes the call fail on a name that already exists, so the probe cannot overwrite a
    // file.
    const int fd = ::openat(dir, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Taken before close(), which may change errno.
        const int e = errno;
        ::close(dir);
        return fileWriteCause(e, QString());
    }
    const std::vector<char> chunk(1 << 16, '\0');
    int failure = 0;
    // A write may take fewer bytes than asked, so what it took is subtracted: 100000 bytes go as
    // 65536 and then 34464 when both writes are complete.
    for (std::int64_t left = bytes; left > 0 && !failure;) {
        const ssize_t n = ::write(fd, chunk.data(), static_cast<size_t>(std::min<std::int64_t>(left, chunk.size())));
        if (n < 0)
            failure = errno;
        else
            left -= n;
    }
    // Some file systems report a lack of room only when the data is flushed, so successful writes
    // alone do not prove that it fits.
    if (!failure && ::fsync(fd) != 0)
        failure = errno;
    ::close(fd);
    ::unlinkat(dir, name.constData(), 0);
    ::close(dir);
    return failure ? fileWriteCause(failure, QString()) : QString();
}

QString withWriteCause(const QString& report, const QString& target)
{
    const QString unknown = QStringLiteral("Unknown error");
    if (!report.contains(unknown) || target.isEmpty())
        return report;
    // The probe stays between 64 KiB and 64 MiB: a missing database counts as size 0 and gives 64
    // KiB, one of 200 MiB gives 64 MiB.
    const std::int64_t bytes = std::clamp<std::int64_t>(QFileInfo(CAMTMT940::dataDatabasePath()).size(), 64 << 10,
                                                        64 << 20);
    const QString found = probeFolder(QFileInfo(target).absolutePath(), bytes);
    return found.isEmpty() ? report : QString(report).replace(unknown, found);
}

Watch::Watch() : start_(gErrors.load(std::memory_order_acquire)) { (void)gLogInstalled; }

QString Watch::cause() const
{
    if (gErrors.load(std::memory_order_acquire) == start_)
        return QString();
    int code = SQLITE_OK;
    {
        std::lock_guard lock(gLastMutex);
        code = gLastCode;
    }
    return storage::cause(code, QString());
}

}  // namespace storage
