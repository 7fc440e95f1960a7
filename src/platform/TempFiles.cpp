// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TempFiles.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include "platform/WriteFailure.h"

namespace platform {

namespace {

int openFolder(const QString& folder)
{
    return ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// A description of its own of an open folder: a lock on it is a lock of its own.
int reopenFolder(int folderHandle) { return ::openat(folderHandle, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

constexpr QLatin1String kPrefix(".quillmark-");
constexpr qsizetype kIdDigits = 32;  // 128 bits in hex
constexpr QLatin1String kAside("old");

// The names in an open folder, as the system spells them.
std::vector<QByteArray> namesIn(int folderHandle)
{
    std::vector<QByteArray> names;
    const int fd = reopenFolder(folderHandle);
    if (fd < 0)
        return names;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// A set-aside earlier file back under its own name; never over a file that
// took that name meanwhile, and never lost: it goes only where the name is taken.
void putBack(int folderHandle, const QByteArray& aside, const QByteArray& name)
{
    PlacingCalls& calls = placingCalls();
    if (calls.rename(folderHandle, aside.constData(), folderHandle, name.constData(), RENAME_NOREPLACE) == 0)
        return;
    int e = errno;
    if (e == EINVAL || e == ENOSYS || e == EOPNOTSUPP) {
        // A file system without the no-replace rename: a second name does the same, where it has links.
        if (calls.link(folderHandle, aside.constData(), folderHandle, name.constData()) == 0) {
            ::unlinkat(folderHandle, aside.constData(), 0);
            return;
        }
        e = errno;
    }
    if (e == EEXIST)
        ::unlinkat(folderHandle, aside.constData(), 0);
    // Otherwise it waits for a clean-up that can put it back.
}

// The name an earlier target is kept under while its replacement is put in place;
// it names the target, so that a clean-up after a kill can put it back. Empty
// when such a name would be too long for the system.
QString asideName(const QString& target)
{
    const QFileInfo info(target);
    const QString named = markedName(info.absolutePath(), kAside + QLatin1Char('.') + info.fileName());
    if (QFile::encodeName(QFileInfo(named).fileName()).size() <= NAME_MAX)
        return named;
    return QString();
}

}  // namespace

QString markedName(const QString& folder, const QString& kind)
{
    quint32 id[4];
    QRandomGenerator::system()->fillRange(id);
    QString hex;
    for (const quint32 part : id)
        hex += QStringLiteral("%1").arg(part, 8, 16, QLatin1Char('0'));
    return QDir(folder).filePath(kPrefix + hex + QLatin1Char('.') + kind);
}

bool isMarked(const QString& fileName)
{
    // libzip writes its archive under the name it is given plus six characters of its own.
    // The whole name must match: a "$" alone would also match before a last newline.
    static const QRegularExpression marked(
        QRegularExpression::anchoredPattern(QStringLiteral(
            "\\.quillmark-[0-9a-f]{32}\\.(tmp(\\.[A-Za-z0-9]{6})?|sqlite(-journal|-wal|-shm)?|xml|probe|dir|old(\\..+)?)")),
        QRegularExpression::DotMatchesEverythingOption);
    return marked.match(fileName).hasMatch();
}

WritingInFolder::WritingInFolder(const QString& folder) : fd_(openFolder(folder))
{
    // Waits for a removal of leftovers that is under way; it is short.
    if (fd_ >= 0)
        ::flock(fd_, LOCK_SH);
}

WritingInFolder::WritingInFolder(int folderHandle) : fd_(reopenFolder(folderHandle))
{
    if (fd_ >= 0)
        ::flock(fd_, LOCK_SH);
}

WritingInFolder::~WritingInFolder()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void removeLeftovers(const QString& folder)
{
    if (folder.isEmpty())
        return;
    const int fd = openFolder(folder);
    if (fd < 0)
        return;
    removeLeftoversIn(fd);
    ::close(fd);
}

void removeLeftoversIn(int folderHandle)
{
    const int fd = reopenFolder(folderHandle);
    if (fd < 0)
        return;
    // A run holding the folder may be using any of them: they wait for another time.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        const QByteArray asidePrefix = QByteArray(kAside.data(), kAside.size()) + '.';
        for (const QByteArray& name : namesIn(fd)) {
            if (!isMarked(QFile::decodeName(name)))
                continue;
            struct stat st;
            if (::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISDIR(st.st_mode)) {
                if (name.endsWith(".dir"))
                    removeMarkedFolder(fd, QFile::decodeName(name));
                continue;
            }
            const QByteArray kind = name.mid(kPrefix.size() + kIdDigits + 1);
            if (kind.startsWith(asidePrefix)) {
                // A run killed while it put a file in place: the earlier file returns where nothing took its place.
                putBack(fd, name, kind.mid(asidePrefix.size()));
                continue;
            }
            ::unlinkat(fd, name.constData(), 0);
        }
    }
    ::close(fd);
}

void removeMarkedFolder(int folderHandle, const QString& name)
{
    const QByteArray encoded = QFile::encodeName(name);
    const int fd = ::openat(folderHandle, encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    // Through the folder as opened: a sub-folder swapped for a link meanwhile leads nowhere.
    for (const QByteArray& entry : namesIn(fd)) {
        struct stat st;
        if (::fstatat(fd, entry.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
            ::unlinkat(fd, entry.constData(), 0);
    }
    ::close(fd);
    ::unlinkat(folderHandle, encoded.constData(), AT_REMOVEDIR);
}

PlacingCalls& placingCalls()
{
    static PlacingCalls calls{
        [](int fromDir, const char* from, int toDir, const char* to) { return ::linkat(fromDir, from, toDir, to, 0); },
        [](int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
            return ::renameat2(fromDir, from, toDir, to, flags);
        }};
    return calls;
}

std::function<void()>& beforePlacing()
{
    static std::function<void()> hook;
    return hook;
}

void replaceTogether(const std::vector<std::pair<QString, QString>>& tempAndTarget)
{
    struct Step {
        QByteArray temp, target;
        QByteArray earlier;   // where the earlier target is kept till the end, if there is one
        bool linked = false;  // earlier is a second name of the target
        bool moved = false;   // the target was renamed to earlier
        bool placed = false;
    };
    const auto because = [](const QString& what, const QByteArray& file, int e) {
        return what.arg(QFile::decodeName(file), fileWriteCause(e, QString::fromLocal8Bit(std::strerror(e))));
    };
    const PlacingCalls& calls = placingCalls();
    const auto rename = [&calls](const QByteArray& from, const QByteArray& to) {
        return calls.rename(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), 0);
    };
    std::vector<Step> steps;
    QString failure;
    for (const auto& [temp, target] : tempAndTarget) {
        Step& s = steps.emplace_back();
        s.temp = QFile::encodeName(temp);
        s.target = QFile::encodeName(target);
        struct stat st;
        if (!failure.isEmpty() || ::lstat(s.target.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // A run killed from here on leaves it marked: the next clean-up puts it back or removes it.
        // A second name keeps the target in place until the rename replaces it in one step;
        // a file system without links has the target moved aside instead, only under a
        // name that says where it goes back.
        QString aside = asideName(target);
        const bool named = !aside.isEmpty();
        if (!named)
            aside = markedName(QFileInfo(target).absolutePath(), kAside);
        s.earlier = QFile::encodeName(aside);
        if (calls.link(AT_FDCWD, s.target.constData(), AT_FDCWD, s.earlier.constData()) == 0)
            s.linked = true;
        else if (named && rename(s.target, s.earlier) == 0)
            s.moved = true;
        else if (named)
            failure = because(QStringLiteral("cannot set %1 aside: %2"), s.target, errno);
        else if (tempAndTarget.size() > 1)
            failure = QStringLiteral("cannot set %1 aside: its name is too long").arg(QFile::decodeName(s.target));
        // Else a single file: its rename replaces the target in one step, nothing need be set aside.
        if (!s.linked && !s.moved)
            s.earlier.clear();
    }
    if (failure.isEmpty() && beforePlacing())
        beforePlacing()();
    for (Step& s : steps) {
        if (!failure.isEmpty())
            break;
        if (rename(s.temp, s.target) != 0)
            failure = because(QStringLiteral("cannot move %1 into place: %2"), s.target, errno);
        else
            s.placed = true;
    }
    for (Step& s : steps) {
        const bool kept = s.linked || s.moved;
        bool keepEarlier = false;  // it could not be put back: it stays under its other name
        if (!failure.isEmpty() && (s.placed || s.moved)) {
            if (kept)
                keepEarlier = rename(s.earlier, s.target) != 0;
            else
                ::unlink(s.target.constData());
        }
        if (!s.placed)
            ::unlink(s.temp.constData());
        if (kept && !keepEarlier)
            ::unlink(s.earlier.constData());
    }
    if (!failure.isEmpty())
        throw std::runtime_error(failure.toStdString());
}

}  // namespace platform
