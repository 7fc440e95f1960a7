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

#include "platform/FileIdentity.h"
#include "platform/WriteFailure.h"

namespace platform {

namespace {

// The system's own limit on a chain of links; a loop ends here.
constexpr int kMaxLinkHops = 40;

// The callers name the file: the message is the cause alone.
[[noreturn]] void refuse(const QString& cause) { throw OutputError(cause); }
[[noreturn]] void refuseFor(int error) { refuse(systemCause(error)); }

// The system's rule for a link in a sticky folder that every user may write:
// followed only by its owner, or where the folder's owner owns it too.
bool mayFollow(int folder, const struct stat& link)
{
    if (!linkProtection()() || link.st_uid == ::geteuid())
        return true;
    struct stat dir {};
    if (::fstat(folder, &dir) != 0)
        return false;
    if ((dir.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH))
        return true;
    return dir.st_uid == link.st_uid;
}

// The open folder's real path, from the text it was reached by, where that
// still leads to it; empty otherwise.
QString realPathOf(int fd, const QByteArray& text)
{
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(text.constData(), nullptr), &std::free);
    struct stat byPath {};
    struct stat open {};
    if (!real || ::stat(real.get(), &byPath) != 0 || ::fstat(fd, &open) != 0 || !sameFile(byPath, open))
        return QString();
    return QFile::decodeName(real.get());
}

QByteArray joined(const QByteArray& folder, const QByteArray& rest)
{
    if (rest.startsWith('/'))
        return rest;
    return folder.endsWith('/') ? folder + rest : folder + '/' + rest;
}

bool ownerIsTrusted(uid_t owner) { return owner == 0 || owner == ::geteuid(); }

// Whether no other user can rename or replace a name on the way to folder/child:
// each folder on the way is the user's or the system's, and where others may
// write it, it is sticky and what lies in it on the way is the user's or the system's.
bool noOtherUserCanChange(const QString& folder, const struct stat& child)
{
    const QStringList parts = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QByteArray path = "/";
    for (qsizetype i = 0; i <= parts.size(); ++i) {
        struct stat dir {};
        if (::lstat(path.constData(), &dir) != 0 || !S_ISDIR(dir.st_mode) || !ownerIsTrusted(dir.st_uid))
            return false;
        struct stat next = child;
        if (i < parts.size()) {
            path = joined(path, QFile::encodeName(parts[i]));
            if (::lstat(path.constData(), &next) != 0)
                return false;
        }
        if ((dir.st_mode & 022) != 0 && !((dir.st_mode & S_ISVTX) && ownerIsTrusted(next.st_uid)))
            return false;
    }
    return true;
}

}  // namespace

std::function<bool()>& linkProtection()
{
    static std::function<bool()> protection = [] {
        QFile setting(QStringLiteral("/proc/sys/fs/protected_symlinks"));
        if (!setting.open(QIODevice::ReadOnly))
            return true;
        return setting.readAll().trimmed() != "0";
    };
    return protection;
}

QString pathOfOpenFolder(int fd, const QString& fallback)
{
    const QString proc = QStringLiteral("/proc/self/fd/%1").arg(fd);
    struct stat viaProc {};
    struct stat open {};
    if (::stat(QFile::encodeName(proc).constData(), &viaProc) == 0 && ::fstat(fd, &open) == 0 &&
        sameFile(viaProc, open))
        return proc;
    return fallback;
}

