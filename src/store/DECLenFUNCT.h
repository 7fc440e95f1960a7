// SPDX-License-Identifier: GPL-3.0-or-later
// Application settings, window hand-offs and the main filter, shared by every
// window, reader and writer. Values a worker writes and a timer reads are
// atomics or guarded texts; a completion flag is stored after what it announces.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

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
/// The bank dialect of the camt.053 and MT940 writers kept under CAMT053EXPORT:
/// 2 or 3 as stored, else 1 (ING), also when nothing can be read.
std::int64_t storedBankDialect();
void Updatebegeleider(const QString& storedVersion);

/// What the start-up learns from the settings database.
struct SettingsStart {
    bool created = true;               // false: main.sqlite was missing and could not be made
    bool opened = false;               // the file opened with the key
    QString error;                     // when !created: "Fout met aanmaken database. Fout : " and the cause
    QHash<QString, QString> settings;  // every row of Algemeen, Tag to Info
    QString setAside;                  // a main.sqlite that the key did not open, kept under this name
};

/// The start-up's part of the settings store: creates main.sqlite at DBfolderALG
/// with sALGkey when missing, opens it, creates the missing tables Algemeen and
/// Swap in one transaction, reads every setting, and when the stored Progversion
/// differs from sProgvers runs the version walk and stores sProgvers. A file that the
/// key does not open (another build's key, or no database at all) is renamed aside
/// and a new one is started, so that settings are kept from then on.
SettingsStart openSettingsStore();

// Main filter accessor and small utilities
QString sGetFilter(std::int64_t mode);

/// True for a calendar date written yyyy-mm-dd (2024-02-29 yes, 2023-02-29 and 2024-2-9 no).
bool isCalendarDate(QStringView text);

/// The calendar date yyyy-mm-dd that a bank means by a date: a day past the end
/// of a real month, up to 31, is that month's last day (banks that count 30-day
/// months write 30 February). Nothing for a month outside 1 to 12, a day outside
/// 1 to 31 or a year QDate does not hold. Every statement reader reads its dates so.
std::optional<QString> bankDate(int year, int month, int day);
/// The same for a date written yyyy-mm-dd; nothing for any other text.
std::optional<QString> bankDate(QStringView text);

/// The one builder of the main filter, for the filter window and the batch tool alike.
/// `accounts` restricts to those accounts (each trimmed, quoted, its quotes doubled); an
/// empty list means every account. `from` and `to` give the booking-date period, both
/// empty for none; a reversed period is put in order. Stores sMainFilter and
/// sFilteroptionDATE, and with a period also sStartDATE and sEndDATE. Changes nothing
/// and returns false when a date is not a calendar date yyyy-mm-dd, when only one of
/// the two is given, or when an account holds "|" (the account list could not tell it
/// from two accounts).
bool setMainFilter(const QStringList& accounts, const QString& from, const QString& to);
/// setMainFilter from the batch tool's options: the accounts as one comma-separated
/// text, the period's two dates; none given leaves the filter as it is. Empty when
/// it is set, otherwise what is wrong with the options.
QString setMainFilterFromOptions(const QString& accountList, const QString& from, const QString& to);

/// The accounts that the filter in force names, without quotes; empty when it names none.
QStringList filterAccounts();

/// The readable account of the filter in force for the main window's filter line:
/// "Filter op :" with " IBAN(s): " and the account part followed by "|", and
/// " DatumFilter : " with the period; empty when no filter is in force.
QString sFilterLabel();

/// The accounts that the filter in force names and that sFILTERoptionsIBAN (the
/// accounts of the open statement database) does not hold.
QStringList filterAccountsMissing();
QString NonASCIIReplace(const QString& text);

}  // namespace DECLenFUNCT
