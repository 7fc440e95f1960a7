// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TempFiles.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <initializer_list>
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

#include "platform/FileIdentity.h"
#include "platform/WriteFailure.h"

namespace platform {

namespace {

// The folder as a handle for *at calls; one the user may write but not list opens too.
int openFolder(const QString& folder)
{
    return ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// A description of the open folder that can be listed; fails where the user may not list it.
int listableFolder(int folderHandle) { return ::openat(folderHandle, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

constexpr QLatin1String kPrefix(".quillmark-");
constexpr qsizetype kIdDigits = 32;  // 128 bits in hex
constexpr QLatin1String kAside("old");

// A folder of the user's own that no other user may write, made where it is missing.
int privateFolderAt(const QByteArray& base, std::initializer_list<const char*> parts)
{
    int fd = ::open(base.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (const char* part : parts) {
        if (fd < 0)
            return -1;
        ::mkdirat(fd, part, 0700);
        const int next = ::openat(fd, part, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 022) != 0)) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

// The private folder of the folder locks: the user's runtime folder, else the cache in the home folder.
int lockFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/'))
        if (const int fd = privateFolderAt(runtime, {"quillmark-analyser", "locks"}); fd >= 0)
            return fd;
    const QByteArray home = qgetenv("HOME");
    if (home.startsWith('/'))
        return privateFolderAt(home, {".cache", "quillmark-analyser", "locks"});
    return -1;
}

// The user's own lock of an open folder, or -1 where there is none.
int folderLock(int folderHandle)
{
    struct stat st {};
    if (folderHandle < 0 || ::fstat(folderHandle, &st) != 0)
        return -1;
    const int locks = lockFolder();
    if (locks < 0)
        return -1;
    const QByteArray name = QByteArray::number(static_cast<qulonglong>(st.st_dev)) + '-' +
                            QByteArray::number(static_cast<qulonglong>(st.st_ino));
    const int fd = ::openat(locks, name.constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    ::close(locks);
    return fd;
}

// The names in an open folder, as the system spells them; none where it cannot be listed.
std::vector<QByteArray> namesIn(int folderHandle)
{
    std::vector<QByteArray> names;
    const int fd = listableFolder(folderHandle);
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
QByteArray asideName(const QByteArray& target)
{
    const QByteArray named = QFile::encodeName(markedFileName(kAside + QLatin1Char('.') + QFile::decodeName(target)));
    return named.size() <= NAME_MAX ? named : QByteArray();
}

}  // namespace

QString markedFileName(const QString& kind)
{
    quint32 id[4];
    QRandomGenerator::system()->fillRange(id);
    QString hex;
    for (const quint32 part : id)
        hex += QStringLiteral("%1").arg(part, 8, 16, QLatin1Char('0'));
    return kPrefix + hex + QLatin1Char('.') + kind;
}

QString markedName(const QString& folder, const QString& kind) { return QDir(folder).filePath(markedFileName(kind)); }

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

WritingInFolder::WritingInFolder(const QString& folder)
{
    const int fd = openFolder(folder);
    fd_ = folderLock(fd);
    if (fd >= 0)
        ::close(fd);
    // Waits for a removal of leftovers that is under way, which only the user's own runs make; it is short.
    if (fd_ >= 0)
        ::flock(fd_, LOCK_SH);
}

WritingInFolder::WritingInFolder(int folderHandle) : fd_(folderLock(folderHandle))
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
    const int lock = folderLock(folderHandle);
    if (lock < 0)
        return;
    // A run holding the folder may be using any of them: they wait for another time.
    if (::flock(lock, LOCK_EX | LOCK_NB) == 0) {
        const QByteArray asidePrefix = QByteArray(kAside.data(), kAside.size()) + '.';
        for (const QByteArray& name : namesIn(folderHandle)) {
            if (!isMarked(QFile::decodeName(name)))
                continue;
            struct stat st;
            // What another user put there under the mark is theirs.
            if (::fstatat(folderHandle, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != ::geteuid())
                continue;
            if (S_ISDIR(st.st_mode)) {
                if (name.endsWith(".dir"))
                    removeMarkedFolder(folderHandle, QFile::decodeName(name));
                continue;
            }
            const QByteArray kind = name.mid(kPrefix.size() + kIdDigits + 1);
            if (kind.startsWith(asidePrefix)) {
                // A run killed while it put a file in place: the earlier file returns where nothing took its place.
                putBack(folderHandle, name, kind.mid(asidePrefix.size()));
                continue;
            }
            ::unlinkat(folderHandle, name.constData(), 0);
        }
    }
    ::close(lock);
}

void removeMarkedFolder(int folderHandle, const QString& name)
{
    const QByteArray encoded = QFile::encodeName(name);
    const int fd = ::openat(folderHandle, encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid())
        removeMarkedFolder(folderHandle, encoded, fd);
    ::close(fd);
}

void removeMarkedFolder(int folderHandle, const QByteArray& name, int handle)
{
    // Through the folder as opened: a sub-folder swapped for a link meanwhile leads nowhere.
    for (const QByteArray& entry : namesIn(handle)) {
        struct stat st;
        if (::fstatat(handle, entry.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
            ::unlinkat(handle, entry.constData(), 0);
    }
    // Its name only while it is still this folder: another may have taken it in a folder others may write.
    struct stat opened {};
    struct stat named {};
    if (::fstat(handle, &opened) == 0 && ::fstatat(folderHandle, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameFile(opened, named))
        ::unlinkat(folderHandle, name.constData(), AT_REMOVEDIR);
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

void replaceTogether(const std::vector<Placement>& placements)
{
    struct Step {
        const Placement* p;
        QByteArray earlier;   // where the earlier target is kept till the end, if there is one
        bool linked = false;  // earlier is a second name of the target
        bool moved = false;   // the target was renamed to earlier
        bool placed = false;
    };
    const auto because = [](const char* what, int e) {
        return QString::fromUtf8(what) + QStringLiteral(": ") + systemCause(e);
    };
    const PlacingCalls& calls = placingCalls();
    std::vector<Step> steps;
    QString failure;
    // A single file replaces its target in one rename: nothing to take back, nothing set aside.
    const bool together = placements.size() > 1;
    for (const Placement& p : placements) {
        Step& s = steps.emplace_back();
        s.p = &p;
        struct stat st;
        if (!together || !failure.isEmpty() || ::fstatat(p.toFolder, p.to.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode))
            continue;
        // A run killed from here on leaves it marked: the next clean-up puts it back or removes it.
        // A second name keeps the target in place until the rename replaces it in one step;
        // a file system without links has the target moved aside instead, under a name
        // that says where it goes back; a name too long for that serves as a second name only.
        s.earlier = asideName(p.to);
        const bool named = !s.earlier.isEmpty();
        if (!named)
            s.earlier = QFile::encodeName(markedFileName(kAside));
        if (calls.link(p.toFolder, p.to.constData(), p.toFolder, s.earlier.constData()) == 0)
            s.linked = true;
        else if (!named)
            failure = QStringLiteral("het eerdere bestand kan niet opzij worden gezet: de naam is te lang");
        else if (calls.rename(p.toFolder, p.to.constData(), p.toFolder, s.earlier.constData(), 0) == 0)
            s.moved = true;
        else
            failure = because("het eerdere bestand kan niet opzij worden gezet", errno);
        if (!s.linked && !s.moved)
            s.earlier.clear();
    }
    if (failure.isEmpty() && beforePlacing())
        beforePlacing()();
    for (Step& s : steps) {
        if (!failure.isEmpty())
            break;
        if (calls.rename(s.p->fromFolder, s.p->from.constData(), s.p->toFolder, s.p->to.constData(), 0) != 0)
            failure = because("het nieuwe bestand kan niet op zijn plaats worden gezet", errno);
        else
            s.placed = true;
    }
    for (Step& s : steps) {
        const int folder = s.p->toFolder;
        const bool kept = s.linked || s.moved;
        bool keepEarlier = false;  // it could not be put back: it stays under its other name
        if (!failure.isEmpty() && (s.placed || s.moved)) {
            if (kept)
                keepEarlier = calls.rename(folder, s.earlier.constData(), folder, s.p->to.constData(), 0) != 0;
            else
                ::unlinkat(folder, s.p->to.constData(), 0);
        }
        if (!s.placed)
            ::unlinkat(s.p->fromFolder, s.p->from.constData(), 0);
        if (kept && !keepEarlier)
            ::unlinkat(folder, s.earlier.constData(), 0);
    }
    if (!failure.isEmpty())
        throw std::runtime_error(failure.toStdString());
}

}  // namespace platform
