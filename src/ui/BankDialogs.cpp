// SPDX-License-Identifier: GPL-3.0-or-later
// Placeholder until the import and export driver is written.
#include "ui/BankDialogs.h"

namespace DECLenFUNCT {
void OpenBank() {}
void SaveBank() {}
}  // namespace DECLenFUNCT
