// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace platform {

/// The program's data folder: "Quillmark Analyser" in the user's application-data folder.
QString appDataFolder();
/// The user's Documents and Desktop folders.
QString documentsFolder();
QString desktopFolder();
/// Folder of the program's shipped resources (Language.db), beside the executable
/// or in the installed share folder.
QString resourcesFolder();

}  // namespace platform
