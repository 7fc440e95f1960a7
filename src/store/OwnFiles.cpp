// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/OwnFiles.h"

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

QString judged(const QString& judgedPath, const QString& folder, const QString& name, const QString& shown)
{
    const QString refused = QString::fromUtf8(kRefusal).arg(QDir::toNativeSeparators(shown));
    for (const QString& own : protectedFiles())
        if (platform::sameFileOrPlace(judgedPath, own))
            return refused;
    // The saved copies live in the settings' folder, which is the data folder unless settings say otherwise.
    QStringList folders;
    for (const QString& f : {DECLenFUNCT::fSWAPfolder, DECLenFUNCT::fappDATA})
        if (!f.isEmpty() && !folders.contains(f))
            folders << f;
    for (const QString& f : folders) {
        const QDir saved(f);
        if (savedName().match(name).hasMatch() && platform::sameFileOrPlace(folder, saved.absolutePath()))
            return refused;
        // A second name of a saved database elsewhere.
        for (const QString& file : saved.entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (savedName().match(file).hasMatch() && platform::sameFileOrPlace(judgedPath, saved.filePath(file)))
                return refused;
    }
    return QString();
}

}  // namespace

QString refusal(const platform::OutputTarget& target)
{
    return judged(target.path(), target.folder(), target.name(), target.chosen());
}

QString refusal(const QString& target)
{
    try {
        return refusal(platform::OutputTarget(target));
    } catch (const platform::OutputError&) {
        // It cannot be written at all; the writer says why. Judged as the path stands.
        const QFileInfo info(target);
        return judged(target, info.absolutePath(), info.fileName(), target);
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
