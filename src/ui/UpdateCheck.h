// SPDX-License-Identifier: GPL-3.0-or-later
// The update check in two steps, so that the reply rules can be tried without a
// network and the check against a server of the test's own.
#pragma once

#include <QByteArray>
#include <QString>

namespace update {

/// The path of the update file on the update server.
inline constexpr const char* kUpdatePath = "/update/Quillmark.txt";

/// A version of exactly three characters gets a "0" after its first two
/// ("1.3" is compared as "1.03"); others are compared as they are.
QString padVersion(const QString& version);

/// Judges one reply to the update request against the running version: true when
/// up to date (also for anything that is not a 2xx reply whose first field is a
/// version of digits and dots). False means newer: then message holds the
/// reply's second field with "/n" as CR LF, or keeps its value when there is none.
bool replyIsUpToDate(int httpStatus, const QByteArray& body, const QString& running, QString& message);

/// Asks the server (scheme and host, no path) for the update file, waiting at
/// most 10 seconds; an empty address makes no request. Result as Uptodate.
bool check(const QString& serverBase);

}  // namespace update

namespace DECLenFUNCT {

/// The update check against the build's update server: true when up to date.
bool Uptodate();

}  // namespace DECLenFUNCT
