// SPDX-License-Identifier: GPL-3.0-or-later
// Interface texts: Language.db holds one row a text number and one column a
// language; the loading puts the chosen language into DECLenFUNCT::sTeksten and
// on the menu bar and the main window.
#pragma once

#include <array>

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace DECLenFUNCT {

/// Loads the texts of DECLenFUNCT::sTaal and puts them on the menus and the
/// main window's controls. Without a readable Language.db nothing changes.
void Taalkeuze();

}  // namespace DECLenFUNCT

namespace texts {

/// One target of the loading: a menu, item or control name and its text number.
struct Caption {
    const char* target;
    int text;
    const char* dutch;  // the layout's caption, shown until the first load
};

/// Menus and items, in the order the loading sets them.
extern const std::array<Caption, 19> kMenuCaptions;
/// Push buttons and labels of the main window, in the order the loading sets them.
extern const std::array<Caption, 6> kWindowCaptions;

/// The language codes in the order of the language button.
inline constexpr std::array<const char*, 4> kLanguages{"NL", "EN", "DE", "FR"};

/// "NL", "EN", "DE" or "FR"; anything else reads as "NL" (it names a column).
QString validLanguage(const QString& code);

/// Language.db in the resources folder, unless a test has set another file.
QString languageDbPath();
void setLanguageDbPath(const QString& path);

/// Reads the column of the language code into DECLenFUNCT::sTeksten. False when
/// the file cannot be opened or read; entries read before a failure stay.
bool loadTexts(const QString& dbPath, const QString& code);

/// Text number n of the chosen language (empty outside 0 to 300).
QString tekst(int n);

/// The texts of these numbers in each of the four languages, from Language.db;
/// a number that cannot be read gives no texts.
QMap<int, QStringList> inEveryLanguage(const QList<int>& numbers);

/// Puts Qt's own translations of the language in place (none for English), so that the
/// file dialogs and message boxes speak it too. False when they are not installed.
bool loadQtTranslations(const QString& language);

}  // namespace texts
