// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace DECLenFUNCT {

/// The open dialog for bank files and, when files were chosen, the import behind
/// the modal status window. Returns when all of that is over.
void OpenBank();
/// The save dialog for the selected export format and the export behind the
/// modal status window.
void SaveBank();

}  // namespace DECLenFUNCT
