// SPDX-License-Identifier: GPL-3.0-or-later
// Placeholders until the settings store, update check, filter accessor and
// format detection are written.
#include "store/CAMTMT940.h"
#include "store/DECLenFUNCT.h"

namespace DECLenFUNCT {
QString sGetALGEMEEN(const QString&) { return QString(); }
void SetALGEMEEN(const QString&, const QString&) {}
void Updatebegeleider(const QString&) {}
bool Uptodate() { return true; }
QString sGetFilter(std::int64_t) { return QString(); }
QString NonASCIIReplace(const QString& text) { return text; }
QImage ScalePicture(const QImage&, int, int) { return QImage(); }
}  // namespace DECLenFUNCT

namespace CAMTMT940 {
QString sGetTypeBank(std::int64_t) { return QStringLiteral("00"); }
void Wacht(std::int64_t) {}
}  // namespace CAMTMT940
