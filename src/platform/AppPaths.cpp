// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {

// Builds folder paths from Qt's standard locations and from where the executable sits. Nothing
// here creates a folder, so a returned path may not exist yet.
QString appDataFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("Quillmark Analyser"));
}

QString documentsFolder() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }

QString desktopFolder() { return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation); }

QString existingFolder(const QString& folder)
{
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return folder;
    const QString documents = documentsFolder();
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

QString resourcesFolder()
{
    const QString appDir = QCoreApplication::applicationDirPath();
    for (const QString& candidate : {appDir, appDir + QStringLiteral("/../share/quillmark-analyser")}) {
        // The executable's own folder wins when both hold the file. From /usr/bin the second
        // candidate is /usr/bin/../share/quillmark-analyser, which cleanPath turns into
        // /usr/share/quillmark-analyser.
        if (QFileInfo::exists(candidate + QStringLiteral("/Language.db")))
            return QDir::cleanPath(candidate);
    }
    // With the file in neither place the caller still gets a path, not an empty text.
    return appDir;
}

}  // namespace platform
