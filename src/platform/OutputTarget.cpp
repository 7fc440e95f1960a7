// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/OutputTarget.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>

#include "platform/WriteFailure.h"

namespace platform {

namespace {

// The system's own limit on a chain of links; a loop ends here.
constexpr int kMaxLinkHops = 40;

QString systemCause(int e) { return fileWriteCause(e, QString::fromLocal8Bit(std::strerror(e))); }

// The callers name the file: the message is the cause alone.
[[noreturn]] void refuse(const QString& cause) { throw OutputError(cause); }

}  // namespace

QString pathOfOpenFolder(int fd, const QString& fallback)
{
    const QString proc = QStringLiteral("/proc/self/fd/%1").arg(fd);
    struct stat viaProc {};
    struct stat open {};
    if (::stat(QFile::encodeName(proc).constData(), &viaProc) == 0 && ::fstat(fd, &open) == 0 &&
        viaProc.st_dev == open.st_dev && viaProc.st_ino == open.st_ino)
        return proc;
    return fallback;
}

OutputTarget::OutputTarget(const QString& path) : chosen_(path)
{
    if (path.isEmpty())
        throw OutputError(QStringLiteral("geen doelbestand gekozen"));
    QString full = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
    for (int hops = 0;; ++hops) {
        if (full.endsWith(QLatin1Char('/')))
            refuse(QStringLiteral("is een map"));
        const qsizetype slash = full.lastIndexOf(QLatin1Char('/'));
        const QString folder = slash > 0 ? full.left(slash) : QStringLiteral("/");
        const QString name = full.mid(slash + 1);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            refuse(QStringLiteral("is een map"));
        // The folder as the system resolves it, links and ".." alike; every later step goes through it.
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            refuse(systemCause(errno));
        const QByteArray encoded = QFile::encodeName(name);
        struct stat st {};
        if (::fstatat(fd, encoded.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
            // A link, also one whose end does not exist yet, is written where it leads.
            char to[PATH_MAX];
            const ssize_t n = ::readlinkat(fd, encoded.constData(), to, sizeof to);
            ::close(fd);
            if (n <= 0 || static_cast<std::size_t>(n) >= sizeof to)
                refuse(systemCause(n < 0 ? errno : ENAMETOOLONG));
            if (hops >= kMaxLinkHops)
                refuse(systemCause(ELOOP));
            const QString next = QFile::decodeName(QByteArray(to, static_cast<qsizetype>(n)));
            full = QDir::isAbsolutePath(next) ? next : folder + QLatin1Char('/') + next;
            continue;
        }
        fd_ = fd;
        name_ = name;
        if (char* resolved = ::realpath(QFile::encodeName(folder).constData(), nullptr)) {
            folder_ = pathOfOpenFolder(fd, QFile::decodeName(resolved));
            std::free(resolved);
        }
        if (folder_.isEmpty()) {
            ::close(fd_);
            fd_ = -1;
            refuse(systemCause(ENOENT));
        }
        if (::fstatat(fd, encoded.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) {
            ::close(fd_);
            fd_ = -1;
            refuse(S_ISDIR(st.st_mode) ? QStringLiteral("is een map") : QStringLiteral("is geen gewoon bestand"));
        }
        return;
    }
}

OutputTarget::~OutputTarget()
{
    if (fd_ >= 0)
        ::close(fd_);
}

OutputTarget::OutputTarget(OutputTarget&& other) noexcept
    : chosen_(std::move(other.chosen_)),
      folder_(std::move(other.folder_)),
      name_(std::move(other.name_)),
      fd_(other.fd_)
{
    other.fd_ = -1;
}

QString OutputTarget::path() const { return folder_ + QLatin1Char('/') + name_; }

ReplacingFile::ReplacingFile(OutputTarget target) : target_(std::move(target))
{
    const int folder = target_.folderHandle();
    // What killed runs left beside the target takes room that this one needs.
    removeLeftoversIn(folder);
    writing_ = std::make_unique<WritingInFolder>(folder);
    temp_ = markedName(target_.folder(), QStringLiteral("tmp"));
    const QByteArray name = QFile::encodeName(QFileInfo(temp_).fileName());
    const int fd = ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        refuse(systemCause(errno));
    device_.setFileName(temp_);
    if (!device_.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        ::unlinkat(folder, name.constData(), 0);
        refuse(device_.errorString());
    }
}

ReplacingFile::~ReplacingFile()
{
    device_.close();
    if (!placed_)
        ::unlinkat(target_.folderHandle(), QFile::encodeName(QFileInfo(temp_).fileName()).constData(), 0);
}

void ReplacingFile::finish()
{
    if (device_.isOpen()) {
        errno = 0;
        if (!device_.flush())
            refuse(fileWriteCause(device_, errno));
        device_.close();
    }
    // Opened anew: a library may have written the file under this name itself.
    const int folder = target_.folderHandle();
    const int fd = ::openat(folder, QFile::encodeName(QFileInfo(temp_).fileName()).constData(),
                            O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        refuse(systemCause(errno));
    struct stat written {};
    struct stat earlier {};
    int failed = 0;
    if (::fstat(fd, &written) != 0 || !S_ISREG(written.st_mode))
        failed = EINVAL;
    // Bank data that only its owner could read stays so. A file of another user's
    // (one put in the name's place in a shared folder) never opens it wider than a new file.
    else if (::fstatat(folder, QFile::encodeName(target_.name()).constData(), &earlier, AT_SYMLINK_NOFOLLOW) == 0 &&
             S_ISREG(earlier.st_mode) &&
             ::fchmod(fd, earlier.st_mode & (earlier.st_uid == ::geteuid() ? 0777 : written.st_mode) & 0777) != 0)
        failed = errno;
    else if (::fsync(fd) != 0)
        failed = errno;
    ::close(fd);
    if (failed != 0)
        refuse(systemCause(failed));
    finished_ = true;
}

void ReplacingFile::commit()
{
    finish();
    commitTogether({this});
}

void ReplacingFile::commitTogether(const std::vector<ReplacingFile*>& files)
{
    std::vector<std::pair<QString, QString>> pairs;
    for (ReplacingFile* f : files) {
        if (!f->finished_)
            throw OutputError(QStringLiteral("not finished"));
        pairs.emplace_back(f->temp_, f->target_.path());
    }
    // Each rename replaces its target in one step; a failure takes back those already made.
    // Either way the temporary files are gone.
    for (ReplacingFile* f : files)
        f->placed_ = true;
    try {
        replaceTogether(pairs);
    } catch (const std::runtime_error& e) {
        throw OutputError(QString::fromUtf8(e.what()));
    }
    for (ReplacingFile* f : files)
        ::fsync(f->target_.folderHandle());
}

}  // namespace platform
