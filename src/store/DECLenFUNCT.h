// SPDX-License-Identifier: GPL-3.0-or-later
// Application settings, window hand-offs and the main filter, shared by every
// window, reader and writer. Values a worker writes and a timer reads are
// atomics or guarded texts; a completion flag is stored after what it announces.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

#include "platform/Concurrency.h"
#include "store/Dataset.h"

namespace DECLenFUNCT {

// Application
extern QString fappDATA;
extern QString DBfolderALG;
extern QString fSWAPfolder;
extern QString sALGkey;
extern QString sProgvers;
extern QString sTaal;
extern QStringList sTeksten;  // 301 entries, text numbers 0 to 300
extern std::atomic<std::int64_t> iBankSELECTED;
extern std::int64_t ISplitSET;
extern platform::GuardedString sUpdate;
extern std::atomic<bool> bUpdate;
extern std::atomic<bool> bUpdateklaar;

// Window hand-off
extern DatasetPtr Dshare;
extern QString sWindowName;
extern QString sInstruct;
extern QString sExtraInfo;
extern DatasetPtr DsInput;
extern QString Fshare;
extern bool bODS;
extern std::atomic<std::int64_t> iTaskprogressBar;
extern QString sSHARE;
extern QString sVALUE;

// Main filter
extern platform::GuardedString sMainFilter;
extern QStringList sFILTERoptionsIBAN;
extern QString sFilteroptionDATE;
extern QString sStartDATE;
extern QString sEndDATE;

/// Number of entries of sTeksten.
inline constexpr int kTextCount = 301;

/// Puts every global of this module back to its initial value (start of the program, tests).
void resetGlobals();

// Settings store (main.sqlite)
QString sGetALGEMEEN(const QString& tag);
void SetALGEMEEN(const QString& tag, const QString& value);
void Updatebegeleider(const QString& storedVersion);

/// What the start-up learns from the settings database.
struct SettingsStart {
    bool created = true;  // false: main.sqlite was missing and could not be made
    bool opened = false;  // the file opened with the key
    QString error;        // when !created: "Fout met aanmaken database. Fout : " and the cause
    QHash<QString, QString> settings;  // every row of Algemeen, Tag to Info
};

/// The start-up's part of the settings store: creates main.sqlite at DBfolderALG
/// with sALGkey when missing, opens it, creates the missing tables Algemeen and
/// Swap in one transaction, reads every setting, and when the stored Progversion
/// differs from sProgvers runs the version walk and stores sProgvers.
SettingsStart openSettingsStore();

// Update check
bool Uptodate();

// Main filter accessor and small utilities
QString sGetFilter(std::int64_t mode);

/// The account and period filter that the filter window confirms.
struct MainFilterChoice {
    QString accountPart;  ///< "StmtIBAN IN ('A','B')" or empty
    QString datePart;     ///< "(BookgDt BETWEEN 'from' AND 'to')" or empty
    QString mainFilter;   ///< accountPart + "|" + datePart
    QString dateChoice;   ///< "true|from|to" or "false||"
    QString start, end;   ///< the period in date order, when one is set
    QString label;        ///< the main window's description of the filter ("" for none)
};
/// Builds the filter from the account options ("1|account" ticked, "0|account"
/// not) and, when period is set, the two dates "yyyy-mm-dd" in either order;
/// every value quoted with its single quotes doubled. None or all accounts
/// ticked means no account condition. Nothing when a date is not a calendar date.
std::optional<MainFilterChoice> composeMainFilter(const QStringList& options, bool period, QString start, QString end);
/// Puts a composed filter in force: sMainFilter, sFilteroptionDATE and, with a
/// period, sStartDATE and sEndDATE.
void applyMainFilter(const MainFilterChoice& choice);
QString NonASCIIReplace(const QString& text);
QImage ScalePicture(const QImage& picture, int width, int height);

}  // namespace DECLenFUNCT
