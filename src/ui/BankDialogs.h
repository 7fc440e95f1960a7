// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace DECLenFUNCT {

/// The folder a dialog starts in from a folder setting: the stored one, the
/// Documents folder when none is stored, the fallback when it cannot be read.
QString startFolder(const QString& tag, const QString& fallbackOnFailure);
/// The native path of a file's folder, as the folder settings keep it.
QString nativeFolderOf(const QString& file);

/// The open dialog for bank files and, when files were chosen, the import behind
/// the modal status window. Returns when all of that is over.
void OpenBank();
/// The save dialog for the selected export format and the export behind the
/// modal status window.
void SaveBank();

}  // namespace DECLenFUNCT