OutputTarget::OutputTarget(const QString& path) : chosen_(path)
{
    if (path.isEmpty())
        throw OutputError(QStringLiteral("geen doelbestand gekozen"));
    QByteArray text = QFile::encodeName(path);
    // Each step of the links starts from the folder the link lies in, as held,
    // so a long chain of relative links never grows a path.
    int from = AT_FDCWD;
    QByteArray fromText = QFile::encodeName(QDir::currentPath());  // that folder's path, for the fallback only
    for (int hops = 0;; ++hops) {
        if (text.endsWith('/')) {
            if (from != AT_FDCWD)
                ::close(from);
            refuse(QStringLiteral("is een map"));
        }
        const qsizetype slash = text.lastIndexOf('/');
        const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : text.left(slash);
        const QByteArray name = text.mid(slash + 1);
        // The folder as the system resolves it, links and ".." alike; every later step goes through it.
        // O_PATH: a folder the user may write but not list is written too.
        const int fd = ::openat(from, folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const int opened = errno;
        if (from != AT_FDCWD)
            ::close(from);
        if (fd < 0)
            refuseFor(opened);
        const QByteArray folderText = joined(fromText, folder);
        if (name == "." || name == "..") {
            ::close(fd);
            refuse(QStringLiteral("is een map"));
        }
        struct stat st {};
        if (::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
            // A link, also one whose end does not exist yet, is written where it leads,
            // where the system would follow it.
            int failed = hops >= kMaxLinkHops ? ELOOP : mayFollow(fd, st) ? 0 : EACCES;
            char to[PATH_MAX];
            ssize_t n = 0;
            if (failed == 0) {
                n = ::readlinkat(fd, name.constData(), to, sizeof to);
                failed = n < 0 ? errno : n == 0 ? ENOENT : static_cast<std::size_t>(n) >= sizeof to ? ENAMETOOLONG : 0;
            }
            if (failed != 0) {
                ::close(fd);
                refuseFor(failed);
            }
            text = QByteArray(to, static_cast<qsizetype>(n));
            if (text.startsWith('/')) {
                ::close(fd);
                from = AT_FDCWD;
                fromText = "/";
            } else {
                from = fd;
                fromText = folderText;
            }
            continue;
        }
        fd_ = fd;
        name_ = QFile::decodeName(name);
        folder_ = pathOfOpenFolder(fd, realPathOf(fd, folderText));
        if (::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) {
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

unsigned creationMode(const OutputTarget& target)
{
    struct stat earlier {};
    if (::fstatat(target.folderHandle(), QFile::encodeName(target.name()).constData(), &earlier, AT_SYMLINK_NOFOLLOW) ==
            0 &&
        S_ISREG(earlier.st_mode))
        return earlier.st_mode & 0777;
    return 0666;
}

void keepEarlierPermissions(int fd, const OutputTarget& target)
{
    struct stat made {};
    struct stat earlier {};
    if (::fstat(fd, &made) != 0)
        refuseFor(errno);
    if (::fstatat(target.folderHandle(), QFile::encodeName(target.name()).constData(), &earlier, AT_SYMLINK_NOFOLLOW) !=
            0 ||
        !S_ISREG(earlier.st_mode))
        return;
    mode_t mode = earlier.st_mode & 0777;
    // A file of another user's (one put in the name's place in a shared folder) never opens it wider than a new file.
    if (earlier.st_uid != ::geteuid())
        mode &= made.st_mode & 0777;
    // The group that could read it before, where the user may give it; else a group
    // that could not (a setgid folder's) gets no more than every user had.
    if (made.st_gid != earlier.st_gid && ::fchown(fd, static_cast<uid_t>(-1), earlier.st_gid) != 0)
        mode = (mode & ~static_cast<mode_t>(070)) | ((mode & 07) << 3);
    if (::fchmod(fd, mode) != 0)
        refuseFor(errno);
}

ReplacingFile::ReplacingFile(OutputTarget target) : target_(std::move(target))
{
    const int folder = target_.folderHandle();
    // What killed runs left beside the target takes room that this one needs.
    removeLeftoversIn(folder);
    writing_ = std::make_unique<WritingInFolder>(folder);
    // The new content lives in a folder that only the user may enter until it is put in place:
    // no other user opens it, nor swaps a name in it.
    privateName_ = QFile::encodeName(markedFileName(QStringLiteral("dir")));
    if (::mkdirat(folder, privateName_.constData(), 0700) != 0)
        refuseFor(errno);
    private_ = ::openat(folder, privateName_.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    // A file system without permissions of its own (a FAT stick) gives every folder the same
    // mode, and every file too: there the folder is the user's, as the final file will be.
    if (private_ >= 0 && ::fstat(private_, &st) == 0 && (st.st_mode & 077) != 0)
        ::fchmod(private_, 0700);
    if (private_ < 0 || ::fstat(private_, &st) != 0 || st.st_uid != ::geteuid()) {
        // Not the folder just made: another user took its name.
        const int e = private_ < 0 ? errno : EACCES;
        if (private_ >= 0)
            ::close(private_);
        private_ = -1;
        refuseFor(e);
    }
    const int fd = ::openat(private_, kTempName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            static_cast<mode_t>(creationMode(target_)));
    if (fd < 0) {
        const int e = errno;
        removeMarkedFolder(folder, privateName_, private_);
        ::close(private_);
        private_ = -1;
        refuseFor(e);
    }
    device_.setFileName(target_.chosen());
    if (!device_.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle))
        ::close(fd);  // the destructor removes the rest; writes to a closed device fail
}

ReplacingFile::~ReplacingFile()
{
    device_.close();
    if (private_ < 0)
        return;
    if (!placed_)
        ::unlinkat(private_, kTempName, 0);
    removeMarkedFolder(target_.folderHandle(), privateName_, private_);
    ::close(private_);
}

QString ReplacingFile::libraryFolder() const
{
    if (const QString through = pathOfOpenFolder(private_, QString()); !through.isEmpty())
        return through;
    // Without /proc a library gets the folder's real path, where no other user can change a name on the way.
    struct stat opened {};
    struct stat named {};
    const QString byPath = target_.folder() + QLatin1Char('/') + QFile::decodeName(privateName_);
    if (target_.folder().isEmpty() || ::fstat(private_, &opened) != 0 ||
        ::stat(QFile::encodeName(byPath).constData(), &named) != 0 || !sameFile(opened, named) ||
        !noOtherUserCanChange(target_.folder(), opened))
        refuse(
            QStringLiteral("kan zonder /proc niet veilig worden geschreven in een map waarin andere gebruikers "
                           "namen kunnen wijzigen"));
    return byPath;
}

QString ReplacingFile::libraryPath() const { return libraryFolder() + QLatin1Char('/') + QLatin1String(kTempName); }

void ReplacingFile::finish()
{
    int fd = -1;
    if (device_.isOpen()) {
        errno = 0;
        if (!device_.flush())
            refuse(fileWriteCause(device_, errno));
        fd = ::dup(device_.handle());
        device_.close();
    } else {
        // A library wrote the file by its name in the private folder.
        fd = ::openat(private_, kTempName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0)
        refuseFor(errno);
    struct stat written {};
    int failed = 0;
    if (::fstat(fd, &written) != 0 || !S_ISREG(written.st_mode))
        failed = EINVAL;
    if (failed == 0) {
        try {
            keepEarlierPermissions(fd, target_);
        } catch (const OutputError&) {
            ::close(fd);
            throw;
        }
        // The descriptor that wrote it (or one opened after the library's): a failed write-back shows here.
        if (::fsync(fd) != 0)
            failed = errno;
    }
    if (::close(fd) != 0 && failed == 0)
        failed = errno;
    if (failed != 0)
        refuseFor(failed);
    finished_ = true;
}

void ReplacingFile::commit()
{
    finish();
    commitTogether({this});
}

void ReplacingFile::commitTogether(const std::vector<ReplacingFile*>& files)
{
    std::vector<Placement> placements;
    for (ReplacingFile* f : files) {
        if (!f->finished_)
            throw OutputError(QStringLiteral("not finished"));
        placements.push_back({f->private_, kTempName, f->target_.folderHandle(), QFile::encodeName(f->target_.name())});
    }
    // Each rename replaces its target in one step; a failure takes back those already made.
    // Either way the temporary files are gone.
    for (ReplacingFile* f : files)
        f->placed_ = true;
    try {
        replaceTogether(placements);
    } catch (const std::runtime_error& e) {
        throw OutputError(QString::fromUtf8(e.what()));
    }
    for (ReplacingFile* f : files) {
        // A folder the user may not list cannot be opened to sync it; the rename stands all the same.
        const int folder = ::openat(f->target_.folderHandle(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    }
}

}  // namespace platform
