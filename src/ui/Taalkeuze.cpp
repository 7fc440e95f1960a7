// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Taalkeuze.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenu>
#include <QPushButton>
#include <QTranslator>

#include "platform/AppPaths.h"
#include "platform/Database.h"
#include "store/DECLenFUNCT.h"
#include "ui/Hoofdscherm.h"
#include "ui/MainMenuBar.h"

namespace texts {

// Switches the interface language by copying one column of a database into a shared text table and
// then onto the widgets. Taalkeuze drives it: Qt's own translator first, then loadTexts fills
// DECLenFUNCT::sTeksten, and tekst reads the captions back from there, so loading has to come
// before labelling. The menus are found by name through this table. inEveryLanguage stands apart:
// it queries the file directly and leaves the shared table alone.
const std::array<Caption, 19> kMenuCaptions{{
    {"FileMenu", 1, "Bestand"},
    {"MIinstellingen", 2, "Instellingen"},
    {"MIanalyse", 3, "Analyse"},
    {"MIinfo", 5, "Info"},
    {"MexportDatabase", 13, "Export database"},
    {"MimportDatabase", 14, "Import database"},
    {"FileQuit", 12, "Einde"},
    {"MIsoortCAMT", 60, "Soort CAMT053 / MT940 export"},
    {"MIinfoBANKfile", 50, "Info bankbestand"},
    {"MIsmartfilter", 51, "Smartfilter"},
    {"MItoonTransactiesDetails", 52, "Transactiedetails"},
    {"MItransPerPartyIBAN", 53, "Som per tegenrekening"},
    {"MIsaldoRek", 54, "Saldo details per afschrift"},
    {"MIbenfordLaw", 55, "Benford Law"},
    {"MIdayofweek", 56, "Dag van de week"},
    {"MIdoubleUseIBAN", 57, "Dubbel gebr. tegenrekening"},
    {"MIGrapverloop", 58, "Grafisch verloop"},
    {"MIGrapBijAf", 59, "Grafisch bij / af per maand"},
    {"MIinfoshow", 40, "Info"},
}};

// Taalkeuze sets these six controls by member and literal number rather than by walking this
// table, so a number changed here must be changed there too.
const std::array<Caption, 6> kWindowCaptions{{
    {"PBopen", 200, "Open"},
    {"PBexport", 100, "Exporteren"},
    {"PBdeleteDB", 101, "Verwijder database"},
    {"PBswap", 102, "Verwissel database"},
    {"LBexportopties", 103, "Export opties:"},
    {"LBcurrentFile", 104, "geen bankbestand geopend"},
}};

namespace {
// A static inside the function is built on first use, so it does not depend on the order in which
// globals are initialised. An empty path means no override.
QString& overridePath()
{
    static QString path;
    return path;
}
}  // namespace

// The comparison is case-sensitive: "EN" is kept, but "en" falls back to "NL".
QString validLanguage(const QString& code)
{
    for (const char* known : kLanguages)
        if (code == QLatin1String(known))
            return code;
    return QStringLiteral("NL");
}

QString languageDbPath()
{
    if (!overridePath().isEmpty())
        return overridePath();
    return QDir(platform::resourcesFolder()).filePath(QStringLiteral("Language.db"));
}

void setLanguageDbPath(const QString& path) { overridePath() = path; }

// Only the numbers that have a row are overwritten; other entries keep the text of the previous
// language. A table without rows still counts as loaded.
bool loadTexts(const QString& dbPath, const QString& code)
{
    if (!QFileInfo::exists(dbPath))
        return false;
    try {
        platform::Database db(dbPath, platform::Database::Mode::ReadOnly);
        // The code names the column, so it is one of the four, never free text.
        platform::Statement st = db.prepare(QStringLiteral("select ID, %1 FROM language").arg(validLanguage(code)));
        while (st.step()) {
            const std::int64_t id = st.integer(0);
            // The range is tested on the 64-bit value, before the cast, so that a huge ID cannot
            // be cut down to a valid index.
            if (id >= 0 && id < DECLenFUNCT::kTextCount)
                DECLenFUNCT::sTeksten[static_cast<int>(id)] = st.text(1);
        }
        return true;
    } catch (const platform::SqlError&) {
        return false;
    }
}

QString tekst(int n) { return DECLenFUNCT::sTeksten.value(n); }

QMap<int, QStringList> inEveryLanguage(const QList<int>& numbers)
{
    QMap<int, QStringList> found;
    const QString path = languageDbPath();
    if (!QFileInfo::exists(path))
        return found;
    try {
        platform::Database db(path, platform::Database::Mode::ReadOnly);
        // The columns stand in the order of kLanguages, so a position in that array also finds the
        // text in the list.
        platform::Statement st = db.prepare(QStringLiteral("SELECT NL, EN, DE, FR FROM language WHERE ID = ?"));
        for (const int n : numbers) {
            st.bind(1, static_cast<std::int64_t>(n));
            // A number without a row gets no entry in the map, and after an error the numbers
            // already found are still returned.
            if (st.step())
                found[n] = {st.text(0), st.text(1), st.text(2), st.text(3)};
            st.reset();
        }
    } catch (const platform::SqlError&) {
    }
    return found;
}

bool loadQtTranslations(const QString& language)
{
    // One translator serves all calls, so a switch of language replaces the old texts instead of
    // stacking a second translator on them.
    static QTranslator* qt = nullptr;
    if (!qt)
        qt = new QTranslator(QCoreApplication::instance());
    // Removed before anything else: for English, or when the load fails, Qt then falls back to its
    // built-in English texts rather than staying in the previous language.
    QCoreApplication::removeTranslator(qt);
    const QString lang = validLanguage(language).toLower();
    if (lang == QLatin1String("en"))
        return true;  // Qt's own texts are English
    if (!qt->load(QStringLiteral("qtbase_") + lang, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(qt);
    return true;
}

}  // namespace texts

namespace DECLenFUNCT {

// Qt's translator is switched even when Language.db is missing, as that step comes before the file
// test. The main window need not exist yet; the menus are still relabelled then.
void Taalkeuze()
{
    // The file dialogs and message boxes word their own buttons in the same language.
    texts::loadQtTranslations(sTaal);
    const QString path = texts::languageDbPath();
    if (!QFileInfo::exists(path))
        return;
    Hoofdscherm* window = Hoofdscherm::existing();
    QMenuBar* bar = window ? window->menuBar() : nullptr;
    if (bar)
        bar->setVisible(false);
    // A read that fails halfway leaves sTeksten partly in the new language, but the captions on
    // screen are not touched.
    const bool loaded = texts::loadTexts(path, sTaal);
    if (loaded) {
        MainMenuBar* menus = MainMenuBar::instance();
        for (const texts::Caption& c : texts::kMenuCaptions) {
            const QString name = QString::fromLatin1(c.target);
            // A name is tried as a menu first and then as an item; one that matches neither is
            // skipped.
            if (QMenu* m = menus->menu(name))
                m->setTitle(texts::tekst(c.text));
            else if (QAction* a = menus->item(name))
                a->setText(texts::tekst(c.text));
        }
    }
    // Shown again also after a failed read: the menus must never stay hidden.
    if (bar)
        bar->setVisible(true);
    if (loaded && window) {
        window->PBopen->setText(texts::tekst(200));
        window->PBexport->setText(texts::tekst(100));
        window->PBdeleteDB->setText(texts::tekst(101));
        window->PBswap->setText(texts::tekst(102));
        window->LBexportopties->setText(texts::tekst(103));
        window->LBcurrentFile->setText(texts::tekst(104));
    }
}

}  // namespace DECLenFUNCT
