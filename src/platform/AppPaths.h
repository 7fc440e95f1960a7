// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace platform {

/// The program's data folder: "Quillmark Analyser" in the user's application-data folder.
QString appDataFolder();
/// The user's Documents and Desktop folders.
QString documentsFolder();
QString desktopFolder();
/// Where a file dialog can start: the folder itself when it exists, else Documents when
/// that exists, else the home folder. A dialog started in a missing folder puts its
/// name into the file name field.
QString existingFolder(const QString& folder);
/// Folder of the program's shipped resources (Language.db), beside the executable
/// or in the installed share folder.
QString resourcesFolder();

}  // namespace platform
