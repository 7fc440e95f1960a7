// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TempFiles.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <stdexcept>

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

constexpr QLatin1String kPrefix(".quillmark-");
constexpr qsizetype kIdDigits = 32;  // 128 bits in hex
constexpr QLatin1String kAside("old");

bool linkExists(const QByteArray& path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

// The name an earlier target is kept under while its replacement is put in place;
// it names the target, so that a clean-up after a kill can put it back.
QString asideName(const QString& target)
{
    const QFileInfo info(target);
    const QString named = markedName(info.absolutePath(), kAside + QLatin1Char('.') + info.fileName());
    if (QFile::encodeName(QFileInfo(named).fileName()).size() <= NAME_MAX)
        return named;
    return markedName(info.absolutePath(), kAside);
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

QString tempBeside(const QString& target)
{
    return markedName(QFileInfo(target).absolutePath(), QStringLiteral("tmp"));
}

bool isMarked(const QString& fileName)
{
    // libzip writes its archive under the name it is given plus six characters of its own.
    static const QRegularExpression marked(QStringLiteral(
        "^\\.quillmark-[0-9a-f]{32}\\.(tmp(\\.[A-Za-z0-9]{6})?|sqlite(-journal|-wal|-shm)?|xml|probe|dir|old(\\..+)?)$"));
    return marked.match(fileName).hasMatch();
}

WritingInFolder::WritingInFolder(const QString& folder) : fd_(openFolder(folder))
{
    // Waits for a removal of leftovers that is under way; it is short.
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
    // A run holding the folder may be using any of them: they wait for another time.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        const QDir dir(folder);
        const QString asidePrefix = kAside + QLatin1Char('.');
        const auto all = QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
        for (const QString& name : dir.entryList(all, QDir::Unsorted)) {
            if (!isMarked(name))
                continue;
            const QByteArray path = QFile::encodeName(dir.filePath(name));
            struct stat st;
            if (::lstat(path.constData(), &st) != 0)
                continue;
            if (S_ISDIR(st.st_mode)) {
                // A folder of a killed run's temporary files holds nothing else.
                if (name.endsWith(QLatin1String(".dir")))
                    QDir(dir.filePath(name)).removeRecursively();
                continue;
            }
            const QString kind = name.mid(kPrefix.size() + kIdDigits + 1);
            if (kind.startsWith(asidePrefix)) {
                // A run killed while it put a file in place: the earlier file returns where nothing took its place.
                const QByteArray target = QFile::encodeName(dir.filePath(kind.mid(asidePrefix.size())));
                if (!linkExists(target) && std::rename(path.constData(), target.constData()) == 0)
                    continue;
            }
            ::unlink(path.constData());
        }
    }
    ::close(fd);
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
    std::vector<Step> steps;
    QString failure;
    for (const auto& [temp, target] : tempAndTarget) {
        Step& s = steps.emplace_back();
        s.temp = QFile::encodeName(temp);
        s.target = QFile::encodeName(target);
        const QFileInfo info(target);
        if (!failure.isEmpty() || !info.isFile())
            continue;
        // A run killed from here on leaves it marked: the next clean-up puts it back or removes it.
        s.earlier = QFile::encodeName(asideName(target));
        // A second name keeps the target in place until the rename replaces it in one step;
        // a file system without links has the target moved aside instead.
        if (::link(s.target.constData(), s.earlier.constData()) == 0) {
            s.linked = true;
        } else if (std::rename(s.target.constData(), s.earlier.constData()) == 0) {
            s.moved = true;
        } else {
            failure = because(QStringLiteral("cannot set %1 aside: %2"), s.target, errno);
            s.earlier.clear();
        }
    }
    if (failure.isEmpty() && beforePlacing())
        beforePlacing()();
    for (Step& s : steps) {
        if (!failure.isEmpty())
            break;
        if (std::rename(s.temp.constData(), s.target.constData()) != 0)
            failure = because(QStringLiteral("cannot move %1 into place: %2"), s.target, errno);
        else
            s.placed = true;
    }
    for (Step& s : steps) {
        const bool kept = s.linked || s.moved;
        bool keepEarlier = false;  // it could not be put back: it stays under its other name
        if (!failure.isEmpty() && (s.placed || s.moved)) {
            if (kept)
                keepEarlier = std::rename(s.earlier.constData(), s.target.constData()) != 0;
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
