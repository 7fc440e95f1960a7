// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/OwnFiles.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "platform/FileIdentity.h"
#include "store/CAMTMT940.h"
#include "store/DECLenFUNCT.h"

namespace ownfiles {

QStringList protectedFiles()
{
    QStringList databases;
    // Without a data folder there is no working database to name: the path would be the current folder's.
    if (!DECLenFUNCT::fappDATA.isEmpty()) {
        databases << CAMTMT940::dataDatabasePath();
        // The settings database lives there even for a run that does not open it.
        databases << QDir(DECLenFUNCT::fappDATA).filePath(QStringLiteral("main.sqlite"));
    }
    if (!DECLenFUNCT::DBfolderALG.isEmpty())
        databases << DECLenFUNCT::DBfolderALG;
    QStringList files;
    for (const QString& db : databases)
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            files << db + QLatin1String(suffix);
    files.removeDuplicates();
    return files;
}

namespace {

// "CODE.swap", with its journals: the name of a saved database.
const QRegularExpression& savedName()
{
    static const QRegularExpression name(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Z0-9]+\\.swap(-journal|-wal|-shm)?")));
    return name;
}

QString refusalText(const QString& shown) { return QString::fromUtf8(kRefusal).arg(QDir::toNativeSeparators(shown)); }

// The folders of the saved copies: the settings' folder, which is the data folder unless settings say otherwise.
QStringList savedFolders()
{
    QStringList folders;
    for (const QString& f : {DECLenFUNCT::fSWAPfolder, DECLenFUNCT::fappDATA})
        if (!f.isEmpty() && !folders.contains(f))
            folders << f;
    return folders;
}

// Whether a folder path leads to the open folder.
bool isFolder(const QString& folder, const struct stat& open)
{
    struct stat st {};
    return ::stat(QFile::encodeName(folder).constData(), &st) == 0 && platform::sameFile(st, open);
}

// Whether the resolved target is the file `own` leads to: the same file where
// both exist (a hard link too), else by device and inode of the folder each
// ends in and the name there, so a file that does not exist yet counts as much.
bool isOwn(const platform::OutputTarget& target, const struct stat& folder, const struct stat* file, const QString& own)
{
    struct stat st {};
    if (file && ::stat(QFile::encodeName(own).constData(), &st) == 0 && platform::sameFile(st, *file))
        return true;
    try {
        const platform::OutputTarget resolved(own);
        struct stat ownFolder {};
        return ::fstat(resolved.folderHandle(), &ownFolder) == 0 && platform::sameFile(ownFolder, folder) &&
               QFile::encodeName(resolved.name()) == QFile::encodeName(target.name());
    } catch (const platform::OutputError&) {
        return false;  // it can be nothing that is written: a folder, a device, a folder that is not there
    }
}

}  // namespace

QString refusal(const platform::OutputTarget& target)
{
    struct stat folder {};
    if (::fstat(target.folderHandle(), &folder) != 0)
        return refusalText(target.chosen());
    const QByteArray name = QFile::encodeName(target.name());
    struct stat file {};
    const bool exists = ::fstatat(target.folderHandle(), name.constData(), &file, AT_SYMLINK_NOFOLLOW) == 0;
    for (const QString& own : protectedFiles())
        if (isOwn(target, folder, exists ? &file : nullptr, own))
            return refusalText(target.chosen());
    for (const QString& f : savedFolders()) {
        const QDir saved(f);
        if (savedName().match(target.name()).hasMatch() && isFolder(saved.absolutePath(), folder))
            return refusalText(target.chosen());
        // A second name of a saved database elsewhere.
        if (!exists)
            continue;
        for (const QString& copy : saved.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            struct stat st {};
            if (savedName().match(copy).hasMatch() &&
                ::stat(QFile::encodeName(saved.filePath(copy)).constData(), &st) == 0 && platform::sameFile(st, file))
                return refusalText(target.chosen());
        }
    }
    return QString();
}

QString refusal(const QString& target)
{
    try {
        return refusal(platform::OutputTarget(target));
    } catch (const platform::OutputError&) {
        // It cannot be written at all; the writer says why. Judged as the path stands.
        for (const QString& own : protectedFiles())
            if (platform::sameFileOrPlace(target, own))
                return refusalText(target);
        const QFileInfo info(target);
        for (const QString& f : savedFolders())
            if (savedName().match(info.fileName()).hasMatch() &&
                platform::sameFileOrPlace(info.absolutePath(), QDir(f).absolutePath()))
                return refusalText(target);
        return QString();
    }
}

platform::OutputTarget checkedTarget(const QString& path)
{
    platform::OutputTarget target(path);
    if (const QString refused = refusal(target); !refused.isEmpty())
        throw Refused(refused);
    return target;
}

platform::OutputTarget namedTarget(const QString& path)
{
    try {
        return checkedTarget(path);
    } catch (const Refused&) {
        throw;
    } catch (const platform::OutputError& e) {
        throw platform::OutputError(QDir::toNativeSeparators(path) + QStringLiteral(": ") + e.message());
    }
}

}  // namespace ownfiles
