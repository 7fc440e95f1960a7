// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TempFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include "platform/WriteFailure.h"

namespace platform {

namespace {

int openFolder(const QString& folder)
{
    return ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

QString tempBeside(const QString& target)
{
    const QFileInfo info(target);
    return QDir(info.absolutePath())
        .filePath(QStringLiteral(".%1.%2.tmp").arg(info.fileName(), QUuid::createUuid().toString(QUuid::Id128)));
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
    // A writer holding the folder may be writing any of them: they wait for another time.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        static const QRegularExpression leftover(
            QStringLiteral("^(\\..+\\.[0-9a-f]{32}\\.tmp(\\.[A-Za-z0-9]{6})?|content-[A-Za-z0-9]{6}\\.xml)$"));
        const QDir dir(folder);
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (leftover.match(name).hasMatch())
                QFile::remove(dir.filePath(name));
        }
    }
    ::close(fd);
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
        // Not a name that the removal of leftovers takes: a run killed here leaves the earlier file.
        s.earlier = QFile::encodeName(QDir(info.absolutePath())
                                          .filePath(QStringLiteral(".%1.%2.old")
                                                        .arg(info.fileName(),
                                                             QUuid::createUuid().toString(QUuid::Id128))));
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
